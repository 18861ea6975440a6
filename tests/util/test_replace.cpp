#include "util/replace.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "support/ReplaceOracle.h"

namespace tw {
namespace {

using test::RepeatedRescan;
using test::SinglePass;

struct ReplaceAtCase {
    std::string newText, text;
    size_t pos, oldLength;
    std::string expected;
};

TEST(ReplaceAt, JoinsHeadNewTextAndTail) {
    const ReplaceAtCase cases[] = {
        {"XY", "abcdef", 2, 2, "abXYef"},
        {"XY", "abcdef", 0, 1, "XYbcdef"},
        {"", "abcdef", 1, 3, "aef"},         // deletion
        {"XY", "abcdef", 3, 0, "abcXYdef"},  // insertion
        {"XY", "abcdef", 4, 99, "abcdXY"},   // old length past the end
        {"XY", "abcdef", 6, 1, "abcdefXY"},
        {"XY", "abc", 10, 1, "abcXY"},  // position past the end
        {"XY", "abc", 1, std::string::npos, "aXY"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceAt(c.newText, c.text, c.pos, c.oldLength), c.expected)
            << c.text << " at " << c.pos << " len " << c.oldLength;
    }
}

TEST(ReplaceFirst, ReplacesOnlyTheLeftmostOccurrence) {
    EXPECT_EQ(ReplaceFirst("ab", "xabyab", "Q"), "xQyab");
    EXPECT_EQ(ReplaceFirst("aa", "aaaa", "b"), "baa");
    EXPECT_EQ(ReplaceFirst("ab", "xyz", "Q"), "xyz");
    EXPECT_EQ(ReplaceFirst("", "xyz", "Q"), "xyz");
    EXPECT_EQ(ReplaceFirst("xyz", "xyz", ""), "");
}

struct ReplaceAllCase {
    std::string oldText, text, newText, expected;
};

TEST(ReplaceAll, RepeatsUntilTheOldTextIsGone) {
    const ReplaceAllCase cases[] = {
        {"\r\r", "\r\r\r", "\r", "\r"},
        {"\r\r", "\r\r\r\r", "\r", "\r"},
        {"\r\r", "a\r\r\r\nb\r\rc\r", "\r", "a\r\nb\rc\r"},
        {"\x9F",
         "to\x9Fsubj\x9F"
         "body",
         "\r\n", "to\r\nsubj\r\nbody"},
        {"<URL>", "GET <URL>\r\nGET <URL>", "http://x/", "GET http://x/\r\nGET http://x/"},
        // Occurrences formed across the seams of a replacement are replaced too.
        {"ab", "aabb", "", ""},
        {"ab", "aaabbb", "", ""},
        {"abc", "aabcbc", "", ""},
        {"ab", "aab", "b", "b"},
        {"ba", "bbaa", "ab", "aabb"},  // leftmost-first sorting
        // Nothing to do.
        {"", "abc", "x", "abc"},
        {"ab", "", "x", ""},
        {"abc", "ab", "x", "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceAll(c.oldText, c.text, c.newText), c.expected)
            << testing::PrintToString(c.oldText) << " in " << testing::PrintToString(c.text);
    }
}

TEST(ReplaceAll, NewTextHoldingTheOldOneIsOnePass) {
    const ReplaceAllCase cases[] = {
        {"\n", "a\nb\n", "\r\n", "a\r\nb\r\n"},
        {"%", "50%%", "%%", "50%%%%"},
        {"ab", "abab", "ab", "abab"},
        {"ab", "aabb", "xaby", "axabyb"},
        {"a", "bbb", "aa", "bbb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceAll(c.oldText, c.text, c.newText), c.expected)
            << testing::PrintToString(c.oldText) << " in " << testing::PrintToString(c.text);
    }
}

TEST(ReplaceAll, EndsWhereTheRepetitionKeepsGrowing) {
    // "aaba" -> "abaab" -> "baabab"... never loses "aba", although "baab" does not hold it.
    ASSERT_FALSE(RepeatedRescan("aba", "aaba", "baab", 1000, 1000));
    EXPECT_EQ(ReplaceAll("aba", "aaba", "baab"), SinglePass("aba", "aaba", "baab"));
    // Grows exponentially but ends: small enough to be followed to its end.
    const std::string text = std::string(10, 'a') + "b";
    EXPECT_EQ(ReplaceAll("ab", text, "bba"), std::string(1024, 'b') + std::string(10, 'a'));
}

TEST(ReplaceAll, CollapsesCarriageReturnRunsInALongText) {
    std::mt19937 rng(7);
    std::string text, expected;
    while (text.size() < 300000) {
        const size_t run = rng() % 4 == 0 ? rng() % 2000 : rng() % 4;
        text.append(run, '\r');
        if (run > 0) expected.push_back('\r');
        const char c = static_cast<char>('a' + rng() % 3);
        text.push_back(c);
        expected.push_back(c);
    }
    EXPECT_EQ(ReplaceAll("\r\r", text, "\r"), expected);
}

struct DifferentialSetup {
    std::string alphabet;
    size_t maxOld, maxNew, maxText;
    int trials;
};

void PrintTo(const DifferentialSetup& s, std::ostream* os) {
    *os << "alphabet " << testing::PrintToString(s.alphabet) << ", old up to " << s.maxOld
        << ", new up to " << s.maxNew << ", text up to " << s.maxText;
}

class ReplaceAllDifferential : public testing::TestWithParam<DifferentialSetup> {};

// Random pairs and texts over a small alphabet against the repetition itself.
TEST_P(ReplaceAllDifferential, MatchesTheRepetitionWheneverItEnds) {
    const DifferentialSetup& setup = GetParam();
    std::mt19937 rng(20240611);
    auto word = [&](size_t minLength, size_t maxLength) {
        std::string s(minLength + rng() % (maxLength - minLength + 1), ' ');
        for (char& c : s) c = setup.alphabet[rng() % setup.alphabet.size()];
        return s;
    };
    int compared = 0;
    for (int trial = 0; trial < setup.trials; ++trial) {
        const std::string oldText = word(1, setup.maxOld);
        std::string newText = word(0, setup.maxNew);
        // Often let the new text share a piece with the old one, to provoke seams.
        if (rng() % 3 == 0 && !newText.empty()) {
            const size_t k = 1 + rng() % oldText.size();
            newText = rng() % 2 ? oldText.substr(oldText.size() - k) + newText
                                : newText + oldText.substr(0, k);
        }
        const std::string text = word(0, setup.maxText);
        const std::string got = ReplaceAll(oldText, text, newText);
        const auto expected = RepeatedRescan(oldText, text, newText, 2000, 200);
        SCOPED_TRACE(testing::PrintToString(oldText) + " -> " + testing::PrintToString(newText) +
                     " in " + testing::PrintToString(text));
        if (expected) {
            ++compared;
            ASSERT_EQ(got, *expected);
        } else if (newText.find(oldText) != std::string::npos) {
            ASSERT_EQ(got, SinglePass(oldText, text, newText));
        } else {
            // Either the repetition ended beyond our limits, or the one-pass answer.
            ASSERT_TRUE(got.find(oldText) == std::string::npos ||
                        got == SinglePass(oldText, text, newText));
        }
    }
    EXPECT_GT(compared, setup.trials / 4);
}

INSTANTIATE_TEST_SUITE_P(SmallAlphabets, ReplaceAllDifferential,
                         testing::Values(DifferentialSetup{"ab\r", 3, 4, 12, 20000},
                                         DifferentialSetup{"ab", 5, 6, 16, 10000},
                                         DifferentialSetup{"\r", 3, 3, 10, 2000}));

}  // namespace
}  // namespace tw
