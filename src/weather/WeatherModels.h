// The weather models the robot offers, read from the shipped weather.dat: per model its
// request name, grid steps, forecast hours, largest area and parameters (with the bits per
// value the size estimate uses).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::weather {

// Grid steps and areas are kept in thousandths of a degree, so that "a multiple of 0.25" is
// an exact test.
constexpr int kMilli = 1000;

struct WeatherParam {
    std::string code;          // the robot's name for it (WIND)
    int bits = 0;              // bits per value the robot packs it with
    std::vector<int> numbers;  // GRIB1 parameter number of each field (WIND: U and V)
    bool seaOnly = false;      // values only over the sea: a bitmap, land points not packed
    std::string label;
};

// One run of forecast hours: from, from + step, ... up to `to`.
struct HourRun {
    int from = 0;
    int to = 0;
    int step = 1;
};

struct WeatherModel {
    std::string name;  // request name (gfs)
    std::string title;
    std::vector<int> grids;  // offered steps (milli-degrees), when listed
    int gridMultiple = 0;    // or any multiple of this (milli-degrees)...
    int gridLargest = 0;     // ...up to this one
    std::vector<HourRun> hours;
    int maxLatSpan = 180;  // degrees
    int maxLonSpan = 360;
    std::vector<WeatherParam> params;

    bool OffersGrid(int milli) const;
    bool OffersHour(int hour) const;
    int LastHour() const;
    const WeatherParam* Param(std::string_view code) const;  // letter case ignored
};

struct SpotOffer {
    std::string request = "spot";
    int minDays = 1;
    int maxDays = 10;
    std::vector<int> steps;
    std::vector<std::string> params;
};

struct WeatherData {
    double landFraction = 0.29;
    SpotOffer spot;
    std::vector<WeatherModel> models;

    const WeatherModel* Model(std::string_view name) const;  // letter case ignored
};

// Reads weather.dat's text. False when the file is damaged (a value that is not a number, a
// model without hours or parameters, a line that is no section, remark or key, no model at
// all); `why` then names the line and what is wrong, and `data` is left empty.
bool ReadWeatherData(const std::string& text, WeatherData& data, std::string& why);
// The same for the file: false also when it cannot be read.
bool LoadWeatherData(const std::string& path, WeatherData& data, std::string& why);

// "0.25" from 250, "1" from 1000: a milli-degree value as the robot writes it.
std::string MilliText(int milli);
void AppendMilli(std::string& text, int milli);
// A decimal such as "0.25" or "12" as milli-degrees; false when it is no such number (more
// than three decimals, signs, blanks, letters, beyond 1000000 degrees).
bool ParseMilli(std::string_view text, int& milli);

}  // namespace tw::weather
