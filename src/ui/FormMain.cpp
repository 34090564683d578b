// The main window: controls, menu, the document commands, undo and redo, find and
// replace, the attachments panel, drops and closing.
#include "ui/FormMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

#include "store/EditorSettings.h"
#include "store/MessageFile.h"
#include "store/ProgramState.h"
#include "ui/DocumentText.h"
#include "ui/EditorWidgets.h"
#include "ui/FindDialogs.h"
#include "ui/FormAboutBox.h"
#include "ui/FormGiveMessagePassword.h"
#include "ui/FormGiveProgramPassword.h"
#include "ui/FormPageSetup.h"
#include "ui/FormReceiverSettings.h"
#include "ui/FormSend.h"
#include "ui/FormSetMessagePassword.h"
#include "ui/Guard.h"
#include "ui/PrintText.h"
#include "ui/RecentFiles.h"
#include "ui/StatusBar.h"

namespace lockleaf::ui {

namespace {

// Runs the editor window: it builds the widgets and menu, ties them to handlers, and moves
// documents between files, the memo and the attachments list. Controls must exist before the menu
// and settings, because applying settings looks up actions by name and changes the widgets.
// CurrentFileSaved is cleared by edits and list changes and is tested before text is discarded.
// OpenDialogFileName names the file LoadMessageIntoEditor reads, also when a password window calls
// it. Undo shows snapshots taken at key presses, while find and replace work on code points and
// map their results back to the memo.
constexpr int kHistoryCapacity = 100;
constexpr int kAttachmentsHeight = 120;

// Paths cross as UTF-8 bytes here and come back the same way in FromPath, so the two must change
// together.
std::filesystem::path ToPath(const QString& s) { return std::filesystem::path(s.toStdString()); }
QString FromPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The extension from the file name's last dot on, ASCII letters lower-cased.
QString LowerExtension(const QString& path) {
  // Only the file name is searched, so a dot in a folder does not count: "/a.d/notes" gives an
  // empty string and "/a.d/Notes.XML" gives ".xml".
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  QString ext = name.mid(dot);
  for (QChar& c : ext) {
    // Lower-case ASCII letters lie 32 above the capitals: 'A' is 65 and 'a' is 97.
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  }
  return ext;
}

QString FromU32(std::u32string_view s) {
  return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

// One element per code point, with line breaks left as they are; ToCodePoints would turn them into
// CR LF.
std::u32string ToU32(const QString& s) {
  const QList<uint> ucs4 = s.toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

// The font dialog's font from the settings record: a face named "0" and a size of 0
// leave the choice to the platform.
FontChoice FontFromSettings(const store::EditorSettings& s, const QFont& platformFont) {
  FontChoice choice{platformFont, QColor()};
  if (!s.fontName.empty() && s.fontName != "0") choice.font.setFamily(QString::fromStdString(s.fontName));
  if (s.fontSize > 0) choice.font.setPointSize(s.fontSize);
  choice.font.setBold((s.fontStyle & store::kFontBold) != 0);
  choice.font.setItalic((s.fontStyle & store::kFontItalic) != 0);
  choice.font.setUnderline((s.fontStyle & store::kFontUnderline) != 0);
  choice.font.setStrikeOut((s.fontStyle & store::kFontStrikeOut) != 0);
  // Values with a high byte name system colours and roles; those keep the theme's colour.
  if (s.fontColor >= 0 && s.fontColor <= 0xFFFFFF) {
    // Red is in the lowest byte and blue in the highest of the three: 0x0000FF is pure red and
    // 0xFF0000 is pure blue.
    choice.color = QColor(s.fontColor & 0xFF, (s.fontColor >> 8) & 0xFF, (s.fontColor >> 16) & 0xFF);
  }
  return choice;
}

// The reverse of FontFromSettings. Both must agree on the style bits and the byte order of the
// colour.
void FontToSettings(const FontChoice& choice, store::EditorSettings& s) {
  s.fontName = choice.font.family().toStdString();
  // pointSize() is -1 for a font sized in pixels; it is stored as 0, which FontFromSettings reads
  // as no choice.
  s.fontSize = choice.font.pointSize() > 0 ? choice.font.pointSize() : 0;
  store::FontStyleSet style = 0;
  if (choice.font.bold()) style |= store::kFontBold;
  if (choice.font.italic()) style |= store::kFontItalic;
  if (choice.font.underline()) style |= store::kFontUnderline;
  if (choice.font.strikeOut()) style |= store::kFontStrikeOut;
  s.fontStyle = style;
  // Without a valid colour the record keeps the colour it had.
  if (choice.color.isValid()) {
    s.fontColor = choice.color.red() | (choice.color.green() << 8) | (choice.color.blue() << 16);
  }
}

}  // namespace

// The lambda takes no argument, so the checked flag of triggered is dropped. Handlers of checkable
// items read the action instead, which Qt has already toggled by the time triggered is sent.
template <class Handler>
void TFormMain::Connect(QAction* action, Handler handler) {
  connect(action, &QAction::triggered, this, Guarded(ctx_.Ask(), [this, handler] { (this->*handler)(); }));
}

TFormMain::TFormMain(AppContext& ctx, QWidget* parent) : QMainWindow(parent), ctx_(ctx) {
  // Registered before anything else is built; the destructor takes the pointer back.
  ctx_.FormMain = this;
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QString::fromLatin1(kProgramCaption));
  resize(725, 393);
  setMinimumSize(300, 300);
  setAcceptDrops(true);

  BuildControls();
  BuildMenu();

  // FormCreate.
  if (!ctx_.ProgramDir.endsWith(QLatin1Char('/'))) ctx_.ProgramDir += QLatin1Char('/');
  // Paths in this folder are made by joining strings, so both names must end in a slash:
  // "/opt/app" becomes "/opt/app/", and the folder is "/opt/app/temp/".
  ctx_.TempDir = ctx_.ProgramDir + QStringLiteral("temp/");
  // If the load throws, the assignment does not happen and the settings keep the values they had.
  Guard(ctx_.Ask(), [this] {
    if (ctx_.settings != nullptr) *ctx_.settings = store::LoadEditorSettings(ctx_.ProgramPath());
  });
  // Must follow both the load above and BuildMenu, whose actions it looks up.
  ApplyEditorSettings();
  QDir().mkdir(ctx_.TempDir);  // one level; an existing folder is fine
  // MemoMainKeyPress and the undo commands use history_ unchecked, so it must exist before the
  // window takes input.
  history_ = std::make_unique<TCircularArray<EditorSnapshot>>(kHistoryCapacity);
}

TFormMain::~TFormMain() {
  // Cleared only while it still points here, so another window that has registered itself
  // meanwhile is left alone.
  if (ctx_.FormMain == this) ctx_.FormMain = nullptr;
  // The children are destroyed after this object has stopped being a TFormMain, and the
  // attachments list reports its rows' removal then: its handlers must not run any more.
  if (listViewAttachments_ != nullptr) listViewAttachments_->model()->disconnect(this);
  if (memoMain_ != nullptr) memoMain_->disconnect(this);
}

// Creates the widgets first and wires them afterwards, because the lambdas and connections use the
// member pointers set in the first half.
void TFormMain::BuildControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);

