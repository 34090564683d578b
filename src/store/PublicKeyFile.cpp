// Writing and reading .PublicKey files through pugixml.
#include "store/PublicKeyFile.h"

#include <pugixml.hpp>

#include <string>

#include "store/AtomicFile.h"
#include "store/NameRules.h"
#include "store/StoreError.h"
#include "store/Utf8Text.h"

namespace lockleaf::store {
namespace {

// Carries one nickname and its key texts to and from a small XML document, a Friend element under
// Root. Exporting checks the texts first, builds the tree, renders it into a string in memory,
// rewrites the carriage returns there and only then replaces the file, so a refused text leaves
// the old file as it was. Importing goes through ReadPublicKeyFile, which reports what the file
// holds, and ImportPublicKey then also turns down a row with an empty text.
struct StringWriter final : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// The characters an XML 1.0 document can hold at all, as text or as a
// character reference: other C0 controls and U+FFFE/U+FFFF make every
// conforming reader reject the file.
bool XmlCanHold(std::int32_t cp) {
  return cp == 0x09 || cp == 0x0A || cp == 0x0D || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

void RequireXmlText(const char* field, std::string_view value) {
  // Broken UTF-8 is refused first, because the visit below would report its bytes as code point -1
  // and not as a character that can be named.
  if (!IsValidUtf8(value))
    throw StoreError(std::string("The ") + field + " cannot be written into a key file: it is not UTF-8 text");
  std::string refused;
  // The visit ends once refused is non-empty, so the error names the first bad character.
  ForEachCodePoint(value, [&refused](std::int32_t cp, std::string_view) {
    if (!XmlCanHold(cp)) refused = CodePointName(cp);
    return refused.empty();
  });
  if (!refused.empty())
    throw StoreError(std::string("The ") + field + " cannot be written into a key file: it holds " + refused);
}

// A reader turns a CR in element text into LF; written as a reference it
// comes back as CR. The writer puts CR nowhere but in the texts.
std::string WithCarriageReturnsAsReferences(std::string_view xml) {
  std::string out;
  out.reserve(xml.size());
  for (char c : xml) {
    if (c == '\r')
      out += "&#13;";
    else
      out += c;
  }
  return out;
}

}  // namespace

void ExportPublicKey(const std::filesystem::path& fileName, std::string_view nickname, std::string_view publicKey,
                     std::string_view keyLength, std::string_view modulus) {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  auto friendNode = doc.append_child("Root").append_child("Friend");
  const std::pair<const char*, std::string_view> fields[] = {
      {"Nickname", nickname}, {"PublicKey", publicKey}, {"KeyLength", keyLength}, {"Modulus", modulus}};
  for (const auto& [name, value] : fields) RequireXmlText(std::string_view(name) == "Nickname" ? "nickname" : "key", value);
  // set_value takes a C string and would stop at a NUL; the loop above has already refused U+0000,
  // so no text is cut short.
  for (const auto& [name, value] : fields)
    friendNode.append_child(name).append_child(pugi::node_pcdata).set_value(std::string(value).c_str());
  StringWriter out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  WriteFileAtomically(fileName, WithCarriageReturnsAsReferences(out.text));
}

PublicKeyFileContent ReadPublicKeyFile(const std::filesystem::path& fileName) {
  pugi::xml_document doc;
  // The default mode drops text made of white space only; the extra flag keeps it where it is the
  // only child, so a nickname of one blank survives the round trip.
  const auto parsed = doc.load_file(fileName.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!parsed) return {};
  const auto friendNode = doc.document_element().child("Friend");
  if (!friendNode) return {};
  // pugixml gives an empty string for an element that is not there, so a missing text and an empty
  // one look the same in the row.
  return {PublicKeyFileContent::Kind::kRow,
          FriendRow{friendNode.child("Nickname").child_value(), friendNode.child("KeyLength").child_value(),
                    friendNode.child("PublicKey").child_value(), friendNode.child("Modulus").child_value()}};
}

std::optional<FriendRow> ImportPublicKey(const std::filesystem::path& fileName) {
  PublicKeyFileContent content = ReadPublicKeyFile(fileName);
  if (content.kind != PublicKeyFileContent::Kind::kRow) return std::nullopt;
  const FriendRow& row = content.row;
  if (row.nickname.empty() || row.keyLength.empty() || row.publicKey.empty() || row.modulus.empty())
    return std::nullopt;
  return std::move(content.row);
}

}  // namespace lockleaf::store
