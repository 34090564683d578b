// The wipes of strings and byte vectors overwrite the storage the secret
// lived in, not just the length: the buffer is read back through the address
// it had, which stays the object's own after the wipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypto/Wipe.h"

namespace lockleaf::crypto {
namespace {

TEST(SecureWipe, OverwritesTheWholeBufferOfAString) {
  for (const std::size_t length : {std::size_t(5), std::size_t(200)}) {  // in the object and on the heap
    SCOPED_TRACE(length);
    std::string secret(length, 'k');
    secret.reserve(length + 50);
    const char* buffer = secret.data();
    const std::size_t capacity = secret.capacity();
    SecureWipe(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer);
    EXPECT_TRUE(std::all_of(buffer, buffer + capacity, [](char c) { return c == '\0'; }));
  }
}

TEST(SecureWipe, OverwritesTheWholeBufferOfAByteVector) {
  std::vector<std::uint8_t> secret(300, 0xA5);
  secret.resize(10);  // the bytes beyond the size still hold the secret
  const std::uint8_t* buffer = secret.data();
  const std::size_t capacity = secret.capacity();
  SecureWipe(secret);
  EXPECT_TRUE(secret.empty());
  ASSERT_EQ(secret.data(), buffer);
  EXPECT_TRUE(std::all_of(buffer, buffer + capacity, [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace lockleaf::crypto
