// TCrypt: the reference vectors and fixture files, random cross-checks of the
// text and file forms against libcrypto, and the file operations' failure
// behaviour (no target unless complete, an existing target left untouched).
#include <gtest/gtest.h>

#include "LockleafConfig.h"
#include "TestSupport.h"
#include "crypto/Base64.h"
#include "crypto/Crypt.h"
#include "crypto/Sha256.h"

namespace lockleaf::crypto {
namespace {

namespace fs = std::filesystem;
using test::FromHex;
using test::ToHex;

const fs::path kData(config::TestDataDir);

// Rebuilds a test input from the three numbers the JSON holds in place of the bytes: byte i is (i
// * mul + add) % 256. With mul 7 and add 3 the string starts 3, 10, 17, and byte 37 wraps to 262 %
// 256 = 6. The recorded digests depend on this exact formula.
std::string Pattern(std::size_t size, const test::Json& p) {
  const auto mul = std::size_t(p["mul"].number), add = std::size_t(p["add"].number);
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = char((i * mul + add) % 256);
  return s;
}

// Hashing and hex conversion stay in one expression because a digest returned by value lives just
// until that expression ends; a pointer saved from data() would outlive it. The 32 is the SHA-256
// digest size in bytes.
std::string Sha256Hex(std::string_view s) {
  return ToHex(std::string_view(reinterpret_cast<const char*>(
                                    Sha256({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}).data()),
                                32));
}

TEST(TCrypt, ReferenceVectors) {
  const auto v = test::LoadJsonFile(kData / "primitives.json");
  // Each vector is checked in both directions. The plain bytes are stored as hex because JSON text
  // cannot carry arbitrary bytes, and the decrypted result is turned back to hex for the same
  // reason.
  for (const auto& e : v["text_form"].array) {
    const std::string pp = e["pass_phrase"].string;
    const std::string plain = FromHex(e["plain_hex"].string);
    SCOPED_TRACE(e["text_form"].string);
    EXPECT_EQ(TCrypt::EncryptText(pp, plain), e["text_form"].string);
    EXPECT_EQ(ToHex(TCrypt::DecryptText(pp, e["text_form"].string)), e["plain_hex"].string);
  }
  test::ScratchDir dir;
  for (const auto& e : v["file_form"].array) {
    const auto size = std::size_t(e["size"].number);
    SCOPED_TRACE(size);
    const std::string pp = e["pass_phrase"].string;
    const std::string plain = Pattern(size, e["pattern"]);
    const std::string cipher = TCrypt::EncryptBytes(pp, plain);
    EXPECT_EQ(Sha256Hex(cipher), e["cipher_sha256"].string);
    // Entries carry either the whole cipher or its last 48 bytes, three AES blocks. An entry
    // without cipher_hex needs a cipher of at least 48 bytes, since the subtraction would
    // otherwise wrap and substr would throw. The digest above still covers the bytes before the
    // tail.
    if (e.Has("cipher_hex")) {
      EXPECT_EQ(ToHex(cipher), e["cipher_hex"].string);
    } else {
      EXPECT_EQ(ToHex(cipher.substr(cipher.size() - 48)), e["cipher_tail_hex"].string);
    }
    test::WriteFile(dir / "plain", plain);
    // The file operations must give the same bytes as the in-memory ones. The scratch folder
    // outlives the loop, so later sizes replace the files of earlier ones, and a target that kept
    // leftover bytes from a longer predecessor would fail the comparison.
    ASSERT_TRUE(TCrypt::EncryptFile(pp, dir / "plain", dir / "cipher"));
    EXPECT_EQ(test::ReadFile(dir / "cipher"), cipher);
    ASSERT_TRUE(TCrypt::DecryptFile(pp, dir / "cipher", dir / "back"));
    EXPECT_EQ(test::ReadFile(dir / "back"), plain);
    EXPECT_EQ(TCrypt::DecryptBytes(pp, cipher), plain);
  }
  for (const auto& e : v["sha512_hex"].array) EXPECT_EQ(TCrypt::Sha512Hex(e["text"].string), e["hex"].string);
  // A program password entry is the SHA-512 hex of the password followed by the salt. The order
  // matters: putting the salt first would give another digest and no stored entry would match.
  for (const auto& e : v["program_password"].array)
    EXPECT_EQ(TCrypt::Sha512Hex(e["password"].string + std::string(config::ProgramPasswordSalt)), e["entry"].string);
  // An MD5 vector gives its content either directly as text or as a size and pattern for Pattern
  // to expand.
  for (const auto& e : v["md5_hex"].array) {
    const std::string content =
        e.Has("text") ? e["text"].string : Pattern(std::size_t(e["size"].number), e["pattern"]);
    test::WriteFile(dir / "md5", content);
    EXPECT_EQ(TCrypt::Md5FileHex(dir / "md5"), e["hex"].string);
  }
}

// Lengths from 0 to 70000 (every CBC tail length, the 8192-byte boundaries)
// with random pass phrases: both forms equal the ones built from libcrypto.
TEST(TCrypt, FormsMatchLibcryptoAcrossLengths) {
  // A fixed seed makes the lengths, pass phrases and contents the same on each run, so a failure
  // can be repeated. Adding or removing a draw changes all the values drawn after it.
  std::mt19937_64 rng(12);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  // Each boundary gets the 18 lengths from b - 9 to b + 8; for 8192 that is 8183 to 8200. This
  // covers a full 16-byte block on its way across the boundary.
  for (const std::size_t b : {8192, 16384, 65536})
    for (std::size_t d = 0; d < 18; ++d) lengths.push_back(b - 9 + d);
  for (int i = 0; i < 40; ++i) lengths.push_back(rng() % 70001);
  lengths.push_back(70000);
  for (const std::size_t n : lengths) {
    SCOPED_TRACE(n);
    // Pass phrases have 0 to 39 random bytes, so empty ones and ones with zero bytes can occur.
    // Code that treated the pass phrase as a C string would shorten such keys and disagree with
    // the oracle.
    const std::string pp = test::RandomBytes(rng, rng() % 40);
    const std::string plain = test::RandomBytes(rng, n);
    const std::string cipher = TCrypt::EncryptBytes(pp, plain);
    // Comparing against libcrypto comes first: a round trip alone would also pass if encryption
    // and decryption shared the same mistake.
    ASSERT_EQ(ToHex(cipher), ToHex(test::OracleFileForm(pp, plain, true)));
    ASSERT_EQ(TCrypt::DecryptBytes(pp, cipher), plain);
    // The text form is thus checked for lengths 0 to 39 and for multiples of 7, which include
    // 8183, 8190 and 8197 around the first boundary and the final 70000.
    if (n % 7 == 0 || n < 40) {  // CFB8 is slow in the oracle; a sample suffices
      const std::string text = TCrypt::EncryptText(pp, plain);
      ASSERT_EQ(text, test::OracleTextForm(pp, plain));
      ASSERT_EQ(TCrypt::DecryptText(pp, text), plain);
    }
  }
}

// Several megabytes: the buffers of large inputs are sized differently.
TEST(TCrypt, LargeInputsMatchLibcrypto) {
  std::mt19937_64 rng(14);
  // The size is 5242887 bytes, which leaves 7 bytes after the last full 16-byte block. It is also
  // a multiple of 3, so its Base64 form ends without padding.
  const std::string plain = test::RandomBytes(rng, (5 << 20) + 7);
  const std::string text = TCrypt::EncryptText("large", plain);
  ASSERT_EQ(text, test::OracleTextForm("large", plain));
  ASSERT_EQ(TCrypt::DecryptText("large", text), plain);
  const std::string cipher = TCrypt::EncryptBytes("large", plain);
  ASSERT_EQ(cipher, test::OracleFileForm("large", plain, true));
  ASSERT_EQ(TCrypt::DecryptBytes("large", cipher), plain);
  ASSERT_EQ(Base64Encode(plain), test::OracleBase64(plain));
  // Both the strict and the lenient decoder must return the same bytes for well-formed Base64; the
  // lenient one is what the message attachments below go through.
  ASSERT_EQ(Base64Decode(Base64Encode(plain)), plain);
  ASSERT_EQ(Base64DecodeLenient(Base64Encode(plain)), plain);
}

TEST(TCrypt, TextEdgeCases) {
  // An empty text maps to an empty form in both directions, so the text form adds no header or
  // padding of its own.
  EXPECT_EQ(TCrypt::EncryptText("mango", ""), "");
  EXPECT_EQ(TCrypt::DecryptText("mango", ""), "");
  // The length 9 is needed because the text starts with a zero byte; built from the bare literal
  // the string would be empty and the checks below would compare nothing.
  const std::string tricky("\0\r\nline\0\xff", 9);
  const std::string form = TCrypt::EncryptText("", tricky);  // the empty pass phrase is a valid key
  // Encrypting twice gives the same form. The comparisons with stored vectors and fixture files
  // rely on this: a random part in the output would break them all.
  EXPECT_EQ(form, TCrypt::EncryptText("", tricky));
  EXPECT_EQ(TCrypt::DecryptText("", form), tricky);
  // A wrong pass phrase gives wrong bytes of the right length, no error.
  const std::string wrong = TCrypt::DecryptText("other", form);
  EXPECT_EQ(wrong.size(), tricky.size());
  EXPECT_NE(wrong, tricky);
  EXPECT_EQ(TCrypt::Sha512Hex("").size(), 128u);
}

TEST(TCrypt, FileRoundTripsAndInPlace) {
  test::ScratchDir dir;
  std::mt19937_64 rng(13);
  // The sizes cover an empty file, both sides of one AES block, both sides of 8192 bytes, and a
  // file slightly over one mebibyte.
  for (const std::size_t n : {0, 1, 15, 16, 8191, 8192, 8193, 100000, (1 << 20) + 5}) {
    SCOPED_TRACE(n);
    const std::string plain = test::RandomBytes(rng, n);
    test::WriteFile(dir / "p", plain);
    ASSERT_TRUE(TCrypt::EncryptFile("pw", dir / "p", dir / "c"));
    EXPECT_EQ(test::ReadFile(dir / "c"), TCrypt::EncryptBytes("pw", plain));
    // Decrypting onto the source works only if the target is not emptied before the source has
    // been read. After this step "c" holds plain bytes, which is why its cipher is compared
    // beforehand.
    ASSERT_TRUE(TCrypt::DecryptFile("pw", dir / "c", dir / "c"));  // source and target the same file
    EXPECT_EQ(test::ReadFile(dir / "c"), plain);
  }
  // Only the files we made are left: no temporary files behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared
  // with the expected list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"c", "p"}));
}

TEST(TCrypt, FileFailuresLeaveNoNewTargetAndKeepAnOldOne) {
  test::ScratchDir dir;
  test::WriteFile(dir / "plain", "some plain bytes");
  test::WriteFile(dir / "old", "previous content");
  fs::create_directory(dir / "folder");
  struct Case {
    const char* what;
    fs::path source, target;
  };
  const Case cases[] = {
      {"missing source", dir / "missing", dir / "new"},
      {"source is a folder", dir / "folder", dir / "new"},
      {"target folder missing", dir / "plain", dir / "nowhere" / "new"},
      {"target is a folder", dir / "plain", dir / "folder"},
      {"missing source, existing target", dir / "missing", dir / "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs both operations. For decryption the 16 plain bytes are not a proper cipher
    // either, but the unusable path alone has to be enough to make the call return false.
    EXPECT_FALSE(TCrypt::EncryptFile("pw", c.source, c.target));
    EXPECT_FALSE(TCrypt::DecryptFile("pw", c.source, c.target));
  }
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_EQ(test::ReadFile(dir / "old"), "previous content");
  // A folder given as the target must stay in place and stay empty, so no temporary file may be
  // left inside it.
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  // The three entries are "plain", "old" and "folder". A leftover temporary file or a "nowhere"
  // folder created on the way would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 3);
  // The command line program's error line contains this same text, so changing the constant also
  // changes what CliTests expects.
  EXPECT_EQ(kFileIoError, "File IO error");
}

TEST(TCrypt, Md5FileHexOfMissingFileIsTheEmptyDigest) {
  test::ScratchDir dir;
  test::WriteFile(dir / "empty", "");
  // A missing file cannot be told from an empty one by this result. A caller that needs the
  // difference can use Md5OfFileChecked, which returns no value for an unreadable file.
  EXPECT_EQ(TCrypt::Md5FileHex(dir / "missing"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(TCrypt::Md5FileHex(dir / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
}

// The forms inside the reference files: key store images and message fields.
TEST(TCrypt, FixtureFilesDecrypt) {
  const auto manifest = test::LoadJsonFile(kData / "manifest.json");
  int stores = 0, messages = 0;
  for (const auto& f : manifest["files"].array) {
    const std::string kind = f["kind"].string;
    const fs::path file = kData / f["file"].string;
    SCOPED_TRACE(f["file"].string);
    if (kind == "keystore") {
      ++stores;
      // The store key is a fixed prefix followed by the program password. Message bodies and
      // attachments below use prefixes of their own with the message password.
      const std::string pp = std::string(config::StorePassPrefix) + f["program_password"].string;
      const std::string image = TCrypt::DecryptBytes(pp, test::ReadFile(file));
      EXPECT_EQ(image, f["ini_text"].string);
      // Encrypting the image again must reproduce the stored file byte for byte, which shows that
      // writing, and not just reading, keeps to the format.
      EXPECT_EQ(TCrypt::EncryptBytes(pp, image), test::ReadFile(file));
    } else if (kind == "message") {
      const std::string xml = test::ReadFile(file);
      // Cuts the text between the first opening tag and the next search hit for the closing tag;
      // the 2 counts the angle brackets. In "<Type>2</Type>" the value starts at 0 + 4 + 2 = 6,
      // the closing tag is at 7, and one character remains. Both tags must be present, and
      // character entities are not decoded.
      const auto field = [&](const std::string& name) {
        const auto a = xml.find("<" + name + ">") + name.size() + 2;
        return xml.substr(a, xml.find("</" + name + ">") - a);
      };
      if (field("Type") == "2") continue;  // stored without encryption
      ++messages;
      const auto& w = f["written_with"];
      const std::string password = w["message_password"].string;
      const std::string body = field("Body");
      EXPECT_EQ(TCrypt::DecryptText(std::string(config::BodyKeyPrefix) + password, body), w["body_plain"].string);
      EXPECT_EQ(TCrypt::EncryptText(std::string(config::BodyKeyPrefix) + password, w["body_plain"].string), body);
      // A null digest marks a message for which no attachment is recorded. Otherwise the field is
      // decoded from Base64 and then decrypted in the file form, unlike the body, which uses the
      // text form.
      if (!w["zip_sha256"].IsNull()) {
        const std::string zip = TCrypt::DecryptBytes(std::string(config::AttachmentKeyPrefix) + password,
                                                     Base64DecodeLenient(field("Files")));
        EXPECT_EQ(zip.size(), std::size_t(w["zip_size"].number));
        EXPECT_EQ(Sha256Hex(zip), w["zip_sha256"].string);
        // The recorded MD5 is that of the decrypted archive, not of the encrypted field content.
        EXPECT_EQ(ToHex(test::OracleDigest("MD5", zip)), w["files_md5"].string);
      }
    }
  }
  // The totals stop the test from passing when the manifest is empty or a kind is misspelt. A new
  // fixture needs them raised, except for messages of type 2, which are skipped before they are
  // counted.
  EXPECT_EQ(stores, 3);
  EXPECT_EQ(messages, 3);
}

}  // namespace
}  // namespace lockleaf::crypto
