// The attachments panel of the main window: the list of the current document's files,
// its buttons (Add, Remove, Clear all, Save as), drops and context menu, and the private
// temporary folder in which each loaded document's attachments live on their own. It
// also tells whether those files were changed since they were loaded or saved. A row
// shows a file's name and size; where the file lies stays out of sight.
#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "store/PrivateFolder.h"

class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;

namespace lockleaf::ui {

class Prompt;
class TAttachmentList;

class TAttachmentsPanel final : public QGroupBox {
  Q_OBJECT
 public:
  TAttachmentsPanel(Prompt& prompt, QWidget* parent);
  ~TAttachmentsPanel() override;

  // Takes the private temporary folder (see store::PrivateFolder) and returns where it
  // really is.
  std::filesystem::path OpenTempFolder(const std::filesystem::path& wanted);
  // Empties and removes the temporary folder (at exit).
  void CloseTempFolder();

  // A fresh folder in the temporary folder for a document being loaded; it becomes the
  // document's with StartDocument or goes with DiscardFolder.
  std::filesystem::path NewDocumentFolder();
  void DiscardFolder(const std::filesystem::path& folder);
  // A new document: every earlier file of the temporary folder is removed (wiped first),
  // except `folder`, whose `files` become the rows.
  // `digests`: the SHA-256 of files hashed already while they were written, not read again.
  void StartDocument(const std::filesystem::path& folder = {}, const QStringList& files = {},
                     const std::map<QString, QByteArray>& digests = {});

  // ---- The rows ----
  QStringList Paths() const;
  int RowCount() const;
  void AddRows(const QStringList& paths);
  // Add and drops: warns once when a file name is already listed (the file is still
  // added).
  void AddFiles(const QStringList& paths);
  void RemoveSelected();
  void SelectAll();
  bool HasFocus() const;
  QStringList SelectedPaths() const;
  // The selected rows' file names, as the rows show them.
  QStringList SelectedNames() const;
  // Reads the files' sizes again (they may have been changed by another program); not a
  // change of the rows.
  void RefreshSizes();

  // ---- Handlers ----
  void BitBtnAddFilesClick();
  void BitBtnRemoveClick() { RemoveSelected(); }
  void BitBtnClearAllClick();
  void BitBtnSaveAsClick();
  void ListViewAttachmentsDblClick();
  void DropFiles(const QStringList& paths);
  void SizeColumn();
  void ShowPanel(bool show);

  // Files of the temporary folder whose content differs from when they were loaded or
  // last saved: unsaved work, although the list itself did not change.
  bool FilesChanged() const;
  // The listed files of the temporary folder as they are now are the saved state.
  void MarkFilesSaved();

  TAttachmentList* List() const { return list_; }
  // The designed height, or the one the user last chose; a splitter may make it taller,
  // never lower than the buttons need.
  QSize sizeHint() const override;
  void SetPreferredHeight(int height) { preferredHeight_ = height; }
  // The height to remember: as shown, or as last shown while the panel is hidden.
  int PreferredHeight() const { return isVisible() ? height() : std::max(preferredHeight_, PanelHeight()); }
  QMenu* ContextMenu() const { return contextMenu_; }

 signals:
  // Rows added, removed or changed.
  void rowsChanged();

 protected:
  bool event(QEvent* event) override;

 private:
  struct FileState {
    std::uintmax_t size = 0;
    qint64 mtime = 0;
    QByteArray digest;
  };
  static std::optional<FileState> StateOf(const QString& path, bool withDigest);
  bool InTempFolder(const QString& path) const;
  // Copies one attachment to `target`. Throws StoreError with the cause.
  static void SaveCopy(const QString& source, const QString& target);
  int PanelHeight() const;
  void ShowSize(QTreeWidgetItem& row);

  Prompt& prompt_;
  TAttachmentList* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* clearAll_ = nullptr;
  QPushButton* saveAs_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  std::optional<store::PrivateFolder> temp_;
  std::map<QString, FileState> saved_;  // temporary folder files at load or save
  int preferredHeight_ = 0;
};

// A file's size as the rows show it, in the user's locale ("12 bytes", "1.2 MB").
QString FileSizeText(qint64 bytes);

// The editor above the panel, with a handle between them that sets the panel's height.
QSplitter* SplitEditorAndPanel(QWidget* editor, TAttachmentsPanel* panel, QWidget* parent);

}  // namespace lockleaf::ui
