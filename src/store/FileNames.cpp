// Safe file names from nicknames; names of sent messages, exported keys and
// extracted attachments.
#include "store/FileNames.h"

#include <cstdio>
#include <ctime>
#include <thread>

#include "store/NameRules.h"

namespace lockleaf::store {
namespace {

// Leaves room for what is added around the name: the longest result here, "Message-to-" + 120
// bytes + "[" + a 23-byte time stamp + "].xml", is 160 bytes, under the usual limit of 255.
constexpr size_t kMaxNameBytes = 120;

bool IsReserved(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|';
}

}  // namespace

std::string SafeFileName(std::string_view nickname) {
  std::string out;
  out.reserve(nickname.size());
  // A direction override would show "gpj.exe" as "exe.jpg".
  for (unsigned char c : WithoutHiddenControls(nickname)) out += IsReserved(c) ? '_' : static_cast<char>(c);
  if (out.size() > kMaxNameBytes) {
    // out[cut] is the first byte dropped. If a three-byte character fills bytes 119 to 121, byte
    // 120 is a continuation byte, so cut steps back to 119 and the character goes as a whole.
    size_t cut = kMaxNameBytes;
    // Do not split a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  // Leading dots would hide the file or climb out of the folder; trailing dots
  // and blanks are dropped by some file systems.
  size_t start = 0;
  while (start < out.size() && (out[start] == '.' || out[start] == ' ')) ++start;
  size_t end = out.size();
  while (end > start && (out[end - 1] == '.' || out[end - 1] == ' ')) --end;
  out.resize(end);
  out.erase(0, start);
  if (out.empty()) out.assign(1, '_');
  return out;
}

std::string FileTimeStamp(std::chrono::system_clock::time_point when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  long millis = static_cast<long>(ms % 1000);
  // Division truncates towards zero, so a time before 1970 can leave a negative remainder: -1 ms
  // gives 0 s and -1 ms, corrected to -1 s and 999 ms.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::tm local{};
  localtime_r(&seconds, &local);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d-%02d-%02d.%03ld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  return buf;
}

std::filesystem::path SentMessagePath(const std::filesystem::path& folder, std::string_view nickname,
                                      std::chrono::system_clock::time_point when) {
  std::string name = "Message-to-";
  name.append(SafeFileName(nickname)).append("[").append(FileTimeStamp(when)).append("].xml");
  return folder / name;
}

std::filesystem::path ExportedKeyPath(const std::filesystem::path& folder, std::string_view nickname,
                                      std::chrono::system_clock::time_point when) {
  std::string name = SafeFileName(nickname);
  name.append("[").append(FileTimeStamp(when)).append("].PublicKey");
  return folder / name;
}

namespace {

template <typename MakePath>
std::filesystem::path FreshPath(MakePath make) {
  for (;;) {
    auto path = make(std::chrono::system_clock::now());
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as taken. A status that
    // cannot be read counts as free, which keeps an unusable folder from looping forever.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return path;
    // The stamp counts milliseconds, so an earlier retry could build the same name.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::filesystem::path NewSentMessagePath(const std::filesystem::path& folder, std::string_view nickname) {
  return FreshPath([&](auto when) { return SentMessagePath(folder, nickname, when); });
}

std::filesystem::path NewExportedKeyPath(const std::filesystem::path& folder, std::string_view nickname) {
  return FreshPath([&](auto when) { return ExportedKeyPath(folder, nickname, when); });
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes, 0 when
// there is none.
std::size_t Utf8SequenceLength(std::string_view bytes) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // bytes must not be empty; both callers check that before each call.
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0, a second byte below A0 would be an overlong form of a shorter sequence; after ED,
    // A0 and up would be surrogates, since ED A0 80 stands for U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 90 80 80 is U+10000, the first code point that needs four bytes, and F4 8F BF BF is
    // U+10FFFF, the last one there is.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || b(1) < low || b(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

std::string Escaped(std::string_view stored, bool controls) {
  std::string out;
  out.reserve(stored.size());
  while (!stored.empty()) {
    const std::size_t n = Utf8SequenceLength(stored);
    const auto c = static_cast<unsigned char>(stored.front());
    // A bad lead costs one byte, so what follows is judged afresh: the bytes C3 41 become "%C3A".
    // NUL is well-formed UTF-8 but would end the name in a C string.
    if (n == 0 || c == 0 || (controls && (c < 0x20 || c == 0x7F))) {
      AppendEscaped(out, c);
      stored.remove_prefix(1);
    } else {
      out.append(stored.substr(0, n));
      stored.remove_prefix(n);
    }
  }
  return out;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = Utf8SequenceLength(bytes);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string VisibleEntryName(std::string_view stored) { return Escaped(stored, false); }

std::string QuotedEntryName(std::string_view stored) { return Escaped(stored, true); }

std::string CutName(std::string_view name, std::size_t maxBytes) {
  if (name.size() <= maxBytes) return std::string(name);
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

std::string NumberedName(std::string_view leaf, int k, std::size_t maxBytes) {
  const std::string whole(leaf);
  // "a.tar.gz" with k = 2 gives "a.tar (2).gz"; a leading dot starts no extension, so ".profile"
  // gives ".profile (2)".
  std::string ext = std::filesystem::path(whole).extension().string();
  // A long extension would leave little room for the stem; once cleared here, its text is cut
  // along with the stem.
  if (ext.size() > maxBytes / 2) ext.clear();
  const std::string number = " (" + std::to_string(k) + ")";
  const std::string_view stem = leaf.substr(0, leaf.size() - ext.size());
  // Compared first because the unsigned subtraction would wrap. With maxBytes 255, k = 12 and
  // ".txt", room is 255 - 5 - 4 = 246 bytes for the stem.
  const std::size_t room = maxBytes > number.size() + ext.size() ? maxBytes - number.size() - ext.size() : 0;
  return CutName(stem, room) + number + ext;
}

}  // namespace lockleaf::store
