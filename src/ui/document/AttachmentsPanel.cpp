// The attachments panel: rows, buttons, drops, the context menu, saving a copy of an
// attachment, and the temporary folder that holds the loaded document's files. A row
// shows the file's name and size; its path is kept in the row's data, out of sight.
#include "ui/document/AttachmentsPanel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QUrl>

#include <set>

#include "store/AtomicFile.h"
#include "store/StoreError.h"
#include "ui/document/EditorWidgets.h"
#include "ui/seam/Guard.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::ui {

namespace {

constexpr int kDesignedHeight = 120;
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kPathRole = Qt::UserRole;

QString PathOf(const QTreeWidgetItem& row) { return row.data(kNameColumn, kPathRole).toString(); }

QString FromPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

QPushButton* MakeButton(const char* caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  // Never narrower or lower than its caption needs.
  button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  return button;
}

}  // namespace

TAttachmentsPanel::TAttachmentsPanel(Prompt& prompt, QWidget* parent)
    : QGroupBox(QStringLiteral("Attachments"), parent), prompt_(prompt) {
  setObjectName(QStringLiteral("GroupBoxAttachments"));
  auto* layout = new QHBoxLayout(this);
  list_ = new TAttachmentList(this);
  list_->setObjectName(QStringLiteral("ListViewAttachments"));
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Size")});
  list_->setAccessibleName(QStringLiteral("Attached files"));
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 200);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(list_, 1);

  // Two rows of two buttons: four stacked buttons would not fit the panel's height.
  auto* actions = new QGroupBox(QStringLiteral("Actions"), this);
  actions->setObjectName(QStringLiteral("GroupBoxAttachmentsActions"));
  actions->setAccessibleName(actions->title());  // Qt would name it after the panel around it
  actions->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  auto* grid = new QGridLayout(actions);
  add_ = MakeButton("&Add", "BitBtnAddFiles", actions);
  remove_ = MakeButton("&Remove", "BitBtnRemove", actions);
  clearAll_ = MakeButton("&Clear all", "BitBtnClearAll", actions);
  saveAs_ = MakeButton("&Save as...", "BitBtnSaveAs", actions);
  grid->addWidget(add_, 0, 0);
  grid->addWidget(remove_, 0, 1);
  grid->addWidget(clearAll_, 1, 0);
  grid->addWidget(saveAs_, 1, 1);
  grid->setRowStretch(2, 1);  // a taller panel keeps its buttons together at the top
  layout->addWidget(actions);

  contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName(QStringLiteral("PopupMenuAttachments"));
  auto item = [this](const char* caption, const char* name, auto handler) {
    QAction* action = contextMenu_->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, Guarded(prompt_, [this, handler] { (this->*handler)(); }));
  };
  item("Save attachment as...", "MenuItemSaveAttachmentAs", &TAttachmentsPanel::BitBtnSaveAsClick);
  item("Open", "MenuItemOpenAttachment", &TAttachmentsPanel::ListViewAttachmentsDblClick);
  item("Remove", "MenuItemRemoveAttachment", &TAttachmentsPanel::RemoveSelected);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (list_->itemAt(at) != nullptr) contextMenu_->popup(list_->viewport()->mapToGlobal(at));
  });

  connect(add_, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnAddFilesClick(); }));
  connect(remove_, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnRemoveClick(); }));
  connect(clearAll_, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnClearAllClick(); }));
  connect(saveAs_, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnSaveAsClick(); }));
  connect(list_, &QTreeWidget::itemDoubleClicked, this, Guarded(prompt_, [this] { ListViewAttachmentsDblClick(); }));
  list_->onFilesDropped = [this](const QStringList& paths) { Guard(prompt_, [&] { DropFiles(paths); }); };
  list_->onDeleteKey = [this] { RemoveSelected(); };
  QAbstractItemModel* model = list_->model();
  connect(model, &QAbstractItemModel::rowsInserted, this, &TAttachmentsPanel::rowsChanged);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &TAttachmentsPanel::rowsChanged);
  connect(model, &QAbstractItemModel::dataChanged, this, &TAttachmentsPanel::rowsChanged);
  connect(model, &QAbstractItemModel::modelReset, this, &TAttachmentsPanel::rowsChanged);
  // Never lower than its buttons need; the splitter above it sets the rest.
  setMinimumHeight(minimumSizeHint().height());
}

