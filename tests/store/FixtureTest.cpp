// Every fixture file reads exactly as the manifest says, and our writer's Body
// for the same text and password equals the fixture's.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "crypto/Crypt.h"
#include "pubkey/Random.h"
#include "store/IniText.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/ProgramPassword.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"
#include "store/WorkFolder.h"

namespace lockleaf::store {
namespace {

using testing::DataDir;
using testing::Json;
using testing::Manifest;
using testing::ScratchDir;
namespace fs = std::filesystem;

// The entries are not copied: the pointers refer to elements of the manifest's array and are good
// only as long as it is.
std::vector<const Json*> EntriesOfKind(const std::string& kind) {
  std::vector<const Json*> out;
  for (const auto& f : Manifest()["files"].array)
    if (f["kind"].Str() == kind) out.push_back(&f);
  return out;
}

// A copy of a fixture key store folder, so that no test writes into the source tree.
fs::path CopyStore(const ScratchDir& scratch, const std::string& storeFile) {
  // The fixture's relative folder is rebuilt under the scratch folder, but the file takes the name
  // the store looks for. So a/b/x.bin ends up in a/b under kKeyStoreFileName, and the folder is
  // returned because the store functions take a folder.
  const fs::path dir = scratch / fs::path(storeFile).parent_path().string();
  fs::create_directories(dir);
  fs::copy_file(DataDir() / storeFile, dir / kKeyStoreFileName, fs::copy_options::overwrite_existing);
  return dir;
}

TEST(Fixtures, KeyStoresLoadAsTheManifestSays) {
  const auto stores = EntriesOfKind("keystore");
  // Without this a manifest with no such entries would pass, as the loop would check nothing.
  ASSERT_FALSE(stores.empty());
  for (const Json* entry : stores) {
    SCOPED_TRACE((*entry)["file"].Str());
    ScratchDir scratch;
    const fs::path dir = CopyStore(scratch, (*entry)["file"].Str());
    const std::string password = (*entry)["program_password"].Str();
    const Json& expect = (*entry)["expect"];

    EXPECT_EQ(CheckProgramPassword(dir, password), expect["password_ok"].boolean);
    for (const auto& rejected : (*entry)["rejected_passwords"].array)
      EXPECT_FALSE(CheckProgramPassword(dir, rejected.Str())) << rejected.Str();

    const auto image = LoadKeyStore(dir, password);
    EXPECT_EQ(image.username, expect["username"].Str());
    EXPECT_EQ(image.keySize, std::optional<int>(static_cast<int>(expect["keysize"].Int())));
    EXPECT_EQ(image.myPublicKey, expect["public"].Str());
    EXPECT_EQ(image.myPrivateKey, expect["private"].Str());
    EXPECT_EQ(image.myModulus, expect["modulus"].Str());
    std::vector<FriendRow> friends;
    for (const auto& f : expect["friends"].array)
      friends.push_back({f["nickname"].Str(), f["keylength"].Str(), f["public"].Str(), f["modulus"].Str()});
    // Compared as whole lists, so the order of the friends counts too.
    EXPECT_EQ(image.friends, friends);

    // Our INI writer gives back the plain image byte for byte (CR LF, Key=Value, blank between sections).
    const std::string ini = (*entry)["ini_text"].Str();
    EXPECT_EQ(IniText(ini).Text(), ini);
    // Loading must not leave the decrypted store on disk beside the encrypted one.
    EXPECT_FALSE(fs::exists(dir / kKeyStorePlainFileName));
  }
}

TEST(Fixtures, PublicKeyFilesImportAsTheManifestSays) {
  const auto keys = EntriesOfKind("pubkey");
  ASSERT_FALSE(keys.empty());
  for (const Json* entry : keys) {
    SCOPED_TRACE((*entry)["file"].Str());
    const Json& expect = (*entry)["expect"];
    const auto row = ImportPublicKey(DataDir() / (*entry)["file"].Str());
    ASSERT_EQ(row.has_value(), expect["row_added"].boolean);
    EXPECT_EQ(*row, (FriendRow{expect["nickname"].Str(), expect["keylength"].Str(), expect["public"].Str(),
                               expect["modulus"].Str()}));
  }
}

// Holds the outcome of one attempt: an empty error means that the message was read, otherwise the
// message keeps its default values.
struct Opened {
  LoadedMessage message;
  std::string error;
};

// The key store copy lives in a scratch folder that goes away on return. The folder for
// attachments belongs to the caller instead, since their files are read after this function is
// done.
Opened OpenFixture(const Json& entry, const fs::path& temp) {
  const Json& with = entry["open_with"];
  ScratchDir scratch;
  KeyStoreImage keys;
  OwnPrivateKey own;
  LoadOptions options;
  std::string password;
  if (with.Has("password")) {
    password = with["password"].Str();
    options.messagePassword = password;
  }
  if (with.Has("keystore")) {
    const fs::path dir = CopyStore(scratch, with["keystore"].Str());
    keys = LoadKeyStore(dir, with["program_password"].Str());
    // The private key comes out of the fixture's own store. The options keep only a pointer to it,
    // so it is declared outside this block to last through the load.
    own = {keys.keySize.value_or(0), keys.myModulus, keys.myPrivateKey};
    options.ownKey = &own;
  }
  // Asks for the SHA-256 of each attachment, which ExpectAttachments compares.
  options.digestAttachments = true;
  Opened result;
  // Only opening the message is guarded. A key store that fails to load throws out of the helper
  // and fails the test, and so cannot pass for an outcome of "error" that the manifest expects.
  try {
    result.message = LoadMessageFile(DataDir() / entry["file"].Str(), temp, options);
  } catch (const StoreError& e) {
    result.error = e.what();
  }
  return result;
}

void ExpectAttachments(const LoadedMessage& m, const Json& expected) {
  // Stops this helper before the loop indexes past the shorter list; the calling test goes on.
  ASSERT_EQ(m.attachments.size(), expected.array.size());
  for (size_t i = 0; i < m.attachments.size(); ++i) {
    EXPECT_EQ(m.attachments[i].name, expected.array[i]["name"].Str());
    EXPECT_EQ(static_cast<long long>(m.attachments[i].size), expected.array[i]["size"].Int());
    EXPECT_EQ(m.attachments[i].sha256, expected.array[i]["sha256"].Str());
    // The digest the loader reports and the digest of the file it unpacked are checked separately,
    // so a right digest over a badly written file is still caught. The unpacked files must
    // therefore still exist at this point.
    EXPECT_EQ(testing::Sha256Hex(testing::ReadFile(m.attachments[i].path)), expected.array[i]["sha256"].Str());
  }
}

TEST(Fixtures, MessagesOpenAsTheManifestSays) {
  const auto messages = EntriesOfKind("message");
  ASSERT_FALSE(messages.empty());
  for (const Json* entry : messages) {
    SCOPED_TRACE((*entry)["file"].Str());
    ScratchDir temp;
    const Json& expect = (*entry)["expect"];
    const auto opened = OpenFixture(*entry, temp.Path());
    const std::string outcome = expect["outcome"].Str();
    // The manifest only says that opening fails, so the wording is left open and there is no
    // message to compare.
    if (outcome == "error") {
      EXPECT_FALSE(opened.error.empty());
      continue;
    }
    ASSERT_EQ(opened.error, "");
    const auto& m = opened.message;
    EXPECT_EQ(m.type, expect["type"].Int());
    // An outcome that is neither "error" nor "loaded" still gives a message without an exception,
    // but one marked as not loaded; its text and notices are checked all the same.
    EXPECT_EQ(m.loaded, outcome == "loaded");
    EXPECT_EQ(m.text, expect["text"].Str());
    EXPECT_EQ(testing::Sha256Hex(m.text), expect["text_sha256"].Str());
    ExpectAttachments(m, expect["attachments"]);
    // Null stands for a message without an archive. False is different: the archive is there but
    // its checksum does not match, and the message opens nevertheless.
    if (expect["md5_ok"].IsNull()) {
      EXPECT_FALSE(m.hasArchive);
    } else {
      EXPECT_TRUE(m.hasArchive);
      EXPECT_EQ(m.archiveOk, expect["md5_ok"].boolean);
    }
    std::vector<std::string> notices;
    for (const auto& n : expect["notices"].array) notices.push_back(n.Str());
    EXPECT_EQ(m.notices, notices);
  }
}

TEST(Fixtures, OurBodyEqualsTheFixtureBodyAndOurFileReadsBack) {
  int checked = 0;
  for (const Json* entry : EntriesOfKind("message")) {
    const int type = static_cast<int>((*entry)["expect"]["type"].Int());
    // Equal bodies can be expected only where text and password alone decide them, as the writer
    // is given a real random source. The remaining types are skipped.
    if (type != kTypePassword && type != kTypePlain) continue;
    SCOPED_TRACE((*entry)["file"].Str());
    ++checked;
    const Json& written = (*entry)["written_with"];
    const std::string text = (*entry)["expect"]["text"].Str();
    const std::string password = written["message_password"].Str();
    std::vector<fs::path> sources;
    if (entry->Has("attachment_sources"))
      for (const auto& s : (*entry)["attachment_sources"].array) sources.push_back(DataDir() / s.Str());

    ScratchDir temp, out;
    pubkey::OsRandom random;
    const fs::path file = out / "message.xml";
    {
      // The inner block ends this object's life before the folder is checked below, which must by
      // then be empty again.
      const WorkFolder work(temp.Path());
      const auto archive = ZipAttachments(sources, work);
      // Without attachments there is no archive, and the writer gets a null pointer. The returned
      // list has to be empty.
      EXPECT_TRUE(SaveMessageFile(file, type, text, archive ? &*archive : nullptr, MessageSecrets{password, nullptr},
                                  random)
                      .empty());
    }
    const std::string ours = testing::ReadFile(file);
    const std::string theirs = testing::ReadFile(DataDir() / (*entry)["file"].Str());
    EXPECT_EQ(testing::ElementText(ours, "Body"), testing::ElementText(theirs, "Body"));
    EXPECT_EQ(testing::ElementText(ours, "Type"), std::to_string(type));
    // These two types carry no wrapped key, and the element then holds this word.
    EXPECT_EQ(testing::ElementText(ours, "AESPass"), "None");
    EXPECT_TRUE(fs::is_empty(temp.Path())) << "work files left behind";

    ScratchDir readTemp;
    // The file is read back with the password and no private key, into a fresh folder, and with
    // digests switched on for the attachment check.
    LoadOptions options{password, nullptr, true};
    const auto back = LoadMessageFile(file, readTemp.Path(), options);
    EXPECT_EQ(back.text, text);
    ExpectAttachments(back, (*entry)["expect"]["attachments"]);
  }
  // Guards against a manifest in which every message was skipped.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace lockleaf::store
