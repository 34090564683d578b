// See Document.h. The saved flag is computed, never stored: a flag set by hand drifts from
// the text as soon as one path of change forgets to update it.
#include "ui/model/Document.h"

#include <utility>

#include "store/MessageFile.h"
#include "store/MessageKey.h"
#include "store/StoreError.h"
#include "ui/model/DocumentText.h"

namespace lockleaf::ui {

namespace {

std::vector<std::filesystem::path> ToPaths(const QStringList& list) {
  std::vector<std::filesystem::path> out;
  out.reserve(static_cast<std::size_t>(list.size()));
  for (const QString& s : list) out.emplace_back(s.toStdString());
  return out;
}

}  // namespace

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

std::vector<std::string> Document::SaveAs(SaveRequest request, pubkey::RandomSource& random) {
  if (request.format == SaveFormat::kEncrypted && request.password.empty()) {
    throw store::StoreError(kEmptyPasswordRefused);
  }
  if (request.format == SaveFormat::kPreformattedXml) {
    // The text is written as the file itself: no message of this document came to be,
    // so it stays as unsaved and as named as it was.
    std::vector<std::string> notices;
    if (!attachments_.isEmpty()) {
      notices.emplace_back("The attachments will NOT be embedded / saved using the Preformatted XML mode");
    }
    store::SavePreformattedMessageFile(std::filesystem::path(request.path.toStdString()), Text());
    return notices;
  }
  // The keys, not the password, stay with the document for the next Save.
  std::optional<store::MessageKey> key;
  if (request.format == SaveFormat::kEncrypted) key.emplace(store::MessageKey::FromPassword(request.password.View()));
  request.password.clear();
  std::vector<std::string> notices = Write(request.path, key ? &*key : nullptr, random);
  key_ = std::move(key);
  return notices;
}

bool Document::CanSaveInPlace() const {
  if (kind_ != Kind::kMessage || fileName_.isEmpty()) return false;
  return type_ == store::kTypePlain || (type_ == store::kTypePassword && key_.has_value());
}

std::vector<std::string> Document::Save(pubkey::RandomSource& random) {
  if (!CanSaveInPlace()) throw store::StoreError("This document is saved with Save As");
  return Write(fileName_, type_ == store::kTypePassword ? &*key_ : nullptr, random);
}

void Document::SetMessageKey(std::optional<store::MessageKey> key) { key_ = std::move(key); }

std::vector<std::string> Document::Write(const QString& path, const store::MessageKey* key,
                                         pubkey::RandomSource& random) {
  const int type = key != nullptr ? store::kTypePassword : store::kTypePlain;
  const std::vector<std::filesystem::path> files = ToPaths(attachments_);
  const store::WorkFolder work;
  const auto archive = store::ZipAttachments(files, work);
  store::MessageSecrets secrets;
  secrets.messageKey = key;
  std::vector<std::string> notices = store::SaveMessageFile(std::filesystem::path(path.toStdString()), type, Text(),
                                                            archive ? &*archive : nullptr, secrets, random);
  fileName_ = path;
  kind_ = Kind::kMessage;
  type_ = type;
  MarkSaved();
  return notices;
}

}  // namespace lockleaf::ui
