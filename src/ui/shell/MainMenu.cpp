// The main window's menu bar: every item with its objectName, caption and keys, and the
// handler each one runs inside the guard.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "store/EditorSettings.h"
#include "ui/seam/Guard.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/MenuKeys.h"
#include "ui/shell/RecentFiles.h"

namespace lockleaf::ui {

// Builds the menu bar and ties its commands to the window's methods. BuildMenu makes the plain
// items through one local helper that names them and claims their keys, and Connect then has
// Guarded run the handler when the action is triggered. The handler gets no argument, so the
// checked flag that triggered carries is dropped; Qt has already flipped a checkable item's mark
// by then. The recent files submenu reports through hooks instead, one of which leads to
// KeepRecentFiles. Object names link the menu to other code: Item and the lock cover find actions
// by them.
template <class Handler>
void TFormMain::Connect(QAction* action, Handler handler) {
  connect(action, &QAction::triggered, this, Guarded(Ask(), [this, handler] { (this->*handler)(); }));
}

// The order of the items decides who gets a disputed key, since the earlier one claims it first;
// moving an item can therefore change its shortcuts. Call this once: a second call would start
// with an empty taken set and add the menus and their keys again.
void TFormMain::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  // The menu and its action can share a name because findChild also selects by type: Item sees the
  // QAction and not the QMenu.
  auto menu = [&](const char* name, const char* caption) {
    QMenu* m = bar->addMenu(QString::fromLatin1(caption));
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
  };
  // Every sequence once in the whole menu (see MenuKeys.h): an earlier item keeps it.
  QSet<QKeySequence> taken;
  // A standard key turned into a QKeySequence gives only the theme's first binding, or an empty
  // sequence, which ClaimKeys drops. An item left without keys still works from the menu.
  auto item = [&](QMenu* m, const char* name, const char* caption, const QList<QKeySequence>& keys = {}) {
    QAction* a = m->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcuts(ClaimKeys(keys, taken));
    a->setShortcutContext(Qt::WindowShortcut);
    return a;
  };
  // setChecked does not emit triggered, so the starting mark runs no handler. Code that sets a
  // mark later must call the handler itself, as LoadMessage does for the attachments.
  auto check = [&](QAction* a) {
    a->setCheckable(true);
    a->setChecked(true);
    return a;
  };

