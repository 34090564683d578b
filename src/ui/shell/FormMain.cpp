// The main window: controls, menu, the document commands, drops and closing. The
// attachments panel, the undo recording and find and replace are classes of their own.
#include "ui/shell/FormMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "store/EditorSettings.h"
#include "store/MessageFile.h"
#include "store/ProgramState.h"
#include "store/StoreError.h"
#include "ui/document/AttachmentsPanel.h"
#include "ui/model/DocumentText.h"
#include "ui/document/EditorSearch.h"
#include "ui/document/EditorWidgets.h"
#include "ui/document/FindDialogs.h"
#include "ui/shell/FormAboutBox.h"
#include "ui/security/FormGiveMessagePassword.h"
#include "ui/security/FormGiveProgramPassword.h"
#include "ui/print/FormPageSetup.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/FormSend.h"
#include "ui/security/FormSetMessagePassword.h"
#include "ui/seam/Guard.h"
#include "ui/print/PrintText.h"
#include "ui/model/UndoRecorder.h"
#include "ui/shell/WindowSettings.h"
#include "ui/shell/RecentFiles.h"
#include "ui/document/StatusBar.h"

namespace lockleaf::ui {

namespace {

// The settings' first-start size, fitted to the screen the window opens on.
QSize FirstWindowSize(const QWidget& window) {
  const QScreen* screen = window.screen();
  const QSize free = screen != nullptr ? screen->availableSize() : QSize();
  const store::WindowSize size = store::FirstWindowSize({free.width(), free.height()});
  return {size.width, size.height};
}

std::filesystem::path ToPath(const QString& s) { return std::filesystem::path(s.toStdString()); }
QString FromPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The extension from the file name's last dot on, ASCII letters lower-cased.
QString LowerExtension(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  QString ext = name.mid(dot);
  for (QChar& c : ext) {
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  }
  return ext;
}

}  // namespace

template <class Handler>
void TFormMain::Connect(QAction* action, Handler handler) {
  connect(action, &QAction::triggered, this, Guarded(ctx_.Ask(), [this, handler] { (this->*handler)(); }));
}

TFormMain::TFormMain(AppContext& ctx, QWidget* parent) : QMainWindow(parent), ctx_(ctx) {
  ctx_.FormMain = this;
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QString::fromLatin1(kProgramCaption));
  resize(FirstWindowSize(*this));
  setAcceptDrops(true);

  BuildControls();
  BuildMenu();
  undo_ = new UndoRecorder(memoMain_, eachCharItem_, undoItem_, redoItem_, this);
  search_ = std::make_unique<EditorSearch>(*memoMain_, ctx_.Ask(), *findDialog_, *replaceDialog_, *undo_);
  // Never smaller than the panel's buttons need.
  setMinimumSize(minimumSizeHint().expandedTo(QSize(300, 300)));

  // FormCreate.
  if (!ctx_.ProgramDir.endsWith(QLatin1Char('/'))) ctx_.ProgramDir += QLatin1Char('/');
  Guard(ctx_.Ask(), [this] {
    if (ctx_.settings != nullptr) *ctx_.settings = store::LoadEditorSettings(ctx_.ProgramPath());
    if (const std::optional<QRect> placement = LoadWindowGeometry(ctx_.ProgramPath())) {
      move(placement->topLeft());
      resize(placement->size());
    }
  });
  ApplyEditorSettings();
  if (ctx_.TempDir.isEmpty()) ctx_.TempDir = ctx_.ProgramDir + QStringLiteral("temp/");
  Guard(ctx_.Ask(), [this] {
    ctx_.TempDir = FromPath(panel_->OpenTempFolder(ctx_.TempPath())) + QLatin1Char('/');
  });
}

TFormMain::~TFormMain() {
  if (ctx_.FormMain == this) ctx_.FormMain = nullptr;
  // The children are destroyed after this object has stopped being a TFormMain, and the
  // attachments list reports its rows' removal then: its handlers must not run any more.
  if (panel_ != nullptr) panel_->disconnect(this);
  if (memoMain_ != nullptr) memoMain_->disconnect(this);
}

