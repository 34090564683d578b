// Find and replace on the editor widget, in code points of the document's CR LF text.
#include "ui/document/EditorSearch.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/document/FindDialogs.h"
#include "ui/model/DocumentText.h"
#include "ui/document/UndoRecorder.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::ui {

namespace {

QString FromU32(std::u32string_view s) {
  return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

// One element per code point, unlike QString's UTF-16 units: a letter followed by a character
// outside the basic plane has size 3 as a QString and 2 here. Sizes taken from the result can
// therefore be used as match lengths in the document's code points.
std::u32string ToU32(const QString& s) {
  const QList<uint> ucs4 = s.toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

QString WrapNote(bool forward) {
  return QString::fromLatin1(forward ? kWrappedToStartNote : kWrappedToEndNote);
}

}  // namespace

EditorSearch::EditorSearch(QPlainTextEdit& editor, Prompt& prompt, TFindDialog& find, TReplaceDialog& replace,
                           UndoRecorder& undo)
    : editor_(editor),
      prompt_(prompt),
      find_(find),
      replace_(replace),
      undo_(undo),
      highlight_(new MatchHighlighter(editor)) {
  // The cast gives both entries the same pointer type, which the braced list needs in order to be
  // deduced.
  for (TFindDialog* dialog : {&find_, static_cast<TFindDialog*>(&replace_)}) {
    // The dialog the user works in is the one whose matches are marked.
    const auto follow = [this, dialog] { highlight_->Follow(dialog); };
    // The highlighter is the context object of all three connections, so they end with it,
    // whichever of the editor or this object goes first.
    QObject::connect(dialog, &TFindDialog::shown, highlight_.data(), follow);
    QObject::connect(dialog, &TFindDialog::searchChanged, highlight_.data(), follow);
    QObject::connect(dialog, &TFindDialog::hidden, highlight_.data(), [this, dialog] { DialogClosed(*dialog); });
  }
}

// If the editor has already deleted its child, the pointer is null and the delete does nothing.
// Otherwise the delete also cuts the connections above, whose lambdas hold `this`.
EditorSearch::~EditorSearch() { delete highlight_.data(); }

void EditorSearch::DialogClosed(TFindDialog& closed) {
  // Closing a dialog whose matches are not the marked ones changes nothing, for example Find
  // closing while Replace is followed.
  if (highlight_->Followed() != &closed) return;
  TFindDialog& other = &closed == &find_ ? static_cast<TFindDialog&>(replace_) : find_;
  highlight_->Follow(other.isVisible() ? &other : nullptr);
}

// `text` has to be the editor's present content, since it is what turns code points into widget
// positions. Both ends are converted separately because a character outside the basic plane is one
// code point but two widget positions.
void EditorSearch::SelectCodePoints(const std::u32string& text, qsizetype start, qsizetype length) {
  const qsizetype from = CodePointToWidgetPos(text, start);
  const qsizetype to = CodePointToWidgetPos(text, start + length);
  QTextCursor cursor = editor_.textCursor();
  // The first call sets caret and anchor, the second moves only the caret. The caret thus ends
  // behind the match.
  cursor.setPosition(static_cast<int>(from));
  cursor.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
  editor_.setTextCursor(cursor);
  editor_.setFocus();
}

// A miss keeps the selection as it is and only clears an older note; the message box for it is
// left to Find.
void EditorSearch::ShowResult(TFindDialog& dialog, const std::u32string& text, const FindResult& result,
                              bool forward) {
  switch (result.outcome) {
    case FindOutcome::Found:
      SelectCodePoints(text, result.selection.start, result.selection.length);
      dialog.ClearNote();
      break;
    case FindOutcome::Wrapped:
      SelectCodePoints(text, result.selection.start, result.selection.length);
      dialog.Note(WrapNote(forward));
      break;
    case FindOutcome::NotFound:
    case FindOutcome::NoFurther:
      dialog.ClearNote();
      break;
  }
}

void EditorSearch::Find(bool fromReplaceDialog) {
  TFindDialog& dialog = fromReplaceDialog ? static_cast<TFindDialog&>(replace_) : find_;
  highlight_->Follow(&dialog);
  const std::u32string text = ToCodePoints(WidgetRawText(editor_));
  const std::u32string search = ToU32(dialog.FindText());
  const FindResult result = FindDialogFindWrapping(state_, text, search, dialog.Forward(), dialog.CaseSensitive());
  ShowResult(dialog, text, result, dialog.Forward());
  if (result.outcome == FindOutcome::NotFound) prompt_.Information(FromU32(NotFoundMessage(search)));
  if (result.outcome == FindOutcome::NoFurther) prompt_.Information(FromU32(NoFurtherMessage(search)));
  // A box hands the keyboard back to the main window, where Enter would type into the
  // document; the user is still searching.
  if (result.outcome != FindOutcome::Found) dialog.FocusFindText();
}

void EditorSearch::FindNext() {
  const std::u32string text = ToCodePoints(WidgetRawText(editor_));
  // Neither the search text nor the case option is passed, so the search repeats what state_
  // holds, not what the field says now. The find dialog may be hidden, as its note also goes to
  // onNote or the status bar.
  ShowResult(find_, text, FindNextWrapping(state_, text), true);
}

void EditorSearch::FindPrevious() {
  const std::u32string text = ToCodePoints(WidgetRawText(editor_));
  // Unlike FindNext, this reads the search text from the find dialog at each call.
  ShowResult(find_, text, FindPreviousWrapping(state_, text, ToU32(find_.FindText())), false);
}

// Searches from the caret; state_ is neither read nor updated.
bool EditorSearch::SelectNextMatch(const std::u32string& search, bool caseSensitive) {
  const QString raw = WidgetRawText(editor_);
  const std::u32string text = ToCodePoints(raw);
  // Turns the widget position into a code point offset by converting the text before it: with a
  // letter and a surrogate pair ahead of the caret, position 3 becomes 2. Starting at the
  // selection's end passes over the match selected now.
  const std::size_t from = ToCodePoints(raw.left(editor_.textCursor().selectionEnd())).size();
  const std::optional<Match> match = NextMatchWrapping(text, search, from, caseSensitive);
  if (!match) return false;
  SelectCodePoints(text, static_cast<qsizetype>(match->start), static_cast<qsizetype>(search.size()));
  if (match->wrapped) {
    replace_.Note(WrapNote(true));
    replace_.FocusFindText();
  } else {
    replace_.ClearNote();
  }
  return true;
}

void EditorSearch::Replace(bool all) {
  const std::u32string search = ToU32(replace_.FindText());
  if (search.empty()) return;
  if (all) {
    // One pass over the text as it was: a replacement holding the search text is not
    // searched again, and the whole change is one step of the undo history.
    const std::u32string text = ToCodePoints(WidgetRawText(editor_));
    std::size_t count = 0;
    const std::u32string result = ReplaceAll(text, search, ToCodePoints(replace_.ReplaceText()), &count);
    // Without a match the text, caret and undo history stay untouched, but the box below still
    // reports 0.
    if (count > 0) {
      undo_.BeforeEdit();
      // setPlainText sends the caret and the view back to the start, so the scroll position is
      // kept and restored. The scroll bar limits it to its range if the new text is shorter.
      const int top = editor_.verticalScrollBar()->value();
      editor_.setPlainText(FromCodePoints(result));
      editor_.verticalScrollBar()->setValue(top);
      undo_.Edited();
    }
    prompt_.Information(QStringLiteral("%1 occurrences replaced").arg(count));
    replace_.FocusFindText();
    return;
  }
  const bool caseSensitive = replace_.CaseSensitive();
  QTextCursor cursor = editor_.textCursor();
  const std::u32string selected = ToCodePoints(cursor.selectedText());
  // With equal sizes a match can only cover the whole selection. Searching for "AB" without case
  // accepts a selected "ab" but not "abc".
  const bool selectedMatch = cursor.hasSelection() && selected.size() == search.size() &&
                             NextMatchWrapping(selected, search, 0, caseSensitive).has_value();
  if (selectedMatch) {
    undo_.BeforeEdit();
    // insertText replaces the selection and leaves the caret behind the new text. The cursor is a
    // copy, so it is set on the editor before SelectNextMatch reads the position there.
    cursor.insertText(replace_.ReplaceText());
    editor_.setTextCursor(cursor);
    undo_.Edited();
  }
  // The next match is looked for after the replacement, so a replacement that holds the
  // search text is only met again once the search has gone round the end.
  if (!SelectNextMatch(search, caseSensitive) && !selectedMatch) {
    // Reached only if nothing was replaced either; replacing the last match in the text is a
    // success and brings no box.
    prompt_.Information(FromU32(NotFoundMessage(search)));
    replace_.FocusFindText();
  }
}

}  // namespace lockleaf::ui
