#include "weather/WeatherForm.h"

#include <cmath>
#include <cstdlib>

#include "util/Text.h"
#include "util/Trim.h"
#include "weather/Joined.h"

namespace tw::weather {

namespace {

constexpr char kFieldMark = '\x9F';

// A plain decimal ("12", "150.25"); no sign, no exponent, at most six decimals.
bool ParseDecimal(std::string_view text, double& value) {
    if (text.empty() || text.size() > 12) return false;
    bool dot = false;
    int decimals = 0;
    for (char c : text) {
        if (c == '.') {
            if (dot) return false;
            dot = true;
        } else if (c < '0' || c > '9') {
            return false;
        } else if (dot && ++decimals > 6) {
            return false;
        }
    }
    if (text == ".") return false;
    // Digit by digit: the C library's reader of decimals would weigh more than this page.
    long long whole = 0, fraction = 0, scale = 1;
    bool after = false;
    for (char c : text) {
        if (c == '.') {
            after = true;
        } else if (after) {
            fraction = fraction * 10 + (c - '0');
            scale *= 10;
        } else {
            whole = whole * 10 + (c - '0');
        }
    }
    value = static_cast<double>(whole) + static_cast<double>(fraction) / static_cast<double>(scale);
    return true;
}

bool ParseWhole(std::string_view text, int& value) {
    double d = 0;
    if (!ParseDecimal(text, d) || d != std::floor(d) || d > 100000) return false;
    value = static_cast<int>(d);
    return true;
}

void Fault(WeatherBuilt& out, const char* field, const char* message) {
    AddFault(out.errors, field, "%s", message);
}

// A corner of the area; its field's name is the word the message uses.
void Degree(WeatherBuilt& out, const std::string& text, bool latitude, const char* field,
            int& value) {
    if (!ParseWholeDegrees(text, latitude, value))
        AddFault(out.errors, field, "Write the %s in whole degrees, as %s", field,
                 latitude ? "40N or 30S." : "20W or 10E.");
}

void Position(WeatherBuilt& out, const WeatherFields& f, double& lat, double& lon) {
    if (!ParseDegrees(f.lat, true, lat) || !ParseDegrees(f.lon, false, lon))
        Fault(out, "position", "Write the position as 25.5N and 150.25W.");
}

}  // namespace

bool ParseDegrees(const std::string& raw, bool latitude, double& value) {
    std::string_view text = Trimmed(raw);
    if (text.empty()) return false;
    double sign = 1;
    const char last = UpperAscii(text.back());
    const char plus = latitude ? 'N' : 'E';
    const char minus = latitude ? 'S' : 'W';
    if (last == plus || last == minus) {
        if (last == minus) sign = -1;
        text.remove_suffix(1);
    } else if (last >= 'A' && last <= 'Z') {
        return false;
    } else if (text[0] == '-') {
        sign = -1;
        text.remove_prefix(1);
    }
    double d = 0;
    if (!ParseDecimal(Trimmed(text), d)) return false;
    value = sign * d;
    return true;
}

bool ParseWholeDegrees(const std::string& text, bool latitude, int& value) {
    double d = 0;
    if (!ParseDegrees(text, latitude, d) || d != std::floor(d) || std::fabs(d) > 100000)
        return false;
    value = static_cast<int>(d);
    return true;
}

WeatherBuilt BuildWeatherRequest(const WeatherFields& f, const WeatherData& data,
                                 const LearnedBits* learned) {
    WeatherBuilt out;
    switch (f.kind) {
        case WeatherKind::Index:
            out.request = "index";
            return out;
        case WeatherKind::Bulletin: {
            const std::string name = Trim(f.name);
            out.errors = CheckBulletinName(name);
            if (out.errors.empty()) out.request = name;
            return out;
        }
        case WeatherKind::Spot: {
            SpotRequest spot;
            Position(out, f, spot.lat, spot.lon);
            if (!ParseWhole(Trimmed(f.days), spot.days))
                Fault(out, "days", "Write the days as a number.");
            if (!ParseWhole(Trimmed(f.step), spot.step))
                Fault(out, "step", "Write the step in hours.");
            spot.params = f.params;
            if (out.errors.empty()) out.errors = CheckSpotRequest(spot, data);
            if (out.errors.empty()) out.request = SpotRequestText(spot, data);
            return out;
        }
        case WeatherKind::Grib:
            break;
    }
    GribRequest& g = out.grib;
    g.model = f.model;
    if (f.around) {
        double lat = 0, lon = 0, miles = 0;
        Position(out, f, lat, lon);
        if (!ParseDecimal(Trimmed(f.miles), miles))
            Fault(out, "distance", "Write the distance in nautical miles.");
        if (out.errors.empty()) out.errors = CheckAround(lat, lon, miles);
        if (out.errors.empty()) g.area = AreaAround(lat, lon, miles);
    } else {
        Degree(out, f.north, true, "north", g.area.north);
        Degree(out, f.south, true, "south", g.area.south);
        Degree(out, f.west, false, "west", g.area.west);
        Degree(out, f.east, false, "east", g.area.east);
    }
    out.areaValid = out.errors.empty() && g.area.north <= 90 && g.area.south >= -90 &&
                    g.area.south <= g.area.north && std::abs(g.area.west) <= 180 &&
                    std::abs(g.area.east) <= 180;
    if (!ParseMilli(Trimmed(f.grid), g.latStep))
        Fault(out, "grid", "Write the grid step in degrees, as 0.5.");
    g.lonStep = g.latStep;
    if (!ParseGribTimes(Trimmed(f.times), g.times))
        Fault(out, "times", "Write the hours as 0,6..72 (from 0 to 72 every 6) or as 24,48,72.");
    g.params = f.params;
    if (out.errors.empty()) out.errors = CheckGribRequest(g, data);
    if (out.errors.empty()) {
        out.request = GribRequestText(g);
        out.sized = true;
        out.estimate = EstimateGrib(g, data, learned);
    }
    return out;
}

[[gnu::noinline]] std::string WeatherMailAddress(const std::string& robot,
                                                 const std::string& subject,
                                                 const std::string& line,
                                                 const std::string& templateText) {
    std::string body = WeatherBody(RobotLines(line), templateText);
    // Line ends become the field mark in place: the text only gets shorter.
    size_t out = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            c = kFieldMark;
            ++i;
        } else if (c == '\n') {
            c = kFieldMark;
        }
        body[out++] = c;
    }
    body.resize(out);
    while (!body.empty() && body.back() == kFieldMark) body.pop_back();
    return Formatted("mailserver:%S\x9F%S\x9F%S", &robot, &subject, &body);
}

std::string WeatherLineOf(const std::string& address) {
    const size_t at = address.find("mailserver:");
    if (at == std::string::npos) return {};
    const size_t first = address.find(kFieldMark, at);
    const size_t second = first == std::string::npos ? first : address.find(kFieldMark, first + 1);
    if (second == std::string::npos) return {};
    // The first command, its continuation lines ("=" at the end) joined again.
    std::string line;
    size_t from = second + 1;
    while (from <= address.size()) {
        size_t end = address.find(kFieldMark, from);
        if (end == std::string::npos) end = address.size();
        std::string_view part(address.data() + from, end - from);
        const bool more = !part.empty() && part.back() == '=';
        if (more) part.remove_suffix(1);
        line += part;
        if (!more) break;
        from = end + 1;
    }
    return Trim(line);
}

}  // namespace tw::weather
