// Minimal JSON output for lockleaf-cli (one object per command) and the
// repair of text that is not valid UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lockleaf::cli {

// Invalid UTF-8 sequences replaced by U+FFFD (one per maximal invalid subpart).
std::string RepairUtf8(std::string_view bytes);

// A JSON string literal of (repaired) UTF-8 text.
std::string JsonString(std::string_view text);

// Builds one JSON object: members in the order added.
class JsonObject {
 public:
  JsonObject& Text(std::string_view key, std::string_view value);
  JsonObject& Number(std::string_view key, long long value);
  JsonObject& OptionalNumber(std::string_view key, std::optional<long long> value);
  JsonObject& Raw(std::string_view key, std::string_view json);  // an already formed value
  std::string Str() const { return "{" + body_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string body_;
};

std::string JsonArray(const std::vector<std::string>& values);  // of formed values

}  // namespace lockleaf::cli
