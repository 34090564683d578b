// The send window.
#include "ui/keys/FormSend.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "store/FileNames.h"
#include "store/FriendImport.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/PublicKeyFile.h"
#include "ui/shell/AppContext.h"
#include "ui/document/EditorWidgets.h"
#include "ui/shell/FormMain.h"
#include "ui/seam/Guard.h"
#include "ui/keys/PasswordGate.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::ui {

namespace {

enum Column { kNickname = 0, kKeyLength = 1, kPublicKey = 2, kModulus = 3, kFingerprint = 4 };

const char* const kSelectFriend = "Please select at least one friend.";

QPushButton* Button(const QString& caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

std::filesystem::path ToPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

char16_t FoldAToZ(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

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
  ctx_.clearPasswordFields.push_back([this] { PanelGate->EditPassword->clear(); });
  ctx_.keyStoreLoaded.push_back([this](const store::KeyStoreImage& image) { SetFriends(image.friends); });
}

TFormSend::~TFormSend() {
  if (ctx_.FormSend == this) ctx_.FormSend = nullptr;
}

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
  ListViewFriends->setColumnWidth(kNickname, 100);
  ListViewFriends->setColumnWidth(kPublicKey, 100);
  ListViewFriends->setColumnWidth(kModulus, 100);
  ListViewFriends->setRootIsDecorated(false);
  ListViewFriends->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListViewFriends->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListViewFriends->setFixedHeight(218);
  ListViewFriends->header()->setSectionsClickable(true);
  // Shown beside the nickname, where it is seen without scrolling; the columns keep
  // their logical order (sorting and the friends rows go by it).
  ListViewFriends->header()->moveSection(kFingerprint, kKeyLength);
  ListViewFriends->setColumnWidth(
      kFingerprint, ListViewFriends->fontMetrics().horizontalAdvance(QStringLiteral("DDDD ").repeated(8)) + 12);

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

  SetGateShown(true);
}

void TFormSend::SetGateShown(bool show) {
  GroupBoxFriends->setHidden(show);
  PanelGate->setHidden(!show);
}

bool TFormSend::GateShown() const { return !PanelGate->isHidden(); }

void TFormSend::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) Guard(ctx_.Ask(), [this] { FormShow(); });
}

void TFormSend::FormShow() { ShowPasswordGate(ctx_, true); }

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

void TFormSend::SetFriends(const std::vector<store::FriendRow>& friends) {
  ListViewFriends->clear();
  for (const store::FriendRow& row : friends) AddFriendRow(row);
  if (sortByText_) SortRows();
}

void TFormSend::AddFriendRow(const store::FriendRow& row) {
  auto* item = new QTreeWidgetItem(ListViewFriends);
  item->setText(kNickname, QString::fromStdString(row.nickname));
  item->setText(kKeyLength, QString::fromStdString(row.keyLength));
  item->setText(kPublicKey, QString::fromStdString(row.publicKey));
  item->setText(kModulus, QString::fromStdString(row.modulus));
  const std::string fingerprint = store::RowFingerprint(row);
  item->setText(kFingerprint, fingerprint.empty() ? QStringLiteral("(not a key)") : QString::fromStdString(fingerprint));
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
  item->setCheckState(kNickname, Qt::Unchecked);
}

