// Crash-recovery drafts: round trips under both kinds of key, refusal of every
// damaged, cut or foreign draft, fresh keys per draft, no plain text on disk,
// owner-only modes, and the file handling around them (list, set aside, remove).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "TestSupport.h"
#include "crypto/AesCtr.h"
#include "crypto/Hmac.h"
#include "crypto/KeyWrap.h"
#include "store/Draft.h"
#include "store/DraftFormat.h"

namespace lockleaf::store {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;
using testsupport::ModeOf;

namespace fs = std::filesystem;

// A key pair generated once per size for the whole suite.
struct KeyPair {
  // The seed sets the key, so Own() and Stranger() differ only by being given different seeds.
  // Both structures are initialised before generation fills them in.
  KeyPair(int bits, std::uint64_t seed) {
    pubkey::SeededRandom random(seed);
    pubkey::RsaPublicKeyInit(pub);
    pubkey::RsaPrivateKeyInit(priv);
    pubkey::RsaGenerateKeyPair(random, pub, priv, bits);
  }
  // Balances the two init calls of the constructor. Pairs are handed out by const reference, so
  // each is finalised once.
  ~KeyPair() {
    pubkey::RsaPublicKeyFinalise(pub);
    pubkey::RsaPrivateKeyFinalise(priv);
  }
  pubkey::RsaPublicKey pub;
  pubkey::RsaPrivateKey priv;
};
// The pair is generated on the first call and then lives until the process ends, so the pointers
// that Kinds() takes from it stay valid in all tests.
const KeyPair& Own() {
  static const KeyPair pair(1024, 11);
  return pair;
}
// Plays the other person: a well-formed key of the same size that did not wrap the draft, so a
// refusal cannot come from the key's length.
const KeyPair& Stranger() {
  static const KeyPair pair(1024, 12);
  return pair;
}

// A document's message key: the SHA-1 of prefix and password, then four zero bytes.
const std::array<std::uint8_t, 24> kMessageKey = {0x3a, 0x91, 0x0c, 0x5e, 0x77, 0x18, 0xd2, 0x40,
                                                  0x9b, 0x6f, 0x21, 0xe4, 0x05, 0xcc, 0x83, 0x1d,
                                                  0x62, 0xa7, 0xf0, 0x39, 0,    0,    0,    0};

// One way to key a draft: what the writer wraps the data key with, what the reader needs to get it
// back, and the kind that the draft is expected to show.
struct Kind {
  const char* name;
  DraftWrap wrap;
  DraftUnwrap unwrap;
  DraftWrapKind kind;
};
// The order is relied on: tests take index 0 for the message key and index 1 for the own key. The
// message key is symmetric, so the same value wraps and unwraps, while the own key wraps with the
// public half and unwraps with the private one.
std::vector<Kind> Kinds() {
  return {{"message key", MessageKeyWrap{kMessageKey}, MessageKeyWrap{kMessageKey}, DraftWrapKind::kMessageKey},
          {"own key", OwnPublicKeyWrap{&Own().pub}, OwnPrivateKeyUnwrap{&Own().priv}, DraftWrapKind::kOwnPublicKey}};
}

// CR LF line ends and two- and three-byte UTF-8 characters make any newline or character
// conversion on the way show up as a mismatch.
const std::string kText = "Dear diary,\r\ntoday the k\xc3\xb6nig's secret plan \xe2\x80\x94 unsaved.\r\n";

// Everything is fixed, the time included, so that expected bytes can be worked out. The label is
// left unset, which makes the wrapped key start at byte 13; tests that compute offsets depend on
// this.
Draft MakeDraft(std::string_view text = kText, std::string name = "diary.xml") {
  Draft d;
  d.text = text;
  d.fileName = std::move(name);
  d.messageType = kTypeSent;
  d.savedAt = std::chrono::sys_seconds(std::chrono::seconds(1797000123));
  return d;
}

// WriteDraft gives no path when it has no key to wrap with. Turning that into an exception lets
// callers use the path directly; a StoreError from the writer passes through unchanged.
fs::path Write(const fs::path& folder, const Kind& k, const Draft& d = MakeDraft(), std::string_view name = "doc-1") {
  pubkey::OsRandom random;
  const auto path = WriteDraft(folder, name, d, k.wrap, random);
  if (!path) throw std::runtime_error("no draft written");
  return *path;
}

// The kind of refusal, or nothing when the draft was given back.
std::optional<DraftError::Kind> Refusal(const fs::path& path, const DraftUnwrap& unwrap) {
  // Only DraftError counts as a refusal. Any other exception leaves this function and fails the
  // calling test, so a crash-like error cannot pass for a proper refusal.
  try {
    ReadDraft(path, unwrap);
    return std::nullopt;
  } catch (const DraftError& e) {
    return e.kind;
  }
}

TEST(Draft, RoundTripsUnderBothKindsOfKey) {
  struct Content {
    std::string text;
    std::string fileName;
    int type;
  };
  // The rows cover the edges: empty text and name, a text longer than a 16-bit length could hold
  // (70002 bytes), a path with a separator and a non-ASCII letter, and a NUL inside the text,
  // whose explicit length of 10 keeps the literal from ending there. Type -1 checks that the sign
  // survives.
  const Content contents[] = {{kText, "diary.xml", kTypePassword},
                              {"", "", kTypePlain},
                              {std::string(70000, 'x') + "\r\n", "a folder/with \xc3\xa9 name.xml", kTypeSent},
                              {std::string("nul\0inside", 10), "n", -1}};
  for (const auto& k : Kinds()) {
    for (const auto& c : contents) {
      SCOPED_TRACE(std::string(k.name) + " " + c.fileName);
      ScratchDir dir;
      Draft d = MakeDraft(c.text, c.fileName);
      d.messageType = c.type;
      const fs::path path = Write(dir.Path(), k, d);
      // The file name is the draft name plus the extension; the document's own name has no part in
      // it.
      EXPECT_EQ(path, dir / "doc-1.lldraft");
      const Draft back = ReadDraft(path, k.unwrap);
      EXPECT_EQ(back.text.View(), c.text);
      EXPECT_EQ(back.fileName, c.fileName);
      EXPECT_EQ(back.messageType, c.type);
      EXPECT_EQ(back.savedAt, d.savedAt);
    }
  }
}

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
// Each byte shifts the earlier ones up, so 00 00 01 02 gives 1 * 256 + 2 = 258. The cast to an
// unsigned byte stops values from 0x80 up from being sign-extended over the higher bits. At most
// eight bytes fit.
std::uint64_t BigEndian(std::string_view s) {
  std::uint64_t v = 0;
  for (const char c : s) v = (v << 8) | std::uint8_t(c);
  return v;
}

// Decodes a message key draft step by step from its documented layout: key
// wrap of the data key, HMAC-SHA-256 labels for the two keys, the tag over
// everything before it, AES-256-CTR from the IV, then the payload fields.
TEST(Draft, FollowsItsDocumentedLayout) {
  ScratchDir dir;
  const std::string file = ReadFile(Write(dir.Path(), Kinds()[0]));
  // 13 bytes of header with label length, 40 of wrapped key, 16 of IV, 16 of fixed payload fields
  // and 32 of tag. The size must be larger still, as name and text are not empty, and the fixed
  // offsets below rely on it.
  ASSERT_GT(file.size(), 13u + 40 + 16 + 16 + 32);
  // After the eight magic bytes come version 2, wrap kind 1, the key length as two big-endian
  // bytes (0x0028 = 40) and the label length 0. The count of 13 is needed because the literal
  // contains NULs.
  EXPECT_EQ(file.substr(0, 13), std::string("LLDRAFT\0\x02\x01\x00\x28\x00", 13)) << "an empty label";
  // AES key wrap adds eight bytes of integrity check, so 40 wrapped bytes hold a 32-byte data key.
  // An empty result means that the check did not match.
  const auto dataKey = crypto::AesKeyUnwrap(kMessageKey, Bytes(file.substr(13, 40)));
  ASSERT_TRUE(dataKey.has_value());
  // Each key is the HMAC of its label and a closing 0x01 byte under the data key, the same as the
  // first block of HKDF-Expand. Different labels give independent keys for cipher and MAC;
  // changing a label would make existing drafts unreadable.
  const auto derive = [&](std::string label) {
    label.push_back('\x01');
    return crypto::HmacSha256Of(*dataKey, Bytes(label));
  };
  const auto cipherKey = derive("Lockleaf draft cipher key"), macKey = derive("Lockleaf draft MAC key");
  const std::size_t tagAt = file.size() - 32;
  // The tag covers the header, the wrapped key and the IV as well as the ciphertext.
  const auto tag = crypto::HmacSha256Of(macKey, Bytes(std::string_view(file).substr(0, tagAt)));
  EXPECT_EQ(std::string(tag.begin(), tag.end()), file.substr(tagAt));

  crypto::AesCtr::CounterBlock iv{};
  // The IV starts at 13 + 40 = 53 and the ciphertext at 53 + 16 = 69, running up to the tag.
  std::copy_n(file.begin() + 53, 16, iv.begin());
  std::string payload = file.substr(69, tagAt - 69);
  // Counter mode XORs with a key stream, so applying it again decrypts. Input and output are the
  // same buffer here.
  crypto::AesCtr(cipherKey, iv)
      .Apply(Bytes(payload), {reinterpret_cast<std::uint8_t*>(payload.data()), payload.size()});
  const Draft d = MakeDraft();
  // The cast works for a type that is not negative; -1 would widen to 64 set bits and not equal a
  // four-byte field.
  EXPECT_EQ(BigEndian(payload.substr(0, 4)), std::uint64_t(d.messageType));
  EXPECT_EQ(BigEndian(payload.substr(4, 8)), std::uint64_t(d.savedAt.time_since_epoch().count()));
  EXPECT_EQ(BigEndian(payload.substr(12, 4)), d.fileName.size());
  // The fixed fields take 4 + 8 + 4 = 16 bytes. The name has its length in front, but the text has
  // none and simply runs to the end of the payload.
  EXPECT_EQ(payload.substr(16), d.fileName + kText);
}

// A missing key is reported by an empty result and not by an exception, and it is noticed before
// the folder is created.
TEST(Draft, WithoutAKeyNothingIsWritten) {
  ScratchDir dir;
  pubkey::OsRandom random;
  EXPECT_EQ(WriteDraft(dir / "drafts", "doc-1", MakeDraft(), NoDraftKey{}, random), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "drafts"));
}

