// The send window.
#include "ui/FormSend.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "store/FileNames.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/PublicKeyFile.h"
#include "ui/AppContext.h"
#include "ui/EditorWidgets.h"
#include "ui/FormMain.h"
#include "ui/Guard.h"
#include "ui/PasswordGate.h"
#include "ui/Prompt.h"

namespace lockleaf::ui {

namespace {

// Runs the window that keeps a list of friends' public keys and writes one message file per ticked
// friend. A password panel and the friends group swap places, and the group's visibility decides
// whether closing stores the key list. Rows arrive from a loaded key store, a chosen key file or
// dropped files, and the tree widget itself is the data: sorting, ticking, removing, encrypting
// and exporting read back the cell texts. Encrypting takes text, attachments and folder from the
// main window, passing each recipient through the shared program state. These column numbers index
// the cells, so they must match the header labels.
enum Column { kNickname = 0, kKeyLength = 1, kPublicKey = 2, kModulus = 3 };

const char* const kSelectFriend = "Please select at least one friend.";

// Auto-default is switched off because a push button in a QDialog has it on from the start, and
// Enter in the password field would then also click one of these buttons besides running the
// activation.
QPushButton* Button(const QString& caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

std::filesystem::path ToPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

// Folds only ASCII letters, so 'b' (98) becomes 'B' (66), while accented letters and digits pass
// through unchanged and compare by their code units.
char16_t FoldAToZ(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

// Negative, zero or positive in the manner of strcmp. The first differing folded character
// decides; if one text is the start of the other, the shorter goes first. "bob" against "Bobby"
// matches for three characters and gives 3 - 5 = -2, while "Bob" against "bob" gives 0. The result
// does not depend on the locale.
int CompareFriendTexts(const QString& a, const QString& b) {
  const qsizetype common = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < common; ++i) {
    const int ca = FoldAToZ(a[i].unicode());
    const int cb = FoldAToZ(b[i].unicode());
    if (ca != cb) return ca - cb;
  }
  return static_cast<int>(a.size() - b.size());
}

TFormSend::TFormSend(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("FormSend"));
  setWindowTitle(QStringLiteral("Send to ..."));
  setAcceptDrops(true);
  BuildControls();
  resize(400, 357);
  setMinimumSize(400, 340);
  ctx_.FormSend = this;
  // Both callbacks reach widgets made by BuildControls, so they are registered after it. The
  // second refills the list with the friends of a key store image.
  ctx_.clearPasswordFields.push_back([this] { PanelGate->EditPassword->clear(); });
  ctx_.keyStoreLoaded.push_back([this](const store::KeyStoreImage& image) { SetFriends(image.friends); });
}

TFormSend::~TFormSend() {
  // The pointer is cleared only while it still names this window, so a newer one that has
  // registered itself keeps its place.
  if (ctx_.FormSend == this) ctx_.FormSend = nullptr;
}

void TFormSend::BuildControls() {
  PanelGate = new TPanelGate(this);

  GroupBoxFriends = new QGroupBox(QStringLiteral("Friends"), this);
  GroupBoxFriends->setObjectName(QStringLiteral("GroupBoxFriends"));
  ListViewFriends = new QTreeWidget(GroupBoxFriends);
  ListViewFriends->setObjectName(QStringLiteral("ListViewFriends"));
  ListViewFriends->setColumnCount(4);
  ListViewFriends->setHeaderLabels({QStringLiteral("Nickname"), QStringLiteral("Key length"),
                                    QStringLiteral("Public key"), QStringLiteral("Modulus")});
  ListViewFriends->setColumnWidth(kNickname, 100);
  ListViewFriends->setColumnWidth(kPublicKey, 100);
  ListViewFriends->setColumnWidth(kModulus, 100);
  ListViewFriends->setRootIsDecorated(false);
  ListViewFriends->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListViewFriends->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListViewFriends->setFixedHeight(218);
  ListViewFriends->header()->setSectionsClickable(true);

  BitBtnAddFriend = Button(QStringLiteral("Add"), GroupBoxFriends, "BitBtnAddFriend");
  BitBtnCheckAll = Button(QStringLiteral("Check all"), GroupBoxFriends, "BitBtnCheckAll");
  BitBtnRemove = Button(QStringLiteral("Remove checked"), GroupBoxFriends, "BitBtnRemove");
  BitBtnExportFriendsKeys =
      Button(QStringLiteral("Export friends keys"), GroupBoxFriends, "BitBtnExportFriendsKeys");
  BitBtnEncryptMessage =
      Button(QStringLiteral("Encrypt message"), GroupBoxFriends, "BitBtnEncryptMessage");
  QFont bold = BitBtnEncryptMessage->font();
  bold.setBold(true);
  BitBtnEncryptMessage->setFont(bold);

  auto* row = new QHBoxLayout;
  row->addWidget(BitBtnAddFriend);
  row->addStretch(1);
  row->addWidget(BitBtnCheckAll);
  row->addStretch(1);
  row->addWidget(BitBtnRemove);
  auto* inner = new QVBoxLayout(GroupBoxFriends);
  inner->addWidget(ListViewFriends);
  inner->addLayout(row);
  inner->addWidget(BitBtnExportFriendsKeys, 0, Qt::AlignHCenter);
  inner->addStretch(1);
  inner->addWidget(BitBtnEncryptMessage, 0, Qt::AlignHCenter);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(PanelGate, 1);
  column->addWidget(GroupBoxFriends, 1);

  Prompt& prompt = ctx_.Ask();
  connect(PanelGate->BitBtnActivate, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnActivateClick(); }));
  connect(PanelGate->EditPassword, &QLineEdit::returnPressed, this,
          Guarded(prompt, [this] { BitBtnActivateClick(); }));
  // Wired with its own lambda because the clicked section number has to reach the handler; the
  // button handlers take no argument.
  connect(ListViewFriends->header(), &QHeaderView::sectionClicked, this, [this, &prompt](int c) {
    Guard(prompt, [this, c] { ListViewFriendsColumnClick(c); });
  });
  connect(BitBtnAddFriend, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnAddFriendClick(); }));
  connect(BitBtnCheckAll, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnCheckAllClick(); }));
  connect(BitBtnRemove, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnRemoveClick(); }));
  connect(BitBtnEncryptMessage, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnEncryptMessageClick(); }));
  connect(BitBtnExportFriendsKeys, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnExportFriendsKeysClick(); }));

  // The window starts with the password panel up and the friends group hidden. This needs both
  // widgets to exist already.
  SetGateShown(true);
}