int TFormSend::ListViewFriendsCompare(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const {
  const int column = std::clamp(SortColumn, 0, static_cast<int>(kFingerprint));
  const int result = CompareFriendTexts(a.text(column), b.text(column));
  return SortDescending ? -result : result;
}

void TFormSend::SortRows() {
  QList<QTreeWidgetItem*> items;
  while (ListViewFriends->topLevelItemCount() > 0) items << ListViewFriends->takeTopLevelItem(0);
  std::stable_sort(items.begin(), items.end(), [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return ListViewFriendsCompare(*a, *b) < 0;
  });
  ListViewFriends->addTopLevelItems(items);
}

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

void TFormSend::ImportFriends(const QStringList& paths) {
  if (paths.isEmpty()) return;
  std::vector<std::filesystem::path> files;
  for (const QString& path : paths) files.push_back(ToPath(path));
  // Rows are only appended or changed in place, so the check marks stay by index.
  std::vector<Qt::CheckState> checks;
  for (int i = 0; i < ListViewFriends->topLevelItemCount(); ++i)
    checks.push_back(ListViewFriends->topLevelItem(i)->checkState(kNickname));
  std::vector<store::FriendRow> rows = Friends();
  const store::ImportReport report = store::ImportFriends(
      rows, files, [this](const store::FriendRow& known, const store::FriendRow&, std::string_view oldFingerprint,
                          std::string_view newFingerprint) {
        // The first line is fixed text: a message box reads only it to decide whether
        // the text is markup, and the nickname comes from someone else's file.
        return ctx_.Ask().Ask(QStringLiteral("A friend's key changed"),
                              QStringLiteral("A friend's key changed.\r\n") +
                                  QString::fromStdString(known.nickname) + QStringLiteral(" already has the key ") +
                                  FromUtf8(oldFingerprint) + QStringLiteral(". Replace it with ") +
                                  FromUtf8(newFingerprint) + QStringLiteral("?"));
      });
  ListViewFriends->clear();
  for (const store::FriendRow& row : rows) AddFriendRow(row);
  for (std::size_t i = 0; i < checks.size(); ++i)
    ListViewFriends->topLevelItem(static_cast<int>(i))->setCheckState(kNickname, checks[i]);
  AfterImport();
  QStringList lines;
  for (const std::string& line : report.Lines()) lines << QString::fromStdString(line);
  const QString text = lines.join(QStringLiteral("\r\n"));
  if (report.AnyRefusedKeyChange()) {
    ctx_.Ask().Warning(text);
  } else {
    ctx_.Ask().Information(text);
  }
}

void TFormSend::AfterImport() {
  if (sortByText_) SortRows();
  ListViewFriends->resizeColumnToContents(kNickname);
}

void TFormSend::BitBtnAddFriendClick() {
  const auto chosen = ctx_.Ask().OpenFileName(QStringLiteral("Open"),
                                              QStringLiteral("*.PublicKey (*.PublicKey)"), QString());
  if (!chosen) return;
  ImportFriends({*chosen});
}

void TFormSend::FormDropFiles(QWidget* target, const QStringList& paths) {
  const bool onList = target != nullptr && (target == ListViewFriends || ListViewFriends->isAncestorOf(target));
  if (!onList) {
    ctx_.Ask().Information(QStringLiteral("Here you cannot drop any files."));
    return;
  }
  QStringList keys;
  for (const QString& path : paths) {
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    if (dot > slash && path.mid(dot) == QStringLiteral(".PublicKey")) keys << path;
  }
  ImportFriends(keys);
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
  QWidget* target = childAt(event->position().toPoint());
  Guard(ctx_.Ask(), [this, target, &paths] { FormDropFiles(target, paths); });
}

void TFormSend::BitBtnCheckAllClick() {
  const Qt::CheckState state = CheckAllState ? Qt::Unchecked : Qt::Checked;
  for (int i = 0; i < ListViewFriends->topLevelItemCount(); ++i) {
    ListViewFriends->topLevelItem(i)->setCheckState(kNickname, state);
  }
  CheckAllState = !CheckAllState;
  BitBtnCheckAll->setText(CheckAllState ? QStringLiteral("Uncheck all") : QStringLiteral("Check all"));
}

void TFormSend::BitBtnRemoveClick() {
  for (int i = ListViewFriends->topLevelItemCount() - 1; i >= 0; --i) {
    if (ListViewFriends->topLevelItem(i)->checkState(kNickname) == Qt::Checked) {
      delete ListViewFriends->takeTopLevelItem(i);
    }
  }
}

QList<QTreeWidgetItem*> TFormSend::CheckedRows() const {
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < ListViewFriends->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListViewFriends->topLevelItem(i);
    if (item->checkState(kNickname) == Qt::Checked) rows << item;
  }
  return rows;
}

