// The main window: its controls, the settings it shows and keeps, the document shown in
// the editor and the panel, and closing. The menu and the commands are in files of their
// own (MainMenu, OpenCommands, SaveCommand, EditCommands, OtherWindows).
#include "ui/shell/FormMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "store/EditorSettings.h"
#include "ui/document/AttachmentsPanel.h"
#include "ui/document/EditorSearch.h"
#include "ui/document/EditorWidgets.h"
#include "ui/document/EditorZoom.h"
#include "ui/document/FindDialogs.h"
#include "ui/document/StatusBar.h"
#include "ui/model/DocumentText.h"
#include "ui/model/LockEpoch.h"
#include "ui/document/UndoRecorder.h"
#include "ui/seam/Guard.h"
#include "ui/shell/LockCover.h"
#include "ui/shell/RecentFiles.h"
#include "ui/shell/PanelHeightSetting.h"
#include "ui/shell/WindowSettings.h"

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

// The editor being filled by the program: no edit to record, also when filling fails.
class Loading {
 public:
  explicit Loading(UndoRecorder& undo) : undo_(undo) { undo_.SetLoading(true); }
  ~Loading() { undo_.SetLoading(false); }
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;

 private:
  UndoRecorder& undo_;
};

QString FromPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

TFormMain::TFormMain(MainWindowParts parts, MainWindowHooks hooks, QWidget* parent)
    : QMainWindow(parent), parts_(std::move(parts)), hooks_(std::move(hooks)), doc_(parts_.document) {
  setObjectName(QStringLiteral("FormMain"));
  resize(FirstWindowSize(*this));
  setAcceptDrops(true);

  BuildControls();
  BuildMenu();
  doc_.SetTextSource([this] { return WidgetRawText(*memoMain_); });
  doc_.SetTextLengthSource([this] { return qsizetype{memoMain_->document()->characterCount() - 1}; });
  undo_ = new UndoRecorder(memoMain_, doc_, eachCharItem_, undoItem_, redoItem_, this);
  search_ = std::make_unique<EditorSearch>(*memoMain_, Ask(), *findDialog_, *replaceDialog_, *undo_);
  captionTimer_ = new QTimer(this);
  captionTimer_->setSingleShot(true);
  captionTimer_->setInterval(0);
  connect(captionTimer_, &QTimer::timeout, this, [this] { UpdateCaption(); });
  // A load, a save or New shows at once; a key press only marks the caption stale, so
  // that a burst of edits compares the text with the saved one once, not per character.
  connect(&doc_, &Document::stateChanged, this, [this] {
    if (typing_) {
      captionTimer_->start();
    } else {
      UpdateCaption();
    }
  });
  // Never smaller than the panel's buttons need.
  setMinimumSize(minimumSizeHint().expandedTo(QSize(300, 300)));

  if (!parts_.programDir.endsWith(QLatin1Char('/'))) parts_.programDir += QLatin1Char('/');
  const std::filesystem::path programPath = ToPath(parts_.programDir);
  Guard(Ask(), [&] {
    if (parts_.settings != nullptr) *parts_.settings = store::LoadEditorSettings(programPath);
    if (const std::optional<QRect> placement = LoadWindowGeometry(programPath)) {
      move(placement->topLeft());
      resize(placement->size());
    }
    if (const std::optional<int> height = LoadPanelHeight(programPath)) panel_->SetPreferredHeight(*height);
  });
  ApplyEditorSettings();
  if (parts_.tempDir.isEmpty()) parts_.tempDir = parts_.programDir + QStringLiteral("temp/");
  Guard(Ask(), [this] {
    parts_.tempDir = FromPath(panel_->OpenTempFolder(ToPath(parts_.tempDir))) + QLatin1Char('/');
  });
  // The editor and the panel start empty, as the new document is; its history starts
  // with the first edit.
  doc_.New();
  UpdateCaption();
}

TFormMain::~TFormMain() {
  lockCover_.reset();  // a covered document rejoins the window's children
  // The children are destroyed after this object has stopped being a TFormMain, and the
  // attachments list reports its rows' removal then: its handlers must not run any more.
  if (panel_ != nullptr) panel_->disconnect(this);
  if (memoMain_ != nullptr) memoMain_->disconnect(this);
  doc_.disconnect(this);
  doc_.SetTextSource({});
  doc_.SetTextLengthSource({});
}

