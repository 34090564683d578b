// See PendingSave.h.
#include "ui/model/PendingSave.h"

#include <filesystem>

#include "store/ProgramState.h"
#include "store/WorkFolder.h"
#include "ui/model/Document.h"
#include "ui/model/DocumentText.h"

namespace lockleaf::ui {

namespace {

// Writes a message file from the values held in PendingSave alone, without looking at the live
// document. Write converts the text to bytes, then either saves it as preformatted XML, where
// attachments only cause a notice, or packs the attachments and saves them with the text under the
// optional key.
std::vector<std::filesystem::path> ToPaths(const QStringList& list) {
  std::vector<std::filesystem::path> out;
  out.reserve(static_cast<std::size_t>(list.size()));
  for (const QString& s : list) out.emplace_back(s.toStdString());
  return out;
}

// The stored text leaves memory with the write, whatever happens to it.
struct WipedText {
  std::string bytes;
  ~WipedText() { store::WipeText(bytes); }
};

}  // namespace

std::vector<std::string> PendingSave::Write(pubkey::RandomSource& random, const Hooks& hooks) const {
  const std::filesystem::path target(path.toStdString());
  WipedText text{ToDocumentBytes(editorText)};
  std::vector<std::string> notices;
  if (format == SaveFormat::kPreformattedXml) {
    if (!attachments.isEmpty()) {
      notices.emplace_back("The attachments will NOT be embedded / saved using the Preformatted XML mode");
    }
    store::SaveSeams seams;
    store::SavePreformattedMessageFile(target, text.bytes, seams);
    return notices;
  }
  // The presence of a key alone decides the file type, so the type and the secrets below cannot
  // disagree.
  const int type = key ? store::kTypePassword : store::kTypePlain;
  const std::vector<std::filesystem::path> files = ToPaths(attachments);
  // Declared before the archive, so the folder outlives it and lasts until the save has returned.
  const store::WorkFolder work;
  const auto archive = store::ZipAttachments(files, work, hooks.packing);
  store::MessageSecrets secrets;
  // Borrowed from this object, which must stay alive until Write returns.
  secrets.messageKey = key ? &*key : nullptr;
  store::SaveSeams seams;
  seams.progress = hooks.writing;
  return store::SaveMessageFile(target, type, text.bytes, archive ? &*archive : nullptr, secrets, random, seams);
}

}  // namespace lockleaf::ui
