// Streaming reader of the message file's XML: collects the small fields of the
// first Message element and decodes the Base64 text of Files straight into a
// work file, so that neither the document nor the archive is held in memory.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lockleaf::store {

struct MessageFields {
  bool hasMessage = false;
  // The text of each element's first text node; nothing when the element is absent.
  std::optional<std::string> type, aesPass, body, filesMd5;
  bool hasFiles = false;
  // Files held neither "None" nor only blanks: its decoded bytes are in the target.
  bool filesHoldArchive = false;
};

// Parses fileName. When filesTarget is given, the Base64 text of Files is
// decoded leniently into that file (created only when Files holds an archive).
// stopAtType: stop reading as soon as Message/Type is known.
// Throws StoreError for a file that cannot be read or is not well-formed XML.
MessageFields ReadMessageFields(const std::filesystem::path& fileName, const std::filesystem::path* filesTarget,
                                bool stopAtType);

// Receives the decoded bytes of Files in order; may throw StoreError.
using FilesSink = std::function<void(std::string_view)>;

// The same on an open descriptor, read with pread from offset 0 (its file
// offset is left alone); the decoded Files bytes go to filesSink (empty: not
// kept), which is called only when Files holds an archive.
MessageFields ReadMessageFields(int source, const FilesSink& filesSink, bool stopAtType);

}  // namespace lockleaf::store
