// The send window: its controls, the panel, drops, and following the key session.
// The list's commands are in FriendsList.cpp, Encrypt and Export in SendCommands.cpp.
#include "ui/keys/FormSend.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "store/FriendImport.h"
#include "ui/keys/FriendColumns.h"
#include "ui/keys/KeyWidgets.h"
#include "ui/keys/PasswordGate.h"
#include "ui/model/KeySession.h"
#include "ui/seam/Guard.h"
#include "ui/seam/Prompt.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {

// Runs the send window as two faces in one layout, the password panel and the friends group, of
// which SetGateShown shows one and hides the other. The constructor builds the controls first,
// because Connect and ShowFriends both use them. Each opening goes through FormShow, which puts
// the panel up again, and a successful Activate swaps in the friends. The session drives the list:
// its changed signal rebuilds the rows, and its locked signal also brings the panel back. Dropped
// files pass through FormDropFiles, which lets them reach the import only over an open list.
TFormSend::TFormSend(KeySession& session, Prompt& prompt, SendDocumentSource document, QWidget* parent)
    : QDialog(parent), session_(session), prompt_(prompt), document_(std::move(document)) {
  setObjectName(QStringLiteral("FormSend"));
  setWindowTitle(QStringLiteral("Send to ..."));
  setAcceptDrops(true);
  setSizeGripEnabled(true);
  BuildControls();
  Connect();
  ShowFriends();
}

TFormSend::~TFormSend() = default;

void TFormSend::BuildControls() {
  PanelGate = new TPanelGate(this);

  GroupBoxFriends = new QGroupBox(QStringLiteral("Friends"), this);
  GroupBoxFriends->setObjectName(QStringLiteral("GroupBoxFriends"));
  ListViewFriends = new QTreeWidget(GroupBoxFriends);
  ListViewFriends->setObjectName(QStringLiteral("ListViewFriends"));
  ListViewFriends->setColumnCount(5);
  ListViewFriends->setHeaderLabels({QStringLiteral("Nickname"), QStringLiteral("Key length"),
                                    QStringLiteral("Public key"), QStringLiteral("Modulus"),
                                    QStringLiteral("Fingerprint")});
  // Only a starting width for the nickname: ShowFriends fits that column to its contents on each
  // rebuild.
  ListViewFriends->setColumnWidth(kNickname, 100);
  ListViewFriends->setColumnWidth(kPublicKey, 100);
  ListViewFriends->setColumnWidth(kModulus, 100);
  ListViewFriends->setRootIsDecorated(false);
  // Selecting rows is separate from checking them; Remove works on the check marks, not on the
  // selection.
  ListViewFriends->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListViewFriends->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListViewFriends->setAccessibleName(QStringLiteral("Friends list"));
  KeepCharsWide(ListViewFriends, 56);
  ListViewFriends->header()->setSectionsClickable(true);
  // Shown beside the nickname, where it is seen without scrolling; the columns keep
  // their logical order (sorting and the friends rows go by it).
  ListViewFriends->header()->moveSection(kFingerprint, kKeyLength);
  // Room for eight groups of four wide letters, each with a blank, so 40 characters in the list's
  // font, plus 12 pixels of margin.
  ListViewFriends->setColumnWidth(
      kFingerprint, ListViewFriends->fontMetrics().horizontalAdvance(QStringLiteral("DDDD ").repeated(8)) + 12);

  BitBtnAddFriend = Button(QStringLiteral("A&dd"), GroupBoxFriends, "BitBtnAddFriend");
  // The caption must match the initial CheckAllState, which is false: the first click checks.
  BitBtnCheckAll = Button(CheckAllCaption(false), GroupBoxFriends, "BitBtnCheckAll");
  BitBtnRemove = Button(QStringLiteral("&Remove checked"), GroupBoxFriends, "BitBtnRemove");
  BitBtnExportFriendsKeys =
      Button(QStringLiteral("E&xport friends keys"), GroupBoxFriends, "BitBtnExportFriendsKeys");
  BitBtnEncryptMessage = Button(QStringLiteral("&Encrypt message"), GroupBoxFriends, "BitBtnEncryptMessage");
  QFont bold = BitBtnEncryptMessage->font();
  bold.setBold(true);
  BitBtnEncryptMessage->setFont(bold);
  BitBtnClose = Button(QStringLiteral("&Close"), GroupBoxFriends, "BitBtnClose");

  auto* row = new QHBoxLayout;
  row->addWidget(BitBtnAddFriend);
  row->addStretch(1);
  row->addWidget(BitBtnCheckAll);
  row->addStretch(1);
  row->addWidget(BitBtnRemove);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(BitBtnEncryptMessage);
  bottom->addStretch(1);
  bottom->addWidget(BitBtnClose);
  auto* inner = new QVBoxLayout(GroupBoxFriends);
  inner->addWidget(ListViewFriends, 1);
  inner->addLayout(row);
  inner->addWidget(BitBtnExportFriendsKeys, 0, Qt::AlignHCenter);
  inner->addLayout(bottom);

  auto* column = new QVBoxLayout(this);
  // No margins, so that the panel's own background reaches the edges of the window.
  column->setContentsMargins(0, 0, 0, 0);
  // Both faces have the same stretch, and a hidden widget takes no room in a layout, so whichever
  // is shown fills the window.
  column->addWidget(PanelGate, 1);
  column->addWidget(GroupBoxFriends, 1);

  const QList<QWidget*> order = {ListViewFriends,         BitBtnAddFriend,      BitBtnCheckAll, BitBtnRemove,
                                 BitBtnExportFriendsKeys, BitBtnEncryptMessage, BitBtnClose};
  // Each control is chained to the one before it, hence the start at 1; a new control has to be
  // put in this list at its place to be reached in order.
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  SetGateShown(true);
}

