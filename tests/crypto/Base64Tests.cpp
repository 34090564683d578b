// Base64: RFC 4648 vectors, the positional, lenient and strict decoders, and the
// streaming encoder and lenient decoder under random chunking.
#include <gtest/gtest.h>

#include "LockleafConfig.h"
#include "TestSupport.h"
#include "crypto/Base64.h"

namespace lockleaf::crypto {
namespace {

using test::FromHex;
using test::ToHex;

test::Json Vectors() { return test::LoadJsonFile(std::filesystem::path(config::TestDataDir) / "primitives.json"); }

TEST(Base64, ReferenceVectors) {
  const auto v = Vectors();
  for (const auto& e : v["base64_encode"].array) {
    SCOPED_TRACE(e["text"].string);
    EXPECT_EQ(Base64Encode(FromHex(e["bytes_hex"].string)), e["text"].string);
    EXPECT_EQ(ToHex(Base64Decode(e["text"].string)), e["bytes_hex"].string);
  }
  for (const auto& e : v["base64_decode"].array) {
    SCOPED_TRACE(e["text"].string);
    EXPECT_EQ(ToHex(Base64Decode(e["text"].string)), e["bytes_hex"].string);
  }
  for (const auto& e : v["base64_decode_lenient"].array) {
    SCOPED_TRACE(e["text"].string);
    EXPECT_EQ(ToHex(Base64DecodeLenient(e["text"].string)), e["bytes_hex"].string);
  }
}

TEST(Base64, PositionalDecoderRules) {
  struct Case {
    const char* text;
    const char* hex;
  };
  const Case cases[] = {
      {"QQ", ""},                  // leftover characters are ignored
      {"QUJDRA=", "414243"},       // three left over
      {"QQ==QUJD", "41414243"},    // decoding goes on after a padded group
      {"QQ=A", "41"},              // third '=' gives one byte whatever follows
      {"QUI=QUI=", "41424142"},
      {"=QUJ", "fd0509"},          // '=' first has the value 255
      {"Q===", "4f"},              // first byte only; x1 = 255 gives 0x0F
      {"Q!JD", "400243"},          // a foreign character counts as 0 but holds its place
      {"QU\nD", "414003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToHex(Base64Decode(c.text)), c.hex);
  }
}

TEST(Base64, LenientDecoderRules) {
  struct Case {
    const char* text;
    const char* hex;
  };
  const Case cases[] = {
      {"Q\r\nU J\tD", "414243"},
      {"QUJD\nQQ==\nQUJD", "41424341"},  // text after the first padded group is ignored
      {"QUJD=QUJD", "414243"},           // '=' first in its group: nothing, and the end
      {"QUJDQ=JD", "414243"},            // '=' second: nothing more
      {"QUI=", "4142"},
      {"QUJDQUI", "4142434142"},         // a group cut short reads as padded
      {"QUJDQU", "41424341"},
      {"QUJDQ", "414243"},
      {"!!**", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToHex(Base64DecodeLenient(c.text)), c.hex);
  }
}

TEST(Base64, StrictDecoderAcceptsOnlyWellFormedText) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    const char* hex;  // nullptr: refused
  };
  const Case cases[] = {
      {"", ""},
      {"QUJD", "414243"},
      {"QUI=", "4142"},
      {"QQ==", "41"},
      {"QUJDQQ==", "41424341"},
      {"QU\r\nJD\n", "414243"},  // line breaks of other writers
      {"\r\n", ""},
      {"QUJ", nullptr},  // not a multiple of 4
      {"QUJDQ", nullptr},
      {"QU JD", nullptr},  // blanks are not line breaks
      {"QU\tD", nullptr},
      {"QUJ!", nullptr},
      {"QQ==QUJD", nullptr},  // "=" before the end
      {"QUJDQ===", nullptr},
      {"Q=I=", nullptr},
      {"=QUJ", nullptr},
      {"QQ=A", nullptr},
      {"QR==", nullptr},  // unused bits not zero
      {"QUJ=", nullptr},
      {"QUI\x80", nullptr},
      {"QU\0D"s, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const auto decoded = Base64DecodeStrict(c.text);
    if (c.hex == nullptr) {
      EXPECT_FALSE(decoded.has_value()) << ToHex(decoded.value_or(""));
    } else {
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(ToHex(*decoded), c.hex);
    }
  }
}

TEST(Base64, RandomBytesRoundTripAndMatchLibcrypto) {
  std::mt19937_64 rng(4);
  for (int i = 0; i < 300; ++i) {
    const std::string data = test::RandomBytes(rng, rng() % (i < 100 ? 40 : 5000));
    const std::string text = Base64Encode(data);
    ASSERT_EQ(text, test::OracleBase64(data));
    ASSERT_EQ(Base64Decode(text), data);
    ASSERT_EQ(Base64DecodeLenient(text), data);
    ASSERT_EQ(Base64DecodeStrict(text), data);
    std::string wrapped;
    for (std::size_t at = 0; at < text.size(); at += 76) wrapped += text.substr(at, 76) + "\r\n";
    ASSERT_EQ(Base64DecodeStrict(wrapped), data);
  }
}

TEST(Base64, StreamEncoderEqualsWholeEncodeForAnyChunking) {
  std::mt19937_64 rng(9);
  for (int i = 0; i < 200; ++i) {
    const std::string data = test::RandomBytes(rng, rng() % 3000);
    Base64StreamEncoder enc;
    std::string out;
    for (std::size_t at = 0; at < data.size();) {
      const std::size_t take = std::min<std::size_t>(data.size() - at, rng() % 9);
      enc.Update(std::string_view(data).substr(at, take), out);
      at += take;
    }
    enc.Final(out);
    ASSERT_EQ(out, Base64Encode(data));
  }
}

TEST(Base64, PositionalStreamDecoderEqualsWholeDecodeForAnyChunking) {
  std::mt19937_64 rng(15);
  for (int i = 0; i < 200; ++i) {
    std::string text = Base64Encode(test::RandomBytes(rng, rng() % 600));
    // Padded groups in the middle, foreign characters and a leftover at the end.
    if (rng() % 2) text += "QQ==" + Base64Encode(test::RandomBytes(rng, rng() % 30));
    if (rng() % 3 == 0 && !text.empty()) text[rng() % text.size()] = '\n';
    text += std::string("QUJ").substr(0, rng() % 4);
    Base64StreamDecoder dec;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t take = std::min<std::size_t>(text.size() - at, rng() % 11);
      dec.Update(std::string_view(text).substr(at, take), out);
      at += take;
    }
    dec.Final(out);
    ASSERT_EQ(ToHex(out), ToHex(Base64Decode(text))) << text;
  }
}

// Line breaks and spaces anywhere, text after the padding, groups cut short:
// any split of the text into chunks gives the one-call result.
TEST(Base64, LenientStreamDecoderEqualsWholeDecodeForAnyChunking) {
  std::mt19937_64 rng(10);
  const std::string noise = " \r\n\t!*";
  for (int i = 0; i < 300; ++i) {
    std::string text = Base64Encode(test::RandomBytes(rng, rng() % 500));
    if (rng() % 3 == 0) text += Base64Encode(test::RandomBytes(rng, rng() % 10));  // after the padding
    if (rng() % 4 == 0 && !text.empty()) text.resize(rng() % text.size());            // cut anywhere
    std::string messy;
    for (const char c : text) {
      while (rng() % 5 == 0) messy += noise[rng() % noise.size()];
      messy += c;
    }
    const std::string whole = Base64DecodeLenient(messy);
    EXPECT_EQ(whole, Base64DecodeLenient(text));
    Base64LenientStreamDecoder dec;
    std::string out;
    for (std::size_t at = 0; at < messy.size();) {
      const std::size_t take = std::min<std::size_t>(messy.size() - at, rng() % 11);
      dec.Update(std::string_view(messy).substr(at, take), out);
      at += take;
    }
    dec.Final(out);
    ASSERT_EQ(ToHex(out), ToHex(whole)) << messy;
  }
}

}  // namespace
}  // namespace lockleaf::crypto
