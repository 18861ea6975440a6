#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "util/NumberText.h"

namespace tw {
namespace {

// Each case is checked against the C library's own printf of the same format.
std::string Printf(const char* format, auto... args) {
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

TEST(NumberText, PaddedDecimalWritesAsPrintfZeroPadded) {
    const struct {
        long long value;
        int width;
    } cases[] = {{0, 0},   {0, 2},    {7, 2},       {42, 4},        {12345, 2},       {-5, 3},
                 {-42, 2}, {-1, 0},   {1999, 4},    {LLONG_MAX, 0}, {LLONG_MIN, 0},   {LLONG_MIN, 25},
                 {100, 3}, {-100, 5}, {31, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(PaddedDecimal(c.value, c.width), Printf("%0*lld", c.width, c.value))
            << c.value << " in " << c.width;
}

TEST(NumberText, DecimalHoldsTheDigitsToStringWrites) {
    for (long long value : {0LL, 7LL, -7LL, 10LL, -10LL, 1234567890LL, LLONG_MAX, LLONG_MIN}) {
        EXPECT_EQ(std::string_view(Decimal(value)), std::to_string(value)) << value;
    }
    for (unsigned long long value : {0ULL, 9ULL, 18446744073709551615ULL}) {
        EXPECT_EQ(std::string_view(Decimal(value)), std::to_string(value)) << value;
    }
    EXPECT_EQ(std::string_view(Decimal(-2147483647 - 1)), "-2147483648");
    EXPECT_EQ(std::string_view(Decimal(4294967295u)), "4294967295");
}

TEST(NumberText, HexDigitsWriteAsPrintfInEitherCase) {
    const unsigned long long values[] = {0, 1, 0xABCDEF, 0x800B0109, 0xFFFFFFFF,
                                         0x0123456789ABCDEFull, ~0ull};
    for (unsigned long long v : values) {
        EXPECT_EQ(HexDigits(v, 8), Printf("%08llX", v)) << v;
        EXPECT_EQ(HexDigits(v, 16, false), Printf("%016llx", v)) << v;
        EXPECT_EQ(HexDigits(v), Printf("%llX", v)) << v;
    }
}

TEST(NumberText, FixedDecimalRoundsAsPrintf) {
    // Stamps of the program's own files (days since 1899 with a time of day), halves that
    // round to even, fractions that carry into the whole part, and signs.
    const double values[] = {0.0,        -0.0,          1.0,          0.5,        1.5,
                             2.5,        0.125,         0.375,        2.675,      0.9999999996,
                             9.9999995,  46023.5,       46023.123456789,        45000.000000001,
                             -0.001,     -46023.987654321,            1e15 + 0.25, 123456789.0625};
    for (double v : values) {
        for (int places : {0, 2, 6, 8}) {
            EXPECT_EQ(FixedDecimal(v, places), Printf("%.*f", places, v))
                << v << " to " << places << " places";
        }
    }
}

}  // namespace
}  // namespace tw
