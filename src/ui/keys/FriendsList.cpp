// The send window's friends list: showing the session's friends, sorting,
// checking, and the imports and removals that go to the key store at once.
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <set>

#include "store/FriendImport.h"
#include "store/VisibleText.h"
#include "ui/keys/FormSend.h"
#include "ui/keys/FriendColumns.h"
#include "ui/keys/KeyWidgets.h"
#include "ui/model/KeySession.h"
#include "ui/model/LockEpoch.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::ui {

namespace {

// Shows the session's friends as rows and turns check marks, drops and clicks into requests to the
// session. Each row holds its texts twice: escaped or decoded for display and sorting, and as raw
// bytes from which RowOf rebuilds the friend exactly. Import and Remove do not touch the rows
// themselves; ShowFriends rebuilds them from the session's image and carries the check marks over
// by nickname. Until a column is clicked the rows keep the session's order, and after that each
// rebuild sorts them again.
char16_t FoldAToZ(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// The friend a check mark belongs to: the nickname, so that a mark follows its
// friend when rows move on disk, and stays when the user accepted a new key for it.
using RowKey = std::string;
RowKey KeyOf(const store::FriendRow& row) { return row.nickname; }

}  // namespace

// Negative when a comes first, zero when equal. "abc" against "ABD" gives 67 - 68 = -1 at the
// third letter; "Ann" against "anna" agrees on three letters and gives 3 - 4 = -1. Digits are
// compared as text too, so "1024" comes before "512".
int CompareFriendTexts(const QString& a, const QString& b) {
  const qsizetype common = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < common; ++i) {
    const int ca = FoldAToZ(a[i].unicode());
    const int cb = FoldAToZ(b[i].unicode());
    if (ca != cb) return ca - cb;
  }
  return static_cast<int>(a.size() - b.size());
}

// The row's texts as the store holds them (a text that is no UTF-8 would not
// survive the round trip through the shown text).
namespace {
// A role apart from the display text, so that setText cannot overwrite the stored bytes.
constexpr int kStoredRole = Qt::UserRole;
// Built with an explicit size, so a zero byte inside the text does not cut it short.
QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }
std::string Text(const QVariant& bytes) { return bytes.toByteArray().toStdString(); }
}  // namespace

// The braces fill the row by position, so their order must stay that of the fields in FriendRow.
// The fingerprint is not read back, as it is computed from the row.
store::FriendRow TFormSend::RowOf(const QTreeWidgetItem& item) {
  return {Text(item.data(kNickname, kStoredRole)), Text(item.data(kKeyLength, kStoredRole)),
          Text(item.data(kPublicKey, kStoredRole)), Text(item.data(kModulus, kStoredRole))};
}

std::vector<store::FriendRow> TFormSend::Friends() const {
  std::vector<store::FriendRow> rows;
  for (int i = 0; i < ListViewFriends->topLevelItemCount(); ++i) rows.push_back(RowOf(*ListViewFriends->topLevelItem(i)));
  return rows;
}

void TFormSend::ShowFriends() {
  // The marks must be collected before clear(), which deletes the items that hold them.
  std::set<RowKey> checked;
  for (const QTreeWidgetItem* item : CheckedRows()) checked.insert(KeyOf(RowOf(*item)));
  ListViewFriends->clear();
  for (const store::FriendRow& row : session_.Image().friends) {
    AddFriendRow(row);
    // The row just added is still the last one, because sorting waits until the loop is done.
    if (checked.contains(KeyOf(row)))
      ListViewFriends->topLevelItem(ListViewFriends->topLevelItemCount() - 1)->setCheckState(kNickname, Qt::Checked);
  }
  if (sortByText_) SortRows();
  ListViewFriends->resizeColumnToContents(kNickname);
}

void TFormSend::AddFriendRow(const store::FriendRow& row) {
  // Constructing the item with the tree as parent appends it at the end and makes the tree its
  // owner.
  auto* item = new QTreeWidgetItem(ListViewFriends);
  // A nickname is someone else's text: controls and direction overrides show escaped.
  item->setText(kNickname, FromUtf8(store::VisibleText(row.nickname, /*escapeBackslash=*/false)));
  item->setText(kKeyLength, FromUtf8(row.keyLength));
  item->setText(kPublicKey, FromUtf8(row.publicKey));
  item->setText(kModulus, FromUtf8(row.modulus));
  item->setData(kNickname, kStoredRole, Bytes(row.nickname));
  item->setData(kKeyLength, kStoredRole, Bytes(row.keyLength));
  item->setData(kPublicKey, kStoredRole, Bytes(row.publicKey));
  item->setData(kModulus, kStoredRole, Bytes(row.modulus));
  const std::string fingerprint = store::RowFingerprint(row);
  // This column has no stored bytes; the text for a row without a fingerprint takes part in
  // sorting like the others.
  item->setText(kFingerprint, fingerprint.empty() ? QStringLiteral("(not a key)") : FromUtf8(fingerprint));
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
  // The item needs a check state for its box to be drawn at all; the checkable flag alone only
  // lets the user change it.
  item->setCheckState(kNickname, Qt::Unchecked);
}

