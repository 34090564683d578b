// What the main window does at a lock: the document's central widget makes way for the
// unlock screen and is kept, untouched, in a holder that is never shown, so that its
// text, rows and file name are in no window, no focus chain and no accessibility tree
// until the unlock puts it back exactly as it was.
#pragma once

#include <QPointer>
#include <QTextCursor>

#include <initializer_list>
#include <memory>
#include <vector>

class QAction;
class QMainWindow;
class QPlainTextEdit;
class QWidget;

namespace lockleaf::ui {

class LockCover {
 public:
  // `screen` stands in for the document while covered; the cover owns it.
  LockCover(QMainWindow& window, std::unique_ptr<QWidget> screen);
  ~LockCover();
  LockCover(const LockCover&) = delete;
  LockCover& operator=(const LockCover&) = delete;

  bool Covered() const { return covered_; }
  QWidget* Screen() const { return screen_; }

  // The screen takes the central widget's place and the keyboard focus; the status bar
  // and the window's own modeless windows (`floating`) hide; every menu command but
  // those named in `keep` is turned off. Covering again changes nothing more.
  void Cover(QPlainTextEdit& editor, std::initializer_list<QWidget*> floating,
             std::initializer_list<const char*> keep);
  // Everything as it was before Cover: the central widget, the editor's caret and
  // scroll position, the focus, the commands that were on, the hidden windows.
  void Uncover();

 private:
  void DisableCommands(std::initializer_list<const char*> keep);

  QMainWindow& window_;
  // Never shown, so never a native window: what it holds belongs to no window.
  std::unique_ptr<QWidget> holder_;
  QPointer<QWidget> screen_;
  QPointer<QWidget> page_;  // the document's central widget, while covered
  QPointer<QWidget> focus_;
  QPointer<QPlainTextEdit> editor_;
  QTextCursor caret_;
  int verticalScroll_ = 0;
  int horizontalScroll_ = 0;
  bool statusBarShown_ = false;
  std::vector<QPointer<QWidget>> hidden_;
  std::vector<QPointer<QAction>> disabled_;
  bool covered_ = false;
};

}  // namespace lockleaf::ui
