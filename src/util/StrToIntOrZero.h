// Turning typed or received numbers into 32-bit integers: decimal with a sign, or hexadecimal
// after "$" (and "0x" where asked for).
#pragma once

#include <cstdint>
#include <string>

namespace tw {

// Reads the whole of `s`, without trimming: an optional "+" or "-" and decimal digits, or "$"
// and hexadecimal digits, or with `allowHex0x` a text longer than two bytes beginning "0x" or
// "0X" and hexadecimal digits. Hexadecimal values are read as unsigned 32-bit numbers and
// taken as signed ("$FFFFFFFF" is -1). False, with `out` unchanged, when `s` is not such a
// number or is out of range.
bool ParseInteger(const std::string& s, bool allowHex0x, int32_t& out);

// The number in `text` after removing leading and trailing blanks and control characters
// (bytes up to 32), as ParseInteger reads it without "0x"; 0 when it is none.
int32_t StrToIntOrZero(const std::string& text);

}  // namespace tw
