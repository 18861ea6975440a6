// The weather texts filled from formats (numbers at their limits among them), and the trimmed
// view and the parts that the readers share.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "weather/Joined.h"

namespace tw::test {
namespace {

using namespace tw::weather;

TEST(WeatherJoined, FormatsTakeTheirValuesInOrder) {
    const std::string title = "GFS";
    const std::string_view zero("b\0c", 3);
    EXPECT_EQ(Formatted("Hour %d is beyond %S's reach of %d hours.", 390, &title, 384),
              "Hour 390 is beyond GFS's reach of 384 hours.");
    EXPECT_EQ(Formatted(""), "");
    EXPECT_EQ(Formatted("no values"), "no values");
    EXPECT_EQ(Formatted("%d%d|%s%s|", -7, 0, "", "x"), "-70|x|");
    EXPECT_EQ(Formatted("%D %D", LLONG_MIN, LLONG_MAX), "-9223372036854775808 9223372036854775807");
    EXPECT_EQ(Formatted("[%v]", &zero), std::string("[b\0c]", 5));
    // Thousandths: trailing zeros of the decimals dropped, whole numbers without a point.
    const struct {
        int milli;
        const char* text;
    } millis[] = {{0, "0"},    {5, "0.005"},   {125, "0.125"}, {250, "0.25"}, {500, "0.5"},
                  {1000, "1"}, {1250, "1.25"}, {10000, "10"},  {2010, "2.01"}};
    for (const auto& m : millis) EXPECT_EQ(Formatted("%m", m.milli), m.text) << m.milli;
    std::string text = "a";
    AppendFormatted(text, "%s=%d", "b", 2);
    AppendFormatted(text, "");
    EXPECT_EQ(text, "ab=2");
}

TEST(WeatherJoined, PartsComeOneByOneAndSplitExactlyCounts) {
    const struct {
        const char* text;
        std::vector<std::string_view> parts;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a,,b", {"a", "", "b"}},
        {",", {"", ""}},
        {"a,b,", {"a", "b", ""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string_view> got;
        Parts parts(c.text, ',');
        for (std::string_view part; parts.Next(part);) got.push_back(part);
        EXPECT_EQ(got, c.parts) << c.text;
        std::string_view two[2];
        EXPECT_EQ(SplitExactly(c.text, ',', two, 2), c.parts.size() == 2) << c.text;
        if (c.parts.size() == 2) {
            EXPECT_EQ(two[1], c.parts[1]) << c.text;
        }
    }
}

TEST(WeatherJoined, TrimmedDropsBlanksAndControlBytesOnly) {
    EXPECT_EQ(Trimmed(" \t\r\n 0.5 \x01"), "0.5");
    EXPECT_EQ(Trimmed("  "), "");
    EXPECT_EQ(Trimmed(""), "");
    EXPECT_EQ(Trimmed("a b"), "a b");
    EXPECT_EQ(Trimmed("\xA0x\xA0"), "\xA0x\xA0");  // bytes above 32 stay, as Trim keeps them
}

}  // namespace
}  // namespace tw::test
