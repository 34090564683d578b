// The send window: the friends list (import, sorting, checking, removal), the
// export of friends' public keys and the encryption of the document once per
// checked friend.
#pragma once

#include <QDialog>
#include <QStringList>

#include <vector>

#include "store/FriendRow.h"

class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lockleaf::ui {

struct AppContext;
class TPanelGate;

// The list's text comparison: letters a to z folded to upper case, the difference
// of the first differing characters, else the difference of the lengths.
int CompareFriendTexts(const QString& a, const QString& b);

// Where sent messages go: the folder of the document last opened or saved, else
// the user's documents folder (with a trailing '/').
QString SentMessagesFolder(const QString& lastDocument, const QString& documentsFolder);

class TFormSend final : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSend(AppContext& ctx, QWidget* parent = nullptr);
  ~TFormSend() override;

  // Handlers (public so that tests drive whole commands).
  void FormShow();
  void FormClose();
  // `target` is the control under the mouse pointer.
  void FormDropFiles(QWidget* target, const QStringList& paths);
  void ListViewFriendsColumnClick(int column);
  int ListViewFriendsCompare(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const;
  void BitBtnActivateClick();
  void BitBtnAddFriendClick();
  void BitBtnCheckAllClick();
  void BitBtnRemoveClick();
  void BitBtnEncryptMessageClick();
  void BitBtnExportFriendsKeysClick();

  void SetGateShown(bool show);
  bool GateShown() const;

  // The friends part of the key store's in-memory image, in list order.
  std::vector<store::FriendRow> Friends() const;
  void SetFriends(const std::vector<store::FriendRow>& friends);

  // Kept for the whole run.
  int SortColumn = 0;
  bool SortDescending = false;
  bool CheckAllState = false;

  TPanelGate* PanelGate = nullptr;
  QGroupBox* GroupBoxFriends = nullptr;
  QTreeWidget* ListViewFriends = nullptr;
  QPushButton* BitBtnAddFriend = nullptr;
  QPushButton* BitBtnCheckAll = nullptr;
  QPushButton* BitBtnRemove = nullptr;
  QPushButton* BitBtnExportFriendsKeys = nullptr;
  QPushButton* BitBtnEncryptMessage = nullptr;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void AddFriendRow(const store::FriendRow& row);
  // Imports the files into the list and tells the user what each did.
  void ImportFriends(const QStringList& paths);
  void AfterImport();
  void SortRows();
  QList<QTreeWidgetItem*> CheckedRows() const;
  // The folder of a chosen file, else the user's documents folder (made if missing).
  QString TargetFolder(const QString& chosenFileName) const;

  AppContext& ctx_;
  bool sortByText_ = false;  // set by the first column click; keeps the list sorted
};

}  // namespace lockleaf::ui
