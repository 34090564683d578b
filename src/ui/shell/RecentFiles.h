// File > Open recent: the files opened or saved last, most recent first, at most
// eight (the settings record keeps them between runs), and the submenu that lists them.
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

class TRecentFilesMenu final : public QMenu {
  Q_OBJECT
 public:
  // `list` is the settings record's list and must outlive the menu; `open` opens a file
  // through the window's normal open path; `cleared` runs after Clear list emptied it
  // (the window removes the paths from the settings file at once).
  TRecentFilesMenu(std::vector<std::string>& list, std::function<void(const QString&)> open, QWidget* parent,
                   std::function<void()> cleared = {});

  // Refills the entries; runs each time the menu is about to open.
  void Rebuild();

 private:
  std::vector<std::string>& list_;
  std::function<void(const QString&)> open_;
  std::function<void()> cleared_;
};

}  // namespace lockleaf::ui
