// See LockCover.h. The main window's lock handlers are here too, beside the cover they
// drive.
#include "ui/shell/LockCover.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolTip>

#include "ui/document/FindDialogs.h"
#include "ui/document/EditorWidgets.h"
#include "ui/shell/FormMain.h"

namespace lockleaf::ui {

LockCover::LockCover(QMainWindow& window, std::unique_ptr<QWidget> screen)
    : window_(window), holder_(std::make_unique<QWidget>()) {
  if (!screen) screen = std::make_unique<QWidget>();
  screen_ = screen.release();
  screen_->setParent(holder_.get());
}

LockCover::~LockCover() {
  // Covered at exit: the document's widgets go with the window's other children, the
  // screen stays the window's central widget.
  if (covered_ && page_) page_->setParent(&window_);
}

void LockCover::Cover(QPlainTextEdit& editor, std::initializer_list<QWidget*> floating,
                      std::initializer_list<const char*> keep) {
  // Menus and tool tips float above the cover: none stays open over a locked window.
  QToolTip::hideText();
  for (int i = 0; i < 16 && QApplication::activePopupWidget() != nullptr; ++i) {
    QApplication::activePopupWidget()->close();
  }
  // Text selected in the editor is offered to other programs as the primary selection
  // (a middle click pastes it); a covered document offers nothing.
  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard->supportsSelection() && clipboard->ownsSelection()) clipboard->clear(QClipboard::Selection);
  if (covered_) return;
  covered_ = true;

  editor_ = &editor;
  caret_ = editor.textCursor();
  verticalScroll_ = editor.verticalScrollBar()->value();
  horizontalScroll_ = editor.horizontalScrollBar()->value();
  QWidget* focused = QApplication::focusWidget();
  page_ = window_.centralWidget();
  focus_ = focused != nullptr && page_ != nullptr && page_->isAncestorOf(focused) ? focused : nullptr;

  hidden_.clear();
  for (QWidget* w : floating) {
    if (w != nullptr && w->isVisible()) {
      hidden_.emplace_back(w);
      w->hide();
    }
  }
  statusBarShown_ = window_.statusBar()->isVisibleTo(&window_);
  window_.statusBar()->hide();
  DisableCommands(keep);

  window_.takeCentralWidget();
  if (page_) page_->setParent(holder_.get());
  window_.setCentralWidget(screen_);
  screen_->show();
  screen_->setFocus(Qt::OtherFocusReason);
}

void LockCover::DisableCommands(std::initializer_list<const char*> keep) {
  disabled_.clear();
  auto kept = [&keep](const QAction* action) {
    for (const char* name : keep) {
      if (action->objectName() == QLatin1String(name)) return true;
    }
    return false;
  };
  // The menus themselves stay, so that the kept commands can be reached; a submenu
  // (the recent files) is one command of its menu.
  for (QAction* top : window_.menuBar()->actions()) {
    if (top->menu() == nullptr) continue;
    for (QAction* action : top->menu()->actions()) {
      if (action->isSeparator() || kept(action) || !action->isEnabled()) continue;
      action->setEnabled(false);
      disabled_.emplace_back(action);
    }
  }
}

void LockCover::Uncover() {
  if (!covered_) return;
  covered_ = false;

  QWidget* screen = window_.takeCentralWidget();
  if (screen != nullptr) screen->setParent(holder_.get());
  if (page_) {
    window_.setCentralWidget(page_);
    page_->show();
  }
  page_ = nullptr;
  for (const QPointer<QAction>& action : disabled_) {
    if (action) action->setEnabled(true);
  }
  disabled_.clear();
  window_.statusBar()->setVisible(statusBarShown_);

  if (editor_) {
    const QTextCursor now = editor_->textCursor();
    if (now.position() != caret_.position() || now.anchor() != caret_.anchor()) editor_->setTextCursor(caret_);
    editor_->verticalScrollBar()->setValue(verticalScroll_);
    editor_->horizontalScrollBar()->setValue(horizontalScroll_);
  }
  caret_ = QTextCursor();
  for (const QPointer<QWidget>& w : hidden_) {
    if (w) w->show();
  }
  hidden_.clear();
  if (focus_) focus_->setFocus(Qt::OtherFocusReason);
  focus_ = nullptr;
}

// ---- The main window's side ----

void TFormMain::SetUnlockScreen(std::unique_ptr<QWidget> screen) {
  if (lockCover_ && lockCover_->Covered()) lockCover_->Uncover();
  lockCover_ = std::make_unique<LockCover>(*this, std::move(screen));
}

QWidget* TFormMain::UnlockScreen() const { return lockCover_ ? lockCover_->Screen() : nullptr; }

bool TFormMain::IsLocked() const { return lockCover_ && lockCover_->Covered(); }

void TFormMain::ShowLocked() {
  if (!lockCover_) SetUnlockScreen(nullptr);
  lockCover_->Cover(*memoMain_, {findDialog_, replaceDialog_}, {"MenuItemExit", "MenuItemAbout"});
  UpdateCaption();
}

void TFormMain::ShowUnlocked() {
  if (!IsLocked()) return;
  lockCover_->Uncover();
  UpdateCaption();
}

}  // namespace lockleaf::ui
