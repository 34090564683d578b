// A small RSA key pair shared by the message-file fuzz target and its seed
// maker, so that the type 0 seeds decrypt and the fuzzer reaches the RSA path.
// 1024 bits is the smallest size that carries the 110-character message
// password; the pair was made once by RsaGenerateKeyPair from a seeded source
// and is written out so that the seeds stay valid for good.
#pragma once

#include <string_view>

namespace lockleaf::fuzz {

inline constexpr int kKeyBits = 1024;
inline constexpr std::string_view kModulus =
    "5E72717729C195B8F4F29F8A7B9B29FC3A466D747AFB2B127FBC47978BD959E5"
    "C13FE726B6CF6F4C0B973F2886EAD0D67450B92D59538ED1979F85C41BBF9831"
    "E5CF121FEB901878BC9858CE5A2BE65F28DCAB5EF215993B46D29533DF7CE1F8"
    "CAFAF2F123D66495B8EDACD7B8ED4CFBEF4986FA429C717DF51EA3AF8B1B6E93";
inline constexpr std::string_view kPublicExponent = "00010001";
inline constexpr std::string_view kPrivateExponent =
    "3FF79CF7CB552CB5B758F84B4FCA58965755C9DE414909F41E8583AB9571615C"
    "A61544D648AC97C1D67BDAAFF528E6C6C8C2BF98824E80855DFF12172F800570"
    "A1AE1AAD293C0E73487EE3B55AA142C88C7405463DFC98849121028CECAA82C5"
    "5C8A351F4AA7E8A2C5E48A1FE8F13DABC64117DB99D3F5BBE8B268ED9D4A1891";
// The password of the type 1 seeds.
inline constexpr std::string_view kMessagePassword = "password";

}  // namespace lockleaf::fuzz
