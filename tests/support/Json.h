// A small JSON reader: enough for the reference data's manifest and vector
// files and for lockleaf-cli's output.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lockleaf::testsupport {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  // A string's value, or a number's literal so that values beyond a double stay exact.
  std::string string;
  std::vector<Json> array;
  std::vector<std::pair<std::string, Json>> object;  // in document order

  bool IsNull() const { return kind == Kind::Null; }
  bool Has(std::string_view key) const;
  const Json& operator[](std::string_view key) const;  // throws when missing
  const std::string& Str() const;                      // throws unless a string
  long long Int() const;                               // throws unless a number

  // The whole text must be one value; throws otherwise.
  static Json Parse(std::string_view text);
};

Json LoadJsonFile(const std::filesystem::path& file);

}  // namespace lockleaf::testsupport
