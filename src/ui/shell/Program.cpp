// Creates the windows in their fixed order (the main window first: its creation loads the
// settings and makes the temporary folder), hands the main window the other windows as
// hooks that return what the user chose, and turns every lock into one count on the
// epoch that the operations check.
#include "ui/shell/Program.h"

#include <QApplication>
#include <QDialog>

#include "store/KeyStore.h"
#include "store/ProgramPassword.h"
#include "store/StoreError.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/FormSend.h"
#include "ui/keys/PasswordGate.h"
#include "ui/print/FormPageSetup.h"
#include "ui/seam/Guard.h"
#include "ui/security/AutoLock.h"
#include "ui/security/ClipboardGuard.h"
#include "ui/security/FormGiveMessagePassword.h"
#include "ui/security/FormGiveProgramPassword.h"
#include "ui/security/FormSetMessagePassword.h"
#include "ui/security/ScreenLockWatch.h"
#include "ui/security/Secrets.h"
#include "ui/shell/FormAboutBox.h"
#include "ui/shell/FormMain.h"

namespace lockleaf::ui {

struct Program::Windows {
  std::unique_ptr<TFormMain> main;
  std::unique_ptr<TFormReceiverSettings> receiverSettings;
  std::unique_ptr<TFormSetMessagePassword> setMessagePassword;
  std::unique_ptr<TFormGiveMessagePassword> giveMessagePassword;
  std::unique_ptr<TFormSend> send;
  std::unique_ptr<TFormGiveProgramPassword> giveProgramPassword;
  std::unique_ptr<TFormAboutBox> aboutBox;
  std::unique_ptr<TFormPageSetup> pageSetup;

  std::vector<QDialog*> Dialogs() const {
    return {receiverSettings.get(), setMessagePassword.get(), giveMessagePassword.get(), send.get(),
            giveProgramPassword.get(), aboutBox.get(), pageSetup.get()};
  }

