// The Edit, Format and View commands of the main window: undo, the clipboard (on the
// widget that has the focus), the time stamp, find and replace, go to line, word wrap,
// the font, zoom and the attachments panel.
#include <QAction>
#include <QDateTime>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include "store/EditorSettings.h"
#include "ui/document/AttachmentsPanel.h"
#include "ui/document/EditorSearch.h"
#include "ui/document/EditorNavigation.h"
#include "ui/document/EditorWidgets.h"
#include "ui/document/EditorZoom.h"
#include "ui/document/FindDialogs.h"
#include "ui/document/FormGoToLine.h"
#include "ui/model/DocumentText.h"
#include "ui/model/LockEpoch.h"
#include "ui/document/UndoRecorder.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/WindowSettings.h"

namespace lockleaf::ui {

void TFormMain::MemoMainKeyPress(const QString& ch) { undo_->CharacterTyped(ch); }

void TFormMain::MenuItemUndoClick() { undo_->Undo(); }

void TFormMain::MenuItemRedoClick() { undo_->Redo(); }

// ---- Clipboard commands and the time stamp ----
// With the attachments list focused they act on its rows and never on the text.

void TFormMain::MenuItemCutClick() {
  if (panel_->HasFocus()) return;
  QTextCursor cursor = memoMain_->textCursor();
  if (!cursor.hasSelection()) return;
  Ask().SetClipboardText(cursor.selection().toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
  undo_->BeforeEdit();
  cursor.removeSelectedText();
  undo_->Edited();
}

void TFormMain::MenuItemCopyClick() {
  if (panel_->HasFocus()) {
    // The names as the rows show them: where a loaded attachment was unpacked is the
    // program's private folder, not for the clipboard.
    const QStringList selected = panel_->SelectedNames();
    if (!selected.isEmpty()) Ask().SetClipboardText(selected.join(QLatin1Char('\n')));
    return;
  }
  const QTextCursor cursor = memoMain_->textCursor();
  if (!cursor.hasSelection()) return;
  Ask().SetClipboardText(cursor.selection().toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void TFormMain::MenuItemPasteClick() {
  if (panel_->HasFocus()) return;
  QString text = Ask().ClipboardText();
  if (text.isEmpty()) return;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  undo_->BeforeEdit();
  memoMain_->textCursor().insertText(text);
  undo_->Edited();
}

void TFormMain::MenuItemDeleteClick() {
  if (panel_->HasFocus()) {
    panel_->RemoveSelected();
    return;
  }
  QTextCursor cursor = memoMain_->textCursor();
  if (!cursor.hasSelection()) return;
  undo_->BeforeEdit();
  cursor.removeSelectedText();
  undo_->Edited();
}

void TFormMain::MenuItemSelectAllClick() {
  if (panel_->HasFocus()) {
    panel_->SelectAll();
    return;
  }
  memoMain_->selectAll();
}

void TFormMain::MenuItemTimeDateClick() {
  const QString stamp = MakeTimeStamp(QDateTime::currentDateTime(), SystemTimeSeparator(), SystemDateSeparator());
  // The stamp goes into the caret's line at the caret's column; a selection is not replaced.
  QTextCursor cursor = memoMain_->textCursor();
  cursor.clearSelection();
  undo_->BeforeEdit();
  cursor.insertText(stamp);
  memoMain_->setTextCursor(cursor);
  undo_->Edited();
}

// ---- Format and view ----

void TFormMain::MenuItemWordWrapClick() {
  memoMain_->setLineWrapMode(Item("MenuItemWordWrap")->isChecked() ? QPlainTextEdit::WidgetWidth
                                                                    : QPlainTextEdit::NoWrap);
}

void TFormMain::MenuItemFontClick() {
  const std::optional<FontChoice> chosen = Ask().ChooseFont(FontDialogFont);
  if (!chosen) return;
  ApplyFont(*chosen);
  if (parts_.settings != nullptr) FontToSettings(*chosen, *parts_.settings);
}

void TFormMain::MenuItemShowAttachmentsClick() { panel_->ShowPanel(Item("MenuItemShowAttachments")->isChecked()); }

void TFormMain::MenuItemZoomInClick() { zoom_->In(); }

void TFormMain::MenuItemZoomOutClick() { zoom_->Out(); }

void TFormMain::MenuItemZoomResetClick() { zoom_->Reset(); }

// ---- Go to line ----

void TFormMain::MenuItemGoToLineClick() {
  const LockCheck check(parts_.epoch);
  const std::optional<int> line = TFormGoToLine::Ask(Ask(), this, memoMain_->document()->blockCount(),
                                                     memoMain_->textCursor().blockNumber() + 1);
  // A lock while the window was open covers the text: the caret stays where it was.
  if (!line || check.Interrupted()) return;
  MoveToLine(*memoMain_, *line);
  memoMain_->setFocus();
}

// ---- Find and replace ----

void TFormMain::SetClipboardItemsEnabled(bool enabled) {
  for (const char* name : {"MenuItemCopy", "MenuItemCut", "MenuItemDelete", "MenuItemPaste", "MenuItemSelectAll"}) {
    Item(name)->setEnabled(enabled);
  }
}

void TFormMain::MenuItemFindClick() {
  search_->Restart();
  SetClipboardItemsEnabled(false);
  findDialog_->show();
  findDialog_->raise();
}

void TFormMain::FindDialogClose() { SetClipboardItemsEnabled(true); }

void TFormMain::MenuItemReplaceClick() {
  replaceDialog_->show();
  replaceDialog_->raise();
  SetClipboardItemsEnabled(false);
}

void TFormMain::ReplaceDialogClose() { SetClipboardItemsEnabled(true); }

void TFormMain::FindDialogFind(bool fromReplaceDialog) { search_->Find(fromReplaceDialog); }

void TFormMain::MenuItemFindNextClick() { search_->FindNext(); }

void TFormMain::MenuItemFindPreviousClick() { search_->FindPrevious(); }

void TFormMain::ReplaceDialogReplace(bool all) { search_->Replace(all); }

}  // namespace lockleaf::ui
