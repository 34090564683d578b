// File > Open recent: the files opened or saved last, most recent first, at most
// eight (the settings record keeps them between runs), and the submenu that lists them
// with the user's choice of keeping such a list at all.
#pragma once

#include <QMenu>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace lockleaf::ui {

// Puts the file first, dropping an older entry of the same file and any beyond the eighth.
void AddRecentFile(std::vector<std::string>& list, const QString& path);
// Removes the entries whose file no longer exists.
void DropMissingRecentFiles(std::vector<std::string>& list);

// What the submenu's commands do in the window that owns the list.
struct RecentFilesHooks {
  // Opens a file through the window's normal open path.
  std::function<void(const QString&)> open;
  // Runs after Clear list emptied the list (the window removes the paths from the
  // settings file at once).
  std::function<void()> cleared;
  // Whether a list is kept, read each time the menu is filled; without it the menu has
  // no "Keep a list" item.
  std::function<bool()> keeping;
  // The user turned keeping on or off.
  std::function<void(bool keep)> keepingChanged;
};

class TRecentFilesMenu final : public QMenu {
  Q_OBJECT
 public:
  // `list` is the settings record's list and must outlive the menu.
  TRecentFilesMenu(std::vector<std::string>& list, RecentFilesHooks hooks, QWidget* parent);

  // Refills the entries; runs each time the menu is about to open.
  void Rebuild();

 private:
  std::vector<std::string>& list_;
  RecentFilesHooks hooks_;
};

}  // namespace lockleaf::ui
