// LoadKeyStore and SaveKeyStore on an in-memory image of the key store.
#include "store/KeyStore.h"

#include <limits>

#include "LockleafConfig.h"
#include "crypto/Wipe.h"
#include "store/ProgramPassword.h"
#include "store/StoreError.h"
#include "store/StoreFile.h"
#include "store/StoreLock.h"

namespace lockleaf::store {
namespace {

namespace cfg = lockleaf::config;

// A garbled FriendsNumber must not make the load allocate without bound.
constexpr long long kMaxFriends = 100000;

// Sets only the entries that belong to the image, so whatever else ini holds, such as
// ProgramPassword, stays. Prefixes and entry names must match those in ReadImage, or the values
// would not read back.
void WriteImage(IniText& ini, std::string_view password, const KeyStoreImage& image) {
  WriteValue(ini, "Settings", "Username", image.username, cfg::UsernamePassPrefix, password);
  WriteValue(ini, "Settings", "Keysize", std::to_string(image.keySize.value_or(0)), cfg::KeysizePassPrefix,
             password);
  WriteValue(ini, "Settings", "PublicKey", image.myPublicKey, cfg::PublicKeyPassPrefix, password);
  WriteValue(ini, "Settings", "PrivateKey", image.myPrivateKey, cfg::PrivateKeyPassPrefix, password);
  WriteValue(ini, "Settings", "Modulus", image.myModulus, cfg::ModulusPassPrefix, password);
  // FriendsNumber holds the index of the last friend, not the count: three friends give 2, an
  // empty list gives -1. The cast comes before the subtraction because an unsigned 0 - 1 would
  // wrap to a huge number.
  const long long last = static_cast<long long>(image.friends.size()) - 1;
  WriteValue(ini, "Friends", "FriendsNumber", std::to_string(last), cfg::FriendsPassPrefix, password);
  for (size_t i = 0; i < image.friends.size(); ++i) {
    const auto& row = image.friends[i];
    const std::string n = std::to_string(i);
    WriteValue(ini, "Friends", "FriendNickname" + n, row.nickname, cfg::FriendsPassPrefix, password);
    WriteValue(ini, "Friends", "FriendKeylength" + n, row.keyLength, cfg::FriendsPassPrefix, password);
    WriteValue(ini, "Friends", "FriendPublicKey" + n, row.publicKey, cfg::FriendsPassPrefix, password);
    WriteValue(ini, "Friends", "FriendModulus" + n, row.modulus, cfg::FriendsPassPrefix, password);
  }
}

KeyStoreImage ReadImage(const IniText& ini, std::string_view password) {
  KeyStoreImage image;
  image.username = ReadValue(ini, "Settings", "Username", "", cfg::UsernamePassPrefix, password);
  long long number = 0;
  const std::string keySize = ReadValue(ini, "Settings", "Keysize", "0", cfg::KeysizePassPrefix, password);
  // The range is checked before the cast to int: "3000000000" may parse as a long long but does
  // not fit, so the size is left empty instead of being cut to a wrong number.
  if (ParseDecimal(keySize, number) && number >= std::numeric_limits<int>::min() &&
      number <= std::numeric_limits<int>::max())
    image.keySize = static_cast<int>(number);
  else
    image.keySize.reset();
  image.myPublicKey = ReadValue(ini, "Settings", "PublicKey", "", cfg::PublicKeyPassPrefix, password);
  // ReadValue's result sits in an ordinary string, so it is wiped once the secure copy is made.
  std::string privateKey = ReadValue(ini, "Settings", "PrivateKey", "", cfg::PrivateKeyPassPrefix, password);
  image.myPrivateKey = privateKey;
  crypto::SecureWipe(privateKey);
  image.myModulus = ReadValue(ini, "Settings", "Modulus", "", cfg::ModulusPassPrefix, password);

  // A FriendsNumber that is no number loads no friends.
  const std::string friendsNumber =
      ReadValue(ini, "Friends", "FriendsNumber", "0", cfg::FriendsPassPrefix, password);
  long long last = -1;
  if (!ParseDecimal(friendsNumber, last)) last = -1;
  // The limit applies to an index, so 100000 becomes 99999 and at most 100000 rows are loaded.
  if (last >= kMaxFriends) last = kMaxFriends - 1;
  // Runs up to and including last; with -1 it does not run at all. A row with missing entries is
  // still added with empty texts, so the later rows keep their positions.
  for (long long i = 0; i <= last; ++i) {
    const std::string n = std::to_string(i);
    FriendRow row;
    row.nickname = ReadValue(ini, "Friends", "FriendNickname" + n, "", cfg::FriendsPassPrefix, password);
    row.keyLength = ReadValue(ini, "Friends", "FriendKeylength" + n, "", cfg::FriendsPassPrefix, password);
    row.publicKey = ReadValue(ini, "Friends", "FriendPublicKey" + n, "", cfg::FriendsPassPrefix, password);
    row.modulus = ReadValue(ini, "Friends", "FriendModulus" + n, "", cfg::FriendsPassPrefix, password);
    image.friends.push_back(std::move(row));
  }
  return image;
}

}  // namespace

// Does not test the password itself; OpenKeyStore is the variant that does.
KeyStoreImage LoadKeyStore(const std::filesystem::path& dataDir, std::string_view password) {
  return ReadImage(ReadStore(dataDir, password), password);
}

std::optional<KeyStoreImage> OpenKeyStore(const std::filesystem::path& dataDir, std::string_view password) {
  // The password check and the image use the same text read here, so the file cannot change
  // between the two steps.
  const IniText ini = ReadStore(dataDir, password);
  if (!StoreOpensWith(ini, password)) return std::nullopt;
  return ReadImage(ini, password);
}

namespace {

// The store as it is on disk, under a lock that the caller holds until it wrote.
// A store that cannot be read, or that does not open under this password, would
// be replaced by one without ProgramPassword, which nobody could ever open again.
IniText ReadStoreForChange(const std::filesystem::path& dataDir, std::string_view password) {
  IniText ini = ReadStore(dataDir, password);
  if (!StoreOpensWith(ini, password))
    throw StoreError("The key store does not open with this program password; nothing was saved");
  return ini;
}

}  // namespace

KeyStoreImage ChangeKeyStore(const std::filesystem::path& dataDir, std::string_view password,
                             const std::function<void(KeyStoreImage&)>& change) {
  // Taken before the read and held until the function is left. If the store were read first,
  // another program could write in between and its change would be overwritten.
  const StoreLock lock(dataDir);
  IniText ini = ReadStoreForChange(dataDir, password);
  KeyStoreImage image = ReadImage(ini, password);
  // The image holds decrypted texts, so it is wiped on a failure in any of the three steps before
  // the exception goes on. WriteStore comes last, so an exception from change leaves the file
  // untouched.
  try {
    change(image);
    WriteImage(ini, password, image);
    WriteStore(dataDir, password, ini);
  } catch (...) {
    ForgetImage(image);
    throw;
  }
  // The caller receives decrypted texts and has to call ForgetImage when done with them.
  return image;
}

void SaveKeyStore(const std::filesystem::path& dataDir, std::string_view password, const KeyStoreImage& image) {
  const StoreLock lock(dataDir);
  // The stored text is read even though the image replaces its own entries, because the entries
  // outside the image have to be carried over.
  IniText ini = ReadStoreForChange(dataDir, password);
  WriteImage(ini, password, image);
  WriteStore(dataDir, password, ini);
}

bool HasKeyPair(const KeyStoreImage& image) noexcept {
  // Tests only that the three texts are present, not that they form a valid or matching pair.
  return !image.myModulus.empty() && !image.myPublicKey.empty() && !image.myPrivateKey.empty();
}

void SaveKeyPair(const std::filesystem::path& dataDir, std::string_view password, int keySize,
                 std::string_view publicKey, std::string_view privateKey, std::string_view modulus) {
  const StoreLock lock(dataDir);
  IniText ini = ReadStoreForChange(dataDir, password);
  // All four entries are set in memory and reach the disk in one WriteStore, so the file never
  // holds a new modulus beside an old private key. Friends and user name are not even decoded
  // here.
  WriteValue(ini, "Settings", "Keysize", std::to_string(keySize), cfg::KeysizePassPrefix, password);
  WriteValue(ini, "Settings", "PublicKey", publicKey, cfg::PublicKeyPassPrefix, password);
  WriteValue(ini, "Settings", "PrivateKey", privateKey, cfg::PrivateKeyPassPrefix, password);
  WriteValue(ini, "Settings", "Modulus", modulus, cfg::ModulusPassPrefix, password);
  WriteStore(dataDir, password, ini);
}

// Texts are wiped before they are cleared, since clear() on a string only resets its length and
// may leave the characters in the buffer.
void ForgetImage(KeyStoreImage& image) noexcept {
  crypto::SecureWipe(image.username);
  crypto::SecureWipe(image.myPublicKey);
  crypto::SecureWipe(image.myModulus);
  image.myPrivateKey.clear();
  // The rows must be wiped while they exist; clearing the vector first would free their memory
  // with the texts still in it.
  for (FriendRow& row : image.friends) {
    crypto::SecureWipe(row.nickname);
    crypto::SecureWipe(row.keyLength);
    crypto::SecureWipe(row.publicKey);
    crypto::SecureWipe(row.modulus);
  }
  image.friends.clear();
  image.username.clear();
  image.myPublicKey.clear();
  image.myModulus.clear();
  // Leaves no size at all, unlike a fresh KeyStoreImage, which starts with 1024.
  image.keySize.reset();
}

std::string MakeInitialKeyStore(std::string_view password) {
  IniText ini;
  // WriteImage does not write this entry, so it is set here; without it the store could not be
  // opened later. The default image then adds key size 1024 and a FriendsNumber of -1.
  ini.Set("Settings", "ProgramPassword", ProgramPassword(password));
  WriteImage(ini, password, KeyStoreImage{});
  return EncryptStore(ini, password);
}

}  // namespace lockleaf::store