  QMenu* file = menu("MenuItemFile", "&File");
  Connect(item(file, "MenuItemNew", "&New", {QKeySequence::New}), &TFormMain::MenuItemNewClick);
  Connect(item(file, "MenuItemOpen", "&Open", {QKeySequence::Open}), &TFormMain::MenuItemOpenClick);
  RecentFilesHooks recent;
  // The submenu's commands do not pass through Connect, so the hooks that act bring their own
  // Guard.
  recent.open = [this](const QString& path) { Guard(Ask(), [&] { MenuItemOpenRecentClick(path); }); };
  recent.cleared = [this] { Guard(Ask(), [this] { ForgetRecentFiles(); }); };
  // Looked up at each call, so a change made by KeepRecentFiles counts from then on; without
  // settings the answer is yes.
  recent.keeping = [this] { return parts_.settings == nullptr || parts_.settings->keepRecentFiles; };
  recent.keepingChanged = [this](bool keep) { Guard(Ask(), [&] { KeepRecentFiles(keep); }); };
  // The parent argument gives the submenu its owner: addMenu does not take ownership of a menu
  // passed to it.
  file->addMenu(new TRecentFilesMenu(RecentList(), std::move(recent), file));
  Connect(item(file, "MenuItemSave", "&Save", {QKeySequence::Save}), &TFormMain::MenuItemSaveClick);
  Connect(item(file, "MenuItemSaveAs", "Save &As...", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}),
          &TFormMain::MenuItemSaveAsClick);
  file->addSeparator();
  Connect(item(file, "MenuItemRecediverSettings", "My r&eceiver settings",
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)}),
          &TFormMain::MenuItemRecediverSettingsClick);
  Connect(item(file, "MenuItemSend", "Sen&d", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}),
          &TFormMain::MenuItemSendClick);
  Connect(item(file, "MenuItemFriends", "&Friends..."), &TFormMain::MenuItemFriendsClick);
  file->addSeparator();
  Connect(item(file, "MenuItemPageSetup", "Page set&up..."), &TFormMain::MenuItemPageSetupClick);
  Connect(item(file, "MenuItemPrint", "&Print", {QKeySequence::Print}), &TFormMain::MenuItemPrintClick);
  file->addSeparator();
  // keyBindings hands over all the theme's Quit keys, not just the first. If the theme has only
  // Ctrl+Q, the wanted list is Ctrl+Q, Alt+F4, Ctrl+Q, and the item keeps the first two.
  Connect(item(file, "MenuItemExit", "E&xit", ExitKeys(QKeySequence::keyBindings(QKeySequence::Quit))),
          &TFormMain::MenuItemExitClick);

  QMenu* edit = menu("MenuItemEdit", "&Edit");
  // No handler of its own: the key press handler reads its check mark.
  eachCharItem_ =
      check(item(edit, "MenuItemUndoRedoEnableOnEachCharacter", "Enable Undo/Redo for each C&HAR inserted"));
  undoItem_ = item(edit, "MenuItemUndo", "&Undo", {QKeySequence::Undo});
  // With a theme whose Redo is Ctrl+Shift+Z, both keys work; with one whose Redo is Ctrl+Y, the
  // second entry is a repeat and is dropped.
  redoItem_ = item(edit, "MenuItemRedo", "&Redo", {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
  Connect(undoItem_, &TFormMain::MenuItemUndoClick);
  Connect(redoItem_, &TFormMain::MenuItemRedoClick);
  // A window just built has nothing to undo or redo. The lock cover turns back on only what it
  // turned off itself, so an item disabled before a lock stays disabled after the unlock.
  undoItem_->setEnabled(false);
  redoItem_->setEnabled(false);
  edit->addSeparator();
  // The editor handles these keys itself while it has the focus; the menu serves the rest
  // and acts on the widget that has the focus (the attachments list or the editor).
  Connect(item(edit, "MenuItemCut", "Cu&t", {QKeySequence::Cut}), &TFormMain::MenuItemCutClick);
  Connect(item(edit, "MenuItemCopy", "&Copy", {QKeySequence::Copy}), &TFormMain::MenuItemCopyClick);
  Connect(item(edit, "MenuItemPaste", "&Paste", {QKeySequence::Paste}), &TFormMain::MenuItemPasteClick);
  Connect(item(edit, "MenuItemDelete", "De&lete", {QKeySequence::Delete}), &TFormMain::MenuItemDeleteClick);
  edit->addSeparator();
  Connect(item(edit, "MenuItemFind", "&Find ...", {QKeySequence::Find}), &TFormMain::MenuItemFindClick);
  Connect(item(edit, "MenuItemFindNext", "Find &next", {QKeySequence(Qt::Key_F3)}), &TFormMain::MenuItemFindNextClick);
  Connect(item(edit, "MenuItemFindPrevious", "Find pre&vious", {QKeySequence(Qt::SHIFT | Qt::Key_F3)}),
          &TFormMain::MenuItemFindPreviousClick);
  Connect(item(edit, "MenuItemReplace", "R&eplace", {QKeySequence(Qt::CTRL | Qt::Key_H)}),
          &TFormMain::MenuItemReplaceClick);
  Connect(item(edit, "MenuItemGoToLine", "&Go to line...", {QKeySequence(Qt::CTRL | Qt::Key_L)}),
          &TFormMain::MenuItemGoToLineClick);
  edit->addSeparator();
  Connect(item(edit, "MenuItemSelectAll", "Select &All", {QKeySequence::SelectAll}),
          &TFormMain::MenuItemSelectAllClick);
  Connect(item(edit, "MenuItemTimeDate", "Time/&Date", {QKeySequence(Qt::Key_F5)}), &TFormMain::MenuItemTimeDateClick);

  QMenu* format = menu("MenuItemFormat", "F&ormat");
  Connect(check(item(format, "MenuItemWordWrap", "&Word Wrap", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)})),
          &TFormMain::MenuItemWordWrapClick);
  Connect(item(format, "MenuItemFont", "&Font..."), &TFormMain::MenuItemFontClick);

  QMenu* view = menu("MenuItemView", "&View");
  Connect(check(item(view, "MenuItemShowAttachments", "&Show attachments",
                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)})),
          &TFormMain::MenuItemShowAttachmentsClick);
  view->addSeparator();
  // The view's scale only: the font chosen and saved stays as it is.
  Connect(item(view, "MenuItemZoomIn", "Zoom &in", ZoomInKeys(QKeySequence::keyBindings(QKeySequence::ZoomIn))),
          &TFormMain::MenuItemZoomInClick);
  Connect(item(view, "MenuItemZoomOut", "Zoom &out",
               {QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)}),
          &TFormMain::MenuItemZoomOutClick);
  Connect(item(view, "MenuItemZoomReset", "&Reset zoom", {QKeySequence(Qt::CTRL | Qt::Key_0)}),
          &TFormMain::MenuItemZoomResetClick);

  QMenu* help = menu("MenuItemHelp", "&Help");
  Connect(item(help, "MenuItemAbout", "&About"), &TFormMain::MenuItemAboutClick);
}

// ---- The recent files list ----

// Turned off, the list leaves settings.ini at once, and the choice is written at once
// too, so that no later path is kept even if the program never gets to exit cleanly.
void TFormMain::KeepRecentFiles(bool keep) {
  // Without settings there is nowhere to record the choice, so turning the list off only empties
  // it.
  if (parts_.settings == nullptr) {
    if (!keep) RecentList().clear();
    return;
  }
  parts_.settings->keepRecentFiles = keep;
  if (!keep) ForgetRecentFiles();
  // Only this one value is passed to the write. The flag in memory has changed before it, so the
  // submenu sees the new choice even if the write throws.
  store::WriteSettingsValues(std::filesystem::path(parts_.programDir.toStdString()),
                             {{std::string(store::kKeepRecentFilesKey), store::BoolToText(keep)}});
}

// Searches all descendants and returns null for an unknown name. LoadMessage uses the result
// unchecked, so renaming an item here means changing its callers too.
QAction* TFormMain::Item(const char* objectName) const {
  return findChild<QAction*>(QString::fromLatin1(objectName));
}

}  // namespace lockleaf::ui