void TFormMain::BuildControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);

  memoMain_ = new TMemo(central);
  memoMain_->setObjectName(QStringLiteral("MemoMain"));
  memoMain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memoMain_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(memoMain_, 1);

  panel_ = new TAttachmentsPanel(ctx_.Ask(), central);
  layout->addWidget(panel_);
  setCentralWidget(central);
  connect(panel_, &TAttachmentsPanel::rowsChanged, this, [this] { ListViewAttachmentsChange(); });

  memoMain_->onCharacterKey = [this](const QString& ch) { Guard(ctx_.Ask(), [&] { MemoMainKeyPress(ch); }); };
  memoMain_->onKeyEdit = [this] { undo_->Edited(); };
  memoMain_->onBeforeKey = [this] { undo_->BeforeEdit(); };
  memoMain_->onFilesDropped = [this](const QStringList& paths) {
    Guard(ctx_.Ask(), [&] { FormDropFiles(memoMain_, paths); });
  };
  connect(memoMain_, &QPlainTextEdit::textChanged, this, [this] { MemoMainChange(); });
  setStatusBar(new TStatusBar(*memoMain_, this));

  findDialog_ = new TFindDialog(this);
  replaceDialog_ = new TReplaceDialog(this);
  findDialog_->onFind = [this] { Guard(ctx_.Ask(), [this] { FindDialogFind(false); }); };
  findDialog_->onClose = [this] { FindDialogClose(); };
  replaceDialog_->onFind = [this] { Guard(ctx_.Ask(), [this] { FindDialogFind(true); }); };
  replaceDialog_->onReplace = [this](bool all) { Guard(ctx_.Ask(), [this, all] { ReplaceDialogReplace(all); }); };
  replaceDialog_->onClose = [this] { ReplaceDialogClose(); };
}

