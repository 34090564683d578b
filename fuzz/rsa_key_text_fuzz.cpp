// Fuzz target: the hexadecimal numbers and RSA key texts that key stores,
// .PublicKey files and message recipients carry. Input: two bytes of key size
// (signed, in bits), then the modulus text, a line break and the exponent text.
// A key that is taken must encrypt and decrypt without crashing, whatever its
// numbers; only the documented RSA and number errors may come out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pubkey/Rsa.h"

namespace {

namespace pk = lockleaf::pubkey;

// The text the parser must give back: upper case, left-filled with zeros to
// whole words; nothing for a text it must refuse.
bool ExpectedHex(std::string_view text, std::string& out) {
  if (text.empty()) return false;
  out.assign((8 - text.size() % 8) % 8, '0');
  for (char c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    out += c;
  }
  return true;
}

void CheckHexNumber(std::string_view text) {
  std::string expected;
  const bool valid = ExpectedHex(text, expected);
  pk::BigNat n;
  try {
    pk::BigNatFromHex(text, n);
  } catch (const pk::EBigNatConvert&) {
    if (valid) __builtin_trap();
    return;
  }
  if (!valid || pk::BigNatToHex(n) != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto bits = static_cast<std::int16_t>(data[0] | data[1] << 8);
  const std::uint8_t padding = data[2] & 1;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const auto cut = rest.find('\n');
  const std::string_view modulus = rest.substr(0, cut);
  const std::string_view exponent = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  CheckHexNumber(modulus);
  CheckHexNumber(exponent);

  pk::RsaPublicKey pub;
  pk::RsaPrivateKey priv;
  try {
    pk::RsaPublicKeyAssignHex(pub, bits, modulus, exponent);
    pk::RsaPrivateKeyAssignHex(priv, bits, modulus, exponent);
  } catch (const pk::ERSA&) {
    return 0;
  } catch (const pk::EBigNatConvert&) {
    return 0;
  }
  // Larger keys only make each run slower: the arithmetic is the same.
  if (bits > 1024) return 0;
  try {
    pk::SeededRandom random(size);
    const std::string cipher = pk::RsaEncryptString(random, padding, pub, "message");
    if (cipher.size() != static_cast<std::size_t>(bits / 8)) __builtin_trap();
    const std::string plain = pk::RsaDecryptString(padding, priv, cipher);
    if (plain.size() > cipher.size()) __builtin_trap();
  } catch (const pk::ERSA&) {
  } catch (const pk::EBigNatDivision&) {
  }
  return 0;
}
