// The receiver settings window: its controls, the panel, and what it shows of the
// key session. The commands that change the store are in ReceiverSettingsCommands.cpp.
#include "ui/keys/FormReceiverSettings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "LockleafConfig.h"
#include "pubkey/Fingerprint.h"

#include "store/KeySizes.h"
#include "store/NameRules.h"
#include "ui/keys/KeyWidgets.h"
#include "ui/keys/PasswordGate.h"
#include "ui/seam/Guard.h"
#include "ui/seam/Prompt.h"
#include "ui/security/PasswordStrength.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {

namespace {

// The drop-down suffix, the accessible description and the warning label all test against this
// number. It has to be one of store::kOfferedKeySizes, or no item is marked. The text of
// LabelKeysizeWeak spells out 1024 itself and must be changed along with it.
constexpr int kWeakKeySize = 1024;

// The drop-down list names the weak size as such; the items' texts stay the bare
// numbers the window reads back.
class KeySizeDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The value is the item's text, so it is parsed back to a number: "1024" is drawn as "1024
  // (weak)", "3072" stays as it is. Text that is no number parses to 0 and gets no suffix.
  QString displayText(const QVariant& value, const QLocale& locale) const override {
    const QString text = QStyledItemDelegate::displayText(value, locale);
    return value.toString().toInt() == kWeakKeySize ? text + QStringLiteral(" (weak)") : text;
  }
};

}  // namespace

// The order matters: the controls must exist before texts are set on them, and Connect comes after
// the first values are in, so that filling in the auto-lock delay does not emit
// autoLockMinutesChanged. ShowSession then brings labels and hints in line with the session.
TFormReceiverSettings::TFormReceiverSettings(KeySession& session, Prompt& prompt, int autoLockMinutes,
                                             QWidget* parent)
    : QDialog(parent), session_(session), prompt_(prompt) {
  // Captures the random source by reference and not the window. The source must therefore outlive
  // every call of the generator, which runs on a worker thread.
  keyGenerator = [&random = session.Random()](int bits) { return MakeKeyPair(bits, random); };
  setObjectName(QStringLiteral("FormReceiverSettings"));
  setWindowTitle(QStringLiteral("Receiver settings"));
  setSizeGripEnabled(true);
  BuildControls(autoLockMinutes);
  LabelInfo->setText(QStringLiteral(
      "It is critical to change the default password with a new one.\r\nLockleaf DOESN'T store this "
      "password so any recovery is impossible."));
  LabelInfo2->setText(QStringLiteral(
      "In order to receive encrypted messages generate a RSA pair key.\r\nYou have to share your "
      "public key in order to receive encrypted messages from others."));
  Connect();
  ShowSession();
}

TFormReceiverSettings::~TFormReceiverSettings() = default;

