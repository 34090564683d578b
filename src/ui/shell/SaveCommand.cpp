// File > Save and Save As. Save As: the file, the "Replace?" question for an existing
// one, the message password window, then the document writes itself. A lock while any of
// them is open abandons the save: nothing is written and the password taken for it is
// wiped. Save writes a message back to its own file without asking when it has no
// password or the document keeps the keys of its password (opened or saved under it);
// a sent message, a text file and a new document need what Save As asks.
#include <QFileInfo>
#include <QStatusBar>

#include "store/MessageFile.h"

#include "ui/document/AttachmentsPanel.h"
#include "ui/model/LockEpoch.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/RecentFiles.h"

namespace lockleaf::ui {

void TFormMain::MenuItemSaveClick() {
  if (!doc_.CanSaveInPlace()) {
    MenuItemSaveAsClick();
    return;
  }
  const QString path = doc_.FileName();
  const std::vector<std::string> notices = doc_.Save(parts_.random);
  for (const std::string& notice : notices) Ask().Information(QString::fromStdString(notice));
  panel_->MarkFilesSaved();
  UpdateCaption();
  statusBar()->showMessage(QStringLiteral("Saved ") + QFileInfo(path).fileName(), 5000);
}

void TFormMain::MenuItemSaveAsClick() {
  const LockCheck check(parts_.epoch);
  std::optional<QString> path =
      Ask().SaveFileName(QStringLiteral("Save"), QStringLiteral("Encrypted xml file (*.xml)"), SaveDialogFileName,
                         /*askReplace=*/false);
  if (CancelledByLock(check, kCancelledByLock) || !path) return;
  // A name typed without an extension gets the filter's.
  if (QFileInfo(*path).suffix().isEmpty()) *path += QStringLiteral(".xml");
  if (QFileInfo::exists(*path)) {
    const bool replace =
        Ask().Ask(QStringLiteral("Save"), QFileInfo(*path).fileName() + QStringLiteral(" already exists. Replace?"));
    if (CancelledByLock(check, kCancelledByLock) || !replace) return;
  }
  SaveDialogFileName = *path;
  LastDocumentFileName = *path;
  if (!hooks_.chooseSaveFormat) return;
  // The password in the request is wiped when the request goes, on every way out.
  std::optional<SaveRequest> request = hooks_.chooseSaveFormat();
  if (CancelledByLock(check, kCancelledByLock) || !request) return;
  request->path = *path;
  const bool wholeMessage = request->format != SaveFormat::kPreformattedXml;
  const std::vector<std::string> notices = doc_.SaveAs(std::move(*request), parts_.random);
  for (const std::string& notice : notices) Ask().Information(QString::fromStdString(notice));
  if (wholeMessage) panel_->MarkFilesSaved();
  UpdateCaption();
  Ask().Information(QStringLiteral("File : ") + *path + QStringLiteral(" saved."));
  RememberRecentFile(*path);
}

}  // namespace lockleaf::ui
