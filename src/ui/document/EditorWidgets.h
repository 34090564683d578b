// The main window's two drop targets: the editor, which reports each key that changed its
// text once the change is applied, and the attachments list. Both hand dropped files on.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

namespace lockleaf::ui {

class UnshapedFont;

class TMemo final : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent = nullptr);

  // Replaces the whole text as setPlainText does, faster for large texts.
  void LoadPlainText(const QString& text);

  // Runs after a key that inserts a character has been applied, with that one character
  // (CR for Enter, a surrogate pair outside the basic plane).
  std::function<void(const QString&)> onCharacterKey;
  // Runs after any other key changed the text (Backspace, Delete, the widget's own cut
  // and paste keys).
  std::function<void()> onKeyEdit;
  // Runs before every key press reaches the editor.
  std::function<void()> onBeforeKey;
  // Runs after a key that left the text as it was.
  std::function<void()> onKeyWithoutEdit;
  std::function<void(const QStringList&)> onFilesDropped;

 protected:
  bool event(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  UnshapedFont* unshaped_ = nullptr;  // a child of the widget's own document
  quint64 edits_ = 0;  // text changes so far, to tell whether a key changed the text
};

class TAttachmentList final : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TAttachmentList(QWidget* parent = nullptr);

  std::function<void(const QStringList&)> onFilesDropped;
  // Del while the list has the focus: the selected rows go, never the editor's text.
  std::function<void()> onDeleteKey;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

// The local file paths of a drop, in the order given; empty when the drop holds none.
QStringList DroppedFilePaths(const QMimeData* mime);

}  // namespace lockleaf::ui