// Builds the group and fills the public pointers to its controls. The widgets are children of the
// group, so Qt deletes them with it; the pointers own nothing.
QGroupBox* TFormReceiverSettings::BuildPasswordGroup() {
  auto* group = new QGroupBox(QStringLiteral("Set / Change program password"), this);
  group->setObjectName(QStringLiteral("GroupBoxSetChangePassword"));
  LabelCurrentPassword = NamedLabel(QStringLiteral("Current password :"), group, "LabelCurrentPassword");
  EditCurrentPassword = PasswordField(group, "EditCurrentPassword");
  LabelDefPassword = NamedLabel(QStringLiteral("Default password : "), group, "LabelDefPassword");
  LabelDefaultCaption = NamedLabel(FromUtf8(config::DefaultProgramPassword), group, "LabelDefaultCaption");
  QFont bold = LabelDefaultCaption->font();
  bold.setBold(true);
  LabelDefaultCaption->setFont(bold);
  LabelNewPassword = NamedLabel(QStringLiteral("New password :"), group, "LabelNewPassword");
  EditNewPassword = PasswordField(group, "EditNewPassword");
  LabelConfirmNewPassword = NamedLabel(QStringLiteral("Confirm new password :"), group, "LabelConfirmNewPassword");
  EditConfirmNewPassword = PasswordField(group, "EditConfirmNewPassword");
  BitBtnChangePassword = Button(QStringLiteral("C&hange"), group, "BitBtnChangePassword");
  LabelInfo = RedInfo(group, "LabelInfo");
  LabelDefaultPasswordHint = RedInfo(group, "LabelDefaultPasswordHint");
  LabelDefaultPasswordHint->setText(QStringLiteral("You still use the default password \"%1\": change it.")
                                        .arg(FromUtf8(config::DefaultProgramPassword)));
  // Hidden until ShowSession has asked the session whether the default password is still in use.
  LabelDefaultPasswordHint->setHidden(true);
  // The buddy ties each caption to its field, which is how a screen reader finds the field's name.
  LabelCurrentPassword->setBuddy(EditCurrentPassword);
  LabelNewPassword->setBuddy(EditNewPassword);
  LabelConfirmNewPassword->setBuddy(EditConfirmNewPassword);

  auto* meter = new TPasswordStrengthMeter(*EditNewPassword, group);
  meter->Bar()->setAccessibleName(QStringLiteral("New password strength"));
  // The strength word is heard with the bar, and again whenever it changes.
  const auto describe = [meter] { AnnounceDescription(meter->Bar(), meter->Label()->text()); };
  // The signal comes only with an edit, so the word for the still empty field is announced once by
  // hand.
  describe();
  // Qt calls slots in the order they were connected. As the meter already exists, anything it
  // connected to this signal while being constructed runs first, and the label read here is up to
  // date. With the meter as context, the connection ends when the meter is deleted.
  connect(EditNewPassword, &SecretField::edited, meter, describe);

  auto* grid = new QGridLayout(group);
  grid->setColumnStretch(1, 1);
  grid->addWidget(LabelCurrentPassword, 0, 0);
  grid->addWidget(EditCurrentPassword, 0, 1);
  auto* defaults = new QHBoxLayout;
  defaults->addWidget(LabelDefPassword);
  defaults->addWidget(LabelDefaultCaption);
  defaults->addStretch(1);
  grid->addLayout(defaults, 0, 2);
  grid->addWidget(LabelNewPassword, 1, 0);
  grid->addWidget(EditNewPassword, 1, 1);
  grid->addWidget(meter, 1, 2);
  grid->addWidget(LabelConfirmNewPassword, 2, 0);
  grid->addWidget(EditConfirmNewPassword, 2, 1);
  grid->addWidget(BitBtnChangePassword, 2, 2, Qt::AlignLeft);
  grid->addWidget(LabelInfo, 3, 0, 1, 3);
  grid->addWidget(LabelDefaultPasswordHint, 4, 0, 1, 3);
  return group;
}

QGroupBox* TFormReceiverSettings::BuildKeyGroup() {
  auto* group = new QGroupBox(QStringLiteral("Public / Private key pair"), this);
  group->setObjectName(QStringLiteral("GroupBoxPublicPrivateKeys"));
  LabelUsernameNickname = NamedLabel(QStringLiteral("Username / nickname :"), group, "LabelUsernameNickname");
  EditUsernameNickname = new QLineEdit(group);
  EditUsernameNickname->setObjectName(QStringLiteral("EditUsernameNickname"));
  KeepCharsWide(EditUsernameNickname, 16);
  LabelKeysize = NamedLabel(QStringLiteral("Keysize :"), group, "LabelKeysize");
  ComboBoxKeysize = new QComboBox(group);
  ComboBoxKeysize->setObjectName(QStringLiteral("ComboBoxKeysize"));
  // Each size is stored twice: as text for display and as an int in the item's data. findData and
  // currentData work on the int, so the lookups do not depend on how the text is written.
  for (const int size : store::kOfferedKeySizes) ComboBoxKeysize->addItem(QString::number(size), size);
  // The " (weak)" suffix is only drawn by the delegate and is not part of the item's text, so the
  // item carries the word separately for screen readers.
  ComboBoxKeysize->setItemData(ComboBoxKeysize->findData(kWeakKeySize), QStringLiteral("weak"),
                               Qt::AccessibleDescriptionRole);
  ComboBoxKeysize->setItemDelegate(new KeySizeDelegate(ComboBoxKeysize));
  ComboBoxKeysize->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // findData gives -1 for a size that is not in the list, and setting -1 would leave the box with
  // no choice. The max falls back to the first item.
  ComboBoxKeysize->setCurrentIndex(std::max(0, ComboBoxKeysize->findData(store::kDefaultKeySize)));
  LabelKeysizeWeak = RedInfo(group, "LabelKeysizeWeak");
  LabelKeysizeWeak->setText(QStringLiteral("A 1024-bit key is weak: choose 3072 or more."));
  BitBtnGenerate = Button(QStringLiteral("&Generate"), group, "BitBtnGenerate");
  BitBtnExportPublicKey = Button(QStringLiteral("E&xport my public key"), group, "BitBtnExportPublicKey");
  LabelInfo2 = RedInfo(group, "LabelInfo2");
  LabelFingerprintCaption = NamedLabel(QStringLiteral("Fingerprint :"), group, "LabelFingerprintCaption");
  // Read-only but reachable by Tab and selectable, so that it can be copied and
  // compared with what a friend reads out.
  EditFingerprint = new QLineEdit(group);
  EditFingerprint->setObjectName(QStringLiteral("EditFingerprint"));
  EditFingerprint->setReadOnly(true);
  EditFingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  KeepCharsWide(EditFingerprint, 42);
  LabelUsernameNickname->setBuddy(EditUsernameNickname);
  LabelKeysize->setBuddy(ComboBoxKeysize);
  LabelFingerprintCaption->setBuddy(EditFingerprint);

  auto* grid = new QGridLayout(group);
  grid->setColumnStretch(1, 1);
  grid->addWidget(LabelUsernameNickname, 0, 0);
  grid->addWidget(EditUsernameNickname, 0, 1, 1, 2);
  grid->addWidget(LabelKeysize, 1, 0);
  grid->addWidget(ComboBoxKeysize, 1, 1, Qt::AlignLeft);
  grid->addWidget(BitBtnGenerate, 1, 2);
  grid->addWidget(LabelKeysizeWeak, 2, 0, 1, 2);
  grid->addWidget(BitBtnExportPublicKey, 2, 2);
  grid->addWidget(LabelFingerprintCaption, 3, 0);
  grid->addWidget(EditFingerprint, 3, 1, 1, 2);
  grid->addWidget(LabelInfo2, 4, 0, 1, 3);
  return group;
}

