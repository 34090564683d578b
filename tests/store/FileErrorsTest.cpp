// A refused read or write says what happened: the usual "File IO error" first, then
// the file and the cause, both in the store's errors and on lockleaf-cli's standard
// error. The causes are ones that hold for root too (no permission checks involved).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestSupport.h"
#include "store/AtomicFile.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"
#include "support/Process.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::WriteFile;

// Each action must throw a StoreError with exactly the prefix, the path and the system's own text
// for the error, so the causes are the C library's English messages.
TEST(FileErrors, NameTheFileAndTheCause) {
  ScratchDir dir;
  // Using this regular file as a parent folder is what produces "Not a directory" below.
  WriteFile(dir / "a-file", "");
  fs::create_directories(dir / "a-folder" / "inside");
  struct Case {
    const char* name;
    // The lambdas capture the scratch folder by reference and run inside this test, while it still
    // exists.
    std::function<void()> action;
    fs::path file;
    const char* cause;
  };
  // On Linux /dev/full opens normally and refuses every write for lack of space, so that row
  // covers an error after a successful open. The last row expects the key store file to be named,
  // although only its folder was passed in.
  const Case cases[] = {
      {"read a missing file", [&] { ReadFileBytes(dir / "diary.xml"); }, dir / "diary.xml",
       "No such file or directory"},
      {"read a folder", [&] { ReadFileBytes(dir / "a-folder"); }, dir / "a-folder", "Is a directory"},
      {"read through a file", [&] { ReadFileBytes(dir / "a-file" / "x.xml"); }, dir / "a-file" / "x.xml",
       "Not a directory"},
      {"write to a full disk", [&] { WriteFileBytes("text", "/dev/full"); }, "/dev/full", "No space left on device"},
      {"replace inside a file", [&] { WriteFileAtomically(dir / "a-file" / "x.ini", "k=v"); },
       dir / "a-file" / "x.ini", "Not a directory"},
      {"replace a folder", [&] { WriteFileAtomically(dir / "a-folder", "k=v"); }, dir / "a-folder",
       "Is a directory"},
      {"export into a missing folder", [&] { ExportPublicKey(dir / "no" / "bob.PublicKey", "bob", "e", "512", "m"); },
       dir / "no" / "bob.PublicKey", "No such file or directory"},
      {"open a missing message", [&] { LoadMessageFile(dir / "gone.xml", dir / "a-folder", LoadOptions{}); },
       dir / "gone.xml", "No such file or directory"},
      {"a data folder that is not there", [&] { OpenKeyStore(dir / "no-data", "password"); },
       dir / "no-data" / "settingsrsa.bin", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.action();
      // Reached only when the action returned normally. An exception of another type is not caught
      // and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const StoreError& e) {
      EXPECT_EQ(std::string(e.what()), "File IO error: " + c.file.string() + ": " + c.cause);
    }
  }
}

TEST(FileErrors, ReachTheCommandLinesStandardError) {
  ScratchDir dir;
  // Serves both as the pass phrase file and as the input to encrypt, so in that case only the
  // output path can fail.
  WriteFile(dir / "password", "x\n");
  fs::create_directories(dir / "a-folder");
  struct Case {
    std::vector<std::string> args;
    fs::path file;
    const char* cause;
  };
  const Case cases[] = {
      {{"open", (dir / "diary.xml").string()}, dir / "diary.xml", "No such file or directory"},
      {{"open", (dir / "a-folder").string()}, dir / "a-folder", "Is a directory"},
      {{"file", "encrypt", "--pass-phrase-file", (dir / "password").string(), (dir / "password").string(),
        (dir / "missing" / "out.bin").string()},
       dir / "missing" / "out.bin", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // The data folder option goes before the command, so the run uses the scratch folder.
    std::vector<std::string> args{"--data-dir", (dir / "data").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = testsupport::RunProcess(LOCKLEAF_CLI_PATH, args);
    EXPECT_EQ(r.status, 1);
    // Searched for and not compared whole, so other output may stand around it; the newline at the
    // end makes sure that nothing follows the cause on its line.
    EXPECT_NE(r.err.find("lockleaf-cli: File IO error: " + c.file.string() + ": " + c.cause + "\n"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace lockleaf::store
