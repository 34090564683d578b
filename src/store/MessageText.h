// The document text inside a message file's Body: the checks that tell a text
// from what a wrong password or a damaged file gives, before anything is shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lockleaf::store {

// What may stand between the Base64 characters of a Body besides them.
enum class BodyLayout {
  kLineBreaks,  // types 0 and 1: the decrypted Body, where other writers may add CR/LF
  kXmlBlanks,   // type 2: the Body as read from the XML, re-wrapped or indented at will
};

// The document text a plain Body stands for: the single blank of an empty
// document gives an empty text, anything else must be well-formed Base64
// (crypto::Base64DecodeStrict) with nothing but the layout's characters
// between. Nothing when it is not: a wrong password or a damaged file.
std::optional<std::string> DecodeBodyText(std::string_view plainBody, BodyLayout layout);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF
// (store::IsValidUtf8 of Utf8Text.h, which the editor and the CLI use too).
bool IsUtf8(std::string_view bytes);

}  // namespace lockleaf::store
