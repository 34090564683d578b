// Base of the hash objects: lifecycle (Init, Update, Final, Wipe) and the
// error raised when a hash is used while not initialised.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace lockleaf::crypto {

class EHash : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kHashNotInitialized = "Hash not initialized";

class THash {
 public:
  THash() = default;
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;
  virtual ~THash() = default;  // concrete classes wipe themselves on destruction

  virtual int Id() const = 0;
  virtual std::string_view Algorithm() const = 0;
  virtual int HashSize() const = 0;  // bits

  // Wipe, then load the initial chaining values.
  virtual void Init() = 0;
  // Writes HashSize()/8 bytes into digest (which must be at least that long), then wipes.
  virtual void Final(std::span<std::uint8_t> digest) = 0;
  virtual void Wipe() noexcept = 0;
  virtual void Update(std::span<const std::uint8_t> bytes) = 0;
  void UpdateText(std::string_view text);

  bool Initialized() const noexcept { return initialized_; }

 protected:
  void CheckInitialized() const;
  bool initialized_ = false;
};

}  // namespace lockleaf::crypto