// A 512-bit block is 64 bytes, and OAEP even with SHA-1 takes 42 of them, leaving 22 for a 32-byte
// key. The 20-byte key is no AES key size. In both cases the folder must stay empty, without even
// a temporary file.
TEST(Draft, AKeyThatCannotWrapWritesNothing) {
  const KeyPair tiny(512, 5);  // too short a block for OAEP to carry the data key
  const std::array<std::uint8_t, 20> oddKey{};
  const DraftWrap wraps[] = {OwnPublicKeyWrap{&tiny.pub}, MessageKeyWrap{oddKey}};
  for (const auto& wrap : wraps) {
    ScratchDir dir;
    pubkey::OsRandom random;
    EXPECT_THROW(WriteDraft(dir.Path(), "doc-1", MakeDraft(), wrap, random), StoreError);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
  }
}

// Header 12 bytes, the label's length (the label is empty), the wrapped key, 16 bytes of
// IV, the ciphertext, 32 bytes of tag.
struct Region {
  const char* name;
  // Offsets in the file; from is included and to is not, so neighbouring regions share a boundary.
  std::size_t from, to;
  std::optional<DraftError::Kind> kind;  // nothing where either refusal is right
};
// Works only for drafts with an empty label. With 40 wrapped bytes the key is 13 to 53, the IV 53
// to 69 and the ciphertext starts at 69; with 128 they are 13 to 141, 141 to 157 and 157. A change
// in the wrapped key looks the same as a wrong key, while later changes are caught as damage.
std::vector<Region> Regions(std::size_t wrappedBytes, std::size_t fileBytes) {
  const std::size_t key = 13, iv = key + wrappedBytes, text = iv + 16, tag = fileBytes - 32;
  return {{"magic and version", 0, 9, DraftError::Kind::kDamaged}, {"wrap kind and key length", 9, 12, std::nullopt},
          {"label length", 12, 13, std::nullopt},
          {"wrapped key", key, iv, DraftError::Kind::kWrongKey},   {"IV", iv, text, DraftError::Kind::kDamaged},
          {"ciphertext", text, tag, DraftError::Kind::kDamaged},   {"tag", tag, fileBytes, DraftError::Kind::kDamaged}};
}

