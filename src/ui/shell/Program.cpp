// Creates the eight windows in their fixed order: the main window first (its creation
// loads the settings and makes the temporary folder), then the others.
#include "ui/shell/Program.h"

#include "ui/security/AutoLock.h"
#include "ui/security/ClipboardGuard.h"
#include "ui/shell/FormAboutBox.h"
#include "ui/security/FormGiveMessagePassword.h"
#include "ui/security/FormGiveProgramPassword.h"
#include "ui/shell/FormMain.h"
#include "ui/print/FormPageSetup.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/FormSend.h"
#include "ui/security/FormSetMessagePassword.h"
#include "ui/seam/Guard.h"
#include "ui/model/KeySession.h"
#include "ui/model/LockEpoch.h"
#include "ui/security/ScreenLockWatch.h"
#include "ui/security/Secrets.h"

namespace lockleaf::ui {

// Add each window here in the order FormMain, FormReceiverSettings,
// FormSetMessagePassword, FormGiveMessagePassword, FormSend, FormGiveProgramPassword,
// FormAboutBox, FormPageSetup.
struct Program::Windows {
  // The key session the key windows show; it outlives them.
  std::unique_ptr<KeySession> keys;
  std::unique_ptr<TFormMain> main;
  std::unique_ptr<TFormReceiverSettings> receiverSettings;
  std::unique_ptr<TFormSetMessagePassword> setMessagePassword;
  std::unique_ptr<TFormGiveMessagePassword> giveMessagePassword;
  std::unique_ptr<TFormSend> send;
  std::unique_ptr<TFormGiveProgramPassword> giveProgramPassword;
  std::unique_ptr<TFormAboutBox> aboutBox;
  std::unique_ptr<TFormPageSetup> pageSetup;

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

Program::Program(const QString& programDir, Prompt& prompt, pubkey::RandomSource& random, Clock clock,
                 const QString& tempDir)
    : windows_(std::make_unique<Windows>()) {
  ctx_.prompt = &prompt;
  ctx_.state = &state_;
  ctx_.settings = &settings_;
  ctx_.random = &random;
  ctx_.ProgramDir = programDir;
  ctx_.TempDir = tempDir;

  // Before the windows: the set-message-password window places generated passwords.
  clipboardGuard_ = std::make_unique<ClipboardGuard>(prompt, clock);
  ctx_.clipboardGuard = clipboardGuard_.get();

  Windows& w = *windows_;
  w.main = std::make_unique<TFormMain>(ctx_);
  w.keys = std::make_unique<KeySession>(ctx_.ProgramPath(), epoch_, random);
  QObject::connect(w.keys.get(), &KeySession::changed, w.main.get(), [this] {
    const auto& name = windows_->keys->Image().username;
    windows_->main->SetUserCaption(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  });
  w.receiverSettings =
      std::make_unique<TFormReceiverSettings>(*w.keys, prompt, settings_.autoLockMinutes, w.main.get());
  ctx_.FormReceiverSettings = w.receiverSettings.get();
  QObject::connect(w.receiverSettings.get(), &TFormReceiverSettings::autoLockMinutesChanged, w.main.get(),
                   [this](int minutes) {
                     settings_.autoLockMinutes = minutes;
                     if (autoLock_) autoLock_->SetMinutes(minutes);
                   });
  QObject::connect(w.receiverSettings.get(), &TFormReceiverSettings::keyPairGenerated, w.main.get(), [this] {
    state_.IsRSAKeysGenerated = true;
    settings_.isRSAKeysGenerated = true;
  });
  w.setMessagePassword =
      std::make_unique<TFormSetMessagePassword>(prompt, epoch_, random, *clipboardGuard_, w.main.get());
  ctx_.FormSetMessagePassword = w.setMessagePassword.get();
  w.giveMessagePassword = std::make_unique<TFormGiveMessagePassword>(prompt, epoch_, w.main.get());
  ctx_.FormGiveMessagePassword = w.giveMessagePassword.get();
  w.send = std::make_unique<TFormSend>(
      *w.keys, prompt,
      [main = w.main.get()]() -> std::optional<SendDocument> {
        SendDocument document{main->DocumentText(), {}, main->LastDocumentFileName};
        for (const QString& path : main->Attachments()) document.attachments.emplace_back(path.toStdString());
        return document;
      },
      w.main.get());
  ctx_.FormSend = w.send.get();
  w.giveProgramPassword = std::make_unique<TFormGiveProgramPassword>(prompt, epoch_, w.main.get());
  ctx_.FormGiveProgramPassword = w.giveProgramPassword.get();
  w.aboutBox = std::make_unique<TFormAboutBox>(ctx_.Ask(), w.main.get());
  ctx_.FormAboutBox = w.aboutBox.get();
  w.aboutBox->ShowDataFolder(ctx_.ProgramDir);
  w.pageSetup = std::make_unique<TFormPageSetup>(ctx_, w.main.get());

  autoLock_ = std::make_unique<AutoLock>(clock, [this] {
    Guard(ctx_.Ask(), [this] {
      ForgetSecrets(ctx_);
      epoch_.Lock();
    });
  });
  // A generated password leaves the clipboard at a lock too.
  QObject::connect(&epoch_, &LockEpoch::locked, clipboardGuard_.get(), [this] { clipboardGuard_->Forget(); });
  autoLock_->SetMinutes(settings_.autoLockMinutes);
  ctx_.autoLock = autoLock_.get();
  // The desktop's screen lock locks the program too, unless auto-lock is turned off.
  screenLockWatch_ = std::make_unique<ScreenLockWatch>([this] {
    if (autoLock_->Minutes() > 0) autoLock_->LockNow();
  });
}

Program::~Program() {
  ctx_.autoLock = nullptr;
  ctx_.clipboardGuard = nullptr;
  screenLockWatch_.reset();
  autoLock_.reset();
  clipboardGuard_.reset();
}

}  // namespace lockleaf::ui