void TFormSend::Connect() {
  // Binds a handler without arguments through Guarded, with this window as the context object, so
  // that the connection ends with the window.
  const auto on = [this](auto* sender, auto signal, auto handler) {
    connect(sender, signal, this, Guarded(prompt_, handler));
  };
  on(PanelGate->BitBtnActivate, &QPushButton::clicked, [this] { BitBtnActivateClick(); });
  on(PanelGate->EditPassword, &SecretField::returnPressed, [this] { BitBtnActivateClick(); });
  // This handler needs the clicked column, so it calls Guard itself instead of using the helper
  // above. The number is the logical index: the fingerprint header, though moved to second place,
  // still arrives as 4.
  connect(ListViewFriends->header(), &QHeaderView::sectionClicked, this,
          [this](int c) { Guard(prompt_, [this, c] { ListViewFriendsColumnClick(c); }); });
  on(BitBtnAddFriend, &QPushButton::clicked, [this] { BitBtnAddFriendClick(); });
  on(BitBtnCheckAll, &QPushButton::clicked, [this] { BitBtnCheckAllClick(); });
  on(BitBtnRemove, &QPushButton::clicked, [this] { BitBtnRemoveClick(); });
  on(BitBtnEncryptMessage, &QPushButton::clicked, [this] { BitBtnEncryptMessageClick(); });
  on(BitBtnExportFriendsKeys, &QPushButton::clicked, [this] { BitBtnExportFriendsKeysClick(); });
  connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(&session_, &KeySession::changed, this, [this] { ShowFriends(); });
  connect(&session_, &KeySession::locked, this, [this] {
    // What the window showed of the store goes with the lock.
    SetGateShown(true);
    // A password typed but not yet activated must not wait in the field after a lock.
    PanelGate->EditPassword->Clear();
    ShowFriends();
  });
}

// The two calls take opposite values, so the faces cannot be shown together. The window grows only
// when the friends appear in a visible window, since they may need more room than the panel; going
// back to the panel leaves the size alone.
void TFormSend::SetGateShown(bool show) {
  GroupBoxFriends->setHidden(show);
  PanelGate->setHidden(!show);
  if (!show && isVisible()) GrowToContents(this);
}

// Asks for the panel's own hidden flag, not its visibility, so the answer also holds while the
// whole window is closed: right after construction it is true.
bool TFormSend::GateShown() const { return !PanelGate->isHidden(); }

QString TFormSend::CheckAllCaption(bool checkAllState) {
  return checkAllState ? QStringLiteral("Unc&heck all") : QStringLiteral("C&heck all");
}

// Has to be called before each showing that wants the friends only, because hideEvent switches it
// off again.
void TFormSend::SetManageOnly(bool manageOnly) {
  manageOnly_ = manageOnly;
  setWindowTitle(manageOnly ? QStringLiteral("Friends") : QStringLiteral("Send to ..."));
  BitBtnEncryptMessage->setHidden(manageOnly);
}

void TFormSend::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous event comes from the window system, for example when a minimised window is
  // restored; that is no new opening and does not ask for the password again.
  if (!event->spontaneous()) Guard(prompt_, [this] { FormShow(); });
}

// As with showing, minimising is spontaneous and keeps the friends-only mode; only a real close
// ends it.
void TFormSend::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // The next opening from Send must find its Encrypt button.
  if (!event->spontaneous()) SetManageOnly(false);
}

// Every showing asks for the program password again.
void TFormSend::FormShow() {
  SetGateShown(true);
  // Looked up anew at each opening, so that the hint about the default password follows the
  // store's present state.
  ShowGateDefault(session_, *PanelGate);
}

// On failure the panel stays up with its message. The rows are not filled here; that is left to
// ShowFriends, which follows the session.
void TFormSend::BitBtnActivateClick() {
  if (ActivateGate(session_, *PanelGate)) SetGateShown(false);
}

void TFormSend::FormDropFiles(QWidget* target, const QStringList& paths) {
  // The pointer is usually over the list's viewport, a child of the tree widget, so comparing with
  // the list alone would refuse drops on its rows. A null target means the drop hit no control.
  const bool onList = target != nullptr && (target == ListViewFriends || ListViewFriends->isAncestorOf(target));
  if (!onList || GateShown()) {
    prompt_.Information(QStringLiteral("Here you cannot drop any files."));
    return;
  }
  // Every file goes to the import, which names those without the .PublicKey name.
  ImportFriends(paths);
}

// Files are accepted over the whole window, and the place is judged only at the drop, so that a
// drop elsewhere gets an explanation instead of nothing.
void TFormSend::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFormSend::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFormSend::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Links that are not local files, such as web addresses, are left out; if nothing else was
    // dropped, the drop ends without a message.
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // The event's position is relative to this window, which is what childAt expects; it returns the
  // innermost child there.
  QWidget* target = childAt(event->position().toPoint());
  Guard(prompt_, [this, target, &paths] { FormDropFiles(target, paths); });
}

}  // namespace lockleaf::ui
