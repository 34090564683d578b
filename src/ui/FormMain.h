// The main window: the editor, the attachments panel, the main menu and the handlers of
// the document commands, the undo ring, find and replace and the attachments.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "ui/AppContext.h"
#include "ui/CircularArray.h"
#include "ui/EditorSnapshot.h"
#include "ui/FindReplace.h"
#include "ui/Prompt.h"

class QAction;
class QGroupBox;
class QMenu;
class QPushButton;

namespace lockleaf::ui {

class TAttachmentList;
class TMemo;
class TFindDialog;
class TReplaceDialog;

class TFormMain final : public QMainWindow {
  Q_OBJECT
 public:
  // FormCreate runs here: TempDir from ctx.ProgramDir, the editor settings, the
  // temporary folder and the history.
  explicit TFormMain(AppContext& ctx, QWidget* parent = nullptr);
  ~TFormMain() override;

  // ---- State shared with the other windows ----
  bool CurrentFileSaved = false;
  QString OpenDialogFileName;           // the file being opened
  QString SaveDialogFileName;           // the file last chosen for saving
  QString LastDocumentFileName;         // the file last opened or chosen for saving
  QString SaveDialogPublicKeyFileName;  // the last exported public key file
  FontChoice FontDialogFont;            // the remembered font, saved at exit

  // ---- The document as the store layer sees it ----
  // UTF-8 with CR LF line breaks.
  std::string DocumentText() const;
  void SetDocumentText(std::string_view utf8CrLf);
  QStringList Attachments() const;
  void AddAttachmentRows(const QStringList& paths);
  // Loads the message file named in OpenDialogFileName (type 1 with the given password,
  // type 0 with the own key of the program state) into the editor and the list.
  void LoadMessageIntoEditor(std::string_view messagePassword);
  // "Lockleaf v1.2 - " + user name, after the key store was loaded or saved.
  void SetUserCaption(const QString& userName);

  // ---- Handlers (public so that tests run whole commands) ----
  void MenuItemNewClick();
  void MenuItemOpenClick();
  // File > Open recent: the unsaved-work question, then the file as Open would load it.
  void MenuItemOpenRecentClick(const QString& path);
  void MenuItemSaveClick();
  void MenuItemExitClick();
  void MenuItemUndoClick();
  void MenuItemRedoClick();
  void MenuItemCutClick();
  void MenuItemCopyClick();
  void MenuItemPasteClick();
  void MenuItemDeleteClick();
  void MenuItemSelectAllClick();
  void MenuItemTimeDateClick();
  void MenuItemWordWrapClick();
  void MenuItemFontClick();
  void MenuItemShowAttachmentsClick();
  void MenuItemFindClick();
  void MenuItemFindNextClick();
  void MenuItemFindPreviousClick();
  void MenuItemReplaceClick();
  void FindDialogFind(bool fromReplaceDialog);
  void FindDialogClose();
  void ReplaceDialogClose();
  void ReplaceDialogReplace(bool all);
  void MemoMainKeyPress(const QString& ch);
  void MemoMainChange();
  void ListViewAttachmentsChange();
  void ListViewAttachmentsDblClick();
  void BitBtnAddFilesClick();
  void BitBtnRemoveClick();
  void BitBtnClearAllClick();
  // `target` is the control under the mouse pointer.
  void FormDropFiles(QWidget* target, const QStringList& paths);
  void UniqueInstanceOtherInstance(const QStringList& arguments);

  // ---- The other windows' menu commands --------------------------------------------
  void MenuItemRecediverSettingsClick();
  void MenuItemSendClick();
  void MenuItemPageSetupClick();
  void MenuItemPrintClick();
  void MenuItemAboutClick();

  // ---- Parts for tests and the other windows ----
  TMemo* MemoMain() const { return memoMain_; }
  TAttachmentList* ListViewAttachments() const { return listViewAttachments_; }
  QAction* Item(const char* objectName) const;
  TFindDialog* FindDialog() const { return findDialog_; }
  TReplaceDialog* ReplaceDialog() const { return replaceDialog_; }
  const TCircularArray<EditorSnapshot>& History() const { return *history_; }
  const FindState& SearchState() const { return find_; }
  AppContext& Context() const { return ctx_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void ApplyEditorSettings();
  void StoreEditorSettings();
  bool FormCloseQuery();
  void FormClose();
  bool UnsavedWorkCheck();
  void ClearDocument();
  void OpenByType(const QString& path);
  void OpenChosenFile(const QString& path);
  std::vector<std::string>& RecentList();
  void LoadTextFile(const QString& path);
  void SizeAttachmentColumn();
  void UpdateUndoRedoItems();
  void ShowHistoryEntry(const EditorSnapshot& snapshot);
  void ApplyFont(const FontChoice& choice);
  void SetClipboardItemsEnabled(bool enabled);
  void SelectCodePoints(const std::u32string& text, qsizetype start, qsizetype length);
  template <class Handler>
  void Connect(QAction* action, Handler handler);

  AppContext& ctx_;
  TMemo* memoMain_ = nullptr;
  QGroupBox* groupBoxAttachments_ = nullptr;
  TAttachmentList* listViewAttachments_ = nullptr;
  QPushButton* bitBtnAddFiles_ = nullptr;
  QPushButton* bitBtnRemove_ = nullptr;
  QPushButton* bitBtnClearAll_ = nullptr;
  TFindDialog* findDialog_ = nullptr;
  TReplaceDialog* replaceDialog_ = nullptr;
  SnapshotTracker* snapshots_ = nullptr;
  // Read on every key press: kept rather than looked up by name among the children.
  QAction* eachCharItem_ = nullptr;
  QAction* undoItem_ = nullptr;
  QAction* redoItem_ = nullptr;
  std::vector<std::string> recentWithoutSettings_;  // the list when no settings record is given
  std::unique_ptr<TCircularArray<EditorSnapshot>> history_;
  FindState find_;
  bool memoChangeAttached_ = true;
  bool closed_ = false;
};

}  // namespace lockleaf::ui
