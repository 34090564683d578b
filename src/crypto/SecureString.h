// A text secret (password, pass phrase, private key text) held in the secret
// arena. It reads as a std::string_view and takes any text by assignment, so
// code that passes secrets around as views needs no change.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "crypto/SecureMemory.h"
#include "crypto/Wipe.h"

namespace lockleaf::crypto {

class SecureString {
 public:
  using Storage = std::basic_string<char, std::char_traits<char>, SecureAllocator<char>>;

  SecureString() : SecureString(SecureAllocator<char>()) {}
  explicit SecureString(const SecureAllocator<char>& allocator) : text_(allocator) { KeepOffObject(); }
  SecureString(std::string_view text) : SecureString() { text_.assign(text.data(), text.size()); }
  SecureString(const char* text) : SecureString(std::string_view(text)) {}
  // An ordinary string handed over by move is copied into the arena and wiped: a
  // secret moved into a SecureString leaves no plain copy behind.
  SecureString(std::string&& text) : SecureString(std::string_view(text)) { SecureWipe(text); }
  SecureString(std::string_view text, const SecureAllocator<char>& allocator) : SecureString(allocator) {
    text_.assign(text.data(), text.size());
  }
  SecureString(const SecureString& other) : SecureString(other.View(), other.text_.get_allocator()) {}
  SecureString(SecureString&& other) noexcept = default;
  ~SecureString() = default;  // the allocator wipes the storage it takes back

  SecureString& operator=(const SecureString& other) {
    if (this != &other) assign(other.View());
    return *this;
  }
  SecureString& operator=(SecureString&& other) noexcept = default;
  SecureString& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  SecureString& operator=(const char* text) { return *this = std::string_view(text); }
  SecureString& operator=(std::string&& text) {
    assign(text);
    SecureWipe(text);
    return *this;
  }

  void assign(std::string_view text) {
    KeepOffObject();
    text_.assign(text.data(), text.size());
  }
  void assign(const char* text, std::size_t n) { assign(std::string_view(text, n)); }
  void append(std::string_view text) {
    KeepOffObject();
    text_.append(text.data(), text.size());
  }
  void push_back(char c) {
    KeepOffObject();
    text_.push_back(c);
  }
  void pop_back() { text_.pop_back(); }
  // Inserts text before byte pos (pos <= size()).
  void insert(std::size_t pos, std::string_view text) {
    KeepOffObject();
    text_.insert(pos, text.data(), text.size());
  }
  // Removes n bytes from pos and wipes the bytes the shorter text leaves behind, which
  // erase moves the tail out of but does not clear.
  void erase(std::size_t pos, std::size_t n) noexcept {
    const std::size_t before = text_.size();
    text_.erase(pos, n);
    SecureWipe(text_.data() + text_.size(), before - text_.size());
  }
  // Wipes every byte the storage holds, then empties the text.
  void clear() noexcept {
    SecureWipe(text_.data(), text_.capacity());
    text_.clear();
  }

  std::string_view View() const noexcept { return {text_.data(), text_.size()}; }
  operator std::string_view() const noexcept { return View(); }
  const char* data() const noexcept { return text_.data(); }
  char* data() noexcept { return text_.data(); }
  const char* c_str() const noexcept { return text_.c_str(); }
  std::size_t size() const noexcept { return text_.size(); }
  bool empty() const noexcept { return text_.empty(); }
  char back() const noexcept { return text_.back(); }
  const Storage& Text() const noexcept { return text_; }

  friend bool operator==(const SecureString& a, const SecureString& b) noexcept { return a.View() == b.View(); }
  friend bool operator==(const SecureString& a, std::string_view b) noexcept { return a.View() == b; }
  friend bool operator==(const SecureString& a, const char* b) noexcept { return a.View() == std::string_view(b); }

 private:
  // A short text would otherwise sit in the string object itself (the small
  // string buffer), on the stack or in an ordinary heap block, where neither
  // the lock nor the wipe reaches; storage from the arena is asked for up front.
  void KeepOffObject() {
    if (text_.capacity() < kLeastCapacity) text_.reserve(kLeastCapacity);
  }
  static constexpr std::size_t kLeastCapacity = 2 * sizeof(Storage);

  Storage text_;
};

}  // namespace lockleaf::crypto