void TFormMain::BuildControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);

  memoMain_ = new TMemo(central);
  memoMain_->setObjectName(QStringLiteral("MemoMain"));
  memoMain_->setAccessibleName(QStringLiteral("Document text"));
  memoMain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memoMain_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  zoom_ = new EditorZoom(*memoMain_);

  panel_ = new TAttachmentsPanel(Ask(), central);
  // Not "Attachments": the panel around it already says that.
  panel_->List()->setAccessibleName(QStringLiteral("Attached files"));
  layout->addWidget(SplitEditorAndPanel(memoMain_, panel_, central), 1);
  setCentralWidget(central);
  connect(panel_, &TAttachmentsPanel::rowsChanged, this, [this] { ListViewAttachmentsChange(); });

  memoMain_->onCharacterKey = [this](const QString& ch) { Guard(Ask(), [&] { MemoMainKeyPress(ch); }); };
  memoMain_->onKeyEdit = [this] { undo_->Edited(); };
  memoMain_->onBeforeKey = [this] { undo_->BeforeEdit(); };
  memoMain_->onKeyWithoutEdit = [this] { undo_->KeyWithoutEdit(); };
  memoMain_->onFilesDropped = [this](const QStringList& paths) {
    Guard(Ask(), [&] { FormDropFiles(memoMain_, paths); });
  };
  connect(memoMain_, &QPlainTextEdit::textChanged, this, [this] { MemoMainChange(); });
  setStatusBar(new TStatusBar(*memoMain_, this));

  findDialog_ = new TFindDialog(this);
  replaceDialog_ = new TReplaceDialog(this);
  findDialog_->onFind = [this] { Guard(Ask(), [this] { FindDialogFind(false); }); };
  findDialog_->onClose = [this] { FindDialogClose(); };
  replaceDialog_->onFind = [this] { Guard(Ask(), [this] { FindDialogFind(true); }); };
  replaceDialog_->onReplace = [this](bool all) { Guard(Ask(), [this, all] { ReplaceDialogReplace(all); }); };
  replaceDialog_->onClose = [this] { ReplaceDialogClose(); };
}

TAttachmentList* TFormMain::ListViewAttachments() const { return panel_->List(); }

const TCircularArray<EditorSnapshot>& TFormMain::History() const { return undo_->History(); }

const FindState& TFormMain::SearchState() const { return search_->State(); }

// ---- Settings ----

void TFormMain::ApplyEditorSettings() {
  if (parts_.settings == nullptr) return;
  const store::EditorSettings& s = *parts_.settings;
  Item("MenuItemWordWrap")->setChecked(s.wordWrap);
  Item("MenuItemShowAttachments")->setChecked(s.showAttachments);
  Item("MenuItemUndoRedoEnableOnEachCharacter")->setChecked(s.enableUndoRedoForEachChar);
  ApplyFont(FontFromSettings(s, QApplication::font(memoMain_)));
  MenuItemWordWrapClick();
  MenuItemShowAttachmentsClick();
}

// An invalid colour keeps the theme's text colour.
void TFormMain::ApplyFont(const FontChoice& choice) {
  FontDialogFont = choice;
  zoom_->SetBaseFont(choice.font);
  if (choice.color.isValid()) {
    QPalette palette = memoMain_->palette();
    palette.setColor(QPalette::Text, choice.color);
    memoMain_->setPalette(palette);
  }
}

void TFormMain::StoreEditorSettings() {
  if (parts_.settings == nullptr) return;
  store::EditorSettings& s = *parts_.settings;
  s.wordWrap = Item("MenuItemWordWrap")->isChecked();
  s.showAttachments = Item("MenuItemShowAttachments")->isChecked();
  s.enableUndoRedoForEachChar = Item("MenuItemUndoRedoEnableOnEachCharacter")->isChecked();
  if (hooks_.settingsSaving) hooks_.settingsSaving(s);
  store::SaveEditorSettings(ToPath(parts_.programDir), s);
  SaveWindowGeometry(ToPath(parts_.programDir), QRect(pos(), size()));
  SavePanelHeight(ToPath(parts_.programDir), panel_->PreferredHeight());
}

std::vector<std::string>& TFormMain::RecentList() {
  return parts_.settings != nullptr ? parts_.settings->recentFiles : recentWithoutSettings_;
}

// The paths of the files opened and saved sit in plain settings.ini: none is kept when
// the user chose to keep no list.
void TFormMain::RememberRecentFile(const QString& path) {
  if (parts_.settings != nullptr && !parts_.settings->keepRecentFiles) return;
  AddRecentFile(RecentList(), path);
}

// Clear list takes the paths out of settings.ini at once, not only at exit.
void TFormMain::ForgetRecentFiles() {
  RecentList().clear();
  if (parts_.settings != nullptr) store::ClearRecentFiles(ToPath(parts_.programDir), *parts_.settings);
}

