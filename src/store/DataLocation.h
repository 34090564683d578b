// Where the editor and lockleaf-cli keep their files. Both programs ask the same
// function, so one user sees one key store whichever program he starts.
//
// Portable: the executable's folder holds settingsrsa.bin and the user may write
// there (a build tree, a copied folder): everything stays beside the executable.
// Per-user otherwise: settings.ini and settingsrsa.bin in $XDG_DATA_HOME/Lockleaf
// (~/.local/share/Lockleaf), the first store copied there from the installed
// template; nothing is ever written into the installation.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lockleaf::store {

// The folder name under the user's data folder; the editor's application name.
inline constexpr std::string_view kApplicationFolderName = "Lockleaf";
// The installed template store, relative to the executable's folder.
inline constexpr std::string_view kTemplateStoreFromExecutable = "../share/lockleaf/settingsrsa.bin";

// The rule above in the words of both programs' --help, ending in a line break.
inline constexpr std::string_view kDataFolderRule =
    "Data folder (settings.ini, settingsrsa.bin): the program's own folder when it holds\n"
    "settingsrsa.bin and is writable (portable layout); otherwise $XDG_DATA_HOME/Lockleaf,\n"
    "or ~/.local/share/Lockleaf, made owner-only on first use with a copy of the installed\n"
    "initial key store. The temporary folder of the editor lies in $XDG_RUNTIME_DIR\n"
    "(else in the data folder) and is removed at exit.\n";

// The parts of the process's surroundings the layout depends on. Tests fill it by
// hand; the programs take FromProcess.
struct LocationEnvironment {
  std::filesystem::path executableDir;
  std::string xdgDataHome;    // empty when unset
  std::string xdgRuntimeDir;  // empty when unset
  std::string home;           // $HOME, else the password database's entry

  static LocationEnvironment FromProcess(const std::filesystem::path& executableDir);
};

struct DataLocation {
  bool portable = false;
  std::filesystem::path dataDir;        // settings.ini and settingsrsa.bin
  std::filesystem::path tempDir;        // the editor's attachment folder for one run (not made here)
  std::filesystem::path runtimeDir;     // the single-instance lock file and socket
  std::filesystem::path templateStore;  // per-user layout: the store a new user starts with
};

// Computes the layout without changing anything on disk.
DataLocation ChooseDataLocation(const LocationEnvironment& env);

// Per-user layout: makes dataDir owner-only (0700) when it is missing and, when it holds
// no key store yet, copies the template there owner-only (0600). Does nothing for the
// portable layout. Throws StoreError ("File IO error: <file>: <cause>") when the folder
// cannot be made or the copy cannot be written.
void PrepareDataLocation(const DataLocation& location);
// The same set-up for any data folder, e.g. one given on the command line: a missing
// folder is made 0700 (an existing one keeps its mode), and a copy of templateStore
// (when that exists) becomes its key store, 0600, unless it has one.
void PrepareDataFolder(const std::filesystem::path& dataDir, const std::filesystem::path& templateStore);
// Where the installed template store lies for an executable in executableDir.
std::filesystem::path InstalledTemplateStore(const std::filesystem::path& executableDir);

// The folder of the running executable (from /proc/self/exe).
std::filesystem::path RunningExecutableDir();

}  // namespace lockleaf::store
