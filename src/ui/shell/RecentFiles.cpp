// See RecentFiles.h.
#include "ui/shell/RecentFiles.h"

#include <QAction>
#include <QFileInfo>

#include <algorithm>

#include "store/EditorSettings.h"

namespace lockleaf::ui {

namespace {

std::string Normalised(const QString& path) { return QFileInfo(path).absoluteFilePath().toStdString(); }

}  // namespace

void AddRecentFile(std::vector<std::string>& list, const QString& path) {
  const std::string entry = Normalised(path);
  std::erase(list, entry);
  list.insert(list.begin(), entry);
  if (list.size() > store::kRecentFilesCapacity) list.resize(store::kRecentFilesCapacity);
}

void DropMissingRecentFiles(std::vector<std::string>& list) {
  std::erase_if(list, [](const std::string& path) { return !QFileInfo(QString::fromStdString(path)).isFile(); });
}

TRecentFilesMenu::TRecentFilesMenu(std::vector<std::string>& list, RecentFilesHooks hooks, QWidget* parent)
    : QMenu(QStringLiteral("Open &recent"), parent), list_(list), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("MenuItemOpenRecent"));
  menuAction()->setObjectName(QStringLiteral("MenuItemOpenRecent"));
  connect(this, &QMenu::aboutToShow, this, [this] { Rebuild(); });
  Rebuild();
}

void TRecentFilesMenu::Rebuild() {
  DropMissingRecentFiles(list_);
  clear();
  int number = 0;
  for (const std::string& entry : list_) {
    const QString path = QString::fromStdString(entry);
    ++number;
    // "&1 name" gives each entry a key; '&' inside the name is shown, not taken as one.
    QString caption = QFileInfo(path).fileName();
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* item = addAction(QStringLiteral("&%1 %2").arg(number).arg(caption));
    item->setObjectName(QStringLiteral("MenuItemRecentFile%1").arg(number));
    item->setToolTip(path);
    item->setData(path);
    connect(item, &QAction::triggered, this, [this, path] {
      if (hooks_.open) hooks_.open(path);
    });
  }
  if (list_.empty()) {
    QAction* none = addAction(QStringLiteral("(none)"));
    none->setEnabled(false);
  }
  addSeparator();
  QAction* clearItem = addAction(QStringLiteral("&Clear list"));
  clearItem->setObjectName(QStringLiteral("MenuItemClearRecentFiles"));
  clearItem->setEnabled(!list_.empty());
  // The menu is refilled when it opens next, not while its own item is being run.
  connect(clearItem, &QAction::triggered, this, [this] {
    list_.clear();
    if (hooks_.cleared) hooks_.cleared();
  });
  if (!hooks_.keeping) return;
  QAction* keepItem = addAction(QStringLiteral("&Keep a list of recent files"));
  keepItem->setObjectName(QStringLiteral("MenuItemKeepRecentFiles"));
  keepItem->setCheckable(true);
  keepItem->setChecked(hooks_.keeping());
  // The new choice is the opposite of the setting, not of the item's own check mark,
  // which may date from before the settings were read; the mark then follows the
  // setting, whether the change took or failed.
  connect(keepItem, &QAction::triggered, this, [this, keepItem] {
    if (hooks_.keepingChanged) hooks_.keepingChanged(!hooks_.keeping());
    keepItem->setChecked(hooks_.keeping());
  });
}

}  // namespace lockleaf::ui
