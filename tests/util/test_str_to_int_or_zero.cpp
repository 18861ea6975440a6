#include "util/StrToIntOrZero.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tw {
namespace {

TEST(StrToIntOrZero, ReadsTrimmedNumbersAndGivesZeroOtherwise) {
    const std::pair<std::string, int32_t> cases[] = {
        {" 12 ", 12},
        {"\t12\r\n", 12},
        {"-7", -7},
        {"+7", 7},
        {"$1F", 31},
        {"$1f", 31},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"0060", 60},
        // Not numbers, or out of range: 0.
        {"12a", 0},
        {"1 2", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"+-1", 0},
        {"$", 0},
        {"$G", 0},
        {"-$10", 0},
        {"0x1F", 0},  // "0x" is only for ParseInteger when asked
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
        {"$100000000", 0},
        {"1.5", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(StrToIntOrZero(text), expected) << testing::PrintToString(text);
    }
}

TEST(ParseInteger, ReadsTheWholeTextWithOptionalHexPrefix) {
    struct Case {
        std::string text;
        bool allowHex0x;
        bool ok;
        int32_t value;
    };
    // "0x" alone is neither hexadecimal (too short) nor decimal; nothing is trimmed.
    const Case cases[] = {
        {"42", false, true, 42},   {"-42", true, true, -42}, {"$2A", false, true, 42},
        {"0x2A", true, true, 42},  {"0X2a", true, true, 42}, {"0xFFFFFFFF", true, true, -1},
        {"0x2A", false, false, 0}, {"0x", true, false, 0},   {"0xG", true, false, 0},
        {"0", true, true, 0},      {"00", true, true, 0},    {" 42", true, false, 0},
        {"42 ", true, false, 0},   {"", true, false, 0},     {"0x100000000", true, false, 0},
    };
    for (const auto& c : cases) {
        int32_t value = 12345;
        EXPECT_EQ(ParseInteger(c.text, c.allowHex0x, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
    }
}

}  // namespace
}  // namespace tw