QString TFormSend::TargetFolder(const QString& chosenFileName) const {
  const QString folder =
      SentMessagesFolder(chosenFileName, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  QDir().mkpath(folder);  // a documents folder that was never made
  return folder;
}

QString SentMessagesFolder(const QString& lastDocument, const QString& documentsFolder) {
  const qsizetype slash = lastDocument.lastIndexOf(u'/');
  if (slash >= 0) return lastDocument.left(slash + 1);
  return documentsFolder.endsWith(u'/') ? documentsFolder : documentsFolder + u'/';
}

// ---- encrypting and exporting ----

void TFormSend::BitBtnEncryptMessageClick() {
  TFormMain* main = ctx_.FormMain;
  // Never the program's own folder: beside the document last opened or saved, or
  // else in the user's documents.
  const QString folder = TargetFolder(main != nullptr ? main->LastDocumentFileName : QString());
  const std::string text = main != nullptr ? main->DocumentText() : std::string();
  std::vector<std::filesystem::path> attachments;
  if (main != nullptr) {
    for (const QString& path : main->Attachments()) attachments.push_back(ToPath(path));
  }
  store::ProgramState& state = *ctx_.state;
  const QList<QTreeWidgetItem*> rows = CheckedRows();
  if (rows.isEmpty()) {
    ctx_.Ask().Information(QString::fromLatin1(kSelectFriend));
    return;
  }
  // One unnamed archive serves every friend; it goes with this call.
  const store::WorkFolder work;
  const auto archive = store::ZipAttachments(attachments, work);
  // A friend whose message cannot be written does not stop the others.
  QStringList written;
  QStringList failed;
  for (const QTreeWidgetItem* item : rows) {
    state.RecipientKey = {item->text(kNickname).toStdString(), item->text(kKeyLength).toStdString(),
                          item->text(kPublicKey).toStdString(), item->text(kModulus).toStdString()};
    struct Forget {
      store::FriendRow& key;
      ~Forget() { key = {}; }
    } forget{state.RecipientKey};
    try {
      // The nickname comes from someone else's file: the name is reduced to a safe
      // file name inside the folder, and an existing file is never overwritten.
      const std::filesystem::path fileName =
          store::NewSentMessagePath(ToPath(folder), state.RecipientKey.nickname);
      store::MessageSecrets secrets;
      secrets.recipient = &state.RecipientKey;
      const auto notices = store::SaveMessageFile(fileName, store::kTypeSent, text, archive ? &*archive : nullptr,
                                                  secrets, *ctx_.random);
      written << QString::fromStdString(fileName.filename().string());
      for (const std::string& notice : notices) ctx_.Ask().Information(QString::fromStdString(notice));
    } catch (const std::exception& e) {
      failed << item->text(kNickname) + QStringLiteral(" : ") + QString::fromUtf8(e.what());
    }
  }
  if (failed.isEmpty()) {
    ctx_.Ask().Information(QStringLiteral("All messages saved at folder : \r\n") + folder);
    return;
  }
  QString report = written.isEmpty() ? QStringLiteral("No message was saved.")
                                     : QStringLiteral("Messages saved at folder : \r\n") + folder +
                                           QStringLiteral("\r\n") + written.join(QStringLiteral("\r\n"));
  report += QStringLiteral("\r\n\r\nNot sent to :\r\n") + failed.join(QStringLiteral("\r\n"));
  ctx_.Ask().Warning(report);
}

void TFormSend::BitBtnExportFriendsKeysClick() {
  TFormMain* main = ctx_.FormMain;
  const QString folder = TargetFolder(main != nullptr ? main->SaveDialogPublicKeyFileName : QString());
  const QList<QTreeWidgetItem*> rows = CheckedRows();
  for (const QTreeWidgetItem* item : rows) {
    const std::string nickname = item->text(kNickname).toStdString();
    const std::filesystem::path fileName = store::NewExportedKeyPath(ToPath(folder), nickname);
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