TAttachmentsPanel::~TAttachmentsPanel() {
  // The list is destroyed after this object has stopped being a TAttachmentsPanel, and its
  // model reports the rows going then: the change signal must not reach this half-gone panel.
  if (list_ != nullptr) list_->model()->disconnect(this);
}

int TAttachmentsPanel::PanelHeight() const { return std::max(kDesignedHeight, minimumSizeHint().height()); }

QSize TAttachmentsPanel::sizeHint() const {
  return {QGroupBox::sizeHint().width(), std::max(PanelHeight(), preferredHeight_)};
}

void TAttachmentsPanel::ShowPanel(bool show) { setVisible(show); }

QSplitter* SplitEditorAndPanel(QWidget* editor, TAttachmentsPanel* panel, QWidget* parent) {
  auto* splitter = new QSplitter(Qt::Vertical, parent);
  splitter->setObjectName(QStringLiteral("SplitterAttachments"));
  splitter->addWidget(editor);
  splitter->addWidget(panel);
  // Dragged down to its buttons at most: a panel dragged away would look like none at all,
  // while the View menu is the way to hide it.
  splitter->setChildrenCollapsible(false);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->handle(1)->setAccessibleName(QStringLiteral("Attachments panel height"));
  return splitter;
}

// ---- The temporary folder ----

std::filesystem::path TAttachmentsPanel::OpenTempFolder(const std::filesystem::path& wanted) {
  temp_.reset();
  temp_.emplace(store::PrivateFolder::Create(wanted));
  // Said once a run: the folder's file system keeps no owner-only modes.
  if (!temp_->Notice().empty()) prompt_.Warning(QString::fromStdString(temp_->Notice()));
  return temp_->Path();
}

void TAttachmentsPanel::CloseTempFolder() { temp_.reset(); }

std::filesystem::path TAttachmentsPanel::NewDocumentFolder() {
  if (!temp_) throw store::StoreError(std::string(store::kFileIoError));
  return temp_->MakeSubfolder("doc-");
}

void TAttachmentsPanel::DiscardFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  if (temp_)
    temp_->Discard(folder);  // through the folder as opened, not by its name
  else
    store::WipeAndRemove(folder);
}

void TAttachmentsPanel::StartDocument(const std::filesystem::path& folder, const QStringList& files,
                                      const std::map<QString, QByteArray>& digests) {
  list_->clear();
  if (temp_) temp_->Empty(folder);
  for (const QString& file : files) store::MakeOwnerOnly(std::filesystem::path(file.toStdString()));
  AddRows(files);
  SizeColumn();
  saved_.clear();
  for (const auto& [path, digest] : digests) {
    if (std::optional<FileState> state = StateOf(path, false)) saved_.emplace(path, FileState{state->size, state->mtime, digest});
  }
  MarkFilesSaved();
}

bool TAttachmentsPanel::InTempFolder(const QString& path) const {
  if (!temp_) return false;
  return path.startsWith(FromPath(temp_->Path()) + QLatin1Char('/'));
}

// ---- Rows ----

QStringList TAttachmentsPanel::Paths() const {
  QStringList out;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) out << PathOf(*list_->topLevelItem(i));
  return out;
}

int TAttachmentsPanel::RowCount() const { return list_->topLevelItemCount(); }

void TAttachmentsPanel::AddRows(const QStringList& paths) {
  QList<QTreeWidgetItem*> rows;
  for (const QString& path : paths) {
    auto* row = new QTreeWidgetItem;
    row->setData(kNameColumn, kPathRole, path);
    row->setText(kNameColumn, QFileInfo(path).fileName());
    row->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    // Where a file the user added lies is the user's; where a loaded one was unpacked to
    // is the program's private folder, told to nobody.
    if (!InTempFolder(path)) row->setToolTip(kNameColumn, path);
    ShowSize(*row);
    rows << row;
  }
  list_->addTopLevelItems(rows);
}

