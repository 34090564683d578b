// The send window's Encrypt and Export: a message file per checked friend, and
// the checked friends' public keys as files.
#include <QDir>
#include <QStandardPaths>
#include <QTreeWidget>

#include "store/FileNames.h"
#include "store/MessageFile.h"
#include "store/PublicKeyFile.h"
#include "store/WorkFolder.h"
#include "ui/keys/FormSend.h"
#include "ui/keys/FriendColumns.h"
#include "ui/keys/KeyWidgets.h"
#include "ui/model/KeySession.h"
#include "ui/model/LockEpoch.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::ui {

namespace {

const char* const kSelectFriend = "Please select at least one friend.";

std::filesystem::path ToPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

}  // namespace

QString SentMessagesFolder(const QString& lastDocument, const QString& documentsFolder) {
  const qsizetype slash = lastDocument.lastIndexOf(u'/');
  if (slash >= 0) return lastDocument.left(slash + 1);
  return documentsFolder.endsWith(u'/') ? documentsFolder : documentsFolder + u'/';
}

QString TFormSend::TargetFolder(const QString& chosenFileName) const {
  const QString folder =
      SentMessagesFolder(chosenFileName, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  QDir().mkpath(folder);  // a documents folder that was never made
  return folder;
}

void TFormSend::BitBtnEncryptMessageClick() {
  if (manageOnly_) return;  // opened to keep the friends: there is no document to send
  const LockCheck check(session_.Epoch());
  // The keys as the store holds them now: a friend's key replaced or removed
  // elsewhere since the list was shown is not used.
  if (session_.IsUnlocked()) session_.Reload();
  std::vector<store::FriendRow> friends;
  for (const QTreeWidgetItem* item : CheckedRows()) friends.push_back(RowOf(*item));
  if (friends.empty()) {
    prompt_.Information(QString::fromLatin1(kSelectFriend));
    return;
  }
  // The shell may ask about the document here (it is not saved, ...).
  std::optional<SendDocument> document = document_ ? document_() : std::nullopt;
  if (check.Interrupted() || !session_.IsUnlocked()) {
    if (document) crypto::SecureWipe(document->text);
    prompt_.Information(QString::fromLatin1(kSendCancelledByLock));
    return;
  }
  if (!document) return;
  struct WipeText {
    std::string& text;
    ~WipeText() { crypto::SecureWipe(text); }
  } wipe{document->text};
  // Never the program's own folder: beside the document last opened or saved, or
  // else in the user's documents.
  const QString folder = TargetFolder(document->fileName);
  // One unnamed archive serves every friend; it goes with this call.
  const store::WorkFolder work;
  const auto archive = store::ZipAttachments(document->attachments, work);
  // A friend whose message cannot be written does not stop the others.
  QStringList written;
  QStringList writtenPaths;
  QStringList failed;
  for (const store::FriendRow& recipient : friends) {
    try {
      // The nickname comes from someone else's file: the name is reduced to a safe
      // file name inside the folder, and an existing file is never overwritten.
      const std::filesystem::path fileName = store::NewSentMessagePath(ToPath(folder), recipient.nickname);
      store::MessageSecrets secrets;
      secrets.recipient = &recipient;
      const auto notices = store::SaveMessageFile(fileName, store::kTypeSent, document->text,
                                                  archive ? &*archive : nullptr, secrets, session_.Random());
      written << FromUtf8(fileName.filename().string());
      writtenPaths << QString::fromStdString(fileName.string());
      for (const std::string& notice : notices) prompt_.Information(FromUtf8(notice));
    } catch (const std::exception& e) {
      failed << FromUtf8(recipient.nickname) + QStringLiteral(" : ") + QString::fromUtf8(e.what());
    }
  }
  if (!writtenPaths.isEmpty()) emit messagesSent(writtenPaths);
  if (failed.isEmpty()) {
    prompt_.Information(QStringLiteral("All messages saved at folder : \r\n") + folder);
    return;
  }
  QString report = written.isEmpty() ? QStringLiteral("No message was saved.")
                                     : QStringLiteral("Messages saved at folder : \r\n") + folder +
                                           QStringLiteral("\r\n") + written.join(QStringLiteral("\r\n"));
  report += QStringLiteral("\r\n\r\nNot sent to :\r\n") + failed.join(QStringLiteral("\r\n"));
  prompt_.Warning(report);
}

void TFormSend::BitBtnExportFriendsKeysClick() {
  if (session_.IsUnlocked()) session_.Reload();
  const QString folder = TargetFolder(SaveDialogPublicKeyFileName);
  const QList<QTreeWidgetItem*> rows = CheckedRows();
  for (const QTreeWidgetItem* item : rows) {
    const store::FriendRow row = RowOf(*item);
    const std::filesystem::path fileName = store::NewExportedKeyPath(ToPath(folder), row.nickname);
    store::ExportPublicKey(fileName, row.nickname, row.publicKey, row.keyLength, row.modulus);
  }
  if (!rows.isEmpty()) {
    prompt_.Information(QStringLiteral("Public keys exported at the folder : \r\n") + folder);
  } else {
    prompt_.Information(QString::fromLatin1(kSelectFriend));
  }
}

}  // namespace lockleaf::ui