TEST(Draft, AFlippedBitAnywhereIsRefused) {
  for (const auto& k : Kinds()) {
    ScratchDir dir;
    const fs::path path = Write(dir.Path(), k);
    const std::string good = ReadFile(path);
    // The RSA result is as long as the modulus: 1024 bits are 128 bytes.
    const std::size_t wrapped = k.kind == DraftWrapKind::kMessageKey ? 40 : 128;
    for (const auto& r : Regions(wrapped, good.size())) {
      for (std::size_t at = r.from; at < r.to; ++at) {
        // One bit per byte keeps the run short, and the position moves with the offset so that all
        // eight bits get their turn.
        const int bit = int(at % 8);
        SCOPED_TRACE(std::string(k.name) + " " + r.name + " byte " + std::to_string(at) + " bit " +
                     std::to_string(bit));
        std::string bad = good;
        bad[at] = char(bad[at] ^ (1 << bit));
        WriteFile(path, bad);
        const auto refusal = Refusal(path, k.unwrap);
        // Must stop here on failure, because the next check dereferences the value.
        ASSERT_TRUE(refusal.has_value());
        if (r.kind) {
          EXPECT_EQ(*refusal, *r.kind);
        }
      }
    }
    // The untouched bytes, written back the same way, open again, so the refusals came from the
    // flipped bits and not from rewriting the file.
    WriteFile(path, good);
    EXPECT_EQ(Refusal(path, k.unwrap), std::nullopt);
  }
}

