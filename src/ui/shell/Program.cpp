// Creates the main window (its creation loads the settings and makes the temporary
// folder) and says how each other window is made, the first time it is used: start-up
// builds only what the first window shows. Hands the main window the other windows as
// hooks that return what the user chose, and turns every lock into one count on the
// epoch that the operations check; the lock wiring is in place before the first window.
#include "ui/shell/Program.h"

#include <QApplication>
#include <QDialog>
#include <QStatusBar>

#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/FormSend.h"
#include "ui/model/DraftKeeper.h"
#include "ui/model/KeySession.h"
#include "ui/print/FormPageSetup.h"
#include "ui/seam/Guard.h"
#include "ui/security/AutoLock.h"
#include "ui/security/ClipboardGuard.h"
#include "ui/security/FormGiveMessagePassword.h"
#include "ui/security/FormGiveProgramPassword.h"
#include "ui/security/FormSetMessagePassword.h"
#include "ui/security/ScreenLockWatch.h"
#include "ui/security/UnlockScreen.h"
#include "store/ProgramPassword.h"
#include "ui/shell/DraftRecovery.h"
#include "ui/shell/FormAboutBox.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/LazyWindow.h"

namespace lockleaf::ui {

struct Program::Windows {
  // The key session the key windows show; declared first, it outlives them.
  std::unique_ptr<KeySession> keys;
  std::unique_ptr<TFormMain> main;
  // Made when first used; a window not made yet is not open either.
  LazyWindow<TFormReceiverSettings> receiverSettings;
  LazyWindow<TFormSetMessagePassword> setMessagePassword;
  LazyWindow<TFormGiveMessagePassword> giveMessagePassword;
  LazyWindow<TFormSend> send;
  LazyWindow<TFormGiveProgramPassword> giveProgramPassword;
  LazyWindow<TFormAboutBox> aboutBox;
  LazyWindow<TFormPageSetup> pageSetup;
  TUnlockScreen* unlockScreen = nullptr;  // the main window's
  std::unique_ptr<DraftKeeper> drafts;
  Prompt* prompt = nullptr;
  // The password a recovered draft opened under, handed once to the opening of its file.
  std::optional<crypto::SecureString> openPassword;

  std::vector<QDialog*> Dialogs() const {
    return {receiverSettings.get(), setMessagePassword.get(), giveMessagePassword.get(), send.get(),
            giveProgramPassword.get(), aboutBox.get(), pageSetup.get()};
  }

  ~Windows() {
    drafts.reset();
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
  programDir_ = programDir;
  if (!programDir_.endsWith(QLatin1Char('/'))) programDir_ += QLatin1Char('/');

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
    store::ForgetSecrets(state_);
    return request;
  };
  hooks.askMessagePassword = [this]() -> std::optional<crypto::SecureString> {
    if (windows_->openPassword) return std::exchange(windows_->openPassword, std::nullopt);
    return windows_->giveMessagePassword->Run();
  };
  // The program password opens the key session; a wrong one opens nothing, and the
  // caller tells the user.
  hooks.unlockKeys = [this] {
    std::optional<crypto::SecureString> password = windows_->giveProgramPassword->Run();
    return password && windows_->keys->Unlock(std::move(*password));
  };
  hooks.ownKey = [this]() -> std::optional<store::OwnPrivateKey> {
    if (!windows_->keys->IsUnlocked()) return std::nullopt;
    return windows_->keys->OwnKey();
  };
  hooks.showReceiverSettings = show(&Windows::receiverSettings);
  hooks.showSend = show(&Windows::send);
  // The window drops the friends-only mode itself when it hides.
  hooks.showFriends = [this, &prompt] {
    windows_->send->SetManageOnly(true);
    prompt.ShowModal(*windows_->send);
  };
  hooks.showPageSetup = show(&Windows::pageSetup);
  hooks.showAbout = show(&Windows::aboutBox);
  hooks.pageSetup = [this] { return windows_->pageSetup->Values(); };
  hooks.settingsSaving = [this](store::EditorSettings& s) { s.isRSAKeysGenerated = state_.IsRSAKeysGenerated; };
  hooks.closing = [this] { windows_->drafts->Discard(); };

  // Before the windows: the set-message-password window places generated passwords.
  clipboardGuard_ = std::make_unique<ClipboardGuard>(prompt, clock);

  w.main = std::make_unique<TFormMain>(
      MainWindowParts{prompt, document_, epoch_, random, &settings_, programDir_, tempDir}, std::move(hooks));
  state_.IsRSAKeysGenerated = settings_.isRSAKeysGenerated;

