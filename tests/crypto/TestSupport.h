// Helpers of the cryptography tests: the shared JSON, file and hex helpers
// under this suite's names, random bytes and libcrypto oracles.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "support/Files.h"
#include "support/Json.h"

namespace lockleaf::crypto::test {

using testsupport::FromHex;
using testsupport::Json;
using testsupport::LoadJsonFile;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::ToHex;
using testsupport::WriteFile;

std::string RandomBytes(std::mt19937_64& rng, std::size_t n);

// libcrypto oracles. cipher: "aes-128-cbc", "aes-192-cfb8", ... (no padding).
std::string OracleCipher(const char* cipher, bool encrypt, std::string_view key, std::string_view iv,
                         std::string_view data);
std::string OracleEcbBlock(std::string_view key, std::string_view block);  // AES-<keylen> of one block
std::string OracleDigest(const char* name, std::string_view data);         // "SHA1", "SHA512", "MD5", "SHA256"
std::string OracleBase64(std::string_view bytes);

// The file form computed independently: CBC over whole blocks by libcrypto,
// then a partial block XORed with the encryption of the last chaining value.
std::string OracleFileForm(std::string_view passPhrase, std::string_view plain, bool encrypt);
// The text form computed independently: 8-bit CFB by libcrypto, then Base64.
std::string OracleTextForm(std::string_view passPhrase, std::string_view plain);
// Key (24 bytes) and IV of a pass phrase, computed with libcrypto.
std::string OracleKey(std::string_view passPhrase);
std::string OracleIv(std::string_view passPhrase);

}  // namespace lockleaf::crypto::test