// The two panels are switched together so that exactly one of them is unhidden.
void TFormSend::SetGateShown(bool show) {
  GroupBoxFriends->setHidden(show);
  PanelGate->setHidden(!show);
}

// Asks isHidden rather than isVisible: the panel's own flag keeps its value while the whole dialog
// is not on screen, so the answer also holds before showing and during closing.
bool TFormSend::GateShown() const { return !PanelGate->isHidden(); }

void TFormSend::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. They are passed over so that only a show made by the program runs FormShow.
  if (!event->spontaneous()) Guard(ctx_.Ask(), [this] { FormShow(); });
}

void TFormSend::FormShow() { ShowPasswordGate(ctx_, true); }

// Accepting, rejecting and closing a visible QDialog all end here, which makes it the one place
// for the closing work. FormClose runs before the base class hides the dialog and delivers the
// result.
void TFormSend::done(int result) {
  Guard(ctx_.Ask(), [this] { FormClose(); });
  QDialog::done(result);
}

void TFormSend::FormClose() {
  // Saved only when the program password was given during this showing.
  if (!GateShown()) SaveKeyStoreFromWindows(ctx_);
}

void TFormSend::BitBtnActivateClick() { ActivateGate(ctx_, *PanelGate); }

// ---- the friends list ----

std::vector<store::FriendRow> TFormSend::Friends() const {
  std::vector<store::FriendRow> rows;
  for (int i = 0; i < ListViewFriends->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = ListViewFriends->topLevelItem(i);
    rows.push_back({item->text(kNickname).toStdString(), item->text(kKeyLength).toStdString(),
                    item->text(kPublicKey).toStdString(), item->text(kModulus).toStdString()});
  }
  return rows;
}

// Replaces the whole list, ticks included. Rows keep the order of the given vector until a header
// click has turned sorting on; after that each refill is sorted by the current column and
// direction.
void TFormSend::SetFriends(const std::vector<store::FriendRow>& friends) {
  ListViewFriends->clear();
  for (const store::FriendRow& row : friends) AddFriendRow(row);
  if (sortByText_) SortRows();
}

void TFormSend::AddFriendRow(const store::FriendRow& row) {
  // Passing the tree as parent appends the row at the end and gives the tree ownership.
  auto* item = new QTreeWidgetItem(ListViewFriends);
  item->setText(kNickname, QString::fromStdString(row.nickname));
  item->setText(kKeyLength, QString::fromStdString(row.keyLength));
  item->setText(kPublicKey, QString::fromStdString(row.publicKey));
  item->setText(kModulus, QString::fromStdString(row.modulus));
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
  // Qt draws a check box only in a cell that has a check state, so this line makes the box appear
  // as well as leaving it empty.
  item->setCheckState(kNickname, Qt::Unchecked);
}

