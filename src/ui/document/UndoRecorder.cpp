// Recording the editor's text after edits into the undo ring, and showing a snapshot
// again with its caret and without moving the view.
#include "ui/document/UndoRecorder.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "ui/model/DocumentText.h"
#include "ui/model/TextSplice.h"

namespace lockleaf::ui {

UndoRecorder::UndoRecorder(QPlainTextEdit* editor, Document& document, QAction* eachChar, QAction* undo,
                           QAction* redo, QObject* parent)
    : QObject(parent),
      editor_(editor),
      eachChar_(eachChar),
      undo_(undo),
      redo_(redo),
      tracker_(new SnapshotTracker(editor->document(), this)),
      document_(document) {
  connect(editor->document(), &QTextDocument::contentsChange, this,
          [this](int, int removed, int added) { OnContentsChange(removed, added); });
}

// Changes outside the program's own edits are recorded as they come, one step each.
void UndoRecorder::OnContentsChange(int charsRemoved, int charsAdded) {
  if (restoring_ || loading_ || inEdit_ || (charsRemoved == 0 && charsAdded == 0)) return;
  Record();
}

void UndoRecorder::CharacterTyped(const QString& ch) {
  inEdit_ = false;
  if (!eachChar_->isChecked() && ch != QStringLiteral("\r") && ch != QStringLiteral(" ")) return;
  Record();
}

void UndoRecorder::Edited() {
  inEdit_ = false;
  Record();
}

void UndoRecorder::KeyWithoutEdit() { inEdit_ = false; }

void UndoRecorder::Record() {
  if (!startRecorded_) {
    startRecorded_ = true;
    startCaretPending_ = false;
    // The start is the ring's floor: undo goes back to it and never past it to an
    // empty editor.
    if (!start_.IsEmptyText()) document_.History().ReplaceFirst(start_);
  }
  EditorSnapshot snapshot = tracker_->Take();
  snapshot.caret = editor_->textCursor().position();
  document_.History().Add(std::move(snapshot));
  UpdateItems();
}

void UndoRecorder::BeforeEdit() {
  inEdit_ = true;
  if (!startCaretPending_) return;
  startCaretPending_ = false;
  start_.caret = editor_->textCursor().position();
}

void UndoRecorder::Clear(const QString& start) {
  document_.StartHistory();
  start_ = EditorSnapshot{};
  if (!start.isEmpty()) {
    start_.base = std::make_shared<const QString>(start);
    start_.prefix = start.size();
    tracker_->Adopt(start_.base);
  }
  startCaretPending_ = true;
  startRecorded_ = false;
  inEdit_ = false;
  UpdateItems();
}

void UndoRecorder::Undo() {
  if (!document_.History().CanUndo()) return;
  Show(document_.History().Undo());
}

void UndoRecorder::Redo() {
  if (!document_.History().CanRedo()) return;
  Show(document_.History().Redo());
}

void UndoRecorder::Show(const EditorSnapshot& snapshot) {
  QScrollBar* vertical = editor_->verticalScrollBar();
  QScrollBar* horizontal = editor_->horizontalScrollBar();
  const int top = vertical->value();
  const int left = horizontal->value();
  // The text the editor would hold had it been given the snapshot whole (line breaks in
  // one form), reached by replacing only the span that differs: a whole new text would
  // lay out every line of a large document again, and would leave the snapshot tracker
  // nothing to share with the next snapshot.
  QString target = snapshot.Text();
  if (!KeepsItsCharacters(target)) target = FromDocumentBytes(ToDocumentBytes(target));
  QTextDocument* document = editor_->document();
  const QString current = document->toRawText();
  const TextSplice splice = FindSplice(current, target);
  restoring_ = true;
  if (splice.removed > 0 || !splice.inserted.isEmpty()) {
    QTextCursor edit(document);
    edit.setPosition(static_cast<int>(splice.position));
    edit.setPosition(static_cast<int>(splice.position + splice.removed), QTextCursor::KeepAnchor);
    edit.insertText(splice.inserted.toString());
  }
  restoring_ = false;
  QTextCursor cursor = editor_->textCursor();
  cursor.setPosition(std::clamp(snapshot.caret, 0, editor_->document()->characterCount() - 1));
  editor_->setTextCursor(cursor);
  vertical->setValue(top);
  horizontal->setValue(left);
  UpdateItems();
}

void UndoRecorder::UpdateItems() {
  undo_->setEnabled(document_.History().CanUndo());
  redo_->setEnabled(document_.History().CanRedo());
}

void UndoRecorder::Release() { document_.StartHistory(1); }

}  // namespace lockleaf::ui
