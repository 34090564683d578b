// An INI document held in memory: read from text, looked up and changed by
// section and key, written back as "Key=Value" lines with CR LF line breaks.
// Keys and sections keep their order; keys nobody changes stay as they were.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lockleaf::store {

class IniText {
 public:
  explicit IniText(std::string_view text = {});
  IniText(IniText&&) noexcept;
  IniText& operator=(IniText&&) noexcept;
  ~IniText();

  bool Has(std::string_view section, std::string_view key) const;
  std::string Get(std::string_view section, std::string_view key, std::string_view fallback) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Drops the key's line; the section stays, even when it is left empty.
  void Remove(std::string_view section, std::string_view key);
  // Keys of a section in file order.
  std::vector<std::string> Keys(std::string_view section) const;
  // The document as text: "[Section]" lines, "Key=Value" lines, CR LF breaks.
  std::string Text() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lockleaf::store