int TFormSend::ListViewFriendsCompare(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const {
  // Keeps the index inside the four columns: 7 would read column 3, and -1 column 0.
  const int column = std::clamp(SortColumn, 0, 3);
  const int result = CompareFriendTexts(a.text(column), b.text(column));
  // Negating leaves a tie at 0, so rows with equal texts keep their relative order in both
  // directions under the stable sort.
  return SortDescending ? -result : result;
}

// Moves the existing items out and back in instead of rebuilding them, so each row keeps its tick.
// Between the two steps the local list holds the only pointers to them.
void TFormSend::SortRows() {
  QList<QTreeWidgetItem*> items;
  while (ListViewFriends->topLevelItemCount() > 0) items << ListViewFriends->takeTopLevelItem(0);
  std::stable_sort(items.begin(), items.end(), [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return ListViewFriendsCompare(*a, *b) < 0;
  });
  ListViewFriends->addTopLevelItems(items);
}

// A click on the current sort column flips the direction; a click on another starts it ascending.
// It also sets the flag by which SetFriends and AfterImport sort later rows.
void TFormSend::ListViewFriendsColumnClick(int column) {
  if (column == SortColumn) {
    SortDescending = !SortDescending;
  } else {
    SortColumn = column;
    SortDescending = false;
  }
  sortByText_ = true;
  SortRows();
}

void TFormSend::ImportFriend(const QString& path) {
  // An import without a result adds no row. Sorting is left to AfterImport, so a drop of many
  // files sorts once.
  if (const auto row = store::ImportPublicKey(ToPath(path))) AddFriendRow(*row);
}

void TFormSend::AfterImport() {
  if (sortByText_) SortRows();
  ListViewFriends->resizeColumnToContents(kNickname);
}

void TFormSend::BitBtnAddFriendClick() {
  const auto chosen = ctx_.Ask().OpenFileName(QStringLiteral("Open"),
                                              QStringLiteral("*.PublicKey (*.PublicKey)"), QString());
  if (!chosen) return;
  ImportFriend(*chosen);
  AfterImport();
}

void TFormSend::FormDropFiles(QWidget* target, const QStringList& paths) {
  // The mouse is usually over the tree's viewport or header, which are children of the tree, hence
  // the ancestor test. A null target counts as outside the list.
  const bool onList = target != nullptr && (target == ListViewFriends || ListViewFriends->isAncestorOf(target));
  if (!onList) {
    ctx_.Ask().Information(QStringLiteral("Here you cannot drop any files."));
    return;
  }
  for (const QString& path : paths) {
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    // The match is case-sensitive: in "/tmp/bob.PublicKey" the dot at 8 follows the slash at 4 and
    // the file is imported, while "bob.publickey" is skipped without a message.
    if (dot > slash && path.mid(dot) == QStringLiteral(".PublicKey")) ImportFriend(path);
  }
  AfterImport();
}

void TFormSend::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFormSend::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFormSend::dropEvent(QDropEvent* event) {
  const QStringList paths = DroppedFilePaths(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // childAt finds only visible children, so while the password panel covers the friends group a
  // drop cannot land on the list and gets the refusal message.
  QWidget* target = childAt(event->position().toPoint());
  Guard(ctx_.Ask(), [this, target, &paths] { FormDropFiles(target, paths); });
}

void TFormSend::BitBtnCheckAllClick() {
  // The stored flag decides, not the boxes themselves: when it is false every row is ticked, even
  // if some already were, and the caption turns to "Uncheck all".
  const Qt::CheckState state = CheckAllState ? Qt::Unchecked : Qt::Checked;
  for (int i = 0; i < ListViewFriends->topLevelItemCount(); ++i) {
    ListViewFriends->topLevelItem(i)->setCheckState(kNickname, state);
  }
  CheckAllState = !CheckAllState;
  BitBtnCheckAll->setText(CheckAllState ? QStringLiteral("Uncheck all") : QStringLiteral("Check all"));
}

void TFormSend::BitBtnRemoveClick() {
  // Goes backwards because taking a row moves the later ones up. With rows 1 and 2 ticked, a
  // forward loop would take 1, find the old row 2 at index 1 and step past it.
  for (int i = ListViewFriends->topLevelItemCount() - 1; i >= 0; --i) {
    if (ListViewFriends->topLevelItem(i)->checkState(kNickname) == Qt::Checked) {
      // takeTopLevelItem hands ownership to the caller, so the row has to be deleted here.
      delete ListViewFriends->takeTopLevelItem(i);
    }
  }
}

// The tree still owns the returned items; the pointers hold only as long as the rows are not
// removed or the list refilled.
QList<QTreeWidgetItem*> TFormSend::CheckedRows() const {
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < ListViewFriends->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListViewFriends->topLevelItem(i);
    if (item->checkState(kNickname) == Qt::Checked) rows << item;
  }
  return rows;
}

QString TFormSend::TargetFolder(const QString& chosenFileName) const {
  // Keeps the trailing slash: "/home/a/x.txt" gives "/home/a/". Without a slash lastIndexOf is -1,
  // so left(0) is empty and the program folder is used, as it is for an empty name.
  const QString folder = chosenFileName.left(chosenFileName.lastIndexOf(u'/') + 1);
  return folder.isEmpty() ? ctx_.ProgramDir : folder;
}

// ---- encrypting and exporting ----

void TFormSend::BitBtnEncryptMessageClick() {
  TFormMain* main = ctx_.FormMain;
  const QString folder = TargetFolder(main != nullptr ? main->SaveDialogFileName : QString());
  const std::string text = main != nullptr ? main->DocumentText() : std::string();
  std::vector<std::filesystem::path> attachments;
  if (main != nullptr) {
    for (const QString& path : main->Attachments()) attachments.push_back(ToPath(path));
  }
  store::ProgramState& state = *ctx_.state;
  const QList<QTreeWidgetItem*> rows = CheckedRows();
  // One unnamed archive serves every friend; it goes with this call.
  const store::WorkFolder work;
  // Nothing is zipped when no row is ticked. The work folder is declared first and so outlives the
  // archive and the loop that reads it.
  const auto archive = rows.isEmpty() ? std::nullopt : store::ZipAttachments(attachments, work);
  for (const QTreeWidgetItem* item : rows) {
    state.RecipientKey = {item->text(kNickname).toStdString(), item->text(kKeyLength).toStdString(),
                          item->text(kPublicKey).toStdString(), item->text(kModulus).toStdString()};
    // Empties the shared recipient record at the end of each round, also when saving throws, so
    // that no friend's key stays in the program state.
    struct Forget {
      store::FriendRow& key;
      ~Forget() { key = {}; }
    } forget{state.RecipientKey};
    // The nickname comes from someone else's file: the name is reduced to a safe
    // file name inside the folder, and an existing file is never overwritten.
    const std::filesystem::path fileName =
        store::NewSentMessagePath(ToPath(folder), state.RecipientKey.nickname);
    store::MessageSecrets secrets;
    // Points at the record in the program state, so that record must stay filled until
    // SaveMessageFile returns.
    secrets.recipient = &state.RecipientKey;
    const auto notices = store::SaveMessageFile(fileName, store::kTypeSent, text, archive ? &*archive : nullptr,
                                                secrets, *ctx_.random);
    for (const std::string& notice : notices) ctx_.Ask().Information(QString::fromStdString(notice));
  }
  // An exception in the loop leaves before this point: files already written for earlier friends
  // stay, but the closing message is not shown.
  if (!rows.isEmpty()) {
    ctx_.Ask().Information(QStringLiteral("All messages saved at folder : \r\n") + folder);
  } else {
    ctx_.Ask().Information(QString::fromLatin1(kSelectFriend));
  }
}

void TFormSend::BitBtnExportFriendsKeysClick() {
  TFormMain* main = ctx_.FormMain;
  // Takes the folder of the last exported public key file, which is remembered apart from the
  // folder for messages.
  const QString folder = TargetFolder(main != nullptr ? main->SaveDialogPublicKeyFileName : QString());
  const QList<QTreeWidgetItem*> rows = CheckedRows();
  for (const QTreeWidgetItem* item : rows) {
    const std::string nickname = item->text(kNickname).toStdString();
    const std::filesystem::path fileName = store::NewExportedKeyPath(ToPath(folder), nickname);
    // The public key goes before the key length here, unlike the column order. All four are
    // strings, so the compiler would not notice a swap.
    store::ExportPublicKey(fileName, nickname, item->text(kPublicKey).toStdString(),
                           item->text(kKeyLength).toStdString(), item->text(kModulus).toStdString());
  }
  if (!rows.isEmpty()) {
    ctx_.Ask().Information(QStringLiteral("Public keys exported at the folder : \r\n") + folder);
  } else {
    ctx_.Ask().Information(QString::fromLatin1(kSelectFriend));
  }
}

}  // namespace lockleaf::ui
