// The main window: shows the Document (the editor, the attachments panel, the status bar)
// and its menus. The document commands live in files of their own (open, save, edit, the
// menu); the other windows are reached only through the hooks the program body hands in.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <memory>

#include "ui/document/FindReplace.h"
#include "ui/model/CircularArray.h"
#include "ui/model/EditorSnapshot.h"
#include "ui/seam/Prompt.h"
#include "ui/shell/MainWindowHooks.h"
#include "ui/shell/ProgramCaption.h"

class QAction;
class QMenu;
class QTimer;

namespace lockleaf::store {
struct LoadedMessage;
}

namespace lockleaf::ui {

class LockCheck;
struct PendingSave;
class LockCover;
class TAttachmentList;
class TAttachmentsPanel;
class TMemo;
class EditorSearch;
class EditorZoom;
class UndoRecorder;
class TFindDialog;
class TReplaceDialog;

// Told once when a lock came while an opening or a closing was asking something.
inline const char* const kOpenCancelledByLock = "The opening was cancelled because Lockleaf locked";
inline const char* const kCloseCancelledByLock = "Closing was cancelled because Lockleaf locked";
inline const char* const kNewCancelledByLock = "The new document was cancelled because Lockleaf locked";

class TFormMain final : public QMainWindow {
  Q_OBJECT
 public:
  // Loads the editor settings, makes the private temporary folder and starts an empty
  // document.
  TFormMain(MainWindowParts parts, MainWindowHooks hooks, QWidget* parent = nullptr);
  ~TFormMain() override;

  // ---- Remembered names ----
  QString OpenDialogFileName;           // the file being opened
  QString SaveDialogFileName;           // the file last chosen for saving
  QString LastDocumentFileName;         // the file last opened or chosen for saving
  QString SaveDialogPublicKeyFileName;  // the last exported public key file
  FontChoice FontDialogFont;            // the remembered font, saved at exit

  // ---- The document ----
  Document& Doc() const { return doc_; }
  // Derived from the document: its text and rows are as last loaded or saved.
  bool CurrentFileSaved() const;
  // The text and rows as they are now count as saved.
  void MarkSaved();
  // UTF-8 with CR LF line breaks.
  std::string DocumentText() const;
  void SetDocumentText(std::string_view utf8CrLf);
  QStringList Attachments() const;
  void AddAttachmentRows(const QStringList& paths);
  // Text, rows or attachment files that a New, Open, drop or exit would lose.
  bool HasUnsavedWork() const;
  // Changes that Send would warn about: the text or rows differ from the file's, or a
  // new document holds something. An empty new document is not modified.
  bool IsModified() const;
  // The user the key store names, shown in the caption after the document's name.
  void SetUserCaption(const QString& userName);
  // The folder of this run's attachments, with a trailing '/'.
  const QString& TempDir() const { return parts_.tempDir; }

  // ---- Handlers (public so that tests run whole commands) ----
  void MenuItemNewClick();
  void MenuItemOpenClick();
  // File > Open recent: the unsaved-work question, then the file as Open would load it.
  void MenuItemOpenRecentClick(const QString& path);
  // Save: a document read from a message without a password is written back to its file
  // as it was, without asking; every other document goes to Save As.
  void MenuItemSaveClick();
  // Save As: the file, the "Replace?" question, the message password window, the write.
  void MenuItemSaveAsClick();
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
  void MenuItemZoomInClick();
  void MenuItemZoomOutClick();
  void MenuItemZoomResetClick();
  // Go to line: the line asked for in its window; the caret to its start, in view.
  void MenuItemGoToLineClick();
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
  // The file named on the command line, opened as File > Open opens the chosen file
  // (a message file asks for its password, any other file loads as text).
  void OpenStartFile(const QString& path);

  // ---- The other windows' menu commands --------------------------------------------
  void MenuItemRecediverSettingsClick();
  void MenuItemSendClick();
  // The send window without its Encrypt button: nothing of the document is sent.
  void MenuItemFriendsClick();
  void MenuItemPageSetupClick();
  void MenuItemPrintClick();
  void MenuItemAboutClick();