TEST(Draft, AnotherKeyIsRefused) {
  std::array<std::uint8_t, 24> otherMessageKey = kMessageKey;
  // A single differing bit is enough to make it another key.
  otherMessageKey[0] ^= 0x80;
  const std::array<std::uint8_t, 16> shortMessageKey{};
  // Initialised but never generated, this stands for a user who has no key pair.
  pubkey::RsaPrivateKey empty;
  pubkey::RsaPrivateKeyInit(empty);
  struct Case {
    const char* name;
    std::size_t kindIndex;
    DraftUnwrap unwrap;
  };
  // A key of the wrong type or size is reported as a wrong key, not as damage, since the draft
  // itself is intact and still opens with the right one.
  const Case cases[] = {
      {"another message key", 0, MessageKeyWrap{otherMessageKey}},
      {"a message key of another size", 0, MessageKeyWrap{shortMessageKey}},
      {"a private key for a message key draft", 0, OwnPrivateKeyUnwrap{&Own().priv}},
      {"another private key", 1, OwnPrivateKeyUnwrap{&Stranger().priv}},
      {"no private key", 1, OwnPrivateKeyUnwrap{&empty}},
      {"a message key for an own key draft", 1, MessageKeyWrap{kMessageKey}},
  };
  const auto kinds = Kinds();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path path = Write(dir.Path(), kinds[c.kindIndex]);
    EXPECT_EQ(Refusal(path, c.unwrap), DraftError::Kind::kWrongKey);
  }
  // The checks in the loop are EXPECTs, which do not return early, so a mismatch still reaches
  // this call.
  pubkey::RsaPrivateKeyFinalise(empty);
}

