// File > Save and Save As. Save As: the file, the "Replace?" question for an existing
// one, the message password window, then the document writes itself. A lock while any of
// them is open abandons the save: nothing is written and the password taken for it is
// wiped. Save writes a message back to its own file without asking when it has no
// password or the document keeps the keys of its password (opened or saved under it);
// a sent message, a text file and a new document need what Save As asks.
// The writing runs off the UI thread with a progress window; Cancel leaves the old file
// as it was (the new one is written under a temporary name and only then renamed over
// it). A lock while it writes lets it finish: it took its text and keys when the user
// confirmed, those are not secrets the lock empties (the document keeps its keys across
// a lock), and stopping would leave the user unsure what the file holds.
#include <QFileInfo>
#include <QStatusBar>

#include <optional>

#include "store/MessageFile.h"

#include "ui/document/AttachmentsPanel.h"
#include "ui/document/EditorWidgets.h"
#include "ui/model/LockEpoch.h"
#include "ui/shell/BusyDocument.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/RecentFiles.h"

namespace lockleaf::ui {

namespace {

// The notices of a save that went through; nothing when the user cancelled it.
std::optional<std::vector<std::string>> WriteWithProgress(Prompt& prompt, const PendingSave& save,
                                                          pubkey::RandomSource& random) {
  std::vector<std::string> notices;
  // Packing reads the files once; writing writes a third more and reads it back.
  const double packed = save.attachments.isEmpty() ? 0.0 : 0.4;
  LongWork work([&](LongWork& w) {
    w.Report(0);
    notices = save.Write(random, {w.Part(0, packed), w.Part(packed, 1)});
  });
  try {
    prompt.RunWithProgress(QStringLiteral("Saving ") + QFileInfo(save.path).fileName() + QStringLiteral("..."),
                           work);
  } catch (...) {
    if (!work.StopRequested()) throw;
  }
  // A stop that came after the last report is too late: the file was replaced.
  if (work.StopRequested() && work.Failed()) return std::nullopt;
  return notices;
}

}  // namespace

bool TFormMain::WriteConfirmedSave(PendingSave save, bool markFilesSaved) {
  std::optional<std::vector<std::string>> notices;
  {
    const BusyDocument busy(*this, *memoMain_, *panel_);
    notices = WriteWithProgress(Ask(), save, parts_.random);
  }
  if (!notices) return false;
  doc_.FinishSave(save);
  for (const std::string& notice : *notices) Ask().Information(QString::fromStdString(notice));
  if (markFilesSaved) panel_->MarkFilesSaved();
  UpdateCaption();
  return true;
}

void TFormMain::MenuItemSaveClick() {
  if (!doc_.CanSaveInPlace()) {
    MenuItemSaveAsClick();
    return;
  }
  const QString path = doc_.FileName();
  if (!WriteConfirmedSave(doc_.PrepareSave(), true)) return;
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
  if (!WriteConfirmedSave(doc_.PrepareSaveAs(std::move(*request)), wholeMessage)) return;
  Ask().Information(QStringLiteral("File : ") + *path + QStringLiteral(" saved."));
  RememberRecentFile(*path);
}

}  // namespace lockleaf::ui
