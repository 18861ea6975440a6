// Wiping a secret: the bytes it held are zeros before the memory is given back.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/SecureWipe.h"

namespace tw {
namespace {

// True when the `n` bytes at p are all zero.
bool AllZero(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

TEST(SecureWipe, OverwritesTheWholeBufferAndEmptiesTheText) {
    // A long text (on the heap) cut short keeps its old bytes past the new end: they go too.
    std::string secret(100, 'p');
    secret.resize(10);
    const char* buffer = secret.data();
    const std::size_t capacity = secret.capacity();
    SecureWipe(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer);  // the same memory, not a fresh one
    EXPECT_TRUE(AllZero(buffer, capacity));

    std::optional<std::string> stored = std::string(64, 's');
    const char* storedBuffer = stored->data();
    std::string& inner = *stored;
    const std::size_t storedCapacity = inner.capacity();
    SecureWipe(inner);
    EXPECT_TRUE(AllZero(storedBuffer, storedCapacity));
    SecureWipe(stored);
    EXPECT_FALSE(stored.has_value());
}

}  // namespace
}  // namespace tw
