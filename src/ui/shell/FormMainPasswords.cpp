// The main window's steps after its password windows returned: saving the document with
// the protection the user chose, and unlocking the key store with the program password
// for a message sent to the user. The windows only ask; these steps write and load.
#include <QStringList>

#include <filesystem>
#include <vector>

#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/ProgramPassword.h"
#include "store/ProgramState.h"
#include "store/StoreError.h"
#include "ui/model/LockEpoch.h"
#include "ui/security/FormSetMessagePassword.h"
#include "ui/security/Secrets.h"
#include "ui/shell/FormMain.h"

namespace lockleaf::ui {

namespace {

std::filesystem::path ToPath(const QString& s) { return std::filesystem::path(s.toStdString()); }

std::vector<std::filesystem::path> ToPaths(const QStringList& list) {
  std::vector<std::filesystem::path> out;
  out.reserve(static_cast<std::size_t>(list.size()));
  for (const QString& s : list) out.push_back(ToPath(s));
  return out;
}

}  // namespace

bool TFormMain::SaveWithChoice(MessagePasswordChoice& choice) {
  using Mode = MessagePasswordChoice::Mode;
  Prompt& ask = ctx_.Ask();
  const QString fileName = SaveDialogFileName;
  const QString saved = QStringLiteral("File : ") + fileName + QStringLiteral(" saved.");
  switch (choice.mode) {
    case Mode::Cancelled:
      if (choice.byLock) ask.Information(QString::fromLatin1(kCancelledByLock));
      return false;
    case Mode::PreformattedXml:
      if (!Attachments().isEmpty()) {
        ask.Information(QStringLiteral("The attachments will NOT be embedded / saved using the Preformatted XML mode"));
      }
      store::SavePreformattedMessageFile(ToPath(fileName), DocumentText());
      ask.Information(saved);
      return true;
    case Mode::Password:
    case Mode::Plain:
      break;
  }
  const int type = choice.mode == Mode::Password ? store::kTypePassword : store::kTypePlain;
  // The window never hands over an empty password; a message is never written under one.
  if (type == store::kTypePassword && choice.password.empty()) return false;
  const store::WorkFolder work;
  const auto archive = store::ZipAttachments(ToPaths(Attachments()), work);
  store::MessageSecrets secrets;
  secrets.messagePassword = choice.password.View();
  const std::vector<std::string> notices = store::SaveMessageFile(
      ToPath(fileName), type, DocumentText(), archive ? &*archive : nullptr, secrets, *ctx_.random);
  choice.password.clear();
  for (const std::string& notice : notices) ask.Information(QString::fromStdString(notice));
  ForgetSecrets(ctx_);
  DocumentSaved();
  ask.Information(saved);
  return true;
}

// A wrong password closes the window without a word; an unreadable store is shown.
void TFormMain::OpenSentMessage(crypto::SecureString programPassword) {
  bool right = false;
  try {
    right = store::CheckProgramPassword(ctx_.ProgramPath(), programPassword.View());
  } catch (const store::StoreError& e) {
    ctx_.Ask().Error(QString::fromUtf8(e.what()));
    return;
  }
  if (!right) return;
  ForgetSecrets(ctx_);
  store::ProgramState& state = *ctx_.state;
  state.CurrentProgramPassword = std::move(programPassword);
  const store::KeyStoreImage image = store::LoadKeyStore(ctx_.ProgramPath(), state.CurrentProgramPassword);
  state.KeySize = image.keySize.value_or(0);
  state.MyPublicKey = image.myPublicKey;
  state.MyPrivateKey = image.myPrivateKey;
  state.MyModulus = image.myModulus;
  SetUserCaption(QString::fromStdString(image.username));
  for (const auto& hook : ctx_.keyStoreLoaded) hook(image);
  LoadMessageIntoEditor({});
}

}  // namespace lockleaf::ui