QGroupBox* TFormReceiverSettings::BuildSecurityGroup(int autoLockMinutes) {
  GroupBoxSecurity = new QGroupBox(QStringLiteral("Security"), this);
  GroupBoxSecurity->setObjectName(QStringLiteral("GroupBoxSecurity"));
  auto* label = NamedLabel(QStringLiteral("Lock after minutes without input (0 = never) :"), GroupBoxSecurity,
                           "LabelAutoLockMinutes");
  label->setWordWrap(true);
  SpinEditAutoLockMinutes = new QSpinBox(GroupBoxSecurity);
  SpinEditAutoLockMinutes->setObjectName(QStringLiteral("SpinEditAutoLockMinutes"));
  // The range goes in before the value: a new spin box allows 0 to 99 and would cut a delay of 120
  // to 99. The upper limit is 1440 minutes, one day; a larger delay passed in is shown as 1440.
  SpinEditAutoLockMinutes->setRange(0, 24 * 60);
  SpinEditAutoLockMinutes->setValue(autoLockMinutes);
  label->setBuddy(SpinEditAutoLockMinutes);
  auto* row = new QHBoxLayout(GroupBoxSecurity);
  row->addWidget(label, 1);
  row->addWidget(SpinEditAutoLockMinutes);
  return GroupBoxSecurity;
}

// Builds the whole window once. The groups start as children of the window and are moved by the
// layouts into the scroll area inside content_; the panel stays beside content_, so that hiding
// one leaves the full area to the other.
void TFormReceiverSettings::BuildControls(int autoLockMinutes) {
  PanelGate = new TPanelGate(this);
  GroupBoxSetChangePassword = BuildPasswordGroup();
  GroupBoxPublicPrivateKeys = BuildKeyGroup();
  BitBtnCancel = Button(QStringLiteral("&Cancel"), this, "BitBtnCancel");
  BitBtnSave = Button(QStringLiteral("&Save"), this, "BitBtnSave");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtnCancel);
  buttons->addStretch(1);
  buttons->addWidget(BitBtnSave);

  // The groups scroll on a screen too small for them; the buttons stay in view.
  auto* groups = new QWidget;
  auto* groupColumn = new QVBoxLayout(groups);
  groupColumn->setContentsMargins(0, 0, 0, 0);
  groupColumn->addWidget(GroupBoxSetChangePassword);
  groupColumn->addWidget(GroupBoxPublicPrivateKeys);
  groupColumn->addWidget(BuildSecurityGroup(autoLockMinutes));
  groupColumn->addStretch(1);
  auto* scroll = new FittingScrollArea;
  scroll->setObjectName(QStringLiteral("ScrollBoxSettings"));
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the fields inside
  // The column layout is already set on the widget here. QScrollArea needs that: a layout added
  // after setWidget would leave the groups invisible.
  scroll->setWidget(groups);

  // The panel and the content take turns filling the whole client area.
  content_ = new QWidget(this);
  auto* contentColumn = new QVBoxLayout(content_);
  contentColumn->addWidget(scroll, 1);
  contentColumn->addLayout(buttons);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(PanelGate, 1);
  column->addWidget(content_, 1);

  // Tab goes down the window as it reads, the buttons at the bottom last.
  const QList<QWidget*> order = {EditCurrentPassword,   EditNewPassword,         EditConfirmNewPassword,
                                 BitBtnChangePassword,  EditUsernameNickname,    ComboBoxKeysize,
                                 BitBtnGenerate,        BitBtnExportPublicKey,   EditFingerprint,
                                 SpinEditAutoLockMinutes, BitBtnCancel,          BitBtnSave};
  // Links neighbours pair by pair, so the list above is the complete order. It runs after the
  // layouts have put all the fields into this window, because Qt links the tab order only between
  // widgets of the same window.
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  SetGateShown(true);
}

