// The open document as the windows see it: its text, the file it lives in and its type,
// the text and attachments as they were last saved (the saved flag is derived from them,
// so undoing back to the saved text is saved again), the folder of its attachments and
// its undo history.
// Saving is its operation: windows ask the user and hand it the answers as values.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/SecureString.h"
#include "store/MessageKey.h"
#include "ui/model/CircularArray.h"
#include "ui/model/EditorSnapshot.h"
#include "ui/model/PendingSave.h"

namespace lockleaf::pubkey {
class RandomSource;
}

namespace lockleaf::ui {

// How a message file is written: under a password, as plain Base64, or the text itself
// taken as ready-made XML.
enum class SaveFormat { kEncrypted, kRaw, kPreformattedXml };

struct SaveRequest {
  QString path;
  SaveFormat format = SaveFormat::kEncrypted;
  crypto::SecureString password;  // kEncrypted only; never empty
};

class Document final : public QObject {
  Q_OBJECT
 public:
  enum class Kind { kUntitled, kMessage, kText };

  explicit Document(QObject* parent = nullptr);

  // The text in the editor's form (line breaks as LF; the widget's paragraph separators
  // read as LF too).
  const QString& EditorText() const;
  void SetEditorText(const QString& text);
  // The editor shows this document: every change of its text, whatever caused it, calls
  // TextChanged, and the text is read from `source` only when someone asks for it (a
  // key press in a large document costs no copy of it).
  void SetTextSource(std::function<QString()> source) { source_ = std::move(source); }
  // The length of the source's text, asked first where a length settles the question: a
  // saved text of another length differs, with no copy of a large text per key press.
  void SetTextLengthSource(std::function<qsizetype()> length) { length_ = std::move(length); }
  bool IsEmptyText() const;
  void TextChanged();
  // The text as a message file stores it: UTF-8 with CR LF.
  std::string Text() const;

  const QStringList& Attachments() const { return attachments_; }
  void SetAttachments(const QStringList& paths);
  const std::filesystem::path& AttachmentFolder() const { return folder_; }

  Kind FileKind() const { return kind_; }
  const QString& FileName() const { return fileName_; }
  int MessageType() const { return type_; }

  // Saved: the text and the attachment rows are what was last loaded or saved. A new
  // document was never saved.
  bool IsSaved() const;

  // The text and rows as they are now are what the file holds (after a write, or a
  // caller that knows the file matches).
  void MarkSaved();

  // The undo history of this document's text: the editor's recorder adds to it and
  // walks it; a new history starts with each document shown.
  static constexpr int kHistoryCapacity = 100;
  TCircularArray<EditorSnapshot>& History() { return *history_; }
  const TCircularArray<EditorSnapshot>& History() const { return *history_; }
  void StartHistory(int capacity = kHistoryCapacity) {
    history_ = std::make_unique<TCircularArray<EditorSnapshot>>(capacity);
  }

  // An empty untitled document.
  void New();
  // A loaded document replaces this one. `saved` false: what was loaded is not a saved
  // state (text that did not decode, a load that stopped half way).
  void Start(const QString& fileName, Kind kind, int type, const QString& editorText,
             const std::filesystem::path& folder, const QStringList& attachments, bool saved);

  // Writes the document to request.path; afterwards the document is that file, saved.
  // Throws StoreError when nothing was written (an empty password is refused before
  // anything is touched). Returns the notices to show.
  std::vector<std::string> SaveAs(SaveRequest request, pubkey::RandomSource& random);
  // A message without a password, or one opened or saved under a password whose keys
  // the document keeps, is written back to its own file by Save, without asking.
  bool CanSaveInPlace() const;
  std::vector<std::string> Save(pubkey::RandomSource& random);
  // The same in steps (see PendingSave): Prepare* take the values and throw what SaveAs
  // and Save throw before anything is written; FinishSave, after the write went
  // through, makes the document that file, saved as it was handed over.
  PendingSave PrepareSaveAs(SaveRequest request) const;
  PendingSave PrepareSave() const;
  void FinishSave(PendingSave& save);
  // The keys of the password that opened this message (never the password). They stay
  // across a lock: what the document shows is the user's already, and Save after the
  // unlock needs no password.
  void SetMessageKey(std::optional<store::MessageKey> key);
  bool HasMessageKey() const { return key_.has_value(); }
  const std::optional<store::MessageKey>& MessageKeys() const { return key_; }

 signals:
  // Another document took this one's place: the editor shows its text.
  void replaced();
  // The saved flag or the file name may have changed.
  void stateChanged();

 private:
  void Sync() const;
  // The document's text and rows, to be written to path under the keys (type 1) or
  // without a password (type 2).
  PendingSave Pending(const QString& path, SaveFormat format, std::optional<store::MessageKey> key) const;

  mutable QString text_;
  mutable bool stale_ = false;  // the source holds a newer text than text_
  std::function<QString()> source_;
  std::function<qsizetype()> length_;
  std::optional<QString> savedText_;  // nullopt: nothing of this text was ever saved
  QStringList attachments_;
  QStringList savedAttachments_;
  std::unique_ptr<TCircularArray<EditorSnapshot>> history_ =
      std::make_unique<TCircularArray<EditorSnapshot>>(kHistoryCapacity);
  std::filesystem::path folder_;
  QString fileName_;
  Kind kind_ = Kind::kUntitled;
  int type_ = -1;
  std::optional<store::MessageKey> key_;
};

// The refusal of an empty message password, shown as the save's error.
inline const char* const kEmptyPasswordRefused = "File NOT saved. Empty passwords are not accepted";

}  // namespace lockleaf::ui