  // ---- The lock ----
  // What covers the document while the program is locked; the window keeps it.
  void SetUnlockScreen(std::unique_ptr<QWidget> screen);
  // The unlock screen takes the editor's and the panel's place: the caption names no
  // file, the find windows hide, every command but Exit and About is off.
  void ShowLocked();
  // All as it was: the text with its unsaved edits, caret, scroll, undo history, rows.
  void ShowUnlocked();
  bool IsLocked() const;
  QWidget* UnlockScreen() const;

  // ---- Parts for tests ----
  TMemo* MemoMain() const { return memoMain_; }
  TAttachmentList* ListViewAttachments() const;
  TAttachmentsPanel* Panel() const { return panel_; }
  EditorZoom* Zoom() const { return zoom_; }
  QAction* Item(const char* objectName) const;
  TFindDialog* FindDialog() const { return findDialog_; }
  TReplaceDialog* ReplaceDialog() const { return replaceDialog_; }
  const TCircularArray<EditorSnapshot>& History() const;
  const FindState& SearchState() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  Prompt& Ask() const { return parts_.prompt; }
  void BuildControls();
  void BuildMenu();
  void ApplyEditorSettings();
  void StoreEditorSettings();
  bool FormCloseQuery();
  void FormClose();
  // The unsaved-work question; false when the user keeps the work or a lock came (then
  // the user is told `cancelledNotice`).
  bool UnsavedWorkCheck(const LockCheck& check, const char* cancelledNotice = kOpenCancelledByLock);
  // The document took another's place: the editor and the panel show it.
  void ShowDocument();
  void OpenChosenFile(const QString& path, const LockCheck& check);
  void OpenByType(const QString& path, const LockCheck& check);
  // False when the opening stopped (Cancel, a lock): the editor is as it was.
  bool LoadTextFile(const QString& path, const LockCheck& check);
  void LoadMessage(const QString& path, std::string_view messagePassword, const store::OwnPrivateKey* ownKey,
                   const LockCheck& check);
  void ShowOpenedMessage(const std::map<QString, QByteArray>& digests);
  void ShowLoadResult(const store::LoadedMessage& message);
  // True (after telling the user once) when a lock came since the check was taken.
  bool CancelledByLock(const LockCheck& check, const char* notice);
  // Writes a save the user confirmed behind the progress window and, when it went
  // through, makes the document that file; false when it was cancelled.
  bool WriteConfirmedSave(PendingSave save, bool markFilesSaved);
  void UpdateCaption();
  std::vector<std::string>& RecentList();
  void RememberRecentFile(const QString& path);
  void ForgetRecentFiles();
  // File > Open recent > Keep a list of recent files.
  void KeepRecentFiles(bool keep);
  void ApplyFont(const FontChoice& choice);
  void SetClipboardItemsEnabled(bool enabled);
  template <class Handler>
  void Connect(QAction* action, Handler handler);

  MainWindowParts parts_;
  MainWindowHooks hooks_;
  Document& doc_;
  TMemo* memoMain_ = nullptr;
  TAttachmentsPanel* panel_ = nullptr;
  EditorZoom* zoom_ = nullptr;  // the editor's view scale; the chosen font stays as chosen
  TFindDialog* findDialog_ = nullptr;
  TReplaceDialog* replaceDialog_ = nullptr;
  UndoRecorder* undo_ = nullptr;
  QAction* eachCharItem_ = nullptr;
  QAction* undoItem_ = nullptr;
  QAction* redoItem_ = nullptr;
  std::unique_ptr<EditorSearch> search_;
  QString userName_;            // as the key store last named the user
  QString userBeforeOpen_;      // restored when the user declines an opened file
  QTimer* captionTimer_ = nullptr;  // typing updates the caption once per burst of edits
  bool typing_ = false;             // the document changes because the editor's text did
  std::vector<std::string> recentWithoutSettings_;  // the list when no settings record is given
  bool showingDocument_ = false;  // the editor is being filled from the document
  bool closed_ = false;
  std::unique_ptr<LockCover> lockCover_;
};

}  // namespace lockleaf::ui
