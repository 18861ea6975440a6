// Weather requests: the text the robot gets for a table of cases (each model, every quadrant,
// across 180 degrees, around a position, hour runs and lists, long lines cut with "="), the
// subscription and cancel forms from the shipped uservers.da2, and the refusal of bad input
// field by field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Profile.h"
#include "weather/WeatherModels.h"
#include "weather/WeatherRequest.h"
#include "weather/WeatherTestSupport.h"

namespace tw::test {
namespace {

using namespace tw::weather;
using ::testing::ElementsAre;

class WeatherRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto path = ShippedData() / "weather.dat";
        if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "source tree not reachable";
        std::string why;
        ASSERT_TRUE(ReadWeatherData(FileBytes(path), data, why)) << why;
    }


    WeatherData data;
};

TEST_F(WeatherRequestTest, GribRequestTextForEachModelAndQuadrant) {
    struct Case {
        GribRequest request;
        const char* text;
    };
    const Case cases[] = {
        {{"gfs", {40, 30, -20, -10}, 500, 500, Range(0, 6, 72), {"PRMSL", "WIND"}},
         "gfs:40N,30N,20W,10W|0.5,0.5|0,6..72|PRMSL,WIND"},
        // north-east, south-east, south-west
        {{"GFS", {60, 45, 5, 30}, 250, 250, List({24, 48, 72}), {"wind", "gust"}},
         "gfs:60N,45N,5E,30E|0.25,0.25|24,48,72|WIND,GUST"},
        {{"ecmwf", {-10, -40, 100, 150}, 400, 400, Range(0, 3, 144), {"MSLP", "WIND", "WAVES"}},
         "ecmwf:10S,40S,100E,150E|0.4,0.4|0,3..144|MSLP,WIND,WAVES"},
        {{"icon", {0, -20, -60, -30}, 1000, 1000, Range(12, 6, 48), {"RAIN"}},
         "icon:0N,20S,60W,30W|1,1|12,18..48|RAIN"},
        // across 180 degrees: west 170E, east 170W
        {{"coamps", {30, 10, 170, -170}, 200, 200, Range(0, 6, 120), {"WIND"}},
         "coamps:30N,10N,170E,170W|0.2,0.2|0,6..120|WIND"},
        {{"rtofs", {45, 35, -75, -60}, 100, 100, List({0, 24}), {"CUR", "WTMP"}},
         "rtofs:45N,35N,75W,60W|0.1,0.1|0,24|CUR,WTMP"},
        {{"ww3", {-30, -50, 160, -160}, 500, 1000, Range(0, 12, 180), {"WAVES"}},
         "ww3:30S,50S,160E,160W|0.5,1|0,12..180|WAVES"},
        {{"ecmwf", {20, 10, -40, -30}, 400, 400, Range(144, 6, 240), {"TEMP", "HGT500"}},
         "ecmwf:20N,10N,40W,30W|0.4,0.4|144,150..240|TEMP,HGT500"},
        {{"gfs", {90, -90, -180, 180}, 2000, 2000, List({0}), {"PRMSL"}},
         "gfs:90N,90S,180W,180E|2,2|0|PRMSL"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(CheckGribRequest(c.request, data), ::testing::IsEmpty()) << c.text;
        EXPECT_EQ(GribRequestText(c.request), c.text);
    }
}

TEST_F(WeatherRequestTest, AreaAroundAPositionEnclosesTheCircle) {
    struct Case {
        double lat, lon, miles;
        GribArea area;
    };
    const Case cases[] = {
        // 300 miles is 5 degrees of latitude; at 0N also 5 of longitude
        {0, 0, 300, {5, -5, -5, 5}},
        // at 60N a degree of longitude is half as long: about 10.1 degrees each way
        {60, -20, 300, {65, 55, -31, -9}},
        {-33.9, 18.4, 120, {-31, -36, 15, 21}},
        // across 180 degrees, both ways
        {-17.5, 178.5, 180, {-14, -21, 175, -178}},
        {20, -179, 60, {21, 19, 179, -177}},
        // a circle that reaches a pole takes every longitude
        {87, 10, 300, {90, 82, -180, 180}},
        {-89, 0, 60, {-88, -90, -180, 180}},
        // already whole degrees stay as they are
        {10, 10, 60, {11, 9, 8, 12}},
    };
    for (const Case& c : cases) {
        const GribArea a = AreaAround(c.lat, c.lon, c.miles);
        EXPECT_EQ(a.north, c.area.north) << c.lat << "," << c.lon;
        EXPECT_EQ(a.south, c.area.south) << c.lat << "," << c.lon;
        EXPECT_EQ(a.west, c.area.west) << c.lat << "," << c.lon;
        EXPECT_EQ(a.east, c.area.east) << c.lat << "," << c.lon;
    }
    EXPECT_EQ(AreaAround(-17.5, 178.5, 180).LonSpan(), 7);
    EXPECT_THAT(CheckAround(-17.5, 178.5, 180), ::testing::IsEmpty());
    struct Bad {
        double lat, lon, miles;
        const char* field;
    };
    for (const Bad& b : {Bad{91, 0, 60, "position"}, Bad{0, -181, 60, "position"},
                         Bad{0, 0, 0, "distance"}, Bad{0, 0, 5000, "distance"}}) {
        const auto errors = CheckAround(b.lat, b.lon, b.miles);
        ASSERT_EQ(errors.size(), 1u) << b.lat << "," << b.lon << "," << b.miles;
        EXPECT_EQ(errors[0].field, b.field);
    }
    EXPECT_EQ(AreaAround(87, 10, 300).LonSpan(), 360);
}

TEST_F(WeatherRequestTest, TimesReadAndWrittenTheRobotsShortWay) {
    struct Case {
        const char* text;
        std::vector<int> hours;
        const char* written;
    };
    const Case cases[] = {
        {"0,6..72", {0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 72}, "0,6..72"},
        {"24,48,72", {24, 48, 72}, "24,48,72"},
        {" 12 , 24 ", {12, 24}, "12,24"},
        {"96", {96}, "96"},
        {"0,12..30", {0, 12, 24}, "0,12..30"},
    };
    for (const Case& c : cases) {
        GribTimes t;
        ASSERT_TRUE(ParseGribTimes(c.text, t)) << c.text;
        EXPECT_EQ(t.Hours(), c.hours) << c.text;
        EXPECT_EQ(t.Count(), c.hours.size()) << c.text;
        EXPECT_EQ(t.Text(), c.written) << c.text;
    }
    // A run that never starts, and a single hour without a step.
    GribTimes empty;
    empty.from = 12;
    empty.to = 6;
    empty.step = 6;
    EXPECT_EQ(empty.Count(), empty.Hours().size());
    empty.step = 0;
    EXPECT_EQ(empty.Count(), empty.Hours().size());
    for (const char* bad : {"", "0..72", "6,0..72", "0,6..3", "a,b", "24,,48", "-6", "0,6..x"}) {
        GribTimes t;
        EXPECT_FALSE(ParseGribTimes(bad, t)) << bad;
    }
}

TEST_F(WeatherRequestTest, BadInputIsRefusedFieldByField) {
    struct Case {
        GribRequest request;
        const char* field;
        const char* message;
    };
    const Case cases[] = {
        {{"gfs", {95, 30, -20, -10}, 500, 500, Range(0, 6, 72), {"WIND"}}, "north", "beyond"},
        {{"gfs", {40, -91, -20, -10}, 500, 500, Range(0, 6, 72), {"WIND"}}, "south", "beyond"},
        {{"gfs", {40, 30, -190, -10}, 500, 500, Range(0, 6, 72), {"WIND"}}, "west", "beyond"},
        {{"gfs", {30, 40, -20, -10}, 500, 500, Range(0, 6, 72), {"WIND"}},
         "south",
         "The south (40N) lies north of the north (30N)."},
        {{"gfs", {40, 30, -20, -10}, 300, 300, Range(0, 6, 72), {"WIND"}},
         "grid",
         "GFS offers no grid of 0.3 degrees (it offers multiples of 0.25 up to 10)."},
        {{"ecmwf", {40, 30, -20, -10}, 500, 500, Range(0, 6, 72), {"WIND"}},
         "grid",
         "(it offers 0.4)"},
        {{"ecmwf", {40, 30, -20, -10}, 400, 400, Range(0, 6, 300), {"WIND"}},
         "times",
         "Hour 246 is beyond ECMWF's reach of 240 hours."},
        {{"ecmwf", {40, 30, -20, -10}, 400, 400, Range(141, 3, 150), {"WIND"}},
         "times",
         "Hour 147 is not among ECMWF's hours (0-144 every 3, 150-240 every 6)."},
        {{"gfs", {40, 30, -20, -10}, 500, 500, List({}), {"WIND"}}, "times", "at least one"},
        {{"coamps", {40, -10, -20, -10}, 200, 200, Range(0, 6, 72), {"WIND"}},
         "area",
         "The area is 50 by 10 degrees; COAMPS sends at most 40 by 40."},
        {{"coamps", {10, 0, 150, -160}, 200, 200, Range(0, 6, 72), {"WIND"}},
         "area",
         "10 by 50 degrees"},
        {{"gfs", {40, 30, -20, -10}, 500, 500, Range(0, 6, 72), {}},
         "params",
         "Choose at least one parameter."},
        {{"ecmwf", {40, 30, -20, -10}, 400, 400, Range(0, 6, 72), {"WIND", "CAPE"}},
         "params",
         "ECMWF does not offer \"CAPE\"."},
        {{"gfs", {40, 30, -20, -10}, 500, 500, Range(0, 6, 72), {"WIND", "wind"}},
         "params",
         "WIND is chosen twice."},
        {{"nam", {40, 30, -20, -10}, 500, 500, Range(0, 6, 72), {"WIND"}}, "model", "nam"},
    };
    for (const Case& c : cases) {
        const std::vector<FieldError> errors = CheckGribRequest(c.request, data);
        ASSERT_FALSE(errors.empty()) << c.message;
        EXPECT_EQ(errors[0].field, c.field) << c.message;
        EXPECT_THAT(errors[0].message, ::testing::HasSubstr(c.message));
    }
    // COAMPS' largest area itself, across 180 degrees, is no fault.
    const GribRequest largest{"coamps", {10, -30, 160, -160}, 200, 200, Range(0, 6, 72), {"WIND"}};
    EXPECT_THAT(CheckGribRequest(largest, data), ::testing::IsEmpty());
}

TEST_F(WeatherRequestTest, LongRequestsContinueWithEqualsAtTheLineEnd) {
    GribRequest r{
        "gfs",
        {40, 30, -20, -10},
        500,
        500,
        Range(0, 6, 72),
        {"PRMSL", "WIND", "GUST", "RAIN", "AIRTMP", "SEATMP", "HGT500", "CAPE", "CLOUDS", "WAVES"}};
    const std::string line = "send " + GribRequestText(r);
    const std::vector<std::string> lines = RobotLines(line);
    EXPECT_THAT(
        lines, ElementsAre("send gfs:40N,30N,20W,10W|0.5,0.5|0,6..72|PRMSL,WIND,GUST,RAIN,AIRTMP,=",
                           "SEATMP,HGT500,CAPE,CLOUDS,WAVES"));
    std::string joined;
    for (const std::string& l : lines) {
        EXPECT_LE(l.size(), kRobotLineLength);
        joined += l.back() == '=' ? l.substr(0, l.size() - 1) : l;
    }
    EXPECT_EQ(joined, line);
    // A line without a comma or bar to cut at is cut at the length; one that fits stays whole.
    const std::string plain(150, 'x');
    EXPECT_THAT(RobotLines(plain), ElementsAre(std::string(71, 'x') + "=",
                                               std::string(71, 'x') + "=", std::string(8, 'x')));
    EXPECT_THAT(RobotLines(std::string(72, 'y')), ElementsAre(std::string(72, 'y')));
}

TEST_F(WeatherRequestTest, SpotAndBulletinRequests) {
    SpotRequest spot{25.5, -150.25, 5, 6, {}};
    EXPECT_THAT(CheckSpotRequest(spot, data), ::testing::IsEmpty());
    EXPECT_EQ(SpotRequestText(spot, data), "spot:25.5N,150.25W|5,6");
    SpotRequest south{-33.86, 151.2, 3, 12, {"wind", "PRMSL"}};
    EXPECT_THAT(CheckSpotRequest(south, data), ::testing::IsEmpty());
    EXPECT_EQ(SpotRequestText(south, data), "spot:33.86S,151.2E|3,12|WIND,PRMSL");

    const struct {
        SpotRequest request;
        const char* field;
    } bad[] = {
        {{91, 0, 5, 6, {}}, "position"}, {{0, 181, 5, 6, {}}, "position"},
        {{0, 0, 0, 6, {}}, "days"},      {{0, 0, 30, 6, {}}, "days"},
        {{0, 0, 5, 5, {}}, "step"},      {{0, 0, 5, 6, {"CUR"}}, "params"},
    };
    for (const auto& c : bad) {
        const auto errors = CheckSpotRequest(c.request, data);
        ASSERT_FALSE(errors.empty()) << c.field;
        EXPECT_EQ(errors[0].field, c.field);
    }

    EXPECT_THAT(CheckBulletinName("FZPN02.KWBC"), ::testing::IsEmpty());
    EXPECT_THAT(CheckBulletinName("index"), ::testing::IsEmpty());
    for (const char* name : {"", "FZPN02.KWBC\r\nsend secret", "a b", "x;y", "name%s"}) {
        const auto errors = CheckBulletinName(name);
        ASSERT_FALSE(errors.empty()) << name;
        EXPECT_EQ(errors[0].field, "name");
    }
}

TEST_F(WeatherRequestTest, SubscriptionAndCancelFormsComeFromTheRobotsDefinition) {
    const auto servers = ShippedData() / "uservers.da2";
    auto ini = makeIniProfile("");
    WeatherForms forms;
    forms.send = ini->readString(servers.string(), "query@saildocs.com", "WeatherSend", "");
    forms.subscribe =
        ini->readString(servers.string(), "query@saildocs.com", "WeatherSubscribe", "");
    forms.cancel = ini->readString(servers.string(), "query@saildocs.com", "WeatherCancel", "");
    const std::string request = "gfs:40N,30N,20W,10W|0.5,0.5|0,6..72|PRMSL,WIND";
    std::string line, why;
    ASSERT_TRUE(SendLine(forms, request, line, why)) << why;
    EXPECT_EQ(line, "send " + request);
    ASSERT_TRUE(SubscribeLine(forms, request, 7, "06:30", line, why)) << why;
    EXPECT_EQ(line, "sub " + request + " days=7 time=06:30");
    ASSERT_TRUE(CancelLine(forms, request, line, why)) << why;
    EXPECT_EQ(line, "cancel " + request);
    ASSERT_TRUE(SubscribeLine(forms, "FZPN02.KWBC", 14, "18:00", line, why)) << why;
    EXPECT_EQ(line, "sub FZPN02.KWBC days=14 time=18:00");

    // The body: the lines, then the template's closing dashes.
    const std::string body =
        WeatherBody(RobotLines("send " + request), FileBytes(ShippedData() / "saildocs.txt"));
    EXPECT_EQ(body, "send " + request + "\r\n-----\r\n");
}

TEST_F(WeatherRequestTest, FormsAndValuesThatDoNotFitAreRefused) {
    std::string line = "unchanged", why;
    WeatherForms forms{"send %s", "sub %s days=%d time=%s", ""};
    EXPECT_FALSE(CancelLine(forms, "x", line, why));
    EXPECT_THAT(why, ::testing::HasSubstr("no WeatherCancel form"));
    EXPECT_FALSE(SubscribeLine(forms, "x", 7, "24:00", line, why));
    EXPECT_FALSE(SubscribeLine(forms, "x", 7, "6:30", line, why));
    EXPECT_FALSE(SubscribeLine(forms, "x", 0, "06:30", line, why));
    for (const char* form : {"sub %s time=%s days=%d", "sub %s days=%d", "sub %s %d %s %s",
                             "sub %n days=%d time=%s", "sub %s days=%d time=%"}) {
        forms.subscribe = form;
        EXPECT_FALSE(SubscribeLine(forms, "x", 7, "06:30", line, why)) << form;
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(line, "unchanged");
    forms.subscribe = "sub %s days=%d time=%s (100%%)";
    ASSERT_TRUE(SubscribeLine(forms, "x", 7, "06:30", line, why)) << why;
    EXPECT_EQ(line, "sub x days=7 time=06:30 (100%)");
    // A value holding a placeholder is put in as it is, never read as a form.
    forms.send = "send %s";
    ASSERT_TRUE(SendLine(forms, "a%db", line, why));
    EXPECT_EQ(line, "send a%db");
}

}  // namespace
}  // namespace tw::test
