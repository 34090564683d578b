// The message file's XML through expat, in fixed-size chunks.
#include "store/MessageXmlReader.h"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "crypto/Base64.h"
#include "store/FileFailure.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

constexpr size_t kReadChunk = 1 << 20;
constexpr size_t kSinkChunk = 1 << 20;  // decoded bytes handed on at a time
constexpr size_t kFilesProbe = 64;  // enough to tell "None" from an archive

bool AllBlank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class Field { None, Type, AesPass, Body, Files, FilesMd5 };

struct Reader {
  MessageFields fields;
  bool typeOnly = false;
  bool stopAfterType = false;  // the parse ends with the first Message's Type
  XML_Parser parser = nullptr;

  int depth = 0;             // of the element being read
  int messageDepthOpen = 0;  // 1 while inside the first Message
  bool messageSeen = false;

  // The field element being read (depth 3 inside the first Message).
  Field current = Field::None;
  bool currentDone = false;   // its first text node has ended
  bool currentOnlyRun = true; // no other child node seen yet
  std::string run;            // current text run (small fields)

  // Files streaming.
  std::string probe;
  bool streaming = false;
  bool filesAllBlank = true;
  crypto::Base64LenientStreamDecoder decoder;
  std::string decoded;
  const FilesSink* sink = nullptr;  // receives the decoded Files bytes; null: not kept
  std::string error;

  std::optional<std::string>* Slot(Field f) {
    switch (f) {
      case Field::Type: return &fields.type;
      case Field::AesPass: return &fields.aesPass;
      case Field::Body: return &fields.body;
      case Field::FilesMd5: return &fields.filesMd5;
      default: return nullptr;
    }
  }

  void Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    XML_StopParser(parser, XML_FALSE);
  }

  void FlushDecoded(bool force) {
    if (decoded.size() < kSinkChunk && !force) return;
    // Exceptions must not cross expat's frames: the parse stops instead.
    try {
      if (!decoded.empty()) (*sink)(decoded, fields);
    } catch (const std::exception& e) {
      Fail(e.what());
    }
    decoded.clear();
  }

  void StartStreaming() {
    streaming = true;
    decoder.Update(probe, decoded);
    probe.clear();
  }

  bool KeepsFiles() const { return sink != nullptr; }

  void FilesText(std::string_view s) {
    if (!AllBlank(s)) filesAllBlank = false;
    if (!KeepsFiles()) return;
    if (!streaming) {
      probe.append(s);
      if (probe.size() > kFilesProbe) StartStreaming();
      return;
    }
    decoder.Update(s, decoded);
    FlushDecoded(false);
  }

  // The first text node of the field ended (by a sibling node or the end tag).
  void EndRun(bool atEnd) {
    if (current == Field::None || currentDone) return;
    if (current == Field::Files) {
      currentDone = true;
      return;
    }
    if (run.empty()) return;
    // Indentation before a child node is not the element's text; a lone blank
    // text is (the body of an empty type 2 document is a single blank).
    if (AllBlank(run) && !(atEnd && currentOnlyRun)) {
      run.clear();
      return;
    }
    *Slot(current) = run;
    run.clear();
    currentDone = true;
  }

  void OtherChildNode() {
    if (current == Field::None || depth != 3) return;
    EndRun(false);
    currentOnlyRun = false;
  }

  void Start(const XML_Char* name) {
    OtherChildNode();
    ++depth;
    if (depth == 2 && !messageSeen && std::string_view(name) == "Message") {
      messageSeen = true;
      messageDepthOpen = 1;
      fields.hasMessage = true;
      return;
    }
    if (depth == 3 && messageDepthOpen) {
      std::string_view n(name);
      Field f = Field::None;
      if (n == "Type" && !fields.type) f = Field::Type;
      else if (n == "AESPass" && !fields.aesPass) f = Field::AesPass;
      else if (n == "Body" && !fields.body) f = Field::Body;
      else if (n == "Files" && !fields.hasFiles) f = Field::Files;
      else if (n == "FilesMD5" && !fields.filesMd5) f = Field::FilesMd5;
      current = f;
      currentDone = false;
      currentOnlyRun = true;
      run.clear();
      if (f == Field::Files) fields.hasFiles = true;
    }
  }

  void End() {
    bool stop = false;
    if (depth == 3 && current != Field::None) {
      EndRun(true);
      // A field without any text node reads as an empty text.
      if (current != Field::Files) {
        auto* slot = Slot(current);
        if (!*slot) *slot = std::string();
      }
      stop = current == Field::Type;
      current = Field::None;
    }
    if (depth == 2 && messageDepthOpen) {
      messageDepthOpen = 0;
      stop = true;
    }
    --depth;
    // Aborted without an error text: the parse ends as if at the document's end.
    if (stop && stopAfterType) XML_StopParser(parser, XML_FALSE);
  }

  void Text(std::string_view s) {
    if (depth != 3 || current == Field::None || currentDone) return;
    if (current == Field::Files) {
      FilesText(s);
      return;
    }
    if (typeOnly && current != Field::Type) return;
    run.append(s);
  }

  static void OnStart(void* self, const XML_Char* name, const XML_Char**) {
    static_cast<Reader*>(self)->Start(name);
  }
  static void OnEnd(void* self, const XML_Char*) { static_cast<Reader*>(self)->End(); }
  static void OnText(void* self, const XML_Char* s, int len) {
    static_cast<Reader*>(self)->Text(std::string_view(s, static_cast<size_t>(len)));
  }
  static void OnOther(void* self, const XML_Char*, const XML_Char*) {
    static_cast<Reader*>(self)->OtherChildNode();
  }
  static void OnComment(void* self, const XML_Char*) { static_cast<Reader*>(self)->OtherChildNode(); }
  static void OnEntityDecl(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                           const XML_Char*, const XML_Char*, const XML_Char*) {
    // Message files never declare entities; refusing them keeps entity
    // expansion out of the reader.
    static_cast<Reader*>(self)->Fail("The message file is not valid: it declares entities");
  }
};

