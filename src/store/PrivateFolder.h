// An owner-only folder for plain data of one run (unpacked attachments, work files):
// created 0700 whatever the umask, never through a link or in someone else's folder,
// locked while the run lasts so that the next start can tell a crashed run's leftovers
// from a running copy's folder, and wiped and removed when the run ends.
//
// The folder is opened once and every later step is taken relative to that
// descriptor: a folder renamed away and replaced by a link while the run goes on
// does not lead the emptying or the removal into the folder the link points to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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

  // A fresh work folder ".lockleaf-work-XXXXXX" inside parent, made after removing the
  // work folders of runs that died there. Throws StoreError naming parent.
  explicit PrivateFolder(const std::filesystem::path& parent = DefaultParent());

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  const std::filesystem::path& Path() const { return path_; }
  // The folder as opened; valid until Remove. For *at() calls.
  int Descriptor() const { return dirFd_; }
  // Empty, or one sentence for the user when the file system would not keep the
  // folder owner-only (FAT, some network mounts): its files may be readable by others.
  const std::string& Notice() const { return notice_; }

  // Removes every entry (the lock and `keep` excepted), wiping small files first.
  // Failures are ignored: what cannot be removed stays until the folder goes.
  void Empty(const std::filesystem::path& keep = {}) const;
  // A new, empty owner-only folder inside, named prefix + six random characters.
  // Throws StoreError when it cannot be made.
  std::filesystem::path MakeSubfolder(std::string_view prefix) const;
  // Wipes and removes one entry of this folder, given by its path (Path() / name).
  // A path elsewhere is removed as WipeAndRemove does. Failures are ignored.
  void Discard(const std::filesystem::path& entry) const noexcept;
  // Empties and removes the folder and releases the lock now; the destructor does it
  // otherwise. Failures are ignored.
  void Remove() noexcept;

  // $TMPDIR when set, otherwise the system's temporary folder.
  static std::filesystem::path DefaultParent();

 private:
  struct Unopened {};
  explicit PrivateFolder(Unopened) {}
  void Release() noexcept;

  std::filesystem::path path_;
  std::string name_;    // the folder's name in its parent
  std::string notice_;
  int parentFd_ = -1;
  int dirFd_ = -1;
  int lockFd_ = -1;
};

// Removes every work folder in parent whose lock no live process holds. A folder
// without a lock file is left alone for a minute (its run may be creating it).
// Returns how many were removed; never throws.
int RemoveStaleWorkFolders(const std::filesystem::path& parent) noexcept;

// Removes what PrivateFolder::Create(wanted) made for runs that have died: the wanted
// folder and the "<wanted>-XXXXXX" beside it, when their lock is free, and claims
// older than a minute. A folder a live run holds is left alone, and so is a wanted
// folder without a lock file (a run may be making it). Returns how many went; never
// throws.
int RemoveDeadRunFolders(const std::filesystem::path& wanted) noexcept;

// Removes a file or a whole folder tree without following links, overwriting regular
// files of up to kWipeLimit bytes with zeros first. Failures are ignored.
void WipeAndRemove(const std::filesystem::path& path) noexcept;

// Gives a file 0600 (a folder 0700), whatever it had; links are left alone. False when
// the mode could not be set.
bool MakeOwnerOnly(const std::filesystem::path& path) noexcept;

}  // namespace lockleaf::store
