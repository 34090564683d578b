// Writes the seed message files of the message_file fuzz target: each type,
// with and without a small archive, under the fuzz key pair and password.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "FuzzKey.h"
#include "pubkey/Random.h"
#include "store/FriendRow.h"
#include "store/MessageFile.h"
#include "store/WorkFolder.h"

namespace fs = std::filesystem;
namespace st = lockleaf::store;
namespace fz = lockleaf::fuzz;

// Packs two small files once, then saves a message per type, first without and then with that
// archive. The folder given must be writable; a wrong argument count returns 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_message_seeds FOLDER\n";
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path work = fs::temp_directory_path() / "lockleaf-seed-work";
  // The work folder has a fixed name, so leftovers of an earlier run are cleared first.
  fs::remove_all(work);
  fs::create_directories(work / "files");
  st::WriteFileBytes("first attachment\r\n", work / "files" / "a.txt");
  st::WriteFileBytes(std::string(300, 'z') + "tail", work / "files" / "b.bin");
  const std::vector<fs::path> files = {work / "files" / "a.txt", work / "files" / "b.bin"};

  const st::FriendRow recipient{"fuzz", std::to_string(fz::kKeyBits), std::string(fz::kPublicExponent),
                                std::string(fz::kModulus)};
  // One generator with a fixed seed serves every save in turn, so reordering the saves changes
  // which random values each gets.
  lockleaf::pubkey::SeededRandom random(7);
  const st::WorkFolder folder(work);
  const auto archive = st::ZipAttachments(files, folder);
  const char* names[] = {"type0", "type1", "type2"};
  // The type value indexes names, so it must stay within 0 to 2; type 0 with attachments gives
  // type0_attachments.xml.
  for (int type = st::kTypeSent; type <= st::kTypePlain; ++type) {
    for (bool attach : {false, true}) {
      const st::MessageSecrets secrets{fz::kMessagePassword, &recipient};
      const auto name = std::string(names[type]) + (attach ? "_attachments.xml" : ".xml");
      // A null archive pointer means no attachments.
      st::SaveMessageFile(out / name, type, "Seed text\r\nsecond line", attach ? &*archive : nullptr, secrets,
                          random);
    }
  }
  fs::remove_all(work);
  return 0;
}
