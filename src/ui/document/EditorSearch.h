// Find and replace carried out on the editor: the search state, the find and replace
// requests of the two dialogs and of F3 / Shift+F3, the selection of a match, the marks
// on every match while a dialog is open, and the replacing, which is recorded for undo.
// A search that runs past the last match goes round to the first one and says so in a
// note; only a text without any match gets the not-found box.
#pragma once

#include <QPointer>
#include <QString>

#include <string>

#include "ui/document/FindReplace.h"
#include "ui/document/MatchHighlighter.h"

class QPlainTextEdit;

namespace lockleaf::ui {

class Prompt;
class TFindDialog;
class TReplaceDialog;
class UndoRecorder;

inline constexpr const char* kWrappedToStartNote = "Search wrapped to the start";
inline constexpr const char* kWrappedToEndNote = "Search wrapped to the end";

class EditorSearch {
 public:
  EditorSearch(QPlainTextEdit& editor, Prompt& prompt, TFindDialog& find, TReplaceDialog& replace,
               UndoRecorder& undo);
  ~EditorSearch();
  EditorSearch(const EditorSearch&) = delete;
  EditorSearch& operator=(const EditorSearch&) = delete;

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
  MatchHighlighter& Highlighter() { return *highlight_; }

 private:
  void SelectCodePoints(const std::u32string& text, qsizetype start, qsizetype length);
  void ShowResult(TFindDialog& dialog, const std::u32string& text, const FindResult& result, bool forward);
  bool SelectNextMatch(const std::u32string& search, bool caseSensitive);
  // The dialog that closed hands the marks to the other one if that is still open.
  void DialogClosed(TFindDialog& closed);

  QPlainTextEdit& editor_;
  Prompt& prompt_;
  TFindDialog& find_;
  TReplaceDialog& replace_;
  UndoRecorder& undo_;
  FindState state_;
  QPointer<MatchHighlighter> highlight_;  // a child of the editor, which may go first
};

}  // namespace lockleaf::ui