TEST(Draft, ACutOrLengthenedDraftIsRefused) {
  for (const auto& k : Kinds()) {
    ScratchDir dir;
    const fs::path path = Write(dir.Path(), k);
    const std::string good = ReadFile(path);
    const std::size_t wrapped = k.kind == DraftWrapKind::kMessageKey ? 40 : 128;
    // The cuts fall in the magic, before the label length, inside the wrapped key, one byte short
    // of the IV's end, further on, before the tag and inside it. For a message key draft the third
    // to fifth are 12, 32 and 68. Either refusal is accepted, as a cut can hit the key or the
    // data.
    const std::size_t cuts[] = {
        0, 5, 12, 12 + wrapped / 2, 12 + wrapped + 16, good.size() / 2 + 20, good.size() - 32, good.size() - 1};
    for (const std::size_t n : cuts) {
      SCOPED_TRACE(std::string(k.name) + " cut to " + std::to_string(n));
      WriteFile(path, good.substr(0, n));
      EXPECT_TRUE(Refusal(path, k.unwrap).has_value());
    }
    // The tag is the last 32 bytes, so one extra byte shifts both it and the range it covers. The
    // wrapped key is untouched, which is why this must count as damage.
    WriteFile(path, good + '\0');
    EXPECT_EQ(Refusal(path, k.unwrap), DraftError::Kind::kDamaged) << k.name;
  }
}

// Same content under the same key must still give unrelated files. If a data key and IV were ever
// repeated, counter mode would reuse its key stream, and XORing two drafts would give the XOR of
// their texts.
TEST(Draft, EachDraftHasAFreshKeyAndIv) {
  for (const auto& k : Kinds()) {
    SCOPED_TRACE(k.name);
    ScratchDir dir;
    const std::string first = ReadFile(Write(dir.Path(), k, MakeDraft(), "a"));
    const std::string second = ReadFile(Write(dir.Path(), k, MakeDraft(), "b"));
    ASSERT_EQ(first.size(), second.size());
    const std::size_t wrapped = k.kind == DraftWrapKind::kMessageKey ? 40 : 128;
    EXPECT_EQ(first.substr(0, 12), second.substr(0, 12));
    EXPECT_NE(first.substr(12, wrapped), second.substr(12, wrapped));
    EXPECT_NE(first.substr(12 + wrapped, 16), second.substr(12 + wrapped, 16));
    EXPECT_NE(first.substr(28 + wrapped), second.substr(28 + wrapped));
  }
}

TEST(Draft, TheFileHoldsNoPlainText) {
  const std::string text = "The combination of the safe is 31-41-59 and nobody must read it.\r\n";
  for (const auto& k : Kinds()) {
    SCOPED_TRACE(k.name);
    ScratchDir dir;
    Write(dir.Path(), k, MakeDraft(text, "secret-plans.xml"));
    // Only the draft itself is left in the folder: no temporary or plain copy.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir.Path())) files.push_back(e.path());
    ASSERT_EQ(files, std::vector<fs::path>{dir / "doc-1.lldraft"});
    const std::string bytes = ReadFile(files[0]);
    // The last needle comes from the document's name, which is encrypted in the payload along with
    // the text.
    for (const std::string_view needle : {std::string_view("combination"), std::string_view("31-41-59"),
                                          std::string_view("nobody must"), std::string_view("secret-plans")})
      EXPECT_EQ(bytes.find(needle), std::string::npos) << needle;
  }
}

TEST(Draft, FileAndFolderAreOwnerOnlyWhateverTheUmask) {
  ScratchDir dir;
  fs::create_directory(dir / "existing");
  ::chmod((dir / "existing").c_str(), 0755);
  // With no umask to strip bits, the modes seen below can only come from the store's own code. The
  // mask belongs to the whole process, so it is put back before the checks.
  const mode_t old = ::umask(0);
  const fs::path made = Write(dir / "new" / "drafts", Kinds()[0]);
  const fs::path reused = Write(dir / "existing", Kinds()[0]);
  ::umask(old);
  EXPECT_EQ(ModeOf(made), 0600u);
  EXPECT_EQ(ModeOf(dir / "new" / "drafts"), 0700u);
  EXPECT_EQ(ModeOf(reused), 0600u);
  // A folder that was there before, with mode 0755, is tightened too.
  EXPECT_EQ(ModeOf(dir / "existing"), 0700u);
}

