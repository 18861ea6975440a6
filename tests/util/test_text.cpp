/*
 * Checks that case folding touches the ASCII letters alone, and that comparing and searching
 * without case follow the same rule. The first test runs every byte value through both converters.
 * The other two walk tables of text pairs, in which non-letters 32 apart and Latin-1 umlauts must
 * stay different. Empty strings and start positions at or past the end are covered too.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/Text.h"

namespace tw {
namespace {

// Every byte from 0x80 up stays what it is: no locale, no code page turns them into letters.
TEST(Text, OnlyAsciiLettersChangeCase) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool upper = b >= 'A' && b <= 'Z';
        const bool lower = b >= 'a' && b <= 'z';
        EXPECT_EQ(LowerAscii(c), upper ? static_cast<char>(b + 32) : c) << b;
        EXPECT_EQ(UpperAscii(c), lower ? static_cast<char>(b - 32) : c) << b;
    }
    EXPECT_EQ(LowerAscii(std::string("HTTP://X.Y/\xC4\xD6\xDC")), "http://x.y/\xC4\xD6\xDC");
    EXPECT_EQ(UpperAscii(std::string("news:\xE4\xF6")), "NEWS:\xE4\xF6");
}

TEST(Text, ComparesWithoutCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool startsWith;  // a starts with b
    };
    // In "\xC4x" the hex escape ends at x, which is no hex digit; a letter from a to f there would
    // be swallowed into it.
    const Case cases[] = {
        {"FTP://host/", "ftp://host/", true, true},
        {"ftp://host/file", "FTP://", false, true},
        {"", "", true, true},
        {"abc", "", false, true},
        {"", "a", false, false},
        {"ab", "abc", false, false},
        {"\xC4x", "\xE4x", false, false},  // Latin-1 A/a umlaut: not letters here
        {"\xC4X", "\xC4x", true, true},
        {"a[", "A{", false, false},  // '[' and '{' differ by 32 but are not letters
        {"@", "`", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(StartsWithNoCase(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
    }
}

TEST(Text, FindsWithoutCase) {
    struct Case {
        const char* text;
        const char* needle;
        size_t from;
        size_t at;
    };
    const size_t npos = std::string::npos;
    // An empty needle is found at the start position unless that lies past the end: in "abc", 3
    // gives 3 but 4 gives npos.
    const Case cases[] = {
        {"Subject: Re: HTTP://x/", "http://", 0, 13},
        {"aAaA", "AA", 1, 1},
        {"aAaA", "AA", 3, npos},
        {"abc", "", 3, 3},
        {"abc", "", 4, npos},
        {"abc", "abcd", 0, npos},
        {"\xE4\xC4", "\xC4", 0, 1},
        {"", "x", 0, npos},
    };
    for (const Case& c : cases) EXPECT_EQ(FindNoCase(c.text, c.needle, c.from), c.at) << c.text;
}

}  // namespace
}  // namespace tw
