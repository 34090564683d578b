// The attachment archive between its plain form and the form stored in a
// message file, in one pass: each chunk is encrypted or decrypted with the
// pass phrase's AES-CBC (the bytes TCrypt's file form gives) and the plain
// bytes are digested with MD5 on the way.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/Md5.h"
#include "crypto/Rijndael.h"

namespace lockleaf::store {

enum class ArchiveCipher { kNone, kEncrypt, kDecrypt };

using ChunkSink = std::function<void(std::string_view)>;

// Takes the bytes in pieces of any size and hands the result to sink in
// whole chunks (a whole number of cipher blocks, so the chaining matches one
// pass over the file with a single partial block at its very end).
class ArchivePump {
 public:
  ArchivePump(ArchiveCipher mode, std::string_view passPhrase, ChunkSink sink);
  ~ArchivePump();  // wipes the buffer and the key
  ArchivePump(const ArchivePump&) = delete;
  ArchivePump& operator=(const ArchivePump&) = delete;

  void Update(std::string_view bytes);
  // Passes on the rest; returns the lower-case MD5 hex of the plain bytes
  // (the input of kEncrypt, the output of kDecrypt and kNone).
  std::string Final();

 private:
  void Flush();

  ArchiveCipher mode_;
  ChunkSink sink_;
  crypto::TRijndael cipher_;
  crypto::Md5 md5_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Runs the whole file open on source (from offset 0) through a pump.
// Throws StoreError(kFileIoError) on a read error; sink's exceptions pass through.
std::string PumpArchive(int source, ArchiveCipher mode, std::string_view passPhrase, const ChunkSink& sink);

}  // namespace lockleaf::store
