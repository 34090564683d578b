// The main window's two drop targets: the editor, which reports each character key before
// applying it, and the attachments list. Both hand dropped files to the window.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

namespace lockleaf::ui {

class TMemo final : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent = nullptr);

  // Replaces the whole text as setPlainText does, faster for large texts.
  void LoadPlainText(const QString& text);

  // Runs for every key that inserts a character, before the editor applies it, with that
  // one character (CR for Enter, a surrogate pair outside the basic plane).
  std::function<void(const QString&)> onCharacterKey;
  std::function<void(const QStringList&)> onFilesDropped;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

class TAttachmentList final : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TAttachmentList(QWidget* parent = nullptr);

  std::function<void(const QStringList&)> onFilesDropped;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

// The local file paths of a drop, in the order given; empty when the drop holds none.
QStringList DroppedFilePaths(const QMimeData* mime);

}  // namespace lockleaf::ui