  ~Windows() {
    // The dialogs are parented to the main window; release them before it goes.
    pageSetup.reset();
    aboutBox.reset();
    giveProgramPassword.reset();
    send.reset();
    giveMessagePassword.reset();
    setMessagePassword.reset();
    receiverSettings.reset();
    main.reset();
  }
};

namespace {

std::filesystem::path ToPath(const QString& s) { return std::filesystem::path(s.toStdString()); }

}  // namespace

Program::Program(const QString& programDir, Prompt& prompt, pubkey::RandomSource& random, Clock clock,
                 const QString& tempDir)
    : windows_(std::make_unique<Windows>()) {
  ctx_.prompt = &prompt;
  ctx_.state = &state_;
  ctx_.settings = &settings_;
  ctx_.random = &random;
  ctx_.ProgramDir = programDir;
  if (!ctx_.ProgramDir.endsWith(QLatin1Char('/'))) ctx_.ProgramDir += QLatin1Char('/');

  Windows& w = *windows_;
  auto show = [this, &prompt](auto member) {
    return [this, &prompt, member] { prompt.ShowModal(*((*windows_).*member)); };
  };
  MainWindowHooks hooks;
  hooks.chooseSaveFormat = [this]() -> std::optional<SaveRequest> {
    using Mode = MessagePasswordChoice::Mode;
    MessagePasswordChoice choice = windows_->setMessagePassword->Run();
    SaveRequest request;
    switch (choice.mode) {
      case Mode::Cancelled:
        return std::nullopt;  // a lock is told by the save, which checks the epoch
      case Mode::Password:
        request.format = SaveFormat::kEncrypted;
        request.password = std::move(choice.password);
        break;
      case Mode::Plain:
        request.format = SaveFormat::kRaw;
        break;
      case Mode::PreformattedXml:
        request.format = SaveFormat::kPreformattedXml;
        break;
    }
    ForgetSecrets(ctx_);
    return request;
  };
  hooks.askMessagePassword = [this] { return windows_->giveMessagePassword->Run(); };
  hooks.unlockKeys = [this, &prompt] {
    std::optional<crypto::SecureString> password = windows_->giveProgramPassword->Run();
    return password && UnlockKeyStore(prompt, std::move(*password));
  };
  hooks.ownKey = [this]() -> std::optional<store::OwnPrivateKey> {
    return store::OwnPrivateKey{state_.KeySize, state_.MyModulus, state_.MyPrivateKey};
  };
  hooks.showReceiverSettings = show(&Windows::receiverSettings);
  hooks.showSend = show(&Windows::send);
  hooks.showPageSetup = show(&Windows::pageSetup);
  hooks.showAbout = show(&Windows::aboutBox);
  hooks.pageSetup = [this] { return windows_->pageSetup->Values(); };
  hooks.settingsSaving = [this](store::EditorSettings& s) { s.isRSAKeysGenerated = state_.IsRSAKeysGenerated; };

  // Before the windows: the set-message-password window places generated passwords.
  clipboardGuard_ = std::make_unique<ClipboardGuard>(prompt, clock);
  ctx_.clipboardGuard = clipboardGuard_.get();

  w.main = std::make_unique<TFormMain>(
      MainWindowParts{prompt, document_, epoch_, random, &settings_, ctx_.ProgramDir, tempDir}, std::move(hooks));
  state_.IsRSAKeysGenerated = settings_.isRSAKeysGenerated;
  ctx_.TempDir = w.main->TempDir();
  ctx_.FormMain = w.main.get();
  ctx_.keyStoreLoaded.push_back(
      [this](const store::KeyStoreImage& image) { Main().SetUserCaption(QString::fromStdString(image.username)); });

  w.receiverSettings = std::make_unique<TFormReceiverSettings>(ctx_, w.main.get());
  w.setMessagePassword =
      std::make_unique<TFormSetMessagePassword>(prompt, epoch_, random, *clipboardGuard_, w.main.get());
  w.giveMessagePassword = std::make_unique<TFormGiveMessagePassword>(prompt, epoch_, w.main.get());
  w.send = std::make_unique<TFormSend>(ctx_, w.main.get());
  w.giveProgramPassword = std::make_unique<TFormGiveProgramPassword>(prompt, epoch_, w.main.get());
  w.aboutBox = std::make_unique<TFormAboutBox>(prompt, w.main.get());
  w.aboutBox->ShowDataFolder(ctx_.ProgramDir);
  w.pageSetup = std::make_unique<TFormPageSetup>(prompt, ToPath(ctx_.ProgramDir), w.main.get());

  // Every lock, whatever its source, is one count; the windows and the key state follow.
  QObject::connect(&epoch_, &LockEpoch::locked, &epoch_, [this, &prompt] {
    RejectOpenWindows();
    clipboardGuard_->Forget();  // a generated password leaves the clipboard too
    Guard(prompt, [this] { LockNow(ctx_); });
  });
  autoLock_ = std::make_unique<AutoLock>(clock, [this] { epoch_.Lock(); });
  autoLock_->SetMinutes(settings_.autoLockMinutes);
  ctx_.autoLock = autoLock_.get();
  // The desktop's screen lock locks the program too, unless auto-lock is turned off.
  screenLockWatch_ = std::make_unique<ScreenLockWatch>([this] {
    if (autoLock_->Minutes() > 0) autoLock_->LockNow();
  });
}

Program::~Program() {
  epoch_.disconnect();
  ctx_.autoLock = nullptr;
  ctx_.clipboardGuard = nullptr;
  screenLockWatch_.reset();
  autoLock_.reset();
  clipboardGuard_.reset();
}

TFormMain& Program::Main() { return *windows_->main; }

// A wrong password opens nothing without a word; an unreadable store is shown.
bool Program::UnlockKeyStore(Prompt& prompt, crypto::SecureString password) {
  bool right = false;
  try {
    right = store::CheckProgramPassword(ctx_.ProgramPath(), password.View());
  } catch (const store::StoreError& e) {
    prompt.Error(QString::fromUtf8(e.what()));
    return false;
  }
  if (!right) return false;
  ForgetSecrets(ctx_);
  state_.CurrentProgramPassword = std::move(password);
  const store::KeyStoreImage image = store::LoadKeyStore(ctx_.ProgramPath(), state_.CurrentProgramPassword);
  state_.KeySize = image.keySize.value_or(0);
  state_.MyPublicKey = image.myPublicKey;
  state_.MyPrivateKey = image.myPrivateKey;
  state_.MyModulus = image.myModulus;
  for (const auto& hook : ctx_.keyStoreLoaded) hook(image);
  return true;
}

TFormPageSetup& Program::PageSetupWindow() { return *windows_->pageSetup; }

void Program::RejectOpenWindows() {
  for (QDialog* dialog : windows_->Dialogs()) {
    if (dialog != nullptr && dialog->isVisible()) dialog->reject();
  }
  // Message boxes and file dialogs of the real prompt run their own loops above them.
  for (int i = 0; i < 16; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
}

}  // namespace lockleaf::ui
