// Recording the editor's text after edits into the undo ring, and showing a snapshot
// again with its caret and without moving the view.
#include "ui/model/UndoRecorder.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

#include "ui/model/DocumentText.h"

namespace lockleaf::ui {

// Puts snapshots of the editor's text and caret into a ring and shows them again on undo and redo.
// BeforeEdit has to run ahead of the first edit after Clear, since only then can the starting text
// still be captured; Record later adds it in front of the first edited text. Show raises
// restoring_ while it replaces the text, so that others can tell this from typing.
UndoRecorder::UndoRecorder(QPlainTextEdit* editor, QAction* eachChar, QAction* undo, QAction* redo,
                           QObject* parent)
    : QObject(parent),
      editor_(editor),
      eachChar_(eachChar),
      undo_(undo),
      redo_(redo),
      tracker_(new SnapshotTracker(editor->document(), this)),
      history_(std::make_unique<TCircularArray<EditorSnapshot>>(kCapacity)) {}

void UndoRecorder::CharacterTyped(const QString& ch) {
  // With the item unchecked, typing "ab " records once, at the space; checked, it records three
  // times.
  if (!eachChar_->isChecked() && ch != QStringLiteral("\r") && ch != QStringLiteral(" ")) return;
  Record();
}

void UndoRecorder::Edited() { Record(); }

void UndoRecorder::Record() {
  if (!startRecorded_) {
    startRecorded_ = true;
    startPending_ = false;
    // An empty start is the ring's own base snapshot already.
    if (!start_.IsEmptyText()) history_->Add(start_);
  }
  EditorSnapshot snapshot = tracker_->Take();
  snapshot.caret = editor_->textCursor().position();
  history_->Add(std::move(snapshot));
  UpdateItems();
}

void UndoRecorder::BeforeEdit() {
  if (!startPending_) return;
  startPending_ = false;
  // An empty document gets a blank snapshot, which spares the tracker from taking a base of
  // nothing.
  start_ = editor_->document()->isEmpty() ? EditorSnapshot{} : tracker_->Take();
  start_.caret = editor_->textCursor().position();
}

void UndoRecorder::Clear() {
  history_ = std::make_unique<TCircularArray<EditorSnapshot>>(kCapacity);
  start_ = EditorSnapshot{};
  startPending_ = true;
  startRecorded_ = false;
  UpdateItems();
}

void UndoRecorder::Undo() {
  if (!history_->CanUndo()) return;
  Show(history_->Undo());
}

void UndoRecorder::Redo() {
  if (!history_->CanRedo()) return;
  Show(history_->Redo());
}

void UndoRecorder::Show(const EditorSnapshot& snapshot) {
  QScrollBar* vertical = editor_->verticalScrollBar();
  QScrollBar* horizontal = editor_->horizontalScrollBar();
  const int top = vertical->value();
  const int left = horizontal->value();
  restoring_ = true;
  editor_->setPlainText(FromDocumentBytes(ToDocumentBytes(snapshot.Text())));
  restoring_ = false;
  QTextCursor cursor = editor_->textCursor();
  // characterCount() includes the final paragraph separator: "abc" counts 4, so the caret may
  // stand at 3 at most. A position past the end would be refused.
  cursor.setPosition(std::clamp(snapshot.caret, 0, editor_->document()->characterCount() - 1));
  editor_->setTextCursor(cursor);
  // Set last, because placing the cursor may scroll the view to make it visible.
  vertical->setValue(top);
  horizontal->setValue(left);
  UpdateItems();
}

void UndoRecorder::UpdateItems() {
  undo_->setEnabled(history_->CanUndo());
  redo_->setEnabled(history_->CanRedo());
}

// A minimal ring takes the place of the full one, so History() still has an object to refer to.
void UndoRecorder::Release() { history_ = std::make_unique<TCircularArray<EditorSnapshot>>(1); }

}  // namespace lockleaf::ui
