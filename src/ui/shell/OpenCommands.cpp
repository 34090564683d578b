// New, Open, Open recent, the command line's file and drops on the editor: the questions
// in order (unsaved work, the file, the password), then the document takes what was read.
// A lock while any of them is open abandons the opening: nothing read is shown.
#include <QFileInfo>

#include <optional>
#include <string>
#include <vector>

#include "store/MessageFile.h"
#include "store/MessageKey.h"
#include "store/ProgramState.h"
#include "store/StoreError.h"
#include "store/PasswordForms.h"
#include "store/Utf8Text.h"
#include "ui/document/AttachmentsPanel.h"
#include "ui/document/EditorWidgets.h"
#include "ui/model/DocumentText.h"
#include "ui/model/LockEpoch.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/RecentFiles.h"

namespace lockleaf::ui {

namespace {

std::filesystem::path ToPath(const QString& s) { return std::filesystem::path(s.toStdString()); }
QString FromPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The extension from the file name's last dot on, ASCII letters lower-cased.
QString LowerExtension(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  QString ext = name.mid(dot);
  for (QChar& c : ext) {
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  }
  return ext;
}

// The decrypted text leaves memory with the load, whatever happens to it.
struct WipedMessage {
  store::LoadedMessage message;
  ~WipedMessage() { store::WipeText(message.text); }
};

}  // namespace

void TFormMain::MenuItemNewClick() {
  const LockCheck check(parts_.epoch);
  if (!UnsavedWorkCheck(check, kNewCancelledByLock)) return;
  doc_.New();
  ShowDocument();
}

// Cancelling leaves the document and its saved flag as they were.
void TFormMain::MenuItemOpenClick() {
  const LockCheck check(parts_.epoch);
  if (!UnsavedWorkCheck(check)) return;
  const std::optional<QString> path = Ask().OpenFileName(
      QStringLiteral("Open"), QStringLiteral("Encrypted xml file (*.xml);;Unencrypted text file (*.txt)"),
      OpenDialogFileName);
  if (CancelledByLock(check, kOpenCancelledByLock)) return;
  if (path) OpenChosenFile(*path, check);
}

void TFormMain::MenuItemOpenRecentClick(const QString& path) {
  const LockCheck check(parts_.epoch);
  if (!UnsavedWorkCheck(check)) return;
  OpenChosenFile(path, check);
}

void TFormMain::OpenStartFile(const QString& path) { OpenChosenFile(path, LockCheck(parts_.epoch)); }

void TFormMain::OpenChosenFile(const QString& path, const LockCheck& check) {
  OpenDialogFileName = path;
  LastDocumentFileName = path;
  if (LowerExtension(path) != QStringLiteral(".xml")) {
    LoadTextFile(path);
  } else {
    OpenByType(path, check);
  }
  RememberRecentFile(path);
}

// The document changes only when a load went through; a cancelled password window, an
// unknown type or a failure before the text leave it as it was.
void TFormMain::OpenByType(const QString& path, const LockCheck& check) {
  userBeforeOpen_ = userName_;
  switch (store::ReadMessageType(ToPath(path))) {
    case store::kTypePassword: {
      if (!hooks_.askMessagePassword) return;
      // A wrong password is said, and the password window comes back until the user
      // cancels; the file stays unopened and the current document untouched meanwhile.
      for (;;) {
        std::optional<crypto::SecureString> password = hooks_.askMessagePassword();
        if (CancelledByLock(check, kOpenCancelledByLock)) return;
        if (!password || password->empty()) return;
        // The same password may arrive composed or decomposed (input methods differ):
        // each form is tried before the password counts as wrong.
        std::vector<crypto::SecureString> forms = store::PasswordCandidates(password->View());
        password->clear();
        std::optional<std::string> wrong;
        for (crypto::SecureString& form : forms) {
          try {
            LoadMessage(path, form.View(), nullptr, check);
            wrong.reset();
            break;
          } catch (const store::WrongPasswordError& e) {
            wrong = e.what();
          }
        }
        for (crypto::SecureString& form : forms) form.clear();
        if (!wrong) return;
        Ask().Error(QString::fromStdString(*wrong));
      }
    }
    case store::kTypeSent: {
      if (!hooks_.unlockKeys) return;
      const bool unlocked = hooks_.unlockKeys();
      if (CancelledByLock(check, kOpenCancelledByLock)) return;
      if (!unlocked) return;
      const std::optional<store::OwnPrivateKey> own = hooks_.ownKey ? hooks_.ownKey() : std::nullopt;
      LoadMessage(path, {}, own ? &*own : nullptr, check);
      return;
    }
    case store::kTypePlain:
      LoadMessage(path, {}, nullptr, check);
      return;
    default:
      return;  // an unknown type loads nothing
  }
}

void TFormMain::LoadTextFile(const QString& path) {
  std::string bytes = store::ReadFileBytes(ToPath(path));
  const QString text = PlainTextFileToWidget(bytes);
  store::WipeText(bytes);
  doc_.Start(path, Document::Kind::kText, -1, text, {}, {}, true);
  ShowDocument();
}

void TFormMain::LoadMessage(const QString& path, std::string_view messagePassword,
                            const store::OwnPrivateKey* ownKey, const LockCheck& check) {
  store::LoadOptions options;
  options.messagePassword = messagePassword;
  options.ownKey = ownKey;
  // The attachments go to a folder of their own: the current document's files stay
  // until the new document is taken.
  const std::filesystem::path folder = panel_->NewDocumentFolder();
  WipedMessage read;
  store::LoadedMessage& message = read.message;
  try {
    message = store::LoadMessageFile(ToPath(path), folder, options);
  } catch (...) {
    panel_->DiscardFolder(folder);
    throw;
  }
  if (!message.loaded) {
    panel_->DiscardFolder(folder);
    return;
  }
  // A text that passed the store's Base64 check but is not UTF-8: a wrong password that
  // slipped through, or a text another program wrote in another encoding. It is shown
  // only on the user's word, read as Windows-1252 (which reads every byte), and as
  // unsaved work, so the stored bytes are never taken for the document silently.
  const bool undecodable = message.textNotUtf8;
  if (undecodable) {
    const bool show = Ask().Ask(
        QStringLiteral("Open"),
        QString::fromUtf8(store::kWrongPasswordOrEncoding.data(), qsizetype(store::kWrongPasswordOrEncoding.size())) +
            QStringLiteral(" (the text is not UTF-8). Show the text read as Windows-1252?"));
    if (CancelledByLock(check, kOpenCancelledByLock) || !show) {
      panel_->DiscardFolder(folder);
      SetUserCaption(userBeforeOpen_);  // the key store opened for this file names no one now
      return;
    }
    std::string read1252 = store::Windows1252ToUtf8(message.text);
    store::WipeText(message.text);
    message.text = std::move(read1252);
  }
  QStringList files;
  for (const store::ExtractedAttachment& a : message.attachments) files << FromPath(a.path);
  // Undecodable text and a document that did not load whole are nothing saved.
  const bool saved = !undecodable && message.error.empty() && message.archiveError.empty();
  doc_.Start(path, Document::Kind::kMessage, message.type, FromDocumentBytes(message.text), folder, files, saved);
  // The document keeps the keys of the password that opened it, so Save needs no
  // password again; the password itself goes with the caller.
  if (message.type == store::kTypePassword && !messagePassword.empty())
    doc_.SetMessageKey(store::MessageKey::FromPassword(messagePassword));
  // A document's attachments are part of it: they are shown whenever it has some.
  if (!files.isEmpty() && !Item("MenuItemShowAttachments")->isChecked()) {
    Item("MenuItemShowAttachments")->setChecked(true);
    MenuItemShowAttachmentsClick();
  }
  ShowDocument();
  ShowLoadResult(message);
}

void TFormMain::ShowLoadResult(const store::LoadedMessage& message) {
  for (const std::string& notice : message.notices) Ask().Information(QString::fromStdString(notice));
  if (!message.archiveError.empty()) Ask().Error(QString::fromStdString(message.archiveError));
  if (!message.error.empty()) Ask().Error(QString::fromStdString(message.error));
}

// A refused drop is refused before anything is asked or changed.
void TFormMain::FormDropFiles(QWidget* target, const QStringList& paths) {
  if (IsLocked()) return;  // nothing changes a covered document
  if (target == panel_->List()) {
    panel_->DropFiles(paths);
    return;
  }
  if (target != memoMain_ || paths.isEmpty()) return;
  if (paths.size() >= 2) {
    Ask().Information(QStringLiteral("Please drop one single xml / txt file"));
    return;
  }
  const QString path = paths.front();
  const QString ext = LowerExtension(path);
  if (ext != QStringLiteral(".xml") && ext != QStringLiteral(".txt")) {
    Ask().Information(QStringLiteral("Only xml and txt files allowed."));
    return;
  }
  const LockCheck check(parts_.epoch);
  if (!UnsavedWorkCheck(check)) return;
  OpenChosenFile(path, check);
}

}  // namespace lockleaf::ui
