// The main window's commands that open another window or print: each window is reached
// through the hook the program body handed in, never by name.
#include <QPrinter>

#include "ui/document/EditorWidgets.h"
#include "ui/document/EditorZoom.h"
#include "ui/print/PrintText.h"
#include "ui/shell/FormMain.h"

namespace lockleaf::ui {

void TFormMain::MenuItemRecediverSettingsClick() {
  if (hooks_.showReceiverSettings) hooks_.showReceiverSettings();
}

// An empty new document has nothing the user could lose track of: no question.
void TFormMain::MenuItemSendClick() {
  if (IsModified() &&
      !Ask().Confirm(QStringLiteral("Do you want to proceed?\r\n[Only the receiver can decode the message]"))) {
    return;
  }
  if (hooks_.showSend) hooks_.showSend();
}

// Managing friends writes no message, so the document's state is no concern here.
void TFormMain::MenuItemFriendsClick() {
  if (hooks_.showFriends) hooks_.showFriends();
}

void TFormMain::MenuItemPageSetupClick() {
  if (hooks_.showPageSetup) hooks_.showPageSetup();
}

void TFormMain::MenuItemPrintClick() {
  PrintRequest request;
  request.text = memoMain_->toPlainText();
  request.font = zoom_->BaseFont();  // as chosen: the zoom is the screen's only
  request.color = FontDialogFont.color.isValid() ? FontDialogFont.color : QColor(Qt::black);
  if (hooks_.pageSetup) request.setup = hooks_.pageSetup();
  request.savePath = SaveDialogFileName;
  QPrinter printer(QPrinter::HighResolution);
  PrintCommand(Ask(), printer, request);
}

void TFormMain::MenuItemAboutClick() {
  if (hooks_.showAbout) hooks_.showAbout();
}

}  // namespace lockleaf::ui
