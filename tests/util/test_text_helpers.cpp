/*
 * Pins down five small text functions, each by a table or a list of inputs with the exact result.
 * They take apart what the program reads: the first word, the folder of a path, the count of one
 * character, the value of a header field and the lines of a text. The functions do not depend on
 * each other here, and most rows are edge cases such as empty text, a missing delimiter or a
 * length just at a limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "util/FirstWord.h"
#include "util/InstancesOfCharacters.h"
#include "util/ParseField.h"
#include "util/PathOfF.h"
#include "util/SplitLines.h"

namespace tw {
namespace {

using Pair = std::pair<std::string, std::string>;

TEST(FirstWord, IsTheTextBeforeTheFirstBlank) {
    const Pair cases[] = {
        {"http://x/ via robot@example.com on 1/2/1999 10:00:00", "http://x/"},
        {"a b c", "a"},
        {"http://x/", ""},  // no blank: empty, not the whole text
        {" starts with a blank", ""},
        {"", ""},
        {"tab\tis not a blank", "tab\tis"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(FirstWord(text), expected) << text;
}

// The text is cut after the last backslash, so the result can be put directly before a file name;
// a path that already ends in one comes back whole.
TEST(PathOfF, KeepsTheFolderWithItsBackslash) {
    const Pair cases[] = {
        {"C:\\Program Files\\Tarnwick\\Tarnwick.Exe", "C:\\Program Files\\Tarnwick\\"},
        {"C:\\Tarnwick.Exe", "C:\\"},
        {"folder\\", "folder\\"},
        {"Tarnwick.Exe", "Tarnwick.Exe"},  // no backslash: unchanged
        {"dir/file", "dir/file"},          // only backslashes count
        {"", ""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(PathOfF(path), expected) << path;
}

TEST(InstancesOfCharacters, CountsOneCharacter) {
    EXPECT_EQ(InstancesOfCharacters("/", "http://www.example.com"), 2);
    EXPECT_EQ(InstancesOfCharacters("/", "http://www.example.com/a/b"), 4);
    // Case counts here: ignoring it would give 4.
    EXPECT_EQ(InstancesOfCharacters("a", "AaAa"), 2);
    EXPECT_EQ(InstancesOfCharacters("/", ""), 0);
    // An argument that is not exactly one character gives 0, even where the text contains it.
    EXPECT_EQ(InstancesOfCharacters("//", "http://x//"), 0);
    EXPECT_EQ(InstancesOfCharacters("", "http://x"), 0);
    // Both strings are built with explicit lengths, since a plain literal would end at its first
    // NUL and the two zero bytes would never be counted.
    EXPECT_EQ(InstancesOfCharacters(std::string(1, '\0'), std::string("a\0b\0", 4)), 2);
}

struct FieldCase {
    std::string field, text, expected;
};

TEST(ParseField, GivesTheRestOfTheFirstLineBeginningWithTheField) {
    const std::string longValue(2000, 'v');
    // At most 1024 bytes after the field are looked at, and the CR LF is searched within them.
    // With 1022 letters both CR and LF fit and are cut off; with 1023 only the CR fits, so no line
    // end is seen.
    const FieldCase cases[] = {
        {"Subject: ", "Subject: part 1/3\r\nFrom: x", "part 1/3"},
        {"Subject: ", "From: x\r\nSubject: part 2/3\r\nTo: y", "part 2/3"},
        {"Subject: ", "From: x\r\nsubject: lower\r\n", "lower"},  // case-insensitive
        {"subject: ", "SUBJECT: Upper Kept", "Upper Kept"},       // value from the text itself
        {"Subject: ", "From: x\nSubject: after bare LF", ""},
        {"Subject: ", "X-Subject: no\r\n", ""},  // must begin the line
        {"Subject: ", "Subject:no blank\r\n", ""},
        {"Subject: ", "Subject:   blanks kept\r\n", "  blanks kept"},
        {"Subject: ", "Subject: one\r\nSubject: two", "one"},
        {"Subject: ", "Subject: bare LF\nstays\r\nend", "bare LF\nstays"},
        {"Subject: ", "Subject: ", ""},
        {"Subject: ", "Subject: " + longValue, longValue.substr(0, 1024)},
        {"Subject: ", "Subject: " + std::string(1022, 'v') + "\r\nX", std::string(1022, 'v')},
        // The 1024 bytes taken end between CR and LF: the CR stays.
        {"Subject: ", "Subject: " + std::string(1023, 'v') + "\r\nX",
         std::string(1023, 'v') + "\r"},
        {"Subject: ", "Subject: " + std::string(1024, 'v') + "\r\nX", std::string(1024, 'v')},
        {"Subject: ", "", ""},
    };
    for (const auto& c : cases) {
        // PrintToString escapes CR and LF, so a failing case can be told from its neighbours.
        EXPECT_EQ(ParseField(c.field, c.text), c.expected) << testing::PrintToString(c.text);
    }
}

// Mail and record files end lines with LF or CR LF; a lone CR is text, kept in its line.
TEST(SplitLfLines, EndsLinesAtLfDroppingTheCrBeforeIt) {
    // Just one CR goes with each LF, so "\r\r\n" leaves a CR behind. An LF at the very end opens
    // no further line, and a CR that ends the whole text is dropped as well.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},         {"one", {"one"}},     {"a\r\nb\nc", {"a", "b", "c"}},
        {"a\r\n", {"a"}}, {"\n\r\n", {"", ""}}, {"a\rb\r\r\n", {"a\rb\r"}},
        {"\r", {""}},     {"last\r", {"last"}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(SplitLfLines(text), lines) << text;
}

}  // namespace
}  // namespace tw