// The button and Enter handlers go through Guarded with the window's prompt; the plain connections
// below only refresh the display or pass a value on. The window is the context of all of them, so
// a session that lives longer no longer calls it once it is destroyed.
void TFormReceiverSettings::Connect() {
  const auto on = [this](auto* sender, auto signal, auto handler) {
    connect(sender, signal, this, Guarded(prompt_, handler));
  };
  on(PanelGate->BitBtnActivate, &QPushButton::clicked, [this] { BitBtnActivateClick(); });
  on(PanelGate->EditPassword, &SecretField::returnPressed, [this] { BitBtnActivateClick(); });
  on(BitBtnChangePassword, &QPushButton::clicked, [this] { BitBtnChangePasswordClick(); });
  on(BitBtnGenerate, &QPushButton::clicked, [this] { BitBtnGenerateClick(); });
  on(BitBtnExportPublicKey, &QPushButton::clicked, [this] { BitBtnExportPublicKeyClick(); });
  on(BitBtnSave, &QPushButton::clicked, [this] { BitBtnSaveClick(); });
  on(BitBtnCancel, &QPushButton::clicked, [this] { BitBtnCancelClick(); });
  connect(ComboBoxKeysize, &QComboBox::currentIndexChanged, this, [this] { ShowKeySizeWarning(); });
  // Passed on at every change, without waiting for Save, and Cancel does not take it back. Typing
  // 15 over a selected value reports 1 and then 15.
  connect(SpinEditAutoLockMinutes, &QSpinBox::valueChanged, this, &TFormReceiverSettings::autoLockMinutesChanged);
  connect(&session_, &KeySession::changed, this, [this] { ShowSession(); });
  connect(&session_, &KeySession::unlocked, this, [this] { ShowSession(); });
  connect(&session_, &KeySession::locked, this, [this] { DropShown(); });
}

// Switches between panel and content and can be called repeatedly with the same value. It touches
// visibility only: typed passwords stay in their fields unless DropShown clears them.
void TFormReceiverSettings::SetGateShown(bool show) {
  GroupBoxSetChangePassword->setHidden(show);
  GroupBoxPublicPrivateKeys->setHidden(show);
  // The panel covers the whole window, the Save and Cancel buttons included.
  content_->setHidden(show);
  PanelGate->setHidden(!show);
  if (!show && isVisible()) GrowToContents(this);
}

// isHidden looks at the panel's own flag, so the answer is right even while the window itself is
// not on screen, where isVisible would be false.
bool TFormReceiverSettings::GateShown() const { return !PanelGate->isHidden(); }