  memoMain_ = new TMemo(central);
  memoMain_->setObjectName(QStringLiteral("MemoMain"));
  memoMain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memoMain_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The stretch of 1 gives the memo the spare height; the attachments box keeps its fixed height.
  layout->addWidget(memoMain_, 1);

  groupBoxAttachments_ = new QGroupBox(QStringLiteral("Attachments"), central);
  groupBoxAttachments_->setObjectName(QStringLiteral("GroupBoxAttachments"));
  // MenuItemShowAttachmentsClick sets this same height again when the panel is shown and 0 when it
  // is hidden.
  groupBoxAttachments_->setFixedHeight(kAttachmentsHeight);
  auto* attachLayout = new QHBoxLayout(groupBoxAttachments_);
  listViewAttachments_ = new TAttachmentList(groupBoxAttachments_);
  listViewAttachments_->setObjectName(QStringLiteral("ListViewAttachments"));
  listViewAttachments_->setColumnCount(1);
  listViewAttachments_->setHeaderLabels({QStringLiteral("Filename")});
  listViewAttachments_->setRootIsDecorated(false);
  listViewAttachments_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listViewAttachments_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With stretching off, the column can be wider than the view, which SizeAttachmentColumn relies
  // on for long paths.
  listViewAttachments_->header()->setStretchLastSection(false);
  listViewAttachments_->setColumnWidth(0, 200);
  attachLayout->addWidget(listViewAttachments_, 1);

  auto* actions = new QGroupBox(QStringLiteral("Actions"), groupBoxAttachments_);
  actions->setObjectName(QStringLiteral("GroupBoxAttachmentsActions"));
  auto* actionsLayout = new QVBoxLayout(actions);
  bitBtnAddFiles_ = new QPushButton(QStringLiteral("Add"), actions);
  bitBtnAddFiles_->setObjectName(QStringLiteral("BitBtnAddFiles"));
  bitBtnRemove_ = new QPushButton(QStringLiteral("Remove"), actions);
  bitBtnRemove_->setObjectName(QStringLiteral("BitBtnRemove"));
  bitBtnClearAll_ = new QPushButton(QStringLiteral("Clear all"), actions);
  bitBtnClearAll_->setObjectName(QStringLiteral("BitBtnClearAll"));
  actionsLayout->addWidget(bitBtnAddFiles_);
  actionsLayout->addWidget(bitBtnRemove_);
  actionsLayout->addWidget(bitBtnClearAll_);
  actionsLayout->addStretch();
  attachLayout->addWidget(actions);
  layout->addWidget(groupBoxAttachments_);
  setCentralWidget(central);

