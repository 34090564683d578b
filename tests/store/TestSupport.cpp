// Shared helpers of the store tests.
#include "TestSupport.h"

#include <stdexcept>

#include "crypto/Hex.h"
#include "crypto/Sha256.h"
#include "store/PublicKeyFile.h"

namespace lockleaf::testing {

namespace fs = std::filesystem;

// Loaded on the first call and kept until the program ends, so references into it stay valid
// between tests.
const Json& Manifest() {
  static const Json manifest = testsupport::LoadJsonFile(DataDir() / "manifest.json");
  return manifest;
}

// Returns a reference into the shared manifest. An unknown name throws, so a misspelt fixture
// fails at once.
const Json& ManifestEntry(const std::string& file) {
  for (const auto& f : Manifest()["files"].array)
    if (f["file"].Str() == file) return f;
  throw std::runtime_error("no manifest entry " + file);
}

std::string Sha256Hex(std::string_view bytes) {
  auto d = crypto::Sha256({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return crypto::HexLower({d.data(), d.size()});
}

// Keys are paths relative to the folder. A link is stored as "-> target" and is tested for first,
// because is_regular_file and is_directory follow links. Folders get a trailing "/" and no
// content, so an empty one still shows up.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_symlink()) files[fs::relative(e.path(), folder).string()] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path());
    else if (e.is_directory()) files[fs::relative(e.path(), folder).string() + "/"] = "";
  }
  return files;
}

// Takes the first element of that name whose opening tag has no attributes, and returns its raw
// text without resolving entities. For "<a>xy</a>" the tags are found at 0 and 5, so 5 - 0 - 3 = 2
// characters are taken.
std::string ElementText(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const auto a = xml.find(open);
  if (a == std::string::npos) throw std::runtime_error("no element " + name);
  const auto b = xml.find(close, a);
  return xml.substr(a + open.size(), b - a - open.size());
}

// The initialiser of own reads keys, so keys must be declared before own in the class: members are
// initialised in declaration order, whatever the order here.
AliceFixtureKeys::AliceFixtureKeys()
    : row(*store::ImportPublicKey(DataDir() / "alice.PublicKey")),
      keys(store::LoadKeyStore(DataDir() / "store_alice", "Juniper*Falls*31")),
      own{keys.keySize.value_or(0), keys.myModulus, keys.myPrivateKey} {}

const AliceFixtureKeys& AliceKeys() {
  static const AliceFixtureKeys alice;
  return alice;
}

}  // namespace lockleaf::testing
