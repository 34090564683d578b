// Work files that hold plain attachment bytes while a message is written or
// read: unnamed files (O_TMPFILE) that vanish with the process, however it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace lockleaf::store {

class PrivateFolder;

class WorkFile {
 public:
  // An unnamed file, owner-only, on the file system of folder. Where that file
  // system has no unnamed files, a named one is made and unlinked before
  // anything is written to it. Throws StoreError with the cause.
  static WorkFile Create(const std::filesystem::path& folder);
  // The same in a private folder, through its descriptor: a folder swapped for a link
  // meanwhile does not move the file elsewhere.
  static WorkFile Create(const PrivateFolder& folder);

  WorkFile(WorkFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  WorkFile& operator=(WorkFile&& other) noexcept;
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  ~WorkFile();

  int Descriptor() const { return fd_; }
  std::uint64_t Size() const;                  // throws StoreError
  void Append(std::string_view bytes) const;   // throws StoreError
  // Reads from offset; returns fewer bytes only at the end. Throws StoreError.
  std::size_t ReadAt(std::uint64_t offset, std::span<char> into) const;

 private:
  explicit WorkFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Writes all bytes to the descriptor; false on a write error (errno tells).
bool WriteAll(int fd, std::string_view bytes);
// Reads up to into.size() bytes from the descriptor's position, retrying
// short reads; fewer only at the end of the file, -1 on error.
long long ReadFull(int fd, std::span<char> into);
// Reads up to into.size() bytes at offset, retrying short reads; -1 on error.
long long ReadFullAt(int fd, std::uint64_t offset, std::span<char> into);

}  // namespace lockleaf::store
