// Find and replace on the editor widget, in code points of the document's CR LF text.
#include "ui/document/EditorSearch.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/model/DocumentText.h"
#include "ui/document/FindDialogs.h"
#include "ui/seam/Prompt.h"
#include "ui/document/UndoRecorder.h"

namespace lockleaf::ui {

namespace {

QString FromU32(std::u32string_view s) {
  return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

std::u32string ToU32(const QString& s) {
  const QList<uint> ucs4 = s.toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

}  // namespace

void EditorSearch::SelectCodePoints(const std::u32string& text, qsizetype start, qsizetype length) {
  const qsizetype from = CodePointToWidgetPos(text, start);
  const qsizetype to = CodePointToWidgetPos(text, start + length);
  QTextCursor cursor = editor_.textCursor();
  cursor.setPosition(static_cast<int>(from));
  cursor.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
  editor_.setTextCursor(cursor);
  editor_.setFocus();
}

void EditorSearch::Find(bool fromReplaceDialog) {
  TFindDialog& dialog = fromReplaceDialog ? static_cast<TFindDialog&>(replace_) : find_;
  const std::u32string text = ToCodePoints(WidgetRawText(editor_));
  const std::u32string search = ToU32(dialog.FindText());
  const FindResult result =
      FindDialogFind(state_, text, search, dialog.Forward(), dialog.CaseSensitive(), /*findNext=*/true);
  switch (result.outcome) {
    case FindOutcome::Found:
      SelectCodePoints(text, result.selection.start, result.selection.length);
      break;
    case FindOutcome::NoFurther:
      prompt_.Information(FromU32(NoFurtherMessage(search)));
      break;
    case FindOutcome::NotFound:
      prompt_.Information(FromU32(NotFoundMessage(search)));
      break;
  }
}

void EditorSearch::FindNext() {
  const std::u32string text = ToCodePoints(WidgetRawText(editor_));
  if (const auto sel = ui::FindNext(state_, text)) SelectCodePoints(text, sel->start, sel->length);
}

void EditorSearch::FindPrevious() {
  const std::u32string text = ToCodePoints(WidgetRawText(editor_));
  if (const auto sel = ui::FindPrevious(state_, text, ToU32(find_.FindText()))) {
    SelectCodePoints(text, sel->start, sel->length);
  }
}

bool EditorSearch::SelectNextMatch(const QString& search, bool caseSensitive) {
  const QTextDocument::FindFlags flags = caseSensitive ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
  QTextCursor found = editor_.document()->find(search, editor_.textCursor(), flags);
  if (found.isNull()) found = editor_.document()->find(search, 0, flags);  // round to the start
  if (found.isNull()) return false;
  editor_.setTextCursor(found);
  return true;
}

void EditorSearch::Replace(bool all) {
  const QString search = replace_.FindText();
  if (search.isEmpty()) return;
  if (all) {
    const std::u32string text = ToCodePoints(WidgetRawText(editor_));
    std::size_t count = 0;
    const std::u32string result = ReplaceAll(text, ToU32(search), ToCodePoints(replace_.ReplaceText()), &count);
    if (count > 0) {
      undo_.BeforeEdit();
      const int top = editor_.verticalScrollBar()->value();
      editor_.setPlainText(FromCodePoints(result));
      editor_.verticalScrollBar()->setValue(top);
      undo_.Edited();
    }
    prompt_.Information(QStringLiteral("%1 occurrences replaced").arg(count));
    return;
  }
  const bool caseSensitive = replace_.CaseSensitive();
  QTextCursor cursor = editor_.textCursor();
  const bool selectedMatch =
      cursor.hasSelection() &&
      cursor.selectedText().compare(search, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
  if (selectedMatch) {
    undo_.BeforeEdit();
    cursor.insertText(replace_.ReplaceText());
    editor_.setTextCursor(cursor);
    undo_.Edited();
  }
  if (!SelectNextMatch(search, caseSensitive) && !selectedMatch) {
    prompt_.Information(FromU32(NotFoundMessage(ToU32(search))));
  }
}

}  // namespace lockleaf::ui
