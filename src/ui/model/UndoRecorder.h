// What goes into the editor's undo ring: the text as it is after each recorded edit, with
// the caret, so that undo never shows text the user did not have. Typed characters are
// recorded one by one when "each CHAR" is on, otherwise at a space or Enter; erasing,
// cutting, pasting, replacing and the time stamp are always recorded. A new document
// starts a new history.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "ui/model/CircularArray.h"
#include "ui/model/EditorSnapshot.h"

class QAction;
class QPlainTextEdit;

namespace lockleaf::ui {

class UndoRecorder final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kCapacity = 100;

  // `eachChar` is the check item that asks for a snapshot per character; `undo` and
  // `redo` are the menu items enabled from the ring's state.
  UndoRecorder(QPlainTextEdit* editor, QAction* eachChar, QAction* undo, QAction* redo, QObject* parent);

  // Before any edit: the first one after Clear keeps the text it starts from.
  void BeforeEdit();
  // After a character key was applied.
  void CharacterTyped(const QString& ch);
  // After any other edit that changed the text.
  void Edited();
  // A new document is in the editor: its text is the starting point, nothing earlier
  // can come back.
  void Clear();

  void Undo();
  void Redo();
  // True while undo or redo sets the editor's text: no edit of the user's.
  bool Restoring() const { return restoring_; }

  const TCircularArray<EditorSnapshot>& History() const { return *history_; }
  // Frees the snapshots when the window closes.
  void Release();

 private:
  void Record();
  void Show(const EditorSnapshot& snapshot);
  void UpdateItems();

  QPlainTextEdit* editor_;
  QAction* eachChar_;
  QAction* undo_;
  QAction* redo_;
  SnapshotTracker* tracker_;
  std::unique_ptr<TCircularArray<EditorSnapshot>> history_;
  // The document's text when the history started, taken just before the first edit
  // (not at the load: a large document is copied only when it is edited); it enters
  // the ring with the first recorded edit, so that undo can go back to it.
  EditorSnapshot start_;
  bool startPending_ = false;
  bool startRecorded_ = true;
  bool restoring_ = false;
};

}  // namespace lockleaf::ui
