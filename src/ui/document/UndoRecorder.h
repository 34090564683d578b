// What goes into the editor's undo ring: the text as it is after each recorded edit, with
// the caret, so that undo never shows text the user did not have. Typed characters are
// recorded one by one when "each CHAR" is on, otherwise at a space or Enter; erasing,
// cutting, pasting, replacing and the time stamp are always recorded, and so is every
// change that reaches the text some other way (the widget's context menu, a middle-click
// paste, a dropped text, an input method). A new document starts a new history, which
// begins at its loaded text.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "ui/model/CircularArray.h"
#include "ui/model/Document.h"
#include "ui/model/EditorSnapshot.h"

class QAction;
class QPlainTextEdit;

namespace lockleaf::ui {

class UndoRecorder final : public QObject {
  Q_OBJECT
 public:
  // Records into the document's history, which must outlive the recorder. `eachChar` is
  // the check item that asks for a snapshot per character; `undo` and `redo` are the menu
  // items enabled from the ring's state.
  UndoRecorder(QPlainTextEdit* editor, Document& document, QAction* eachChar, QAction* undo, QAction* redo,
               QObject* parent);

  // Before an edit of the program's own (a key, a menu command): the changes until the
  // matching Edited, CharacterTyped or KeyWithoutEdit are one step.
  void BeforeEdit();
  // After a character key was applied.
  void CharacterTyped(const QString& ch);
  // After any other edit that changed the text.
  void Edited();
  // After a key that changed nothing.
  void KeyWithoutEdit();
  // A new document is in the editor: `start` (its text, shared, not copied) is the
  // starting point, nothing earlier can come back.
  void Clear(const QString& start = {});
  // While true, changes are the program filling the editor (a load), not edits.
  void SetLoading(bool loading) { loading_ = loading; }

  void Undo();
  void Redo();
  // True while undo or redo sets the editor's text: no edit of the user's.
  bool Restoring() const { return restoring_; }

  const TCircularArray<EditorSnapshot>& History() const { return document_.History(); }
  // Frees the snapshots when the window closes.
  void Release();

 private:
  void Record();
  void OnContentsChange(int charsRemoved, int charsAdded);
  void Show(const EditorSnapshot& snapshot);
  void UpdateItems();

  QPlainTextEdit* editor_;
  QAction* eachChar_;
  QAction* undo_;
  QAction* redo_;
  SnapshotTracker* tracker_;
  Document& document_;
  // The document's text when the history started (the loaded text, shared with the
  // document, so a large file is not copied); it enters the ring with the first
  // recorded edit, so that undo can go back to it and never further.
  EditorSnapshot start_;
  bool startCaretPending_ = false;
  bool startRecorded_ = true;
  bool restoring_ = false;
  bool loading_ = false;
  bool inEdit_ = false;  // between BeforeEdit and the end of that edit
};

}  // namespace lockleaf::ui