struct ParserFree {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

namespace {

// Parses the document read through next(buffer, size) -> bytes read or -1.
template <class ReadNext>
MessageFields Parse(Reader& reader, ReadNext next) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) throw StoreError("Out of memory while reading the message file");
  reader.parser = parser.get();
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), Reader::OnStart, Reader::OnEnd);
  XML_SetCharacterDataHandler(parser.get(), Reader::OnText);
  XML_SetProcessingInstructionHandler(parser.get(), Reader::OnOther);
  XML_SetCommentHandler(parser.get(), Reader::OnComment);
  XML_SetEntityDeclHandler(parser.get(), Reader::OnEntityDecl);

  for (;;) {
    void* buf = XML_GetBuffer(parser.get(), static_cast<int>(kReadChunk));
    if (!buf) throw StoreError("Out of memory while reading the message file");
    const long long n = next(static_cast<char*>(buf), kReadChunk);
    if (n < 0) throw StoreError(std::string(kFileIoError));
    const bool last = n == 0;
    if (XML_ParseBuffer(parser.get(), static_cast<int>(n), last) != XML_STATUS_OK) {
      if (!reader.error.empty()) throw StoreError(reader.error);
      const XML_Error code = XML_GetErrorCode(parser.get());
      if (code == XML_ERROR_ABORTED) break;
      const XML_LChar* text = XML_ErrorString(code);
      throw StoreError("The message file is not well-formed XML (line " +
                       std::to_string(XML_GetCurrentLineNumber(parser.get())) +
                       "): " + (text ? text : "unknown XML error"));
    }
    if (last) break;
  }

  MessageFields fields = std::move(reader.fields);
  if (reader.KeepsFiles() && fields.hasFiles) {
    std::string_view probe = reader.probe;
    const bool none = !reader.streaming && (probe == "None" || reader.filesAllBlank);
    if (!none) {
      if (!reader.streaming) reader.StartStreaming();
      if (!reader.error.empty()) throw StoreError(reader.error);
      reader.decoder.Final(reader.decoded);
      reader.FlushDecoded(true);
      if (!reader.error.empty()) throw StoreError(reader.error);
      fields.filesHoldArchive = true;
    }
  }
  return fields;
}

}  // namespace

void Want(Reader& reader, FieldsWanted wanted) {
  reader.typeOnly = wanted != FieldsWanted::kAll;
  reader.stopAfterType = wanted == FieldsWanted::kTypeAtStart;
}

MessageFields ReadMessageFields(const std::filesystem::path& fileName, const FilesSink& filesSink,
                                FieldsWanted wanted) {
  FdCloser in(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) ThrowFileError(fileName);
  Reader reader;
  if (filesSink) reader.sink = &filesSink;
  Want(reader, wanted);
  return Parse(reader, [&](char* buf, size_t size) -> long long {
    for (;;) {
      const ssize_t n = ::read(in.get(), buf, size);
      if (n < 0 && errno != EINTR) ThrowFileError(fileName);
      if (n >= 0) return n;
    }
  });
}

MessageFields ReadMessageFields(const ByteSource& source, const FilesSink& filesSink, FieldsWanted wanted) {
  Reader reader;
  Want(reader, wanted);
  if (filesSink) reader.sink = &filesSink;
  return Parse(reader, [&](char* buf, size_t size) { return source(buf, size); });
}

}  // namespace lockleaf::store