// Brings the controls in line with the session. It runs at construction, after each change or
// unlock, and on a lock through DropShown, so it must be repeatable and must not overwrite what
// the user is typing.
void TFormReceiverSettings::ShowSession() {
  const store::KeyStoreImage& image = session_.Image();
  // A name the user is editing (not yet saved) stays; otherwise the store's shows.
  const QString stored = FromUtf8(image.username);
  // The field counts as unedited while it equals the name last shown. With "old" shown and "new"
  // now stored, a field still reading "old" becomes "new", but one reading "older" is kept. The
  // comparison must come before shownUserName_ is updated below. A locked session overwrites the
  // field in any case.
  if (EditUsernameNickname->text() == shownUserName_ || !session_.IsUnlocked())
    EditUsernameNickname->setText(stored);
  shownUserName_ = stored;
  // A stored pair shows its own size; without one the size chosen for a new pair (at
  // first the default) stays, as the store is read again before every change.
  if (session_.IsUnlocked() && session_.HasKeyPair()) {
    const int size = store::KeySizeToShow(image.keySize, true);
    const int index = ComboBoxKeysize->findData(size);
    // A stored size that the list does not offer leaves the choice as it was; index -1 would empty
    // the box.
    if (index >= 0) ComboBoxKeysize->setCurrentIndex(index);
  }
  QString shown = QStringLiteral("(no key pair)");
  if (session_.HasKeyPair()) {
    // Key texts that cannot be read make the fingerprint throw. Catching it here lets the rest of
    // the refresh, hints and panel included, still run.
    try {
      shown = QString::fromStdString(pubkey::KeyFingerprint(image.myModulus, image.myPublicKey));
    } catch (const std::exception&) {
      shown = QStringLiteral("(the key texts are damaged)");
    }
  }
  EditFingerprint->setText(shown);
  // The hints go once they are done: the default password changed, a pair made.
  const bool defaultPassword = session_.IsDefaultPassword();
  LabelDefaultPasswordHint->setHidden(!defaultPassword);
  LabelDefPassword->setHidden(!defaultPassword);
  LabelDefaultCaption->setHidden(!defaultPassword);
  LabelInfo->setHidden(!defaultPassword);
  LabelInfo2->setHidden(session_.HasKeyPair());
  // Called directly because the combo box emits currentIndexChanged only when the index really
  // changes; on the first run nothing else sets the label.
  ShowKeySizeWarning();
  ShowGateDefault(session_, *PanelGate);
}

void TFormReceiverSettings::ShowKeySizeWarning() {
  const bool weak = ComboBoxKeysize->currentData().toInt() == kWeakKeySize;
  LabelKeysizeWeak->setHidden(!weak);
  AnnounceDescription(ComboBoxKeysize, weak ? QStringLiteral("weak") : QString());
}

// Covers the window first, then empties the fields. The user name has no Clear here: ShowSession
// replaces it, even when edited, which relies on the session already reporting itself locked when
// it emits the signal.
void TFormReceiverSettings::DropShown() {
  SetGateShown(true);
  PanelGate->EditPassword->Clear();
  EditCurrentPassword->Clear();
  EditNewPassword->Clear();
  EditConfirmNewPassword->Clear();
  ShowSession();  // the locked session shows nothing
}

void TFormReceiverSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored. Those do not bring the panel back; only a showing by the program does.
  if (!event->spontaneous()) Guard(prompt_, [this] { FormShow(); });
}

// Every showing asks for the program password again.
void TFormReceiverSettings::FormShow() {
  SetGateShown(true);
  ShowGateDefault(session_, *PanelGate);
}

void TFormReceiverSettings::BitBtnActivateClick() {
  // When the gate refuses, the panel simply stays and the content remains hidden.
  if (ActivateGate(session_, *PanelGate)) SetGateShown(false);
}

// The user name is the one edit the window keeps until Save; every other change
// is in the store as soon as it is made.
void TFormReceiverSettings::BitBtnSaveClick() {
  // With a locked session no name is checked or written, and the window just closes.
  if (session_.IsUnlocked()) {
    const std::string name = Utf8(EditUsernameNickname->text());
    // The name goes into every exported key file and before friends' eyes.
    if (const std::string problem = store::UserNameProblem(name); !problem.empty()) {
      prompt_.Information(QStringLiteral("The user name ") + QString::fromStdString(problem) +
                          QStringLiteral("; it was not saved."));
      return;
    }
    // An unchanged name causes no write to the store. accept comes after this, so if SetUserName
    // throws, the window stays open.
    if (name != session_.Image().username) session_.SetUserName(name);
  }
  accept();
}

void TFormReceiverSettings::BitBtnCancelClick() { reject(); }

// accept, reject and the Escape key all end here, so this one test keeps the window open while a
// generation is under way, when the event loop still delivers clicks and keys.
void TFormReceiverSettings::done(int result) {
  if (generating_) return;
  QDialog::done(result);
}

void TFormReceiverSettings::closeEvent(QCloseEvent* event) {
  // Closing by the title bar arrives as an event; ignoring it tells Qt to leave the window open
  // until the generation has ended.
  if (generating_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace lockleaf::ui