// ---- The document ----

void TFormMain::ShowDocument() {
  {
    const Loading loading(*undo_);
    showingDocument_ = true;
    panel_->StartDocument(doc_.AttachmentFolder(), doc_.Attachments());
    memoMain_->LoadPlainText(doc_.EditorText());
    showingDocument_ = false;
  }
  undo_->Clear(doc_.EditorText());
}

bool TFormMain::CurrentFileSaved() const { return doc_.IsSaved(); }

void TFormMain::MarkSaved() {
  doc_.MarkSaved();
  panel_->MarkFilesSaved();
  UpdateCaption();
}

std::string TFormMain::DocumentText() const { return doc_.Text(); }

// The text as a file would bring it: no edit of the user's, nothing to undo.
void TFormMain::SetDocumentText(std::string_view utf8CrLf) {
  const Loading loading(*undo_);
  memoMain_->LoadPlainText(FromDocumentBytes(utf8CrLf));
}

QStringList TFormMain::Attachments() const { return doc_.Attachments(); }

void TFormMain::AddAttachmentRows(const QStringList& paths) { panel_->AddRows(paths); }

void TFormMain::SetUserCaption(const QString& userName) {
  userName_ = userName;
  UpdateCaption();
}

void TFormMain::UpdateCaption() {
  captionTimer_->stop();
  if (IsLocked()) return setWindowTitle(QStringLiteral("Locked \u2013 ") + QString::fromLatin1(kProgramName));
  setWindowTitle(MainCaption(QFileInfo(doc_.FileName()).fileName(), IsModified(), userName_));
}

// The attachment files are read last: a changed one is hashed to tell a real change.
bool TFormMain::IsModified() const {
  if (!doc_.IsSaved()) {
    const bool blankNew = doc_.FileKind() == Document::Kind::kUntitled && doc_.IsEmptyText() &&
                          doc_.Attachments().isEmpty();
    if (!blankNew) return true;
  }
  return panel_->FilesChanged();
}

// An attachment may have been edited in another program while the window was inactive.
void TFormMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) UpdateCaption();
}

bool TFormMain::HasUnsavedWork() const {
  if (panel_->FilesChanged()) return true;
  if (doc_.IsSaved()) return false;
  return !doc_.EditorText().isEmpty() || !doc_.Attachments().isEmpty();
}

bool TFormMain::CancelledByLock(const LockCheck& check, const char* notice) {
  if (!check.Interrupted()) return false;
  Ask().Information(QString::fromLatin1(notice));
  return true;
}

bool TFormMain::UnsavedWorkCheck(const LockCheck& check, const char* cancelledNotice) {
  if (!HasUnsavedWork()) return true;
  const bool proceed = Ask().Confirm(QStringLiteral("Do you want to proceed losing the current work?"));
  if (CancelledByLock(check, cancelledNotice)) return false;
  return proceed;
}

// Every change of the editor's text passes here, whatever made it (keys, the context
// menu, a middle-click paste, a drop, an input method, undo): the document follows.
void TFormMain::MemoMainChange() {
  if (showingDocument_) return;
  typing_ = true;
  doc_.TextChanged();
  typing_ = false;
}

void TFormMain::ListViewAttachmentsChange() {
  if (showingDocument_) return;
  doc_.SetAttachments(panel_->Paths());
}

// ---- Closing ----

void TFormMain::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  bool mayClose = false;
  Guard(Ask(), [&] { mayClose = FormCloseQuery(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

// A lock while the question is open keeps the program running, locked: the answer was
// given to a window the lock covered.
bool TFormMain::FormCloseQuery() {
  if (!HasUnsavedWork()) return true;
  const LockCheck check(parts_.epoch);
  const bool close = Ask().Confirm(QStringLiteral("Do you want to close losing your current work? "));
  if (CancelledByLock(check, kCloseCancelledByLock)) return false;
  return close;
}

void TFormMain::FormClose() {
  closed_ = true;
  findDialog_->hide();
  replaceDialog_->hide();
  Guard(Ask(), [this] { StoreEditorSettings(); });
  if (hooks_.closing) hooks_.closing();
  panel_->CloseTempFolder();  // wiped and removed; failures are ignored, exit goes on
  undo_->Release();
}

void TFormMain::MenuItemExitClick() { close(); }

void TFormMain::UniqueInstanceOtherInstance(const QStringList&) {
  // The arguments of the second start are ignored: no file is opened from a command line.
  Ask().Information(QStringLiteral("Lockleaf is already running"));
}

}  // namespace lockleaf::ui
