// Writing and reading .PublicKey files through pugixml.
#include "store/PublicKeyFile.h"

#include <pugixml.hpp>

#include <string>

#include "store/AtomicFile.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

struct StringWriter final : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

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
  for (const auto& [name, value] : fields)
    friendNode.append_child(name).append_child(pugi::node_pcdata).set_value(std::string(value).c_str());
  StringWriter out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  WriteFileAtomically(fileName, out.text);
}

PublicKeyFileContent ReadPublicKeyFile(const std::filesystem::path& fileName) {
  pugi::xml_document doc;
  const auto parsed = doc.load_file(fileName.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!parsed) return {};
  const auto friendNode = doc.document_element().child("Friend");
  if (!friendNode) return {};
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