  Prompt& p = ctx_.Ask();
  connect(bitBtnAddFiles_, &QPushButton::clicked, this, Guarded(p, [this] { BitBtnAddFilesClick(); }));
  connect(bitBtnRemove_, &QPushButton::clicked, this, Guarded(p, [this] { BitBtnRemoveClick(); }));
  connect(bitBtnClearAll_, &QPushButton::clicked, this, Guarded(p, [this] { BitBtnClearAllClick(); }));
  connect(listViewAttachments_, &QTreeWidget::itemDoubleClicked, this,
          Guarded(p, [this] { ListViewAttachmentsDblClick(); }));
  // The list is watched through its model, so code that adds, takes or clears rows need not mark
  // the document itself. Clearing the list arrives as modelReset, not as rowsRemoved.
  QAbstractItemModel* model = listViewAttachments_->model();
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { ListViewAttachmentsChange(); });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { ListViewAttachmentsChange(); });
  connect(model, &QAbstractItemModel::dataChanged, this, [this] { ListViewAttachmentsChange(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { ListViewAttachmentsChange(); });

  // The inner lambda may capture ch by reference because Guard runs it before returning; the outer
  // one outlives this function and captures only the window.
  memoMain_->onCharacterKey = [this](const QString& ch) { Guard(ctx_.Ask(), [&] { MemoMainKeyPress(ch); }); };
  // Both drop targets share FormDropFiles, and the widget passed along tells it whether to open a
  // document or attach files.
  memoMain_->onFilesDropped = [this](const QStringList& paths) {
    Guard(ctx_.Ask(), [&] { FormDropFiles(memoMain_, paths); });
  };
  listViewAttachments_->onFilesDropped = [this](const QStringList& paths) {
    Guard(ctx_.Ask(), [&] { FormDropFiles(listViewAttachments_, paths); });
  };
  connect(memoMain_, &QPlainTextEdit::textChanged, this, [this] { MemoMainChange(); });
  // The tracker is given the memo's document; MemoMainKeyPress takes the undo entries from it.
  snapshots_ = new SnapshotTracker(memoMain_->document(), this);
  setStatusBar(new TStatusBar(*memoMain_, this));

  findDialog_ = new TFindDialog(this);
  replaceDialog_ = new TReplaceDialog(this);
  // The flag passed to FindDialogFind says whose fields to read: false for the find dialog, true
  // for the replace dialog.
  findDialog_->onFind = [this] { Guard(ctx_.Ask(), [this] { FindDialogFind(false); }); };
  findDialog_->onClose = [this] { FindDialogClose(); };
  replaceDialog_->onFind = [this] { Guard(ctx_.Ask(), [this] { FindDialogFind(true); }); };
  replaceDialog_->onReplace = [this](bool all) { Guard(ctx_.Ask(), [this, all] { ReplaceDialogReplace(all); }); };
  replaceDialog_->onClose = [this] { ReplaceDialogClose(); };
}

// The object names given here are the keys that Item() looks actions up by, so renaming one means
// changing its lookups too.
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
    // A standard key the platform does not define comes as an empty sequence and is dropped here
    // as well.
    for (const QKeySequence& k : keys) {
      if (!k.isEmpty() && !unique.contains(k)) unique << k;
    }
    a->setShortcuts(unique);
    a->setShortcutContext(Qt::WindowShortcut);
    return a;
  };
  // The mark starts set and stays so when there are no settings; otherwise ApplyEditorSettings
  // replaces it with the stored value.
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
  // Ctrl+Y is offered everywhere beside the platform's own Redo key; where the two are the same,
  // item() keeps one.
  redoItem_ = item(edit, "MenuItemRedo", "Redo", {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
  Connect(undoItem_, &TFormMain::MenuItemUndoClick);
  Connect(redoItem_, &TFormMain::MenuItemRedoClick);
  // Both stay off until UpdateUndoRedoItems finds an entry to move to.
  undoItem_->setEnabled(false);
  redoItem_->setEnabled(false);
  edit->addSeparator();
  // The editor handles these keys itself while it has the focus; the menu serves the rest.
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

// Callers use the result unchecked, so the name must be one that BuildMenu has set; findChild
// returns null for an unknown name.
QAction* TFormMain::Item(const char* objectName) const {
  return findChild<QAction*>(QString::fromLatin1(objectName));
}

// ---- Settings ----

void TFormMain::ApplyEditorSettings() {
  // Without a settings record the window stays as it was built, with the three check marks set and
  // the memo's default font.
  if (ctx_.settings == nullptr) return;
  const store::EditorSettings& s = *ctx_.settings;
  Item("MenuItemWordWrap")->setChecked(s.wordWrap);
  Item("MenuItemShowAttachments")->setChecked(s.showAttachments);
  Item("MenuItemUndoRedoEnableOnEachCharacter")->setChecked(s.enableUndoRedoForEachChar);
  // The key flag lives in the program state while the program runs; it is copied out of the
  // settings here and back in StoreEditorSettings.
  if (ctx_.state != nullptr) ctx_.state->IsRSAKeysGenerated = s.isRSAKeysGenerated;
  // The base is the application's font for this widget, not the memo's current font, so a record
  // that makes no choice gives the platform font.
  ApplyFont(FontFromSettings(s, QApplication::font(memoMain_)));
  // setChecked does not send triggered, so the two handlers are called by hand to bring the wrap
  // mode and the panel in line with the marks. They must come after the setChecked calls.
  MenuItemWordWrapClick();
  MenuItemShowAttachmentsClick();
}

// An invalid colour keeps the theme's text colour.
void TFormMain::ApplyFont(const FontChoice& choice) {
  // Kept as the start value of the next font dialog and as the source of the print colour.
  FontDialogFont = choice;
  memoMain_->setFont(choice.font);
  if (choice.color.isValid()) {
    QPalette palette = memoMain_->palette();
    palette.setColor(QPalette::Text, choice.color);
    memoMain_->setPalette(palette);
  }
}

// Gathers the check marks and the key flag into the record and writes the whole record. The font
// is already in it from MenuItemFontClick, and the recent files are kept in it directly.
void TFormMain::StoreEditorSettings() {
  if (ctx_.settings == nullptr) return;
  store::EditorSettings& s = *ctx_.settings;
  s.wordWrap = Item("MenuItemWordWrap")->isChecked();
  s.showAttachments = Item("MenuItemShowAttachments")->isChecked();
  s.enableUndoRedoForEachChar = Item("MenuItemUndoRedoEnableOnEachCharacter")->isChecked();
  if (ctx_.state != nullptr) s.isRSAKeysGenerated = ctx_.state->IsRSAKeysGenerated;
  store::SaveEditorSettings(ctx_.ProgramPath(), s);
}

// ---- The document as values ----

std::string TFormMain::DocumentText() const { return ToDocumentBytes(WidgetRawText(*memoMain_)); }

// The widget text must hold single LFs, so the CR LF pairs are reduced before loading.
void TFormMain::SetDocumentText(std::string_view utf8CrLf) { memoMain_->LoadPlainText(FromDocumentBytes(utf8CrLf)); }

// The rows are the only store of the attachments: column 0 holds the path itself, and the result
// follows the list order.
QStringList TFormMain::Attachments() const {
  QStringList paths;
  for (int i = 0; i < listViewAttachments_->topLevelItemCount(); ++i) {
    paths << listViewAttachments_->topLevelItem(i)->text(0);
  }
  return paths;
}

void TFormMain::AddAttachmentRows(const QStringList& paths) {
  for (const QString& path : paths) {
    auto* row = new QTreeWidgetItem(QStringList{path});
    // The tree takes ownership of the row. Each insertion also fires rowsInserted and so marks the
    // document unsaved. The same path given twice makes two rows.
    listViewAttachments_->addTopLevelItem(row);
  }
}

void TFormMain::SetUserCaption(const QString& userName) {
  // Built from the constant, not from the present title, so a second call replaces the name
  // instead of adding another.
  setWindowTitle(QString::fromLatin1(kProgramCaption) + QStringLiteral(" - ") + userName);
}

// Clearing the list resets its model and so leaves CurrentFileSaved false. That is why the open
// commands set the flag to true after loading and not before.
void TFormMain::ClearDocument() {
  memoMain_->clear();
  listViewAttachments_->clear();
}

// ---- Closing ----

void TFormMain::closeEvent(QCloseEvent* event) {
  // Once FormClose has run, a further close event is accepted without asking or cleaning up again.
  if (closed_) {
    event->accept();
    return;
  }
  // Starts as false so that a query that throws keeps the window open.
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
  // An empty memo closes without a question even when the flag is false, as it is after
  // ClearDocument.
  if (CurrentFileSaved || memoMain_->document()->isEmpty()) return true;
  return ctx_.Ask().Confirm(QStringLiteral("Do you want to close losing your current work? "));
}

void TFormMain::FormClose() {
  closed_ = true;
  findDialog_->hide();
  replaceDialog_->hide();
  // A failure of this deletion is ignored: exit goes on.
  QDir(ctx_.TempDir).removeRecursively();
  // Guarded on its own, so that a failing write does not stop the close.
  Guard(ctx_.Ask(), [this] { StoreEditorSettings(); });
  // Swapping in a one-entry history frees the snapshots of the text now instead of when the window
  // is destroyed, and leaves history_ non-null for late calls.
  history_ = std::make_unique<TCircularArray<EditorSnapshot>>(1);
}

// Goes through closeEvent, so the menu asks the same question and does the same cleaning as the
// window's close button.
void TFormMain::MenuItemExitClick() { close(); }

// ---- Document commands ----

bool TFormMain::UnsavedWorkCheck() {
  // The same test as in FormCloseQuery with another question; true means the caller may discard
  // the text.
  if (CurrentFileSaved || memoMain_->document()->isEmpty()) return true;
  return ctx_.Ask().Confirm(QStringLiteral("Do you want to proceed losing the current work?"));
}

void TFormMain::MenuItemNewClick() {
  if (!UnsavedWorkCheck()) return;
  ClearDocument();
}

void TFormMain::MenuItemOpenClick() {
  if (!UnsavedWorkCheck()) return;
  // The dialog is given the last opened name to start from; an empty optional means the user chose
  // nothing.
  const std::optional<QString> path = ctx_.Ask().OpenFileName(
      QStringLiteral("Open"), QStringLiteral("Encrypted xml file (*.xml);;Unencrypted text file (*.txt)"),
      OpenDialogFileName);
  if (path) OpenChosenFile(*path);
  CurrentFileSaved = true;
}

void TFormMain::MenuItemOpenRecentClick(const QString& path) {
  if (!UnsavedWorkCheck()) return;
  OpenChosenFile(path);
  // Comes last because clearing and filling the memo and the list set the flag to false through
  // their change handlers.
  CurrentFileSaved = true;
}

void TFormMain::OpenChosenFile(const QString& path) {
  // Must be set before OpenByType: the password window passes only a password, and
  // LoadMessageIntoEditor takes the file from this member.
  OpenDialogFileName = path;
  LastDocumentFileName = path;
  // The memo and the list are emptied before the load, so attachments of the previous document do
  // not remain beside the new text.
  ClearDocument();
  // From the open and recent commands, anything that is not .xml is read as plain text, including
  // names without an extension. Drops are stricter and take only .xml and .txt.
  if (LowerExtension(path) != QStringLiteral(".xml")) {
    LoadTextFile(path);
  } else {
    OpenByType(path);
  }
  // Reached only when the load did not throw, so a file that failed that way is not added.
  AddRecentFile(RecentList(), path);
}

// Returns a reference, so AddRecentFile changes the list in place. Without a settings record the
// window's own list is used, and it is lost on exit.
std::vector<std::string>& TFormMain::RecentList() {
  return ctx_.settings != nullptr ? ctx_.settings->recentFiles : recentWithoutSettings_;
}

void TFormMain::OpenByType(const QString& path) {
  // Reads only the type, to decide what must be asked first. For the two password types the load
  // does not happen here but is left to the window that is shown; only a plain message is loaded
  // directly.
  switch (store::ReadMessageType(ToPath(path))) {
    case store::kTypePassword:
      if (ctx_.FormGiveMessagePassword != nullptr) {
        ctx_.Ask().ShowModal(*ctx_.FormGiveMessagePassword);
      }
      break;
    case store::kTypeSent:
      if (ctx_.FormGiveProgramPassword != nullptr) {
        ctx_.Ask().ShowModal(*ctx_.FormGiveProgramPassword);
      }
      break;
    case store::kTypePlain:
      // A plain message needs no password, so an empty one is passed.
      LoadMessageIntoEditor({});
      break;
    default:
      break;  // an unknown type loads nothing
  }
}

void TFormMain::LoadTextFile(const QString& path) {
  const std::string bytes = store::ReadFileBytes(ToPath(path));
  // The conversion handles both encoding and line ends, so the memo gets LF breaks whatever the
  // file used.
  memoMain_->LoadPlainText(PlainTextFileToWidget(bytes));
}

// Loads the file named by OpenDialogFileName into the memo and the list. It is called from
// OpenByType for plain messages and from the password window for protected ones, so it must not
// rely on which of them came first.
void TFormMain::LoadMessageIntoEditor(std::string_view messagePassword) {
  store::LoadOptions options;
  options.messagePassword = messagePassword;
  // Declared outside the block below because options.ownKey points at it; it must live until
  // LoadMessageFile has returned.
  store::OwnPrivateKey ownKey;
  // Without a program state, options.ownKey keeps its default and no key of the user's is offered
  // to the load.
  if (ctx_.state != nullptr) {
    ownKey.keySize = ctx_.state->KeySize;
    ownKey.modulus = ctx_.state->MyModulus;
    ownKey.privateExponent = ctx_.state->MyPrivateKey;
    options.ownKey = &ownKey;
  }
  const store::LoadedMessage message =
      store::LoadMessageFile(ToPath(OpenDialogFileName), ctx_.TempPath(), options);
  // When nothing was loaded, the memo and the list are left as they are.
  if (!message.loaded) return;
  SetDocumentText(message.text);
  // The text is already in the memo when the notices appear.
  for (const std::string& notice : message.notices) ctx_.Ask().Information(QString::fromStdString(notice));
  // Rows are added only for an archive that is present and passed its check.
  if (message.hasArchive && message.archiveOk) {
    QStringList rows;
    for (const std::filesystem::path& file : store::ListTempFolder(ctx_.TempPath())) {
      // TempDir ends in a slash, so joining is enough: a file a.txt in "/opt/app/temp/" gives the
      // row "/opt/app/temp/a.txt". The rows thus point at the unpacked copies, which FormClose
      // deletes with the folder.
      rows << ctx_.TempDir + FromPath(file.filename());
    }
    AddAttachmentRows(rows);
    SizeAttachmentColumn();
  }
  // A verified archive that could not be unpacked: the text is shown, the reason too.
  if (!message.archiveError.empty()) ctx_.Ask().Error(QString::fromStdString(message.archiveError));
}

void TFormMain::MenuItemSaveClick() {
  std::optional<QString> path =
      ctx_.Ask().SaveFileName(QStringLiteral("Save"), QStringLiteral("Encrypted xml file (*.xml)"), SaveDialogFileName);
  // Leaving the dialog without a name changes neither remembered path.
  if (!path) return;
  // A name typed without an extension gets the filter's.
  if (QFileInfo(*path).suffix().isEmpty()) *path += QStringLiteral(".xml");
  SaveDialogFileName = *path;
  LastDocumentFileName = *path;
  // The path enters the recent list only if the password window exists and is accepted; the two
  // remembered names are set either way.
  if (ctx_.FormSetMessagePassword != nullptr &&
      ctx_.Ask().ShowModal(*ctx_.FormSetMessagePassword) == QDialog::Accepted) {
    AddRecentFile(RecentList(), *path);
  }
}

void TFormMain::FormDropFiles(QWidget* target, const QStringList& paths) {
  // On the list, files are attached and the open document stays, so there is no question about
  // unsaved work.
  if (target == listViewAttachments_) {
    for (const QString& path : paths) {
      const QFileInfo info(path);
      // Folders and paths that do not exist are passed over without a message, and the rest are
      // still added.
      if (!info.exists() || info.isDir()) continue;
      AddAttachmentRows({path});
    }
    SizeAttachmentColumn();
    return;
  }
  // Only the memo is left as a valid target; any other widget is ignored.
  if (target != memoMain_) return;
  if (!UnsavedWorkCheck()) return;
  if (paths.size() >= 2) {
    ctx_.Ask().Information(QStringLiteral("Please drop one single xml / txt file"));
    return;
  }
  // front() below needs at least one path.
  if (paths.isEmpty()) return;
  ClearDocument();
  const QString path = paths.front();
  // The comparison is on the lower-cased extension, so a dropped "A.XML" opens as a message.
  const QString ext = LowerExtension(path);
  if (ext == QStringLiteral(".xml")) {
    OpenDialogFileName = path;
    LastDocumentFileName = path;
    OpenByType(path);
    AddRecentFile(RecentList(), path);
    CurrentFileSaved = true;
  } else if (ext == QStringLiteral(".txt")) {
    OpenDialogFileName = path;
    LastDocumentFileName = path;
    LoadTextFile(path);
    AddRecentFile(RecentList(), path);
    CurrentFileSaved = true;
  } else {
    ctx_.Ask().Information(QStringLiteral("Only xml and txt files allowed."));
  }
}

void TFormMain::UniqueInstanceOtherInstance(const QStringList&) {
  // The arguments of the second start are ignored: no file is opened from a command line.
  ctx_.Ask().Information(QStringLiteral("Lockleaf is already running"));
}

// ---- Editor change and undo ----

void TFormMain::MemoMainChange() {
  // The flag is off only while ShowHistoryEntry replaces the text, so that undo and redo do not
  // count as edits.
  if (!memoChangeAttached_) return;
  CurrentFileSaved = false;
}

void TFormMain::MemoMainKeyPress(const QString& ch) {
  const bool eachChar = eachCharItem_->isChecked();
  // With the menu item unchecked, only Enter and space make an entry: typing "ab cd" adds one, at
  // the space, where the checked item would add five.
  if (!eachChar && ch != QStringLiteral("\r") && ch != QStringLiteral(" ")) return;
  // Enter appends a line break, in the editor's form of one.
  const QString appended = ch == QStringLiteral("\r") ? QString(QChar::ParagraphSeparator) : ch;
  // The editor reports the key before applying it, so the memo does not hold the character yet. It
  // is handed to Take so that the snapshot shows the text as it will be after the key.
  history_->Add(snapshots_->Take(appended));
  UpdateUndoRedoItems();
}

// Must be called after each change to history_, since the two menu items take their state only
// from here.
void TFormMain::UpdateUndoRedoItems() {
  undoItem_->setEnabled(history_->CanUndo());
  redoItem_->setEnabled(history_->CanRedo());
}

void TFormMain::MenuItemUndoClick() {
  // Undo() is called only when CanUndo() allows it; the check stays here although the menu item is
  // also disabled.
  if (!history_->CanUndo()) return;
  ShowHistoryEntry(history_->Undo());
}

void TFormMain::MenuItemRedoClick() {
  if (!history_->CanRedo()) return;
  ShowHistoryEntry(history_->Redo());
}

// Restoring a snapshot is no edit of the user's: the document stays marked as it was.
void TFormMain::ShowHistoryEntry(const EditorSnapshot& snapshot) {
  // setPlainText sends textChanged before it returns, so the flag has to be off across that one
  // call and on again straight after.
  memoChangeAttached_ = false;
  // The round trip through document bytes turns every kind of line break in the snapshot into a
  // plain LF.
  memoMain_->setPlainText(FromDocumentBytes(ToDocumentBytes(snapshot.Text())));
  memoChangeAttached_ = true;
  UpdateUndoRedoItems();
}

// ---- Clipboard commands and the time stamp ----

void TFormMain::MenuItemCutClick() {
  QTextCursor cursor = memoMain_->textCursor();
  if (!cursor.hasSelection()) return;
  // The raw selection marks paragraph ends with U+2029, which other programs do not expect, so
  // they become LF. The copy is made before the text is removed.
  ctx_.Ask().SetClipboardText(cursor.selection().toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
  // textCursor() returns a copy, but removing text through it changes the memo's document all the
  // same.
  cursor.removeSelectedText();
}

void TFormMain::MenuItemCopyClick() {
  // The same text form as in MenuItemCutClick, with the document left untouched.
  const QTextCursor cursor = memoMain_->textCursor();
  if (!cursor.hasSelection()) return;
  ctx_.Ask().SetClipboardText(cursor.selection().toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void TFormMain::MenuItemPasteClick() {
  QString text = ctx_.Ask().ClipboardText();
  if (text.isEmpty()) return;
  // Pairs before lone CRs, so that "a\r\nb" pastes as one line break and not two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // insertText replaces a selection if there is one.
  memoMain_->textCursor().insertText(text);
}

// Without a selection this does nothing; it does not delete the character after the caret.
void TFormMain::MenuItemDeleteClick() { memoMain_->textCursor().removeSelectedText(); }

void TFormMain::MenuItemSelectAllClick() { memoMain_->selectAll(); }

void TFormMain::MenuItemTimeDateClick() {
  const QString stamp = MakeTimeStamp(QDateTime::currentDateTime(), SystemTimeSeparator(), SystemDateSeparator());
  // The stamp goes into the caret's line at the caret's column; a selection is not replaced.
  QTextCursor cursor = memoMain_->textCursor();
  cursor.clearSelection();
  cursor.insertText(stamp);
  // The work was done on a copy of the cursor. Setting it back drops the old selection and leaves
  // the caret behind the stamp.
  memoMain_->setTextCursor(cursor);
}

// ---- Format and view ----

void TFormMain::MenuItemWordWrapClick() {
  // Reads the action instead of taking a value, so it serves both the menu click and
  // ApplyEditorSettings.
  memoMain_->setLineWrapMode(Item("MenuItemWordWrap")->isChecked() ? QPlainTextEdit::WidgetWidth
                                                                    : QPlainTextEdit::NoWrap);
}

void TFormMain::MenuItemFontClick() {
  const std::optional<FontChoice> chosen = ctx_.Ask().ChooseFont(FontDialogFont);
  // Leaving the dialog without a choice changes neither the memo nor the settings.
  if (!chosen) return;
  ApplyFont(*chosen);
  // Changes only the record in memory; StoreEditorSettings writes it when the window closes.
  if (ctx_.settings != nullptr) FontToSettings(*chosen, *ctx_.settings);
}

void TFormMain::MenuItemShowAttachmentsClick() {
  const bool show = Item("MenuItemShowAttachments")->isChecked();
  // Visibility and height are changed together; on showing, the height must be restored, because
  // hiding set it to 0.
  groupBoxAttachments_->setVisible(show);
  groupBoxAttachments_->setFixedHeight(show ? kAttachmentsHeight : 0);
}

// ---- Attachments ----

void TFormMain::ListViewAttachmentsChange() { CurrentFileSaved = false; }

void TFormMain::SizeAttachmentColumn() {
  QHeaderView* header = listViewAttachments_->header();
  // Fitting comes first and widening second. A path 150 wide in a view of 400 gets a column of
  // 400, while one 600 wide keeps 600 and can be scrolled.
  listViewAttachments_->resizeColumnToContents(0);
  const int viewport = listViewAttachments_->viewport()->width();
  if (header->sectionSize(0) < viewport) header->resizeSection(0, viewport);
}

void TFormMain::BitBtnAddFilesClick() {
  const QStringList files = ctx_.Ask().OpenFileNames(QStringLiteral("Attach files"), QStringLiteral("*.* (*)"));
  // An empty list means nothing was chosen, and the document is not marked as changed.
  if (files.isEmpty()) return;
  AddAttachmentRows(files);
  SizeAttachmentColumn();
}

void TFormMain::BitBtnRemoveClick() {
  // Runs from the last row to the first, because taking a row moves the later ones down by one.
  // Going upwards with rows 1 and 2 selected, taking row 1 would put the other at index 1 and the
  // loop would go on at 2.
  for (int i = listViewAttachments_->topLevelItemCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* row = listViewAttachments_->topLevelItem(i);
    // takeTopLevelItem gives the row back to the caller, who must delete it.
    if (row->isSelected()) delete listViewAttachments_->takeTopLevelItem(i);
  }
}

// Removes only the rows; the files they name stay on disk.
void TFormMain::BitBtnClearAllClick() { listViewAttachments_->clear(); }

void TFormMain::ListViewAttachmentsDblClick() {
  if (listViewAttachments_->topLevelItemCount() == 0) return;
  const QList<QTreeWidgetItem*> selected = listViewAttachments_->selectedItems();
  if (selected.isEmpty()) return;
  // The first selected row in list order.
  QTreeWidgetItem* first = nullptr;
  for (int i = 0; i < listViewAttachments_->topLevelItemCount() && first == nullptr; ++i) {
    if (listViewAttachments_->topLevelItem(i)->isSelected()) first = listViewAttachments_->topLevelItem(i);
  }
  // The selection is not empty and the list holds only top-level rows, so the loop has found one.
  // Column 0 is the full path, as AddAttachmentRows stored it.
  ctx_.Ask().OpenWithDesktop(QUrl::fromLocalFile(first->text(0)));
}

// ---- Find and replace ----

void TFormMain::SetClipboardItemsEnabled(bool enabled) {
  for (const char* name : {"MenuItemCopy", "MenuItemCut", "MenuItemDelete", "MenuItemPaste", "MenuItemSelectAll"}) {
    Item(name)->setEnabled(enabled);
  }
}

// The text must be the one the match was found in, with the memo unchanged since. In "a\r\nbc" a
// match at 3 of length 2 selects widget positions 2 to 4, because the line break counts once in
// the memo.
void TFormMain::SelectCodePoints(const std::u32string& text, qsizetype start, qsizetype length) {
  const qsizetype from = CodePointToWidgetPos(text, start);
  const qsizetype to = CodePointToWidgetPos(text, start + length);
  QTextCursor cursor = memoMain_->textCursor();
  cursor.setPosition(static_cast<int>(from));
  // The first call sets the anchor and this one moves only the caret, which makes the selection.
  cursor.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
  memoMain_->setTextCursor(cursor);
  memoMain_->setFocus();
}

void TFormMain::MenuItemFindClick() {
  // Opening the find dialog starts the search anew; opening the replace dialog leaves the position
  // as it is.
  find_.FindPos = 0;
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

void TFormMain::FindDialogFind(bool fromReplaceDialog) {
  // The replace dialog is itself a TFindDialog, so the rest of the function can read its search
  // text and options in the same way.
  TFindDialog* dialog = fromReplaceDialog ? static_cast<TFindDialog*>(replaceDialog_) : findDialog_;
  // Taken from the memo at each search, so edits made while the dialog is open are seen.
  const std::u32string text = ToCodePoints(WidgetRawText(*memoMain_));
  const std::u32string search = ToU32(dialog->FindText());
  // The ui:: prefix is needed: inside the class the plain name finds this member function and
  // hides the free one. find_ carries the search state from one call to the next.
  const FindResult result =
      ui::FindDialogFind(find_, text, search, dialog->Forward(), dialog->CaseSensitive(), /*findNext=*/true);
  switch (result.outcome) {
    case FindOutcome::Found:
      SelectCodePoints(text, result.selection.start, result.selection.length);
      break;
    case FindOutcome::NoFurther:
      ctx_.Ask().Information(FromU32(NoFurtherMessage(search)));
      break;
    case FindOutcome::NotFound:
      ctx_.Ask().Information(FromU32(NotFoundMessage(search)));
      break;
  }
}

void TFormMain::MenuItemFindNextClick() {
  const std::u32string text = ToCodePoints(WidgetRawText(*memoMain_));
  // No search text is passed, so the search rests on what find_ holds. A miss is silent, unlike in
  // FindDialogFind.
  if (const auto sel = FindNext(find_, text)) SelectCodePoints(text, sel->start, sel->length);
}

void TFormMain::MenuItemFindPreviousClick() {
  const std::u32string text = ToCodePoints(WidgetRawText(*memoMain_));
  // The search text comes from the find dialog, even if the last search was made in the replace
  // dialog.
  if (const auto sel = FindPrevious(find_, text, ToU32(findDialog_->FindText()))) {
    SelectCodePoints(text, sel->start, sel->length);
  }
}

void TFormMain::ReplaceDialogReplace(bool all) {
  const std::u32string search = ToU32(replaceDialog_->FindText());
  // Leaves before the memo is touched, so an empty search does not mark the document.
  if (search.empty()) return;
  const std::u32string text = ToCodePoints(WidgetRawText(*memoMain_));
  // Converted like the memo's text, so a line break in the replacement becomes CR LF and matches
  // the form of the text it goes into.
  const std::u32string replacement = ToCodePoints(replaceDialog_->ReplaceText());
  const std::u32string result = all ? ReplaceAll(text, search, replacement) : ReplaceFirst(text, search, replacement);
  // Set even when nothing matched: the editor's change notification marks the document.
  memoMain_->setPlainText(FromCodePoints(result));
}

// ---- Other windows ------------------------------------------------------------------
void TFormMain::MenuItemRecediverSettingsClick() {
  if (ctx_.FormReceiverSettings != nullptr) ctx_.Ask().ShowModal(*ctx_.FormReceiverSettings);
}

void TFormMain::MenuItemSendClick() {
  // The question is asked only for unsaved work; a saved document goes straight to the send
  // window.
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
  // Without a chosen colour the print is black, whatever text colour the theme gives the memo.
  request.color = FontDialogFont.color.isValid() ? FontDialogFont.color : QColor(Qt::black);
  // Without a page setup window the request keeps its default setup.
  if (ctx_.FormPageSetup != nullptr) request.setup = ctx_.FormPageSetup->Values();
  request.savePath = SaveDialogFileName;
  // Made anew for each print, so printer choices are not carried over in this object.
  QPrinter printer(QPrinter::HighResolution);
  PrintCommand(ctx_.Ask(), printer, request);
}

void TFormMain::MenuItemAboutClick() {
  if (ctx_.FormAboutBox != nullptr) ctx_.Ask().ShowModal(*ctx_.FormAboutBox);
}

}  // namespace lockleaf::ui
