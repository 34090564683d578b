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

// A new, empty, owner-only file in folder under a name of its own that no
// attachment is given; name receives it.
UniqueFd CreatePartFile(int folderFd, std::string& name);

// Gives the finished file partName in folder the name leaf, or when that is
// taken (or leaf is too long for the file system) "leaf (2).ext", "leaf
// (3).ext"... from next on; never replaces anything. Returns the name given,
// nothing on an error other than a taken name (errno tells). next is raised
// past the number used, so that many files of one name cost one try each.
std::optional<std::string> PlaceWithoutReplacing(int folderFd, const std::string& partName,
                                                 const std::string& leaf, int& next);

}  // namespace lockleaf::store
