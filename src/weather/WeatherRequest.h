// Weather requests in the robot's own words: a GRIB area (send gfs:40N,30N,20W,10W|0.5,0.5|
// 0,6..72|PRMSL,WIND), a spot forecast, a bulletin by name, the index; as subscriptions and
// their cancelling in the forms the robot's definition gives. Each request is checked against
// the model it asks before any text is made.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "weather/Joined.h"
#include "weather/WeatherModels.h"

namespace tw::weather {

// The longest line the robot reads as one: longer requests are cut into lines ended by "=",
// which it joins again.
constexpr size_t kRobotLineLength = 72;

// What is wrong with one field of a request, for the message beside it.
struct FieldError {
    std::string_view field;  // a fixed name: "north", "south", "west", "east", "grid", "times",
                             // "params", "model", "position", "distance", "days", "step", "name"
    std::string message;
};
// Adds a fault to a list: one call where each fault is found. The message is written in
// place, from a format as Formatted takes it, and may be added to.
std::string& AddFault(std::vector<FieldError>& errors, const char* field, const char* format, ...);

// An area in whole degrees: north and south latitudes (north positive), west and east
// longitudes (east positive, -180..180). West above east crosses 180 degrees.
struct GribArea {
    int north = 0;
    int south = 0;
    int west = 0;
    int east = 0;

    int LatSpan() const { return north - south; }
    int LonSpan() const;  // eastward from west to east, 0..360
};

// The area that encloses a circle of `miles` nautical miles around a position, its corners
// rounded outward to whole degrees; latitudes stop at the poles, and a circle that reaches
// a pole or spans every longitude takes them all.
GribArea AreaAround(double lat, double lon, double miles);
// The position and distance "around a position" takes: faults of "position" and "distance"
// (more than 0 and at most 3000 nautical miles).
std::vector<FieldError> CheckAround(double lat, double lon, double miles);

// Forecast hours: a run from `from` to `to` every `step`, or a list.
struct GribTimes {
    bool isList = false;
    int from = 0;
    int to = 0;
    int step = 0;
    std::vector<int> list;

    std::vector<int> Hours() const;
    size_t Count() const;  // how many Hours() gives
    std::string Text() const;  // "0,6..72" or "24,48,72"
    void AppendTo(std::string& text) const;
};
// Reads "0,6..72" or "24,48,72"; false when it is neither.
bool ParseGribTimes(std::string_view text, GribTimes& times);

struct GribRequest {
    std::string model;
    GribArea area;
    int latStep = 0;  // milli-degrees
    int lonStep = 0;
    GribTimes times;
    std::vector<std::string> params;
};

// Every fault of the request against the model it names; empty when it may be sent.
std::vector<FieldError> CheckGribRequest(const GribRequest& request, const WeatherData& data);
// "gfs:40N,30N,20W,10W|0.5,0.5|0,6..72|PRMSL,WIND" (no verb).
std::string GribRequestText(const GribRequest& request);
// "40N", "0N", "150.25W": a latitude or longitude as the robot writes it.
std::string LatText(double lat);
std::string LonText(double lon);
// The same, appended: "25.5N" for a latitude, "150.25W" for a longitude.
void AppendDegrees(std::string& text, double value, bool latitude);

struct SpotRequest {
    double lat = 0;
    double lon = 0;
    int days = 5;
    int step = 6;
    std::vector<std::string> params;  // none: the robot's own choice
};
std::vector<FieldError> CheckSpotRequest(const SpotRequest& request, const WeatherData& data);
// "spot:25.5N,150.25W|5,6" (and "|PRMSL,WIND" when parameters are chosen).
std::string SpotRequestText(const SpotRequest& request, const WeatherData& data);

// A bulletin's name (FZPN02.KWBC) or "index": letters, digits and . _ - / only, so that a
// name can never become a second command or a header.
std::vector<FieldError> CheckBulletinName(const std::string& name);

// The robot's forms, read from its section of uservers.da2:
//   WeatherSend=send %s                        a request
//   WeatherSubscribe=sub %s days=%d time=%s    a subscription: request, days, time (HH:MM)
//   WeatherCancel=cancel %s                    its end: the request as subscribed
// %s and %d stand for the values in that order, %% for a percent sign.
struct WeatherForms {
    std::string send = "send %s";
    std::string subscribe;
    std::string cancel;
};

// The command line from a form: false (why says it) when the form is missing, holds a
// placeholder other than the ones listed, or too few or too many of them.
bool SendLine(const WeatherForms& forms, const std::string& request, std::string& line,
              std::string& why);
bool SubscribeLine(const WeatherForms& forms, const std::string& request, int days,
                   const std::string& time, std::string& line, std::string& why);
bool CancelLine(const WeatherForms& forms, const std::string& request, std::string& line,
                std::string& why);
// "HH:MM" from 00:00 to 23:59.
bool ValidTime(std::string_view time);

// A line cut to the robot's length: every line but the last ends with "=", each at most
// kRobotLineLength long, cut after a comma or "|" where one is near enough.
std::vector<std::string> RobotLines(const std::string& line);
// The mail's body: the lines, then what follows the command in the robot's template (its
// closing line of dashes, so that a signature the user's mail adds is not read as a
// command). `templateText` is the template file's text, the command line holding the
// placeholder byte 0xFE.
std::string WeatherBody(const std::vector<std::string>& lines, const std::string& templateText);

}  // namespace tw::weather
