// The private work folder of one run (".lockleaf-work-XXXXXX", 0700). It holds a
// lock file that the run keeps locked for its whole life, so a later run can
// tell the folders of crashed runs from live ones and remove them.
#pragma once

#include <filesystem>

namespace lockleaf::store {

class WorkFolder {
 public:
  // Made inside parent after removing parent's stale work folders.
  // Throws StoreError naming parent when the folder cannot be made.
  explicit WorkFolder(const std::filesystem::path& parent = DefaultParent());
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();  // removes the folder with everything in it

  const std::filesystem::path& Path() const { return path_; }

  // $TMPDIR when set, otherwise the system's temporary folder.
  static std::filesystem::path DefaultParent();

 private:
  std::filesystem::path path_;
  int lockFd_ = -1;
};

// Removes every work folder in parent whose lock no live process holds.
// A folder without a lock file is left alone for a minute (its run may be
// creating it). Returns how many were removed; never throws.
int RemoveStaleWorkFolders(const std::filesystem::path& parent) noexcept;

}  // namespace lockleaf::store
