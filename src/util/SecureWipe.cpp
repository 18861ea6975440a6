#include "util/SecureWipe.h"

namespace tw {

void SecureWipe(std::string& text) {
    // Through a volatile pointer each store happens, as SecureZeroMemory does on Windows.
    // Growing to the capacity reaches the bytes of a longer text held before, without moving.
    text.resize(text.capacity());
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

void SecureWipe(std::optional<std::string>& text) {
    if (text) SecureWipe(*text);
    text.reset();
}

}  // namespace tw