QString FileSizeText(qint64 bytes) {
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

void TAttachmentsPanel::ShowSize(QTreeWidgetItem& row) {
  const QFileInfo info(PathOf(row));
  const QString text = info.isFile() ? FileSizeText(info.size()) : QStringLiteral("missing");
  // Unchanged text leaves the row alone: a change would count as an edit of the rows.
  if (row.text(kSizeColumn) != text) row.setText(kSizeColumn, text);
}

void TAttachmentsPanel::RefreshSizes() {
  const QSignalBlocker quiet(list_->model());
  for (int i = 0; i < list_->topLevelItemCount(); ++i) ShowSize(*list_->topLevelItem(i));
  list_->viewport()->update();
}

// A file may have been changed or removed by another program while the window was
// inactive. The window passes its activation on to its shown children.
bool TAttachmentsPanel::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) RefreshSizes();
  return QGroupBox::event(event);
}

void TAttachmentsPanel::AddFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  std::set<QString> names;
  for (const QString& row : Paths()) names.insert(QFileInfo(row).fileName());
  QStringList repeated;
  for (const QString& path : paths) {
    const QString name = QFileInfo(path).fileName();
    if (!names.insert(name).second && !repeated.contains(name)) repeated << name;
  }
  AddRows(paths);
  SizeColumn();
  if (!repeated.isEmpty()) {
    prompt_.Information(QStringLiteral("An attachment of the same name is already listed: ") +
                        repeated.join(QStringLiteral(", ")) +
                        QStringLiteral("\nBoth files are attached; when the message is opened again the later one "
                                       "carries a number, as in \"name (2).ext\"."));
  }
}

QStringList TAttachmentsPanel::SelectedPaths() const {
  QStringList out;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->isSelected()) out << PathOf(*list_->topLevelItem(i));
  }
  return out;
}

void TAttachmentsPanel::RemoveSelected() {
  for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
    if (list_->topLevelItem(i)->isSelected()) delete list_->takeTopLevelItem(i);
  }
}

void TAttachmentsPanel::SelectAll() { list_->selectAll(); }

bool TAttachmentsPanel::HasFocus() const {
  const QWidget* focus = window()->focusWidget();
  return focus != nullptr && (focus == list_ || list_->isAncestorOf(focus));
}

QStringList TAttachmentsPanel::SelectedNames() const {
  QStringList out;
  for (const QString& path : SelectedPaths()) out << QFileInfo(path).fileName();
  return out;
}

void TAttachmentsPanel::SizeColumn() {
  QHeaderView* header = list_->header();
  list_->resizeColumnToContents(kNameColumn);
  list_->resizeColumnToContents(kSizeColumn);
  const int room = list_->viewport()->width() - header->sectionSize(kSizeColumn);
  if (header->sectionSize(kNameColumn) < room) header->resizeSection(kNameColumn, room);
}

// ---- Handlers ----

void TAttachmentsPanel::BitBtnAddFilesClick() {
  AddFiles(prompt_.OpenFileNames(QStringLiteral("Attach files"), QStringLiteral("*.* (*)")));
}

void TAttachmentsPanel::BitBtnClearAllClick() { list_->clear(); }

void TAttachmentsPanel::DropFiles(const QStringList& paths) {
  QStringList files;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) files << path;
  }
  AddFiles(files);
}

void TAttachmentsPanel::ListViewAttachmentsDblClick() {
  const QStringList selected = SelectedPaths();
  if (selected.isEmpty()) return;
  // Said in a box: the desktop's own failure goes only to standard error.
  if (!prompt_.OpenWithDesktop(QUrl::fromLocalFile(selected.front())))
    prompt_.Warning(QStringLiteral("No program could open ") + QFileInfo(selected.front()).fileName() +
                    QStringLiteral(". Save it with Save as... and open it from there."));
}