void TFormMain::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  auto menu = [&](const char* name, const char* caption) {
    QMenu* m = bar->addMenu(QString::fromLatin1(caption));
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
  };
  auto item = [&](QMenu* m, const char* name, const char* caption, QList<QKeySequence> keys = {}) {
    QAction* a = m->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    // Where the platform's standard key is the same as the named one, keep it once: a
    // repeated sequence would make the shortcut ambiguous and never fire.
    QList<QKeySequence> unique;
    for (const QKeySequence& k : keys) {
      if (!k.isEmpty() && !unique.contains(k)) unique << k;
    }
    a->setShortcuts(unique);
    a->setShortcutContext(Qt::WindowShortcut);
    return a;
  };
  auto check = [&](QAction* a) {
    a->setCheckable(true);
    a->setChecked(true);
    return a;
  };

  QMenu* file = menu("MenuItemFile", "&File");
  Connect(item(file, "MenuItemNew", "New", {QKeySequence::New}), &TFormMain::MenuItemNewClick);
  Connect(item(file, "MenuItemOpen", "Open", {QKeySequence::Open}), &TFormMain::MenuItemOpenClick);
  file->addMenu(new TRecentFilesMenu(
      RecentList(), [this](const QString& path) { Guard(ctx_.Ask(), [&] { MenuItemOpenRecentClick(path); }); }, file));
  Connect(item(file, "MenuItemSave", "Save", {QKeySequence::Save}), &TFormMain::MenuItemSaveClick);
  file->addSeparator();
  Connect(item(file, "MenuItemRecediverSettings", "My receiver settings"), &TFormMain::MenuItemRecediverSettingsClick);
  Connect(item(file, "MenuItemSend", "Send"), &TFormMain::MenuItemSendClick);
  file->addSeparator();
  Connect(item(file, "MenuItemPageSetup", "Page setup..."), &TFormMain::MenuItemPageSetupClick);
  Connect(item(file, "MenuItemPrint", "Print", {QKeySequence::Print}), &TFormMain::MenuItemPrintClick);
  file->addSeparator();
  Connect(item(file, "MenuItemExit", "Exit", {QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence::Quit}),
          &TFormMain::MenuItemExitClick);

  QMenu* edit = menu("MenuItemEdit", "&Edit");
  // No handler of its own: the key press handler reads its check mark.
  eachCharItem_ =
      check(item(edit, "MenuItemUndoRedoEnableOnEachCharacter", "Enable Undo/Redo for each CHAR inserted"));
  undoItem_ = item(edit, "MenuItemUndo", "Undo", {QKeySequence::Undo});
  redoItem_ = item(edit, "MenuItemRedo", "Redo", {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
  Connect(undoItem_, &TFormMain::MenuItemUndoClick);
  Connect(redoItem_, &TFormMain::MenuItemRedoClick);
  undoItem_->setEnabled(false);
  redoItem_->setEnabled(false);
  edit->addSeparator();
  // The editor handles these keys itself while it has the focus; the menu serves the rest
  // and acts on the widget that has the focus (the attachments list or the editor).
  Connect(item(edit, "MenuItemCut", "Cut", {QKeySequence::Cut}), &TFormMain::MenuItemCutClick);
  Connect(item(edit, "MenuItemCopy", "Copy", {QKeySequence::Copy}), &TFormMain::MenuItemCopyClick);
  Connect(item(edit, "MenuItemPaste", "Paste", {QKeySequence::Paste}), &TFormMain::MenuItemPasteClick);
  Connect(item(edit, "MenuItemDelete", "Delete", {QKeySequence::Delete}), &TFormMain::MenuItemDeleteClick);
  edit->addSeparator();
  Connect(item(edit, "MenuItemFind", "Find ...", {QKeySequence::Find}), &TFormMain::MenuItemFindClick);
  Connect(item(edit, "MenuItemFindNext", "Find next", {QKeySequence(Qt::Key_F3)}), &TFormMain::MenuItemFindNextClick);
  Connect(item(edit, "MenuItemFindPrevious", "Find previous", {QKeySequence(Qt::SHIFT | Qt::Key_F3)}),
          &TFormMain::MenuItemFindPreviousClick);
  Connect(item(edit, "MenuItemReplace", "Replace", {QKeySequence(Qt::CTRL | Qt::Key_H)}),
          &TFormMain::MenuItemReplaceClick);
  edit->addSeparator();
  Connect(item(edit, "MenuItemSelectAll", "Select All", {QKeySequence::SelectAll}), &TFormMain::MenuItemSelectAllClick);
  Connect(item(edit, "MenuItemTimeDate", "Time/Date", {QKeySequence(Qt::Key_F5)}), &TFormMain::MenuItemTimeDateClick);

  QMenu* format = menu("MenuItemFormat", "F&ormat");
  Connect(check(item(format, "MenuItemWordWrap", "Word Wrap")), &TFormMain::MenuItemWordWrapClick);
  Connect(item(format, "MenuItemFont", "Font..."), &TFormMain::MenuItemFontClick);

  QMenu* view = menu("MenuItemView", "&View");
  Connect(check(item(view, "MenuItemShowAttachments", "Show attachments")), &TFormMain::MenuItemShowAttachmentsClick);

  QMenu* help = menu("MenuItemHelp", "&Help");
  Connect(item(help, "MenuItemAbout", "About"), &TFormMain::MenuItemAboutClick);
}

QAction* TFormMain::Item(const char* objectName) const {
  return findChild<QAction*>(QString::fromLatin1(objectName));
}

TAttachmentList* TFormMain::ListViewAttachments() const { return panel_->List(); }

const TCircularArray<EditorSnapshot>& TFormMain::History() const { return undo_->History(); }

const FindState& TFormMain::SearchState() const { return search_->State(); }

// ---- Settings ----

void TFormMain::ApplyEditorSettings() {
  if (ctx_.settings == nullptr) return;
  const store::EditorSettings& s = *ctx_.settings;
  Item("MenuItemWordWrap")->setChecked(s.wordWrap);
  Item("MenuItemShowAttachments")->setChecked(s.showAttachments);
  Item("MenuItemUndoRedoEnableOnEachCharacter")->setChecked(s.enableUndoRedoForEachChar);
  if (ctx_.state != nullptr) ctx_.state->IsRSAKeysGenerated = s.isRSAKeysGenerated;
  ApplyFont(FontFromSettings(s, QApplication::font(memoMain_)));
  MenuItemWordWrapClick();
  MenuItemShowAttachmentsClick();
}

// An invalid colour keeps the theme's text colour.
void TFormMain::ApplyFont(const FontChoice& choice) {
  FontDialogFont = choice;
  memoMain_->setFont(choice.font);
  if (choice.color.isValid()) {
    QPalette palette = memoMain_->palette();
    palette.setColor(QPalette::Text, choice.color);
    memoMain_->setPalette(palette);
  }
}

void TFormMain::StoreEditorSettings() {
  if (ctx_.settings == nullptr) return;
  store::EditorSettings& s = *ctx_.settings;
  s.wordWrap = Item("MenuItemWordWrap")->isChecked();
  s.showAttachments = Item("MenuItemShowAttachments")->isChecked();
  s.enableUndoRedoForEachChar = Item("MenuItemUndoRedoEnableOnEachCharacter")->isChecked();
  if (ctx_.state != nullptr) s.isRSAKeysGenerated = ctx_.state->IsRSAKeysGenerated;
  store::SaveEditorSettings(ctx_.ProgramPath(), s);
  SaveWindowGeometry(ctx_.ProgramPath(), QRect(pos(), size()));
}

// ---- The document as values ----

std::string TFormMain::DocumentText() const { return ToDocumentBytes(WidgetRawText(*memoMain_)); }

void TFormMain::SetDocumentText(std::string_view utf8CrLf) { memoMain_->LoadPlainText(FromDocumentBytes(utf8CrLf)); }

QStringList TFormMain::Attachments() const { return panel_->Paths(); }

void TFormMain::AddAttachmentRows(const QStringList& paths) { panel_->AddRows(paths); }

void TFormMain::SetUserCaption(const QString& userName) {
  setWindowTitle(QString::fromLatin1(kProgramCaption) + QStringLiteral(" - ") + userName);
}

// ---- Closing ----

void TFormMain::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  bool mayClose = false;
  Guard(ctx_.Ask(), [&] { mayClose = FormCloseQuery(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

bool TFormMain::FormCloseQuery() {
  if (!HasUnsavedWork()) return true;
  return ctx_.Ask().Confirm(QStringLiteral("Do you want to close losing your current work? "));
}

void TFormMain::FormClose() {
  closed_ = true;
  findDialog_->hide();
  replaceDialog_->hide();
  Guard(ctx_.Ask(), [this] { StoreEditorSettings(); });
  panel_->CloseTempFolder();  // wiped and removed; failures are ignored, exit goes on
  undo_->Release();
}

void TFormMain::MenuItemExitClick() { close(); }

// ---- Document commands ----

bool TFormMain::HasUnsavedWork() const {
  if (panel_->FilesChanged()) return true;
  if (CurrentFileSaved) return false;
  return !memoMain_->document()->isEmpty() || panel_->RowCount() > 0;
}

bool TFormMain::UnsavedWorkCheck() {
  if (!HasUnsavedWork()) return true;
  return ctx_.Ask().Confirm(QStringLiteral("Do you want to proceed losing the current work?"));
}

void TFormMain::StartDocument(std::string_view text, const std::filesystem::path& folder, const QStringList& files) {
  panel_->StartDocument(folder, files);
  SetDocumentText(text);
  undo_->Clear();
}

void TFormMain::MenuItemNewClick() {
  if (!UnsavedWorkCheck()) return;
  StartDocument({}, {}, {});
}

// Cancelling leaves the document and its saved flag as they were.
void TFormMain::MenuItemOpenClick() {
  if (!UnsavedWorkCheck()) return;
  const std::optional<QString> path = ctx_.Ask().OpenFileName(
      QStringLiteral("Open"), QStringLiteral("Encrypted xml file (*.xml);;Unencrypted text file (*.txt)"),
      OpenDialogFileName);
  if (path) OpenChosenFile(*path);
}

void TFormMain::MenuItemOpenRecentClick(const QString& path) {
  if (!UnsavedWorkCheck()) return;
  OpenChosenFile(path);
}

void TFormMain::OpenChosenFile(const QString& path) {
  OpenDialogFileName = path;
  LastDocumentFileName = path;
  if (LowerExtension(path) != QStringLiteral(".xml")) {
    LoadTextFile(path);
  } else {
    OpenByType(path);
  }
  AddRecentFile(RecentList(), path);
}

std::vector<std::string>& TFormMain::RecentList() {
  return ctx_.settings != nullptr ? ctx_.settings->recentFiles : recentWithoutSettings_;
}

// The document changes only when a load went through; a cancelled password window, an
// unknown type or a failure before the text leave it as it was.
void TFormMain::OpenByType(const QString& path) {
  captionBeforeOpen_ = windowTitle();
  switch (store::ReadMessageType(ToPath(path))) {
    case store::kTypePassword:
      if (ctx_.FormGiveMessagePassword != nullptr) {
        // An empty password loads nothing.
        const std::optional<crypto::SecureString> password = ctx_.FormGiveMessagePassword->Run();
        if (password && !password->empty()) LoadMessageIntoEditor(password->View());
      }
      break;
    case store::kTypeSent:
      if (ctx_.FormGiveProgramPassword != nullptr) {
        if (std::optional<crypto::SecureString> password = ctx_.FormGiveProgramPassword->Run()) {
          OpenSentMessage(std::move(*password));
        }
      }
      break;
    case store::kTypePlain:
      LoadMessageIntoEditor({});
      break;
    default:
      break;  // an unknown type loads nothing
  }
}

void TFormMain::LoadTextFile(const QString& path) {
  const std::string bytes = store::ReadFileBytes(ToPath(path));
  StartDocument({}, {}, {});
  memoMain_->LoadPlainText(PlainTextFileToWidget(bytes));
  undo_->Clear();
  CurrentFileSaved = true;
}

void TFormMain::LoadMessageIntoEditor(std::string_view messagePassword) {
  store::LoadOptions options;
  options.messagePassword = messagePassword;
  store::OwnPrivateKey ownKey;
  if (ctx_.state != nullptr) {
    ownKey.keySize = ctx_.state->KeySize;
    ownKey.modulus = ctx_.state->MyModulus;
    ownKey.privateExponent = ctx_.state->MyPrivateKey;
    options.ownKey = &ownKey;
  }
  // The attachments go to a folder of their own: the current document's files stay
  // until the new document is taken.
  const std::filesystem::path folder = panel_->NewDocumentFolder();
  store::LoadedMessage message;
  try {
    message = store::LoadMessageFile(ToPath(OpenDialogFileName), folder, options);
  } catch (...) {
    panel_->DiscardFolder(folder);
    throw;
  }
  if (!message.loaded) {
    panel_->DiscardFolder(folder);
    return;
  }
  // A wrong password that passed the store's check, or a text in another encoding. An
  // archive that fails its MD5 beside a text that decodes is damage, reported on its own.
  const bool undecodable = message.textNotUtf8;
  if (undecodable &&
      !ctx_.Ask().Ask(QStringLiteral("Open"), QString::fromUtf8(store::kWrongPasswordOrEncoding.data(),
                                                                qsizetype(store::kWrongPasswordOrEncoding.size())) +
                                                  QStringLiteral(" (the text is not UTF-8). Show the text anyway?"))) {
    panel_->DiscardFolder(folder);
    setWindowTitle(captionBeforeOpen_);
    return;
  }
  QStringList files;
  for (const store::ExtractedAttachment& a : message.attachments) files << FromPath(a.path);
  StartDocument(message.text, folder, files);
  // Undecodable text and a document that did not load whole are nothing saved.
  CurrentFileSaved = !undecodable && message.error.empty() && message.archiveError.empty();
  ShowLoadResult(message);
}

void TFormMain::ShowLoadResult(const store::LoadedMessage& message) {
  for (const std::string& notice : message.notices) ctx_.Ask().Information(QString::fromStdString(notice));
  if (!message.archiveError.empty()) ctx_.Ask().Error(QString::fromStdString(message.archiveError));
  if (!message.error.empty()) ctx_.Ask().Error(QString::fromStdString(message.error));
}

void TFormMain::DocumentSaved() {
  CurrentFileSaved = true;
  panel_->MarkFilesSaved();
}

void TFormMain::MenuItemSaveClick() {
  std::optional<QString> path =
      ctx_.Ask().SaveFileName(QStringLiteral("Save"), QStringLiteral("Encrypted xml file (*.xml)"), SaveDialogFileName);
  if (!path) return;
  // A name typed without an extension gets the filter's.
  if (QFileInfo(*path).suffix().isEmpty()) *path += QStringLiteral(".xml");
  SaveDialogFileName = *path;
  LastDocumentFileName = *path;
  if (ctx_.FormSetMessagePassword == nullptr) return;
  MessagePasswordChoice choice = ctx_.FormSetMessagePassword->Run();
  if (SaveWithChoice(choice)) AddRecentFile(RecentList(), *path);
}

// A refused drop is refused before anything is asked or changed.
void TFormMain::FormDropFiles(QWidget* target, const QStringList& paths) {
  if (target == panel_->List()) {
    panel_->DropFiles(paths);
    return;
  }
  if (target != memoMain_ || paths.isEmpty()) return;
  if (paths.size() >= 2) {
    ctx_.Ask().Information(QStringLiteral("Please drop one single xml / txt file"));
    return;
  }
  const QString path = paths.front();
  const QString ext = LowerExtension(path);
  if (ext != QStringLiteral(".xml") && ext != QStringLiteral(".txt")) {
    ctx_.Ask().Information(QStringLiteral("Only xml and txt files allowed."));
    return;
  }
  if (!UnsavedWorkCheck()) return;
  OpenChosenFile(path);
}

void TFormMain::UniqueInstanceOtherInstance(const QStringList&) {
  // The arguments of the second start are ignored: no file is opened from a command line.
  ctx_.Ask().Information(QStringLiteral("Lockleaf is already running"));
}

// ---- Editor change and undo ----

// Text set by undo or redo is no edit of the user's: the document stays marked as it was.
void TFormMain::MemoMainChange() {
  if (undo_ != nullptr && undo_->Restoring()) return;
  CurrentFileSaved = false;
}

void TFormMain::MemoMainKeyPress(const QString& ch) { undo_->CharacterTyped(ch); }

void TFormMain::MenuItemUndoClick() { undo_->Undo(); }

void TFormMain::MenuItemRedoClick() { undo_->Redo(); }

// ---- Clipboard commands and the time stamp ----
// With the attachments list focused they act on its rows and never on the text.

void TFormMain::MenuItemCutClick() {
  if (panel_->HasFocus()) return;
  QTextCursor cursor = memoMain_->textCursor();
  if (!cursor.hasSelection()) return;
  ctx_.Ask().SetClipboardText(cursor.selection().toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
  undo_->BeforeEdit();
  cursor.removeSelectedText();
  undo_->Edited();
}

void TFormMain::MenuItemCopyClick() {
  if (panel_->HasFocus()) {
    const QStringList selected = panel_->SelectedPaths();
    if (!selected.isEmpty()) ctx_.Ask().SetClipboardText(selected.join(QLatin1Char('\n')));
    return;
  }
  const QTextCursor cursor = memoMain_->textCursor();
  if (!cursor.hasSelection()) return;
  ctx_.Ask().SetClipboardText(cursor.selection().toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void TFormMain::MenuItemPasteClick() {
  if (panel_->HasFocus()) return;
  QString text = ctx_.Ask().ClipboardText();
  if (text.isEmpty()) return;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  undo_->BeforeEdit();
  memoMain_->textCursor().insertText(text);
  undo_->Edited();
}

void TFormMain::MenuItemDeleteClick() {
  if (panel_->HasFocus()) {
    panel_->RemoveSelected();
    return;
  }
  QTextCursor cursor = memoMain_->textCursor();
  if (!cursor.hasSelection()) return;
  undo_->BeforeEdit();
  cursor.removeSelectedText();
  undo_->Edited();
}

void TFormMain::MenuItemSelectAllClick() {
  if (panel_->HasFocus()) {
    panel_->SelectAll();
    return;
  }
  memoMain_->selectAll();
}

void TFormMain::MenuItemTimeDateClick() {
  const QString stamp = MakeTimeStamp(QDateTime::currentDateTime(), SystemTimeSeparator(), SystemDateSeparator());
  // The stamp goes into the caret's line at the caret's column; a selection is not replaced.
  QTextCursor cursor = memoMain_->textCursor();
  cursor.clearSelection();
  undo_->BeforeEdit();
  cursor.insertText(stamp);
  memoMain_->setTextCursor(cursor);
  undo_->Edited();
}

// ---- Format and view ----

void TFormMain::MenuItemWordWrapClick() {
  memoMain_->setLineWrapMode(Item("MenuItemWordWrap")->isChecked() ? QPlainTextEdit::WidgetWidth
                                                                    : QPlainTextEdit::NoWrap);
}

void TFormMain::MenuItemFontClick() {
  const std::optional<FontChoice> chosen = ctx_.Ask().ChooseFont(FontDialogFont);
  if (!chosen) return;
  ApplyFont(*chosen);
  if (ctx_.settings != nullptr) FontToSettings(*chosen, *ctx_.settings);
}

void TFormMain::MenuItemShowAttachmentsClick() { panel_->ShowPanel(Item("MenuItemShowAttachments")->isChecked()); }

void TFormMain::ListViewAttachmentsChange() { CurrentFileSaved = false; }

// ---- Find and replace ----

void TFormMain::SetClipboardItemsEnabled(bool enabled) {
  for (const char* name : {"MenuItemCopy", "MenuItemCut", "MenuItemDelete", "MenuItemPaste", "MenuItemSelectAll"}) {
    Item(name)->setEnabled(enabled);
  }
}

void TFormMain::MenuItemFindClick() {
  search_->Restart();
  SetClipboardItemsEnabled(false);
  findDialog_->show();
  findDialog_->raise();
}

void TFormMain::FindDialogClose() { SetClipboardItemsEnabled(true); }

void TFormMain::MenuItemReplaceClick() {
  replaceDialog_->show();
  replaceDialog_->raise();
  SetClipboardItemsEnabled(false);
}

void TFormMain::ReplaceDialogClose() { SetClipboardItemsEnabled(true); }

void TFormMain::FindDialogFind(bool fromReplaceDialog) { search_->Find(fromReplaceDialog); }

void TFormMain::MenuItemFindNextClick() { search_->FindNext(); }

void TFormMain::MenuItemFindPreviousClick() { search_->FindPrevious(); }

void TFormMain::ReplaceDialogReplace(bool all) { search_->Replace(all); }

// ---- Other windows ------------------------------------------------------------------
void TFormMain::MenuItemRecediverSettingsClick() {
  if (ctx_.FormReceiverSettings != nullptr) ctx_.Ask().ShowModal(*ctx_.FormReceiverSettings);
}

void TFormMain::MenuItemSendClick() {
  if (!CurrentFileSaved &&
      !ctx_.Ask().Confirm(QStringLiteral("Do you want to proceed?\r\n[Only the receiver can decode the message]"))) {
    return;
  }
  if (ctx_.FormSend != nullptr) ctx_.Ask().ShowModal(*ctx_.FormSend);
}

void TFormMain::MenuItemPageSetupClick() {
  if (ctx_.FormPageSetup != nullptr) ctx_.Ask().ShowModal(*ctx_.FormPageSetup);
}

void TFormMain::MenuItemPrintClick() {
  PrintRequest request;
  request.text = memoMain_->toPlainText();
  request.font = memoMain_->font();
  request.color = FontDialogFont.color.isValid() ? FontDialogFont.color : QColor(Qt::black);
  if (ctx_.FormPageSetup != nullptr) request.setup = ctx_.FormPageSetup->Values();
  request.savePath = SaveDialogFileName;
  QPrinter printer(QPrinter::HighResolution);
  PrintCommand(ctx_.Ask(), printer, request);
}

void TFormMain::MenuItemAboutClick() {
  if (ctx_.FormAboutBox != nullptr) ctx_.Ask().ShowModal(*ctx_.FormAboutBox);
}

void TFormMain::OpenStartFile(const QString& path) { OpenChosenFile(path); }

}  // namespace lockleaf::ui
