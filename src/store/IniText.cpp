// IniText on SimpleIni: parsing and writing in memory, never through a file.
#include "store/IniText.h"

// Values are Base64 or plain ASCII/UTF-8 bytes: no character conversion.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace lockleaf::store {

struct IniText::Impl {
  CSimpleIniA ini{false, false, false};
};

IniText::IniText(std::string_view text) : impl_(std::make_unique<Impl>()) {
  impl_->ini.SetSpaces(false);
  if (!text.empty()) impl_->ini.LoadData(text.data(), text.size());
}

IniText::IniText(IniText&&) noexcept = default;
IniText& IniText::operator=(IniText&&) noexcept = default;
IniText::~IniText() = default;

bool IniText::Has(std::string_view section, std::string_view key) const {
  return impl_->ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr) != nullptr;
}

std::string IniText::Get(std::string_view section, std::string_view key, std::string_view fallback) const {
  const char* v = impl_->ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
  return v ? std::string(v) : std::string(fallback);
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
  impl_->ini.SetValue(std::string(section).c_str(), std::string(key).c_str(), std::string(value).c_str());
}

void IniText::Remove(std::string_view section, std::string_view key) {
  impl_->ini.Delete(std::string(section).c_str(), std::string(key).c_str(), false);
}

std::vector<std::string> IniText::Keys(std::string_view section) const {
  CSimpleIniA::TNamesDepend keys;
  impl_->ini.GetAllKeys(std::string(section).c_str(), keys);
  keys.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& k : keys) out.emplace_back(k.pItem);
  return out;
}

namespace {

// Names that would not read back as the same section or key (only a damaged
// or hand-edited file holds them) are left out of the written text.
bool WritableSection(std::string_view name) {
  return name.find_first_of("\r\n]") == std::string_view::npos;
}

// The reader drops a UTF-8 byte order mark at the start of a text, so a key that
// begins with one would lose it when it comes first.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool WritableKey(std::string_view key) {
  return !key.empty() && key.find_first_of("\r\n=") == std::string_view::npos && key.front() != '[' &&
         key.front() != ';' && key.front() != '#' && !key.starts_with(kByteOrderMark);
}

// A value ends at the line break.
void AppendValue(std::string& out, std::string_view value) {
  for (char c : value) out += (c == '\r' || c == '\n') ? ' ' : c;
}

}  // namespace

std::string IniText::Text() const {
  // Written here rather than by SimpleIni: one blank line between sections
  // and CR LF breaks, as the files have always looked.
  CSimpleIniA::TNamesDepend sections;
  impl_->ini.GetAllSections(sections);
  sections.sort(CSimpleIniA::Entry::LoadOrder());
  // Keys outside any section can only be written before the first header.
  sections.sort([](const CSimpleIniA::Entry& a, const CSimpleIniA::Entry& b) { return !*a.pItem && *b.pItem; });
  std::string out;
  bool first = true;
  for (const auto& section : sections) {
    if (!WritableSection(section.pItem)) continue;
    // Keys outside any section have no header: with none of them there is
    // nothing to write, and a lone separator would read back differently.
    std::string block;
    if (*section.pItem) block.append("[").append(section.pItem).append("]\r\n");
    CSimpleIniA::TNamesDepend keys;
    impl_->ini.GetAllKeys(section.pItem, keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& key : keys) {
      if (!WritableKey(key.pItem)) continue;
      block.append(key.pItem).append("=");
      AppendValue(block, impl_->ini.GetValue(section.pItem, key.pItem, ""));
      block.append("\r\n");
    }
    if (block.empty()) continue;
    if (!first) out += "\r\n";
    first = false;
    out += block;
  }
  return out;
}

}  // namespace lockleaf::store
