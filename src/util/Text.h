// Letter case without the locale: only the ASCII letters A-Z and a-z change, every byte from
// 0x80 up is left as it is (addresses, commands and file names compare the same on every
// Windows, whatever code page or locale the user has).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

// Equality and prefix tests with ASCII letters compared without case.
bool EqualNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Where `needle` first occurs in `text` at or after `from`, ASCII letters compared without
// case; npos when nowhere. An empty needle is found at `from` (when from <= text.size()).
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from = 0);

}  // namespace tw
