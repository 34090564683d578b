// The attachment archive between its plain form and the form stored in a
// message file, in one pass: each chunk is encrypted or decrypted with the
// pass phrase's AES-CBC (the bytes TCrypt's file form gives) and the plain
// bytes are digested with MD5 on the way.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/Md5.h"
#include "crypto/PassPhraseKey.h"
#include "crypto/Rijndael.h"

namespace lockleaf::store {

enum class ArchiveCipher { kNone, kEncrypt, kDecrypt };

using ChunkSink = std::function<void(std::string_view)>;

// Takes the bytes in pieces of any size and hands the result to sink in
// whole chunks (a whole number of cipher blocks, so the chaining matches one
// pass over the file with a single partial block at its very end). The cipher
// and the digest of one chunk run on a second thread while this one hands the
// previous chunk to the sink and gathers the next.
class ArchivePump {
 public:
  ArchivePump(ArchiveCipher mode, std::string_view passPhrase, ChunkSink sink);
  // The same keyed with the key a pass phrase gives (null for kNone).
  ArchivePump(ArchiveCipher mode, const crypto::PassPhraseKey* key, ChunkSink sink);
  ~ArchivePump();  // waits for the second thread, wipes the buffers and the key
  ArchivePump(const ArchivePump&) = delete;
  ArchivePump& operator=(const ArchivePump&) = delete;

  void Update(std::string_view bytes);
  // Passes on the rest; returns the lower-case MD5 hex of the plain bytes
  // (the input of kEncrypt, the output of kDecrypt and kNone).
  std::string Final();

 private:
  // Starts the chunk gathered in the current buffer and hands on the one before.
  void Flush();
  void Process(char* bytes, std::size_t size);  // cipher and digest, in place
  void HandOnPending();

  ArchiveCipher mode_;
  ChunkSink sink_;
  crypto::TRijndael cipher_;
  crypto::Md5 md5_;
  std::unique_ptr<char[]> buffers_[2];
  int current_ = 0;        // the buffer being gathered
  std::size_t used_ = 0;   // bytes gathered in it
  int pendingBuffer_ = 0;        // the buffer processed last, not yet handed on
  std::size_t pendingSize_ = 0;  // its bytes; 0: none
  std::future<void> pending_;    // its processing
};

// Runs the whole file open on source (from offset 0) through a pump.
// Throws StoreError(kFileIoError) on a read error; sink's exceptions pass through.
std::string PumpArchive(int source, ArchiveCipher mode, std::string_view passPhrase, const ChunkSink& sink);
std::string PumpArchive(int source, ArchiveCipher mode, const crypto::PassPhraseKey* key, const ChunkSink& sink);

}  // namespace lockleaf::store
