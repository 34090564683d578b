// An owner-only folder for plain data of one run (unpacked attachments, work files):
// created 0700 whatever the umask, never through a link or in someone else's folder,
// locked while the run lasts so that the next start can tell a crashed run's leftovers
// from a running copy's folder, and wiped and removed when the run ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace lockleaf::store {

// Regular files up to this size are overwritten with zeros before they are removed.
inline constexpr std::uintmax_t kWipeLimit = 4u << 20;

class PrivateFolder {
 public:
  // Takes the folder `wanted` (created when missing). It is refused, and a fresh sibling
  // "<name>-XXXXXX" made instead, when it is a symbolic link, not a folder, not owned by
  // the user, or locked by a running copy. Folders "<name>" and "<name>-XXXXXX" beside it
  // whose lock no run holds any more are a crashed run's: the wanted one is emptied and
  // reused, the others are removed. Throws StoreError when no folder can be made.
  static PrivateFolder Create(const std::filesystem::path& wanted);

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  const std::filesystem::path& Path() const { return path_; }

  // Removes every entry (the lock and `keep` excepted), wiping small files first.
  // Failures are ignored: what cannot be removed stays until the folder goes.
  void Empty(const std::filesystem::path& keep = {}) const;
  // A new, empty owner-only folder inside, named prefix + six random characters.
  // Throws StoreError when it cannot be made.
  std::filesystem::path MakeSubfolder(std::string_view prefix) const;
  // Empties and removes the folder and releases the lock now; the destructor does it
  // otherwise. Failures are ignored.
  void Remove() noexcept;

 private:
  PrivateFolder(std::filesystem::path path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}

  std::filesystem::path path_;
  int lockFd_ = -1;
};

// Removes a file or a whole folder tree without following links, overwriting regular
// files of up to kWipeLimit bytes with zeros first. Failures are ignored.
void WipeAndRemove(const std::filesystem::path& path) noexcept;

// Gives a file 0600 (a folder 0700), whatever it had; links are left alone. False when
// the mode could not be set.
bool MakeOwnerOnly(const std::filesystem::path& path) noexcept;

}  // namespace lockleaf::store