// Following the link would put drafts in a folder somebody else may have chosen, so the target
// must stay empty.
TEST(Draft, AFolderThatIsALinkIsRefused) {
  ScratchDir dir;
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "drafts");
  EXPECT_THROW(Write(dir / "drafts", Kinds()[0]), StoreError);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST(Draft, ANewDraftReplacesTheOldOneOfTheSameName) {
  ScratchDir dir;
  const auto k = Kinds()[0];
  Write(dir.Path(), k, MakeDraft("first"));
  const fs::path path = Write(dir.Path(), k, MakeDraft("second"));
  EXPECT_EQ(ReadDraft(path, k.unwrap).text.View(), "second");
  // One entry, so the first draft is overwritten and not kept beside the second.
  EXPECT_EQ(ListDrafts(dir.Path()).size(), 1u);
}

TEST(Draft, ADamagedDraftIsSetAsideAndNoLongerListed) {
  ScratchDir dir;
  const auto k = Kinds()[0];
  const fs::path path = Write(dir.Path(), k);
  std::string bytes = ReadFile(path);
  // Byte size - 40 lies eight bytes before the 32-byte tag, inside the ciphertext. The key still
  // unwraps, so the refusal is damage and not a wrong key.
  bytes[bytes.size() - 40] ^= 1;
  WriteFile(path, bytes);
  ASSERT_EQ(Refusal(path, k.unwrap), DraftError::Kind::kDamaged);

  // Setting aside renames the file and leaves its bytes alone. The new name no longer ends in
  // .lldraft, which takes it off the list.
  EXPECT_EQ(SetDraftAside(path), dir / "doc-1.lldraft.damaged");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(ReadFile(dir / "doc-1.lldraft.damaged"), bytes);
  EXPECT_TRUE(ListDrafts(dir.Path()).empty());
  // A second damaged draft of the same name keeps the first one.
  WriteFile(path, "not a draft");
  EXPECT_EQ(SetDraftAside(path), dir / "doc-1.lldraft.1.damaged");
  EXPECT_EQ(ReadFile(dir / "doc-1.lldraft.damaged"), bytes);
}

TEST(Draft, ListShowsDraftsNewestFirstWithTheirKind) {
  ScratchDir dir;
  // A folder that does not exist yet means no drafts, not an error.
  EXPECT_TRUE(ListDrafts(dir / "missing").empty());
  const auto kinds = Kinds();
  const fs::path older = Write(dir.Path(), kinds[1], MakeDraft(kText, ""), "older");
  // The full path goes into the encrypted payload, and only the label set below stands readable in
  // the header.
  Draft labelled = MakeDraft(kText, "private-folder-name/diary.xml");
  labelled.label = "diary.xml";
  const fs::path newer = Write(dir.Path(), kinds[0], labelled, "newer");
  // Both drafts carry the same saved time, and it is encrypted anyway, so the order has to come
  // from the files' modification times.
  fs::last_write_time(older, fs::file_time_type::clock::now() - std::chrono::hours(1));
  WriteFile(dir / "junk.lldraft", "no draft at all");
  fs::last_write_time(dir / "junk.lldraft", fs::file_time_type::clock::now() - std::chrono::hours(2));
  WriteFile(dir / "other.lldraft.damaged", "set aside");
  WriteFile(dir / "doc.lldraft.tmp-a1b2c3", "half written");
  fs::create_symlink(newer, dir / "link.lldraft");

  const auto list = ListDrafts(dir.Path());
  // Of six entries three are listed. The set-aside and temporary files have other endings, and the
  // link is skipped although its name fits. Junk stays listed, but without a wrap kind.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "newer");
  EXPECT_EQ(list[0].path, newer);
  EXPECT_EQ(list[0].wrap, DraftWrapKind::kMessageKey);
  EXPECT_EQ(list[0].label, "diary.xml");
  EXPECT_EQ(list[1].name, "older");
  EXPECT_EQ(list[1].wrap, DraftWrapKind::kOwnPublicKey);
  EXPECT_EQ(list[1].label, "");
  EXPECT_EQ(list[2].name, "junk");
  EXPECT_EQ(list[2].wrap, std::nullopt);
  // The label is all of the path that can be read without the key.
  EXPECT_EQ(ReadFile(newer).find("private-folder-name"), std::string::npos);
  EXPECT_EQ(ReadDraft(newer, kinds[0].unwrap).label, "diary.xml");
  std::string forged = ReadFile(newer);
  // The label starts at byte 13, after its length byte. Changing its first letter leaves the
  // lengths and the wrapped key valid, so only the tag can notice it.
  forged[13] = 'D';
  WriteFile(newer, forged);
  EXPECT_EQ(Refusal(newer, kinds[0].unwrap), DraftError::Kind::kDamaged) << "the label is authenticated";
}

