// Streaming reader of the message file's XML: collects the small fields of the
// first Message element and hands the decoded Base64 text of Files on in
// chunks, so that neither the document nor the archive is held in memory.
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
  // Files held neither "None" nor only blanks: its decoded bytes went to the sink.
  bool filesHoldArchive = false;
};

// Receives the decoded bytes of Files in order, with the fields read so far;
// may throw StoreError, which ends the parse with that error.
using FilesSink = std::function<void(std::string_view bytes, const MessageFields& soFar)>;

enum class FieldsWanted {
  kAll,
  // Only Message/Type (the other texts are not collected), still parsing the
  // whole document so that a damaged file fails.
  kTypeOfWholeDocument,
  // Only Message/Type, and the parse ends with it (or with the first Message
  // when that has no Type): what follows is neither read nor checked.
  kTypeAtStart,
};

// Parses fileName. The Base64 text of Files is decoded leniently and handed to
// filesSink (empty: not kept), which is called only when Files holds an archive.
// Throws StoreError for a file that cannot be read or is not well-formed XML
// (as far as it is read).
MessageFields ReadMessageFields(const std::filesystem::path& fileName, const FilesSink& filesSink,
                                FieldsWanted wanted);

// Fills the buffer with the next bytes of the document: the count, 0 at its
// end, -1 on a read error.
using ByteSource = std::function<long long(char* buffer, std::size_t size)>;

// The same on bytes from any source.
MessageFields ReadMessageFields(const ByteSource& source, const FilesSink& filesSink, FieldsWanted wanted);

}  // namespace lockleaf::store
