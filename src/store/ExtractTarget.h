// Where extracted attachments land: entry names split into folder parts that
// stay inside the target folder, folders opened one by one without following
// links (and made owner-only where missing), and finished files given their
// names without ever replacing a file that is already there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lockleaf::store {

// Owns one file descriptor.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  bool Close();  // false when close reports an error

 private:
  int fd_;
};

struct EntryPath {
  std::vector<std::string> folders;  // below the target folder, each at most NAME_MAX bytes
  std::string leaf;                  // empty for a folder entry
};

// The parts of a name with "/" as the only separator (a backslash is an
// ordinary character here); "" and "." parts are dropped. Nothing when the
// name is empty, absolute, climbs with "..", or (for a file) ends in "/".
std::optional<EntryPath> SplitEntryName(std::string_view name, bool folderEntry);

// The folder below root reached through parts, made 0700 where missing;
// no part may be a link. An invalid descriptor with errno set on failure.
UniqueFd OpenEntryFolder(int rootFd, const std::vector<std::string>& parts);

// A file being written in a folder, owner-only, that has no name an
// attachment could be mistaken for: unnamed where the file system allows it
// (a killed extraction then leaves nothing behind), else a hidden name of
// its own.
class PartFile {
 public:
  // Fd() < 0 on failure, errno tells. unnamed false: always the hidden name.
  static PartFile Create(int folderFd, bool unnamed = true);
  ~PartFile();                           // removes the file unless it was placed
  PartFile(PartFile&& other) noexcept = default;
  PartFile& operator=(PartFile&&) = delete;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  int Fd() const { return fd_.get(); }

  // Gives the finished file the name leaf, or when that is taken (or leaf is
  // too long for the file system) "leaf (2).ext", "leaf (3).ext"... from next
  // on; never replaces anything. Returns the name given, nothing on an error
  // other than a taken name (errno tells). next is raised past the number
  // used, so that many files of one name cost one try each.
  std::optional<std::string> Place(const std::string& leaf, int& next);

 private:
  PartFile(int folderFd, UniqueFd fd, std::string name)
      : folderFd_(folderFd), fd_(std::move(fd)), name_(std::move(name)) {}
  int Link(const std::string& to) const;  // 0, or -1 with errno

  int folderFd_;
  UniqueFd fd_;
  std::string name_;  // empty: unnamed
  bool placed_ = false;
};

}  // namespace lockleaf::store