TEST(Draft, ALongLabelIsCutAtACharacterBoundary) {
  const std::string leaf = std::string(254, 'a') + "\xc3\xa9" + ".xml";  // the two-byte letter crosses byte 255
  EXPECT_EQ(draft::CutLabel(leaf), std::string(254, 'a'));
  // 253 + 2 = 255 bytes just fit, so the letter is kept whole and only the extension is dropped.
  EXPECT_EQ(draft::CutLabel(std::string(253, 'a') + "\xc3\xa9" + ".xml"), std::string(253, 'a') + "\xc3\xa9");
  EXPECT_EQ(draft::CutLabel("plain.xml"), "plain.xml");
  EXPECT_EQ(draft::CutLabel(""), "");
}

// The draft key depends on the password alone: a second object built from the same password opens
// the draft, and one from a password differing in its last character does not.
TEST(Draft, TheMessageDraftKeyFollowsThePasswordAndOpensTheDraft) {
  ScratchDir dir;
  pubkey::SeededRandom random(7);
  const MessageDraftKey key(MessageKey::FromPassword("Juniper*Falls*31"));
  const auto path = WriteDraft(dir.Path(), "doc", MakeDraft(), key.Wrap(), random);
  ASSERT_TRUE(path);
  const MessageDraftKey same(MessageKey::FromPassword("Juniper*Falls*31"));
  EXPECT_EQ(std::string(ReadDraft(*path, same.Wrap()).text.View()), std::string(kText));
  const MessageDraftKey other(MessageKey::FromPassword("Juniper*Falls*32"));
  EXPECT_EQ(Refusal(*path, other.Wrap()), DraftError::Kind::kWrongKey);
}

TEST(Draft, RemoveDeletesTheDraftAndAcceptsAMissingOne) {
  ScratchDir dir;
  const fs::path path = Write(dir.Path(), Kinds()[0]);
  RemoveDraft(path);
  EXPECT_FALSE(fs::exists(path));
  // A draft that is already gone is the wanted end state, so removing it twice is no error.
  EXPECT_NO_THROW(RemoveDraft(path));
}

TEST(Draft, NamesAreFreshAndOnlySafeNamesAreTaken) {
  pubkey::OsRandom random;
  const std::string a = NewDraftName(random), b = NewDraftName(random);
  EXPECT_NE(a, b);
  ScratchDir dir;
  // A generated name has to pass the same check that turns down the names below.
  EXPECT_EQ(Write(dir.Path(), Kinds()[0], MakeDraft(), a), dir / (a + ".lldraft"));
  // The name becomes part of a path, so separators, a leading dot, spaces, an empty name and 65
  // characters are turned down. This is an invalid_argument, a caller's mistake, and not a
  // StoreError.
  const std::string badNames[] = {"", "../escape", "a/b", ".hidden", "with space", std::string(65, 'a')};
  for (const std::string& bad : badNames) {
    EXPECT_THROW(WriteDraft(dir.Path(), bad, MakeDraft(), Kinds()[0].wrap, random), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace lockleaf::store
