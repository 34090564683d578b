// JSON output and UTF-8 repair for lockleaf-cli on nlohmann-json: the library
// writes every string and number; this file only lays out the members.
#include "Json.h"

#include <nlohmann/json.hpp>

namespace lockleaf::cli {
namespace {

using nlohmann::json;

// Compact, UTF-8 kept as it is, each broken sequence as one U+FFFD.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string RepairUtf8(std::string_view bytes) {
  // The writer's replacement is the one wanted; reading its literal back gives the text.
  return json::parse(JsonString(bytes)).get<std::string>();
}

std::string JsonString(std::string_view text) { return Dump(json(std::string(text))); }

void JsonObject::Key(std::string_view key) {
  if (!body_.empty()) body_ += ", ";
  body_ += JsonString(key);
  body_ += ": ";
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
  Key(key);
  body_ += JsonString(value);
  return *this;
}

JsonObject& JsonObject::Number(std::string_view key, long long value) {
  Key(key);
  body_ += Dump(json(value));
  return *this;
}

JsonObject& JsonObject::OptionalNumber(std::string_view key, std::optional<long long> value) {
  Key(key);
  body_ += value ? Dump(json(*value)) : Dump(json(nullptr));
  return *this;
}

JsonObject& JsonObject::Raw(std::string_view key, std::string_view formed) {
  Key(key);
  body_ += formed;
  return *this;
}

std::string JsonArray(const std::vector<std::string>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += values[i];
  }
  out += "]";
  return out;
}

}  // namespace lockleaf::cli
