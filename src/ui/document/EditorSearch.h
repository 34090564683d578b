// Find and replace carried out on the editor: the search state, the find and replace
// requests of the two dialogs and of F3 / Shift+F3, the selection of a match, and the
// replacing, which is recorded for undo.
#pragma once

#include <QString>

#include <string>

#include "ui/document/FindReplace.h"

class QPlainTextEdit;

namespace lockleaf::ui {

class Prompt;
class TFindDialog;
class TReplaceDialog;
class UndoRecorder;

class EditorSearch {
 public:
  EditorSearch(QPlainTextEdit& editor, Prompt& prompt, TFindDialog& find, TReplaceDialog& replace,
               UndoRecorder& undo)
      : editor_(editor), prompt_(prompt), find_(find), replace_(replace), undo_(undo) {}

  // "Find ..." starts again at the beginning.
  void Restart() { state_.FindPos = 0; }
  // A find request of one of the two dialogs.
  void Find(bool fromReplaceDialog);
  void FindNext();
  void FindPrevious();
  // "Replace" replaces the match that the find selected, then selects the next one; with
  // no match selected it only finds the next. "Replace all" says how many it replaced.
  void Replace(bool all);

  const FindState& State() const { return state_; }

 private:
  void SelectCodePoints(const std::u32string& text, qsizetype start, qsizetype length);
  bool SelectNextMatch(const QString& search, bool caseSensitive);

  QPlainTextEdit& editor_;
  Prompt& prompt_;
  TFindDialog& find_;
  TReplaceDialog& replace_;
  UndoRecorder& undo_;
  FindState state_;
};

}  // namespace lockleaf::ui
