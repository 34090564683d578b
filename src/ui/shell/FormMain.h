// The main window: the editor, the attachments panel, the main menu and the handlers of
// the document commands. The panel, the undo recording and find and replace are classes
// of their own.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>

#include "crypto/SecureString.h"
#include "ui/shell/AppContext.h"
#include "ui/model/CircularArray.h"
#include "ui/model/EditorSnapshot.h"
#include "ui/document/FindReplace.h"
#include "ui/seam/Prompt.h"

class QAction;
class QMenu;

namespace lockleaf::store {
struct LoadedMessage;
}

namespace lockleaf::ui {

struct MessagePasswordChoice;

class TAttachmentList;
class TAttachmentsPanel;
class TMemo;
class EditorSearch;
class UndoRecorder;
class TFindDialog;
class TReplaceDialog;

class TFormMain final : public QMainWindow {
  Q_OBJECT
 public:
  // FormCreate runs here: the editor settings, the private temporary folder (ctx.TempDir,
  // by default ProgramDir + "temp/") and the history.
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
  // type 0 with the own key of the program state). The editor and the list change only
  // once the whole load is done, and not at all when the user declines undecodable text.
  void LoadMessageIntoEditor(std::string_view messagePassword);
  // After a message file was written from this document.
  void DocumentSaved();
  // Text, rows or attachment files that a New, Open, drop or exit would lose.
  bool HasUnsavedWork() const;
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
  TAttachmentList* ListViewAttachments() const;
  TAttachmentsPanel* Panel() const { return panel_; }
  QAction* Item(const char* objectName) const;
  TFindDialog* FindDialog() const { return findDialog_; }
  TReplaceDialog* ReplaceDialog() const { return replaceDialog_; }
  const TCircularArray<EditorSnapshot>& History() const;
  const FindState& SearchState() const;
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
  // A loaded document replaces the current one: text, rows, history.
  void StartDocument(std::string_view text, const std::filesystem::path& folder, const QStringList& files);
  void OpenByType(const QString& path);
  void OpenChosenFile(const QString& path);
  std::vector<std::string>& RecentList();
  void LoadTextFile(const QString& path);
  void ShowLoadResult(const store::LoadedMessage& message);
  void ApplyFont(const FontChoice& choice);
  void SetClipboardItemsEnabled(bool enabled);
  template <class Handler>
  void Connect(QAction* action, Handler handler);

  // The steps after the password windows returned (FormMainPasswords.cpp): the save with
  // the protection chosen, and the key store unlocked for a message sent to the user.
  bool SaveWithChoice(MessagePasswordChoice& choice);
  void OpenSentMessage(crypto::SecureString programPassword);

  AppContext& ctx_;
  TMemo* memoMain_ = nullptr;
  TAttachmentsPanel* panel_ = nullptr;
  TFindDialog* findDialog_ = nullptr;
  TReplaceDialog* replaceDialog_ = nullptr;
  UndoRecorder* undo_ = nullptr;
  QAction* eachCharItem_ = nullptr;
  QAction* undoItem_ = nullptr;
  QAction* redoItem_ = nullptr;
  std::unique_ptr<EditorSearch> search_;
  QString captionBeforeOpen_;  // restored when the user declines an opened file
  std::vector<std::string> recentWithoutSettings_;  // the list when no settings record is given
  bool closed_ = false;

 public:
  // The file named on the command line, opened as File > Open opens the chosen file
  // (a message file asks for its password, any other file loads as text).
  void OpenStartFile(const QString& path);
};

}  // namespace lockleaf::ui
