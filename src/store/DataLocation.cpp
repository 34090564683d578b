// The choice between the portable and the per-user layout, and the first-use set-up
// of the per-user data folder.
#include "store/DataLocation.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "store/AtomicFile.h"
#include "store/FileFailure.h"
#include "store/StoreError.h"

namespace lockleaf::store {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStoreFileName = "settingsrsa.bin";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string HomeFromPasswordDatabase() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

// Relative values name no fixed place: they are ignored, as desktops do.
bool UsableBase(const std::string& value) { return !value.empty() && fs::path(value).is_absolute(); }

// The runtime folder is trusted only when it is what desktops promise it to be:
// a real folder of this user that nobody else may enter. Anything else (a link, a
// folder of another user, an open one) is passed over for the private data folder.
bool PrivateRuntimeFolder(const std::string& value) {
  if (!UsableBase(value)) return false;
  struct stat st {};
  if (::lstat(value.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool WritableFolder(const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

std::string ReadWhole(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileError(file);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      ThrowFileError(file, err);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// A folder that exists already is the user's and keeps its mode.
void MakeOwnerOnlyFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  fs::create_directories(folder.parent_path(), ec);  // a failure shows in mkdir's errno
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ThrowFileError(folder);
  // mkdir's mode is narrowed by the umask; an odd umask must not leave it unusable.
  if (::chmod(folder.c_str(), 0700) != 0) ThrowFileError(folder);
  if (!fs::is_directory(folder, ec)) ThrowFileError(folder, ENOTDIR);
}

}  // namespace

LocationEnvironment LocationEnvironment::FromProcess(const fs::path& executableDir) {
  LocationEnvironment env;
  env.executableDir = executableDir;
  env.xdgDataHome = Variable("XDG_DATA_HOME");
  env.xdgRuntimeDir = Variable("XDG_RUNTIME_DIR");
  env.home = Variable("HOME");
  if (env.home.empty()) env.home = HomeFromPasswordDatabase();
  return env;
}

DataLocation ChooseDataLocation(const LocationEnvironment& env) {
  DataLocation location;
  std::error_code ec;
  const fs::path exeDir = env.executableDir.lexically_normal();
  location.portable = fs::is_regular_file(exeDir / kStoreFileName, ec) && WritableFolder(exeDir);
  const bool privateRuntime = PrivateRuntimeFolder(env.xdgRuntimeDir);

  if (location.portable) {
    location.dataDir = exeDir;
    location.tempDir = exeDir / "temp";
  } else {
    const fs::path base = UsableBase(env.xdgDataHome) ? fs::path(env.xdgDataHome) : fs::path(env.home) / ".local/share";
    location.dataDir = (base / kApplicationFolderName).lexically_normal();
    location.tempDir = privateRuntime ? fs::path(env.xdgRuntimeDir) / "lockleaf-temp" : location.dataDir / "temp";
    location.templateStore = InstalledTemplateStore(exeDir);
  }
  location.runtimeDir = privateRuntime ? fs::path(env.xdgRuntimeDir) : location.dataDir;
  return location;
}

void PrepareDataLocation(const DataLocation& location) {
  if (location.portable) return;
  PrepareDataFolder(location.dataDir, location.templateStore);
}

void PrepareDataFolder(const fs::path& dataDir, const fs::path& templateStore) {
  MakeOwnerOnlyFolder(dataDir);
  const fs::path store = dataDir / kStoreFileName;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(store, ec)) || templateStore.empty() || !fs::is_regular_file(templateStore, ec))
    return;
  const std::string bytes = ReadWhole(templateStore);
  AtomicFileWriter file(store, crypto::NewFileMode::kAlwaysOwnerOnly);
  file.Write(bytes);
  file.Commit();
}

fs::path InstalledTemplateStore(const fs::path& executableDir) {
  return (executableDir / kTemplateStoreFromExecutable).lexically_normal();
}

fs::path RunningExecutableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

}  // namespace lockleaf::store
