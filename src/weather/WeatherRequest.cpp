#include "weather/WeatherRequest.h"

#include <cmath>
#include <cstdlib>

#include "util/NumberText.h"
#include "util/Text.h"
#include "util/Trim.h"
#include "weather/Joined.h"

namespace tw::weather {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A number with at most two decimals, trailing zeros dropped ("25.5", "150.25", "40").
void AppendDecimal(std::string& text, double value) {
    long long hundredths = std::llround(std::fabs(value) * 100);
    AppendFormatted(text, "%D", hundredths / 100);
    int frac = static_cast<int>(hundredths % 100);
    if (frac != 0) {
        const char digits[3] = {'.', static_cast<char>('0' + frac / 10),
                                static_cast<char>('0' + frac % 10)};
        text.append(digits, frac % 10 != 0 ? 3 : 2);
    }
}

// The parameters in capitals, each after `separator`: "|PRMSL,WIND".
void AppendParams(std::string& text, const char* separator,
                  const std::vector<std::string>& params) {
    for (const std::string& p : params) {
        text += separator;
        text += UpperAscii(p);
        separator = ",";
    }
}

// A corner in whole degrees with its letter ("40N", "0E", "20W"): `letters` holds the
// positive one and the negative one.
void AppendCorner(std::string& text, int value, const char* letters) {
    AppendFormatted(text, "%d", std::abs(value));
    text += letters[value < 0];
}

bool ParseCount(std::string_view text, int& value) {
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// A latitude (limit 90) or longitude (limit 180) beyond its range.
void CheckDegrees(std::vector<FieldError>& errors, const char* field, double value, int limit) {
    if (!(value >= -limit && value <= limit)) {
        std::string& message = AddFault(errors, field, "");
        message = limit == 90 ? "A latitude lies between 90S and 90N; "
                              : "A longitude lies between 180W and 180E; ";
        AppendDecimal(message, value);
        message += " degrees is beyond it.";
    }
}

void CheckLatitude(std::vector<FieldError>& errors, const char* field, double lat) {
    CheckDegrees(errors, field, lat, 90);
}

void CheckLongitude(std::vector<FieldError>& errors, const char* field, double lon) {
    CheckDegrees(errors, field, lon, 180);
}

// The form with its placeholders filled in order; `kinds` names each one's letter.
bool Fill(const std::string& form, const char* key, std::string_view kinds,
          std::initializer_list<std::string_view> values, std::string& line, std::string& why) {
    if (Trimmed(form).empty()) {
        why = Formatted("The robot's definition has no %s form.", key);
        return false;
    }
    std::string out;
    size_t used = 0;
    for (size_t i = 0; i < form.size(); ++i) {
        const char c = form[i];
        if (c == '\r' || c == '\n') {
            why = Formatted("The robot's %s form holds a line break.", key);
            return false;
        }
        if (c != '%') {
            out += c;
            continue;
        }
        const char kind = i + 1 < form.size() ? form[i + 1] : '\0';
        ++i;
        if (kind == '%') {
            out += '%';
            continue;
        }
        if (used >= kinds.size() || kind != kinds[used]) {
            why = Formatted("The robot's %s form \"%S\" does not take the values in the order %v.",
                            key, &form, &kinds);
            return false;
        }
        out += values.begin()[used++];
    }
    if (used != kinds.size()) {
        why = Formatted("The robot's %s form \"%S\" leaves out a value.", key, &form);
        return false;
    }
    line = out;
    return true;
}

}  // namespace

std::string& AddFault(std::vector<FieldError>& errors, const char* field, const char* format, ...) {
    FieldError& fault = errors.emplace_back();
    fault.field = field;
    va_list args;
    va_start(args, format);
    AppendFormattedList(fault.message, format, args);
    va_end(args);
    return fault.message;
}

int GribArea::LonSpan() const {
    if (west == -180 && east == 180) return 360;
    return east >= west ? east - west : east - west + 360;
}

[[gnu::noinline]] GribArea AreaAround(double lat, double lon, double miles) {
    const double radius = miles / 60.0;  // degrees of a great circle
    GribArea area;
    const double top = lat + radius;
    const double bottom = lat - radius;
    area.north = top >= 90 ? 90 : static_cast<int>(std::ceil(top - 1e-9));
    area.south = bottom <= -90 ? -90 : static_cast<int>(std::floor(bottom + 1e-9));
    // The widest longitude of a circle of that radius: where it touches a meridian.
    const double sinRadius = std::sin(radius * kPi / 180);
    const double cosLat = std::cos(lat * kPi / 180);
    if (top >= 90 || bottom <= -90 || sinRadius >= cosLat) {
        area.west = -180;
        area.east = 180;
        return area;
    }
    const double halfWidth = std::asin(sinRadius / cosLat) * 180 / kPi;
    int west = static_cast<int>(std::floor(lon - halfWidth + 1e-9));
    int east = static_cast<int>(std::ceil(lon + halfWidth - 1e-9));
    if (east - west >= 360) {
        area.west = -180;
        area.east = 180;
        return area;
    }
    if (west < -180) west += 360;
    if (east > 180) east -= 360;
    area.west = west;
    area.east = east;
    return area;
}

[[gnu::noinline]] std::vector<FieldError> CheckAround(double lat, double lon, double miles) {
    std::vector<FieldError> errors;
    CheckLatitude(errors, "position", lat);
    CheckLongitude(errors, "position", lon);
    if (!(miles > 0 && miles <= 3000))
        AddFault(errors, "distance", "The distance is more than 0 and at most 3000 miles.");
    return errors;
}

std::vector<int> GribTimes::Hours() const {
    if (isList) return list;
    std::vector<int> hours;
    if (step <= 0) {
        hours.push_back(from);
        return hours;
    }
    for (int h = from; h <= to; h += step) hours.push_back(h);
    return hours;
}

size_t GribTimes::Count() const {
    if (isList) return list.size();
    if (step <= 0) return 1;
    return to >= from ? static_cast<size_t>((to - from) / step + 1) : 0;
}

std::string GribTimes::Text() const {
    std::string text;
    AppendTo(text);
    return text;
}

void GribTimes::AppendTo(std::string& text) const {
    if (isList) {
        const char* separator = "";
        for (int hour : list) {
            AppendFormatted(text, "%s%d", separator, hour);
            separator = ",";
        }
        return;
    }
    AppendFormatted(text, "%d", from);
    if (step <= 0 || to <= from) return;
    if (from + step >= to)
        AppendFormatted(text, ",%d", to);
    else
        AppendFormatted(text, ",%d..%d", from + step, to);
}

bool ParseGribTimes(std::string_view raw, GribTimes& times) {
    std::string_view text = Trimmed(raw);
    GribTimes read;
    const size_t dots = text.find("..");
    if (dots != std::string_view::npos) {
        const std::string_view head = text.substr(0, dots);
        const size_t comma = head.find(',');
        int second = 0;
        if (comma == std::string_view::npos ||
            !ParseCount(Trimmed(head.substr(0, comma)), read.from) ||
            !ParseCount(Trimmed(head.substr(comma + 1)), second) ||
            !ParseCount(Trimmed(text.substr(dots + 2)), read.to) || second <= read.from ||
            read.to < second) {
            return false;
        }
        read.step = second - read.from;
        times = read;
        return true;
    }
    read.isList = true;
    for (;;) {
        const size_t comma = text.find(',');
        int hour = 0;
        if (!ParseCount(Trimmed(text.substr(0, comma)), hour)) return false;
        read.list.push_back(hour);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    times = std::move(read);
    return true;
}

void AppendDegrees(std::string& text, double value, bool latitude) {
    AppendDecimal(text, value);
    text += (latitude ? "NS" : "EW")[value < 0];
}
std::string LatText(double lat) {
    std::string text;
    AppendDegrees(text, lat, true);
    return text;
}
std::string LonText(double lon) {
    std::string text;
    AppendDegrees(text, lon, false);
    return text;
}

[[gnu::noinline]] std::vector<FieldError> CheckGribRequest(const GribRequest& request,
                                                           const WeatherData& data) {
    std::vector<FieldError> errors;
    const WeatherModel* model = data.Model(request.model);
    if (!model) {
        AddFault(errors, "model", "There is no weather model \"%S\".", &request.model);
        return errors;
    }
    const std::string title = UpperAscii(model->name);
    const GribArea& a = request.area;
    CheckLatitude(errors, "north", a.north);
    CheckLatitude(errors, "south", a.south);
    CheckLongitude(errors, "west", a.west);
    CheckLongitude(errors, "east", a.east);
    if (errors.empty()) {
        if (a.south > a.north) {
            AddFault(errors, "south", "The south (%d%s) lies north of the north (%d%s).",
                     std::abs(a.south), a.south < 0 ? "S" : "N", std::abs(a.north),
                     a.north < 0 ? "S" : "N");
        } else if (a.LatSpan() > model->maxLatSpan || a.LonSpan() > model->maxLonSpan) {
            AddFault(errors, "area", "The area is %d by %d degrees; %S sends at most %d by %d.",
                     a.LatSpan(), a.LonSpan(), &title, model->maxLatSpan, model->maxLonSpan);
        }
    }
    for (int step : {request.latStep, request.lonStep}) {
        if (!model->OffersGrid(step)) {
            std::string& m = AddFault(errors, "grid", "%S offers no grid of %m degrees (it offers ",
                                      &title, step);
            if (model->gridMultiple > 0) {
                AppendFormatted(m, "multiples of %m up to %m", model->gridMultiple,
                                model->gridLargest);
            } else {
                const char* separator = "";
                for (int g : model->grids) {
                    AppendFormatted(m, "%s%m", separator, g);
                    separator = ", ";
                }
            }
            m += ").";
            break;
        }
    }
    const std::vector<int> hours = request.times.Hours();
    if (hours.empty()) AddFault(errors, "times", "Choose at least one forecast hour.");
    for (int h : hours) {
        const bool beyond = h > model->LastHour();
        if (beyond || !model->OffersHour(h)) {
            std::string& m = AddFault(errors, "times",
                                      beyond ? "Hour %d is beyond %S's reach of %d hours."
                                             : "Hour %d is not among %S's hours (",
                                      h, &title, model->LastHour());
            if (beyond) break;
            // The runs of hours as the user reads them: "0-144 every 3, 150-240 every 6".
            const char* separator = "";
            for (const HourRun& run : model->hours) {
                AppendFormatted(m, "%s%d", separator, run.from);
                if (run.to != run.from) AppendFormatted(m, "-%d every %d", run.to, run.step);
                separator = ", ";
            }
            m += ").";
            break;
        }
    }
    if (request.params.empty()) AddFault(errors, "params", "Choose at least one parameter.");
    for (size_t i = 0; i < request.params.size(); ++i) {
        const std::string& p = request.params[i];
        if (!model->Param(p)) {
            AddFault(errors, "params", "%S does not offer \"%S\".", &title, &p);
            break;
        }
        bool twice = false;
        for (size_t j = 0; j < i; ++j) twice = twice || EqualNoCase(request.params[j], p);
        if (twice) {
            std::string& m = AddFault(errors, "params", "");
            m = UpperAscii(p);
            m += " is chosen twice.";
            break;
        }
    }
    return errors;
}

[[gnu::noinline]] std::string GribRequestText(const GribRequest& r) {
    std::string text = LowerAscii(r.model);
    const char* separator = ":";
    for (int corner : {r.area.north, r.area.south}) {
        text += separator;
        AppendCorner(text, corner, "NS");
        separator = ",";
    }
    for (int corner : {r.area.west, r.area.east}) {
        text += ',';
        AppendCorner(text, corner, "EW");
    }
    text += '|';
    AppendMilli(text, r.latStep);
    text += ',';
    AppendMilli(text, r.lonStep);
    text += '|';
    r.times.AppendTo(text);
    // The bar before the parameters stands even when there are none.
    if (r.params.empty()) text += '|';
    AppendParams(text, "|", r.params);
    return text;
}

[[gnu::noinline]] std::vector<FieldError> CheckSpotRequest(const SpotRequest& request,
                                                           const WeatherData& data) {
    std::vector<FieldError> errors;
    CheckLatitude(errors, "position", request.lat);
    CheckLongitude(errors, "position", request.lon);
    const SpotOffer& spot = data.spot;
    if (request.days < spot.minDays || request.days > spot.maxDays) {
        AddFault(errors, "days", "A spot forecast covers %d to %d days.", spot.minDays,
                 spot.maxDays);
    }
    bool stepOffered = spot.steps.empty();
    for (int s : spot.steps) stepOffered = stepOffered || s == request.step;
    if (!stepOffered) {
        std::string& m = AddFault(errors, "step", "");
        const char* separator = "A spot forecast comes every ";
        for (int s : spot.steps) {
            AppendFormatted(m, "%s%d", separator, s);
            separator = ", ";
        }
        m += " hours.";
    }
    for (const std::string& p : request.params) {
        bool offered = false;
        for (const std::string& o : spot.params) offered = offered || EqualNoCase(o, p);
        if (!offered) {
            AddFault(errors, "params", "A spot forecast does not offer \"%S\".", &p);
            break;
        }
    }
    return errors;
}

[[gnu::noinline]] std::string SpotRequestText(const SpotRequest& r, const WeatherData& data) {
    std::string text = data.spot.request;
    text += ':';
    AppendDegrees(text, r.lat, true);
    text += ',';
    AppendDegrees(text, r.lon, false);
    AppendFormatted(text, "|%d,%d", r.days, r.step);
    AppendParams(text, "|", r.params);
    return text;
}

[[gnu::noinline]] std::vector<FieldError> CheckBulletinName(const std::string& name) {
    std::vector<FieldError> errors;
    const char* fault = nullptr;
    if (name.empty()) {
        fault = "Type the bulletin's name, such as FZPN02.KWBC.";
    } else if (name.size() > 60) {
        fault = "A bulletin's name is at most 60 characters long.";
    } else {
        for (char c : name) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '/';
            if (!ok) fault = "A bulletin's name holds letters, digits and . _ - / only.";
        }
    }
    if (fault) AddFault(errors, "name", "%s", fault);
    return errors;
}

bool ValidTime(std::string_view time) {
    if (time.size() != 5 || time[2] != ':') return false;
    for (size_t i : {0u, 1u, 3u, 4u}) {
        if (time[i] < '0' || time[i] > '9') return false;
    }
    const int hours = (time[0] - '0') * 10 + (time[1] - '0');
    const int minutes = (time[3] - '0') * 10 + (time[4] - '0');
    return hours < 24 && minutes < 60;
}

bool SendLine(const WeatherForms& forms, const std::string& request, std::string& line,
              std::string& why) {
    return Fill(forms.send, "WeatherSend", "s", {request}, line, why);
}

bool SubscribeLine(const WeatherForms& forms, const std::string& request, int days,
                   const std::string& time, std::string& line, std::string& why) {
    if (days < 1 || days > 365) {
        why = "A subscription lasts 1 to 365 days.";
        return false;
    }
    if (!ValidTime(time)) {
        why = "The time of day is written HH:MM, from 00:00 to 23:59.";
        return false;
    }
    return Fill(forms.subscribe, "WeatherSubscribe", "sds", {request, std::string(Decimal(days)), time}, line,
                why);
}

bool CancelLine(const WeatherForms& forms, const std::string& request, std::string& line,
                std::string& why) {
    return Fill(forms.cancel, "WeatherCancel", "s", {request}, line, why);
}

std::vector<std::string> RobotLines(const std::string& line) {
    std::vector<std::string> lines;
    std::string_view rest = line;
    while (rest.size() > kRobotLineLength) {
        const size_t room = kRobotLineLength - 1;  // the "=" takes the last place
        size_t cut = room;
        for (size_t i = room; i-- > room / 2;) {
            if (rest[i] == ',' || rest[i] == '|') {
                cut = i + 1;
                break;
            }
        }
        lines.emplace_back().assign(rest.substr(0, cut)) += '=';
        rest.remove_prefix(cut);
    }
    lines.emplace_back().assign(rest);
    return lines;
}

std::string WeatherBody(const std::vector<std::string>& lines, const std::string& templateText) {
    std::string body;
    for (const std::string& l : lines) (body += l) += "\r\n";
    const size_t mark = templateText.find('\xFE');
    if (mark == std::string::npos) return body;
    const size_t end = templateText.find('\n', mark);
    if (end == std::string::npos) return body;
    body.append(templateText, end + 1);
    return body;
}

}  // namespace tw::weather