void TAttachmentsPanel::BitBtnSaveAsClick() {
  const QStringList selected = SelectedPaths();
  if (selected.isEmpty()) {
    prompt_.Information(QStringLiteral("Select the attachment to save first."));
    return;
  }
  // Every selected row gets its own dialog; a row that is not written is named with its
  // reason at the end, so that nothing is left out without the user knowing.
  QStringList notSaved;
  for (qsizetype i = 0; i < selected.size(); ++i) {
    const QString& source = selected[i];
    const QString name = QFileInfo(source).fileName();
    const std::optional<QString> target = prompt_.SaveFileName(
        QStringLiteral("Save attachment as"), QStringLiteral("*.* (*)"), name, /*askReplace=*/false);
    if (!target) {
      // A cancelled dialog ends the whole command: the user asked to stop.
      for (qsizetype rest = i; rest < selected.size(); ++rest)
        notSaved << QFileInfo(selected[rest]).fileName() + QStringLiteral(": cancelled");
      break;
    }
    const QFileInfo targetInfo(*target);
    if (targetInfo == QFileInfo(source)) {
      notSaved << name + QStringLiteral(": it is the attachment itself");
      continue;
    }
    if (targetInfo.exists() &&
        !prompt_.Ask(QStringLiteral("Save attachment as"),
                     *target + QStringLiteral(" already exists.\nDo you want to replace it?"))) {
      notSaved << name + QStringLiteral(": ") + *target + QStringLiteral(" exists and was kept");
      continue;
    }
    try {
      SaveCopy(source, *target);
    } catch (const std::exception& e) {
      notSaved << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
  }
  if (!notSaved.isEmpty()) {
    prompt_.Warning(QStringLiteral("Not saved:\n") + notSaved.join(QLatin1Char('\n')));
  }
}

void TAttachmentsPanel::SaveCopy(const QString& source, const QString& target) {
  // Attachments are the message's secrets: the copy is the owner's alone whatever the
  // umask or the file it replaces, and it appears only when complete, so a failed copy
  // leaves the target as it was.
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    throw store::StoreError(std::string(store::kFileIoError) + ": " + source.toStdString() + ": " +
                            in.errorString().toStdString());
  }
  store::AtomicFileWriter out(std::filesystem::path(target.toStdString()), crypto::NewFileMode::kAlwaysOwnerOnly);
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 20);
    if (chunk.isEmpty()) {
      throw store::StoreError(std::string(store::kFileIoError) + ": " + source.toStdString() + ": " +
                              in.errorString().toStdString());
    }
    out.Write(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
  }
  out.Commit();
}

// ---- Changes of the files themselves ----

std::optional<TAttachmentsPanel::FileState> TAttachmentsPanel::StateOf(const QString& path, bool withDigest) {
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  FileState state{static_cast<std::uintmax_t>(info.size()), info.lastModified().toMSecsSinceEpoch(), {}};
  if (withDigest) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return std::nullopt;
    state.digest = hash.result();
  }
  return state;
}

bool TAttachmentsPanel::FilesChanged() const {
  for (const auto& [path, saved] : saved_) {
    const std::optional<FileState> now = StateOf(path, false);
    if (!now) continue;  // gone: nothing left that could be lost
    if (now->size == saved.size && now->mtime == saved.mtime) continue;
    const std::optional<FileState> digested = StateOf(path, true);
    if (digested && digested->digest != saved.digest) return true;
  }
  return false;
}

void TAttachmentsPanel::MarkFilesSaved() {
  std::map<QString, FileState> next;
  for (const QString& path : Paths()) {
    if (!InTempFolder(path) || next.count(path) != 0) continue;
    const auto known = saved_.find(path);
    const std::optional<FileState> now = StateOf(path, false);
    if (!now) continue;
    if (known != saved_.end() && known->second.size == now->size && known->second.mtime == now->mtime) {
      next.emplace(path, known->second);
    } else if (std::optional<FileState> digested = StateOf(path, true)) {
      next.emplace(path, *digested);
    }
  }
  saved_ = std::move(next);
}

}  // namespace lockleaf::ui
