// lockleaf-cli commands of the public-key layer: key generate, rsa encrypt|decrypt.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>

#include "CliSupport.h"
#include "Commands.h"
#include "crypto/Base64.h"
#include "pubkey/Rsa.h"

namespace lockleaf::cli {

namespace lp = lockleaf::pubkey;

namespace {

// Parses the options of the key and rsa commands, hands them to the pubkey layer and writes the
// result to standard output. RunKeyCommand makes a pair and prints it as JSON. RunRsaCommand
// builds a key from hex text and encrypts or decrypts standard input with it. Both take their
// options from ArgReader first and read the positionals afterwards, and both report bad arguments
// as UsageError. Text holding a private exponent or a decrypted message is wiped after the write,
// whether or not the write succeeds.
int32_t ParseKeySize(const std::string& text, const char* option) {
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be consumed: "2048k" stops at the k, so end falls short and it is
  // refused. An empty text, a leading space or plus sign and a value beyond 32 bits such as
  // 3000000000 fail too.
  if (ec != std::errc() || end != text.data() + text.size())
    throw UsageError(std::string(option) + " needs a decimal number");
  return value;
}

std::string Require(ArgReader& args, const char* name) {
  // Only a missing option fails here; one given with an empty value is returned as it is.
  auto value = args.Option(name);
  if (!value) throw UsageError(std::string("--") + name + " is required");
  return *value;
}

}  // namespace

int RunKeyCommand(Invocation& inv) {
  ArgReader args(inv.words);
  if (args.WantsHelp() || inv.words.empty()) {
    std::cout << "Usage: lockleaf-cli key generate --bits N\n"
                 "Generates an RSA key pair (1024, 2048, 3072 or 4096 bits are offered) and prints\n"
                 "{\"keysize\": N, \"public\": HEX, \"private\": HEX, \"modulus\": HEX}. Nothing is stored.\n";
    // A bare "key" prints the same usage text as --help but counts as a usage error, hence 2
    // instead of 0.
    return inv.words.empty() ? 2 : 0;
  }
  const std::string bitsText = Require(args, "bits");
  const auto rest = args.Positionals();
  if (rest.size() != 1 || rest[0] != "generate") throw UsageError("key: expected 'generate'");
  const int32_t bits = ParseKeySize(bitsText, "--bits");

  lp::OsRandom source;
  lp::RsaPublicKey publicKey;
  lp::RsaPrivateKey privateKey;
  const bool showProgress = StderrIsTerminal();
  long candidates = 0;
  lp::RsaProgress progress;
  // Without a terminal on standard error, progress stays default-constructed, so a redirected log
  // receives no carriage returns.
  if (showProgress) {
    progress = [&candidates](int prime) {
      // The count runs on across both primes. Every 16th candidate rewrites the same line, so the
      // first output appears at candidate 16.
      if (++candidates % 16 == 0) std::cerr << "\rgenerating key: prime " << prime << ", candidate " << candidates << std::flush;
    };
  }
  lp::RsaGenerateKeyPair(source, publicKey, privateKey, bits, progress);
  // Goes back to column 0 and erases the progress line, so later output does not run into it.
  if (showProgress) std::cerr << "\r\033[K" << std::flush;

  std::string privateHex = lp::BigNatToHex(privateKey.PrivateExponent);
  std::string json = "{\"keysize\": " + std::to_string(bits) + ", \"public\": \"" + lp::BigNatToHex(publicKey.Exponent) +
                     "\", \"private\": \"" + privateHex + "\", \"modulus\": \"" + lp::BigNatToHex(publicKey.Modulus) +
                     "\"}\n";
  crypto::SecureWipe(privateHex);
  try {
    // A failed write throws, so the text with the private exponent is wiped in the handler before
    // the error travels on.
    WriteStdout(json);
  } catch (...) {
    crypto::SecureWipe(json);
    throw;
  }
  crypto::SecureWipe(json);
  return 0;
}

int RunRsaCommand(Invocation& inv) {
  ArgReader args(inv.words);
  if (args.WantsHelp() || inv.words.empty()) {
    std::cout << "Usage: lockleaf-cli rsa encrypt --keysize N --modulus HEX --exponent HEX [--oaep]\n"
                 "         standard input: the message bytes; standard output: Base64 of the ciphertext\n"
                 "       lockleaf-cli rsa decrypt --keysize N --modulus HEX --private-file F [--oaep]\n"
                 "         F holds the private exponent's hex text; standard input: the Base64 ciphertext;\n"
                 "         standard output: the message bytes\n";
    return inv.words.empty() ? 2 : 0;
  }
  const bool oaep = args.Flag("oaep");
  const int32_t keyBits = ParseKeySize(Require(args, "keysize"), "--keysize");
  const std::string modulus = Require(args, "modulus");
  // Both key options are read whichever command follows, so that each command can refuse the one
  // belonging to the other.
  const auto exponent = args.Option("exponent");
  const auto privateFile = args.Option("private-file");
  const auto rest = args.Positionals();
  if (rest.size() != 1) throw UsageError("rsa: expected 'encrypt' or 'decrypt'");
  // The padding is not recorded in the output here, so decrypt needs the same --oaep choice that
  // encrypt was given.
  const uint8_t padding = oaep ? lp::RsaPaddingOaep : lp::RsaPaddingPkcs1;

  if (rest[0] == "encrypt") {
    if (!exponent || privateFile) throw UsageError("rsa encrypt needs --exponent (and no --private-file)");
    lp::RsaPublicKey key;
    lp::RsaPublicKeyAssignHex(key, keyBits, modulus, *exponent);
    std::string message = ReadAllStdin();
    const std::string ciphertext = lp::RsaEncryptString(padding, key, message);
    crypto::SecureWipe(message);
    WriteStdout(crypto::Base64Encode(ciphertext));
    return 0;
  }
  if (rest[0] == "decrypt") {
    if (!privateFile || exponent) throw UsageError("rsa decrypt needs --private-file (and no --exponent)");
    lp::RsaPrivateKey key;
    // Standard input carries the ciphertext, so ReadSecret is told that it is already in use.
    lp::RsaPrivateKeyAssignHex(key, keyBits, modulus, ReadSecret(*privateFile, true));
    const std::string ciphertext = crypto::Base64DecodeLenient(ReadAllStdin());
    std::string message = lp::RsaDecryptString(padding, key, ciphertext);
    try {
      WriteStdout(message);
    } catch (...) {
      crypto::SecureWipe(message);
      throw;
    }
    crypto::SecureWipe(message);
    return 0;
  }
  throw UsageError("rsa: expected 'encrypt' or 'decrypt'");
}

}  // namespace lockleaf::cli
