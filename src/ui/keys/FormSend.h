// The send window: the friends list of the key session (import, sorting,
// checking, removal), the export of friends' public keys and the encryption of the
// document once per checked friend. It shows the session and changes the key
// store only through it; the document comes from the shell when Encrypt is pressed.
#pragma once

#include <QDialog>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/FriendRow.h"

class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lockleaf::ui {

class KeySession;
class Prompt;
class TPanelGate;

// What Encrypt sends: the document's text as stored (UTF-8, CR LF), its
// attachments' paths, and its file name (empty when it was never saved).
struct SendDocument {
  std::string text;
  std::vector<std::filesystem::path> attachments;
  QString fileName;
};
// Asked once per Encrypt, after a friend is checked; nothing: the user cancelled.
using SendDocumentSource = std::function<std::optional<SendDocument>()>;

inline const char* const kSendCancelledByLock = "The encryption was cancelled because Lockleaf locked";
inline const char* const kImportCancelledByLock = "The import was cancelled because Lockleaf locked";

// The list's text comparison: letters a to z folded to upper case, the difference
// of the first differing characters, else the difference of the lengths.
int CompareFriendTexts(const QString& a, const QString& b);

// Where sent messages go: the folder of the document last opened or saved, else
// the user's documents folder (with a trailing '/').
QString SentMessagesFolder(const QString& lastDocument, const QString& documentsFolder);

class TFormSend final : public QDialog {
  Q_OBJECT
 public:
  TFormSend(KeySession& session, Prompt& prompt, SendDocumentSource document, QWidget* parent = nullptr);
  ~TFormSend() override;

  KeySession& Session() const { return session_; }

  // Handlers (public so that tests drive whole commands).
  void FormShow();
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

  // The same window for keeping the friends only (File > Friends...): caption
  // "Friends" and no Encrypt button. Off: the send window, caption "Send to ...".
  // It holds for one showing: closing the window makes it the send window again.
  void SetManageOnly(bool manageOnly);
  bool ManageOnly() const { return manageOnly_; }

  // The friends as the list shows them, in list order.
  std::vector<store::FriendRow> Friends() const;

  // Kept for the whole run.
  int SortColumn = 0;
  bool SortDescending = false;
  bool CheckAllState = false;
  // The file of the last export of friends' keys; the next goes to its folder.
  QString SaveDialogPublicKeyFileName;

  TPanelGate* PanelGate = nullptr;
  QGroupBox* GroupBoxFriends = nullptr;
  QTreeWidget* ListViewFriends = nullptr;
  QPushButton* BitBtnAddFriend = nullptr;
  QPushButton* BitBtnCheckAll = nullptr;
  QPushButton* BitBtnRemove = nullptr;
  QPushButton* BitBtnExportFriendsKeys = nullptr;
  QPushButton* BitBtnEncryptMessage = nullptr;
  QPushButton* BitBtnClose = nullptr;

 signals:
  // The message files written by one Encrypt.
  void messagesSent(const QStringList& files);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  static QString CheckAllCaption(bool checkAllState);
  void Connect();
  // Shows the session's friends, keeping the check marks of rows still there.
  void ShowFriends();
  void AddFriendRow(const store::FriendRow& row);
  // Imports the files through the session and tells the user what each did.
  void ImportFriends(const QStringList& paths);
  void SortRows();
  QList<QTreeWidgetItem*> CheckedRows() const;
  static store::FriendRow RowOf(const QTreeWidgetItem& item);
  // The folder of a chosen file, else the user's documents folder (made if missing).
  QString TargetFolder(const QString& chosenFileName) const;

  KeySession& session_;
  Prompt& prompt_;
  SendDocumentSource document_;
  bool manageOnly_ = false;
  bool sortByText_ = false;  // set by the first column click; keeps the list sorted
};

}  // namespace lockleaf::ui