  w.keys = std::make_unique<KeySession>(ToPath(programDir_), epoch_, random);
  // The caption names the user of the store as the session last read it.
  QObject::connect(w.keys.get(), &KeySession::changed, w.main.get(), [this] {
    const auto& name = windows_->keys->Image().username;
    windows_->main->SetUserCaption(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  });
  // The auto-lock time shown is the one in force when the window is first made.
  w.receiverSettings.SetFactory([this, &prompt] {
    Windows& w = *windows_;
    auto window = std::make_unique<TFormReceiverSettings>(*w.keys, prompt, settings_.autoLockMinutes, w.main.get());
    QObject::connect(window.get(), &TFormReceiverSettings::autoLockMinutesChanged, w.main.get(), [this](int minutes) {
      settings_.autoLockMinutes = minutes;
      if (autoLock_) autoLock_->SetMinutes(minutes);
    });
    QObject::connect(window.get(), &TFormReceiverSettings::keyPairGenerated, w.main.get(), [this] {
      state_.IsRSAKeysGenerated = true;
      settings_.isRSAKeysGenerated = true;
    });
    return window;
  });
  w.setMessagePassword.SetFactory([this, &prompt, &random] {
    return std::make_unique<TFormSetMessagePassword>(prompt, epoch_, random, *clipboardGuard_, windows_->main.get());
  });
  w.giveMessagePassword.SetFactory(
      [this, &prompt] { return std::make_unique<TFormGiveMessagePassword>(prompt, epoch_, windows_->main.get()); });
  // What Send sends is read from the document when Encrypt is pressed, not before.
  w.send.SetFactory([this, &prompt] {
    return std::make_unique<TFormSend>(
        *windows_->keys, prompt,
        [this]() -> std::optional<SendDocument> {
          SendDocument sent{document_.Text(), {}, windows_->main->LastDocumentFileName};
          for (const QString& path : document_.Attachments()) sent.attachments.emplace_back(path.toStdString());
          return sent;
        },
        windows_->main.get());
  });
  w.giveProgramPassword.SetFactory(
      [this, &prompt] { return std::make_unique<TFormGiveProgramPassword>(prompt, epoch_, windows_->main.get()); });
  w.aboutBox.SetFactory([this, &prompt] {
    auto window = std::make_unique<TFormAboutBox>(prompt, windows_->main.get());
    window->ShowDataFolder(programDir_);
    return window;
  });
  // The page setup is read from the settings when the window is first made.
  w.pageSetup.SetFactory(
      [this, &prompt] { return std::make_unique<TFormPageSetup>(prompt, ToPath(programDir_), windows_->main.get()); });

  // The unlock screen covers the document from each lock until the program password
  // opens the key session again, on that screen or anywhere else.
  auto unlockScreen = std::make_unique<TUnlockScreen>(*w.keys);
  w.unlockScreen = unlockScreen.get();
  w.main->SetUnlockScreen(std::move(unlockScreen));
  QObject::connect(w.keys.get(), &KeySession::unlocked, w.main.get(), [this] { windows_->main->ShowUnlocked(); });

  w.prompt = &prompt;
  w.drafts = std::make_unique<DraftKeeper>(DraftKeeperParts{document_, ToPath(programDir_) / "drafts", random, clock, {}});
  w.drafts->Follow(*w.keys);
  w.drafts->SetNameInClear([this] { return settings_.keepRecentFiles; });
  w.drafts->SetKeyPairExpected([this] { return state_.IsRSAKeysGenerated; });
  QObject::connect(w.drafts.get(), &DraftKeeper::notice, w.main.get(),
                   [this](const QString& text) { windows_->main->statusBar()->showMessage(text, 10000); });

  // Every lock, whatever its source, is one count; the windows and the key state follow.
  QObject::connect(&epoch_, &LockEpoch::locked, &epoch_, [this, &prompt] {
    windows_->unlockScreen->Reset();
    windows_->main->ShowLocked();
    RejectOpenWindows();
    clipboardGuard_->Forget();  // a generated password leaves the clipboard too
    store::ForgetSecrets(state_);  // the key session wipes itself
  });
  autoLock_ = std::make_unique<AutoLock>(clock, [this] { epoch_.Lock(); });
  autoLock_->SetMinutes(settings_.autoLockMinutes);
  // The desktop's screen lock locks the program too, unless auto-lock is turned off.
  screenLockWatch_ = std::make_unique<ScreenLockWatch>([this] {
    if (autoLock_->Minutes() > 0) autoLock_->LockNow();
  });
}

Program::~Program() {
  epoch_.disconnect();
  screenLockWatch_.reset();
  autoLock_.reset();
  clipboardGuard_.reset();
}

TFormMain& Program::Main() { return *windows_->main; }
DraftKeeper& Program::Drafts() { return *windows_->drafts; }

void Program::RecoverDrafts() {
  Windows& w = *windows_;
  OfferDrafts(DraftRecoveryParts{
      *w.prompt, epoch_, *w.main, *w.keys, *w.drafts, ToPath(programDir_) / "drafts",
      [this] { return windows_->giveMessagePassword->Run(); },
      [this] { return windows_->giveProgramPassword->Run(); },
      [this](const QString& path, std::optional<crypto::SecureString> password) {
        struct Forget {
          std::optional<crypto::SecureString>& password;
          ~Forget() { password.reset(); }
        } forget{windows_->openPassword};
        windows_->openPassword = std::move(password);
        windows_->main->OpenStartFile(path);
      }});
}

TFormPageSetup& Program::PageSetupWindow() { return *windows_->pageSetup; }
TFormAboutBox& Program::AboutBox() { return *windows_->aboutBox; }
void Program::MakeEveryWindow() {
  Windows& w = *windows_;
  (void)*w.receiverSettings;
  (void)*w.setMessagePassword;
  (void)*w.giveMessagePassword;
  (void)*w.send;
  (void)*w.giveProgramPassword;
  (void)*w.aboutBox;
  (void)*w.pageSetup;
}
TFormReceiverSettings& Program::ReceiverSettings() { return *windows_->receiverSettings; }
TFormSend& Program::Send() { return *windows_->send; }
KeySession& Program::Keys() { return *windows_->keys; }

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