int TFormSend::ListViewFriendsCompare(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const {
  // SortColumn is a public field, so a value out of range is brought to the nearest column: 9
  // would sort by the fingerprint, 4.
  const int column = std::clamp(SortColumn, 0, static_cast<int>(kFingerprint));
  const int result = CompareFriendTexts(a.text(column), b.text(column));
  // Equal texts give 0 in both directions, which leaves their order to the stable sort.
  return SortDescending ? -result : result;
}

// Takes the items out, sorts them and puts them back. They are the same objects, so check marks
// and stored bytes survive; between the two steps the local list alone holds them.
void TFormSend::SortRows() {
  QList<QTreeWidgetItem*> items;
  while (ListViewFriends->topLevelItemCount() > 0) items << ListViewFriends->takeTopLevelItem(0);
  // Stable, so that rows equal in this column keep their former order: sorting by nickname and
  // then by key length leaves the nicknames sorted within each length.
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
  // From now on ShowFriends sorts as well, so an import or a removal keeps the chosen order.
  sortByText_ = true;
  SortRows();
}

void TFormSend::ImportFriends(const QStringList& paths) {
  if (paths.isEmpty()) return;
  std::vector<std::filesystem::path> files;
  for (const QString& path : paths) files.emplace_back(path.toStdString());
  // The session calls back for a friend whose key would change, and the user's answer is returned
  // to it. The question shows both fingerprints, so the new row itself is not needed here.
  const std::optional<store::ImportReport> report = session_.ImportFriends(
      files, [this](const store::FriendRow& known, const store::FriendRow&, std::string_view oldFingerprint,
                    std::string_view newFingerprint) {
        // The first line is fixed text: a message box reads only it to decide whether
        // the text is markup, and the nickname comes from someone else's file.
        return prompt_.Ask(QStringLiteral("A friend's key changed"),
                           QStringLiteral("A friend's key changed.\r\n") +
                               FromUtf8(store::VisibleText(known.nickname, /*escapeBackslash=*/false)) +
                               QStringLiteral(" already has the key ") + FromUtf8(oldFingerprint) +
                               QStringLiteral(". Replace it with ") + FromUtf8(newFingerprint) + QStringLiteral("?"));
      });
  if (!report) {
    prompt_.Information(QString::fromLatin1(kImportCancelledByLock));
    return;
  }
  QStringList lines;
  for (const std::string& line : report->Lines()) lines << FromUtf8(line);
  const QString text = lines.join(QStringLiteral("\r\n"));
  // All results go into one message; a single refused key change is enough to make the whole of it
  // a warning.
  if (report->AnyRefusedKeyChange()) {
    prompt_.Warning(text);
  } else {
    prompt_.Information(text);
  }
}

void TFormSend::BitBtnAddFriendClick() {
  // Taken before the file dialog opens, since the session can lock while the dialog is up.
  const LockCheck check(session_.Epoch());
  const auto chosen =
      prompt_.OpenFileName(QStringLiteral("Open"), QStringLiteral("*.PublicKey (*.PublicKey)"), QString());
  // Checked before the choice is looked at, so that the user hears of the lock even after
  // cancelling the dialog.
  if (check.Interrupted() || !session_.IsUnlocked()) {
    prompt_.Information(QString::fromLatin1(kImportCancelledByLock));
    return;
  }
  if (!chosen) return;
  ImportFriends({*chosen});
}

void TFormSend::BitBtnCheckAllClick() {
  // The state flips with each click and does not look at the boxes: after "check all", unchecking
  // one row by hand still leaves "uncheck all" as the next action.
  const Qt::CheckState state = CheckAllState ? Qt::Unchecked : Qt::Checked;
  for (int i = 0; i < ListViewFriends->topLevelItemCount(); ++i) {
    ListViewFriends->topLevelItem(i)->setCheckState(kNickname, state);
  }
  CheckAllState = !CheckAllState;
  BitBtnCheckAll->setText(CheckAllCaption(CheckAllState));
}

void TFormSend::BitBtnRemoveClick() {
  // Full copies of the rows, not pointers or positions: the list may be sorted differently from
  // the session, and a rebuild deletes the items.
  std::vector<store::FriendRow> gone;
  for (const QTreeWidgetItem* item : CheckedRows()) gone.push_back(RowOf(*item));
  if (gone.empty()) return;
  session_.RemoveFriends(gone);
}

QList<QTreeWidgetItem*> TFormSend::CheckedRows() const {
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < ListViewFriends->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListViewFriends->topLevelItem(i);
    if (item->checkState(kNickname) == Qt::Checked) rows << item;
  }
  return rows;
}

}  // namespace lockleaf::ui
