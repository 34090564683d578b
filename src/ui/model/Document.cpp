// See Document.h. The saved flag is computed, never stored: a flag set by hand drifts from
// the text as soon as one path of change forgets to update it.
#include "ui/model/Document.h"

#include <utility>

#include "store/MessageFile.h"
#include "store/MessageKey.h"
#include "store/StoreError.h"
#include "ui/model/DocumentText.h"

namespace lockleaf::ui {

Document::Document(QObject* parent) : QObject(parent) {}

// One form for the line breaks, so that the same text reads as the same text whether it
// came from a file or from the widget (which keeps paragraph separators).
void Document::SetEditorText(const QString& text) {
  QString lines = text;
  lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  stale_ = false;
  if (lines == text_) return;
  text_ = std::move(lines);
  emit stateChanged();
}

void Document::TextChanged() {
  if (!source_) return;
  stale_ = true;
  emit stateChanged();
}

void Document::Sync() const {
  if (!stale_) return;
  stale_ = false;
  text_ = source_();
  text_.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

const QString& Document::EditorText() const {
  Sync();
  return text_;
}

std::string Document::Text() const { return ToDocumentBytes(EditorText()); }

void Document::SetAttachments(const QStringList& paths) {
  if (paths == attachments_) return;
  attachments_ = paths;
  emit stateChanged();
}

bool Document::IsEmptyText() const {
  return stale_ && source_ && length_ ? length_() == 0 : EditorText().isEmpty();
}

bool Document::IsSaved() const {
  if (!savedText_ || savedAttachments_ != attachments_) return false;
  if (stale_ && source_ && length_ && length_() != savedText_->size()) return false;
  return *savedText_ == EditorText();
}

void Document::MarkSaved() {
  savedText_ = EditorText();
  savedAttachments_ = attachments_;
  emit stateChanged();
}

// A new document was never saved: it is unsaved work as soon as it holds anything.
void Document::New() { Start({}, Kind::kUntitled, -1, {}, {}, {}, false); }

void Document::Start(const QString& fileName, Kind kind, int type, const QString& editorText,
                     const std::filesystem::path& folder, const QStringList& attachments, bool saved) {
  fileName_ = fileName;
  kind_ = kind;
  type_ = type;
  key_.reset();  // the caller that opened a message under a password hands its keys on
  text_ = editorText;
  text_.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  stale_ = false;
  folder_ = folder;
  attachments_ = attachments;
  if (saved) {
    savedText_ = text_;
    savedAttachments_ = attachments_;
  } else {
    savedText_.reset();
    savedAttachments_.clear();
  }
  emit replaced();
  emit stateChanged();
}

PendingSave Document::Pending(const QString& path, SaveFormat format, std::optional<store::MessageKey> key) const {
  PendingSave save;
  save.path = path;
  save.format = format;
  save.editorText = EditorText();
  save.attachments = attachments_;
  save.key = std::move(key);
  return save;
}

PendingSave Document::PrepareSaveAs(SaveRequest request) const {
  if (request.format == SaveFormat::kEncrypted && request.password.empty()) {
    throw store::StoreError(kEmptyPasswordRefused);
  }
  // The keys, not the password, stay with the document for the next Save.
  std::optional<store::MessageKey> key;
  if (request.format == SaveFormat::kEncrypted) key.emplace(store::MessageKey::FromPassword(request.password.View()));
  request.password.clear();
  PendingSave save = Pending(request.path, request.format, std::move(key));
  save.keepKey = request.format != SaveFormat::kPreformattedXml;
  return save;
}

PendingSave Document::PrepareSave() const {
  if (!CanSaveInPlace()) throw store::StoreError("This document is saved with Save As");
  const bool keyed = type_ == store::kTypePassword;
  return Pending(fileName_, keyed ? SaveFormat::kEncrypted : SaveFormat::kRaw,
                 keyed ? key_ : std::optional<store::MessageKey>());
}

void Document::FinishSave(PendingSave& save) {
  // The text is written as the file itself: no message of this document came to be,
  // so it stays as unsaved and as named as it was.
  if (save.format == SaveFormat::kPreformattedXml) return;
  fileName_ = save.path;
  kind_ = Kind::kMessage;
  type_ = save.key ? store::kTypePassword : store::kTypePlain;
  if (save.keepKey) key_ = std::move(save.key);
  savedText_ = save.editorText;
  savedAttachments_ = save.attachments;
  emit stateChanged();
}

std::vector<std::string> Document::SaveAs(SaveRequest request, pubkey::RandomSource& random) {
  PendingSave save = PrepareSaveAs(std::move(request));
  std::vector<std::string> notices = save.Write(random);
  FinishSave(save);
  return notices;
}

bool Document::CanSaveInPlace() const {
  if (kind_ != Kind::kMessage || fileName_.isEmpty()) return false;
  return type_ == store::kTypePlain || (type_ == store::kTypePassword && key_.has_value());
}

std::vector<std::string> Document::Save(pubkey::RandomSource& random) {
  PendingSave save = PrepareSave();
  std::vector<std::string> notices = save.Write(random);
  FinishSave(save);
  return notices;
}

void Document::SetMessageKey(std::optional<store::MessageKey> key) { key_ = std::move(key); }

}  // namespace lockleaf::ui
