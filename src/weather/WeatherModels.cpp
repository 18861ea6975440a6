#include "weather/WeatherModels.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "util/SplitLines.h"
#include "util/Text.h"
#include "util/Trim.h"
#include "weather/Joined.h"

namespace tw::weather {

namespace {

// The parts of a text between separators, each trimmed.
class TrimmedParts : public Parts {
public:
    using Parts::Parts;
    bool Next(std::string_view& part) {
        if (!Parts::Next(part)) return false;
        part = Trimmed(part);
        return true;
    }
};

bool ParseInt(std::string_view text, int& value, int largest = 100000) {
    if (text.empty() || text.size() > 7) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > largest) return false;
    value = v;
    return true;
}

// "0-144/3", "1-10" (every one) or "24" (one alone).
bool ParseHourRun(std::string_view text, HourRun& run) {
    const size_t dash = text.find('-');
    run.step = 1;
    if (dash == std::string_view::npos) {
        if (!ParseInt(text, run.from)) return false;
        run.to = run.from;
        return true;
    }
    const size_t slash = text.find('/', dash);
    const std::string_view to =
        text.substr(dash + 1, slash == std::string_view::npos ? slash : slash - dash - 1);
    if (!ParseInt(Trimmed(text.substr(0, dash)), run.from) || !ParseInt(Trimmed(to), run.to))
        return false;
    if (slash != std::string_view::npos &&
        (!ParseInt(Trimmed(text.substr(slash + 1)), run.step) || run.step <= 0))
        return false;
    return run.to >= run.from;
}

[[gnu::noinline]] bool ParseParam(std::string_view text, WeatherParam& param) {
    // CODE,BITS,NUMBERS,MASK,Label (the label may hold commas of its own)
    std::string_view parts[4];
    for (std::string_view& part : parts) {
        const size_t comma = text.find(',');
        if (comma == std::string_view::npos) return false;
        part = Trimmed(text.substr(0, comma));
        text.remove_prefix(comma + 1);
    }
    param.label.assign(Trimmed(text));
    param.code = UpperAscii(parts[0]);
    if (param.code.empty()) return false;
    for (char c : param.code) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    if (!ParseInt(parts[1], param.bits, 64) || param.bits < 1) return false;
    param.numbers.clear();
    TrimmedParts numbers(parts[2], '+');
    for (std::string_view n; numbers.Next(n);) {
        int number = 0;
        if (!ParseInt(n, number, 255)) return false;
        param.numbers.push_back(number);
    }
    param.seaOnly = EqualNoCase(parts[3], "sea");
    return param.seaOnly || parts[3].empty();
}

bool ParseArea(std::string_view text, int& lat, int& lon) {
    size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    return ParseInt(Trimmed(text.substr(0, x)), lat, 180) && lat > 0 &&
           ParseInt(Trimmed(text.substr(x + 1)), lon, 360) && lon > 0;
}

// A list of numbers, each read by `parse` and more than `least`.
bool ParseList(std::string_view text, std::vector<int>& out, bool (*parse)(std::string_view, int&),
               int least) {
    TrimmedParts parts(text, ',');
    for (std::string_view part; parts.Next(part);) {
        int value = 0;
        if (!parse(part, value) || value < least) return false;
        out.push_back(value);
    }
    return true;
}

bool ParseStep(std::string_view text, int& value) {
    return ParseInt(text, value, 240);
}

// The keys weather.dat's sections know: the estimate's, the spot forecast's, a model's.
enum Key {
    kLandFraction,
    kRequest,
    kDays,
    kSteps,
    kParams,
    kTitle,
    kGrids,
    kGridMultiple,
    kGridLargest,
    kHours,
    kMaxArea,
    kParam,
    kKeys
};
const char* const kKeyNames[kKeys] = {"LandFraction", "Request", "Days",    "Steps",
                                      "Params",       "Title",   "Grids",   "GridMultiple",
                                      "GridLargest",  "Hours",   "MaxArea", "Param"};

// One key of a section into what is read: the estimate's (neither spot nor model), the spot
// forecast's or a model's. False when its value is damaged, `fault` then empty, or on another
// fault that `fault` names. Keys of another section, and keys this program does not know (for
// a later one), are left alone.
[[gnu::noinline]] bool ReadKey(SpotOffer* spotSection, WeatherModel* modelSection, std::string_view key,
             std::string_view value, WeatherData& read, std::string& fault) {
    int k = 0;
    while (k < kKeys && !EqualNoCase(key, kKeyNames[k])) ++k;
    const int first = modelSection ? kTitle : spotSection ? kRequest : kLandFraction;
    const int last = modelSection ? kParam : spotSection ? kParams : kLandFraction;
    if (k < first || k > last) return true;
    SpotOffer& spot = read.spot;
    WeatherModel* m = modelSection;
    HourRun run;
    int milli = 0;
    TrimmedParts parts(value, ',');
    switch (k) {
        case kLandFraction:
            if (!ParseMilli(value, milli) || milli >= kMilli) return false;
            read.landFraction = milli / double(kMilli);
            return true;
        case kRequest:
            if (value.empty()) return false;
            spot.request.assign(value);
            return true;
        case kDays:
            if (!ParseHourRun(value, run) || run.from < 1) return false;
            spot.minDays = run.from;
            spot.maxDays = run.to;
            return true;
        case kSteps:
            spot.steps.clear();
            return ParseList(value, spot.steps, ParseStep, 1);
        case kParams:
            spot.params.clear();
            for (std::string_view p; parts.Next(p);) {
                if (p.empty()) return false;
                spot.params.push_back(UpperAscii(p));
            }
            return true;
        case kTitle:
            m->title.assign(value);
            return true;
        case kGrids:
            return ParseList(value, m->grids, ParseMilli, 1);
        case kGridMultiple:
            if (!ParseMilli(value, m->gridMultiple) || m->gridMultiple == 0) return false;
            if (m->gridLargest == 0) m->gridLargest = 10 * kMilli;
            return true;
        case kGridLargest:
            return ParseMilli(value, m->gridLargest) && m->gridLargest != 0;
        case kHours:
            for (std::string_view r; parts.Next(r);) {
                if (!ParseHourRun(r, run)) return false;
                m->hours.push_back(run);
            }
            return true;
        case kMaxArea:
            return ParseArea(value, m->maxLatSpan, m->maxLonSpan);
        default: {
            // Read in its place at the end; a damaged one ends the reading with the rest.
            WeatherParam& param = m->params.emplace_back();
            if (!ParseParam(value, param)) return false;
            for (size_t i = 0; i + 1 < m->params.size(); ++i) {
                if (EqualNoCase(m->params[i].code, param.code)) {
                    fault = Formatted("the parameter %S comes twice", &param.code);
                    return false;
                }
            }
            return true;
        }
    }
}

}  // namespace

bool ParseMilli(std::string_view text, int& milli) {
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view frac =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.empty() && frac.empty()) return false;
    if (frac.size() > 3 || (dot != std::string_view::npos && frac.empty())) return false;
    int w = 0;
    if (!whole.empty() && !ParseInt(whole, w, 1000000)) return false;
    int f = 0;
    for (size_t i = 0; i < 3; ++i) {
        char c = i < frac.size() ? frac[i] : '0';
        if (c < '0' || c > '9') return false;
        f = f * 10 + (c - '0');
    }
    milli = w * kMilli + f;
    return true;
}

std::string MilliText(int milli) {
    std::string text;
    AppendMilli(text, milli);
    return text;
}

void AppendMilli(std::string& text, int milli) {
    AppendFormatted(text, "%m", milli);
}

bool WeatherModel::OffersGrid(int milli) const {
    if (milli <= 0) return false;
    if (std::find(grids.begin(), grids.end(), milli) != grids.end()) return true;
    return gridMultiple > 0 && milli % gridMultiple == 0 && milli <= gridLargest;
}

bool WeatherModel::OffersHour(int hour) const {
    for (const HourRun& run : hours) {
        if (hour >= run.from && hour <= run.to && (hour - run.from) % run.step == 0) return true;
    }
    return false;
}

int WeatherModel::LastHour() const {
    int last = 0;
    for (const HourRun& run : hours) last = std::max(last, run.to);
    return last;
}

const WeatherParam* WeatherModel::Param(std::string_view code) const {
    for (const WeatherParam& p : params) {
        if (EqualNoCase(p.code, code)) return &p;
    }
    return nullptr;
}

const WeatherModel* WeatherData::Model(std::string_view name) const {
    for (const WeatherModel& m : models) {
        if (EqualNoCase(m.name, name)) return &m;
    }
    return nullptr;
}

bool ReadWeatherData(const std::string& text, WeatherData& data, std::string& why) {
    WeatherData read;
    enum class Section { None, Estimate, Spot, Model } section = Section::None;
    const std::vector<std::string> lines = SplitLines(text);
    size_t lineNo = 0;
    // What is wrong with the line, once something is.
    std::string fault;
    // What the model just read lacks, as the fault.
    const auto modelDone = [&] {
        if (section != Section::Model) return;
        const WeatherModel& m = read.models.back();
        const char* lacks = m.hours.empty()                          ? "hours"
                            : m.params.empty()                       ? "parameters"
                            : m.grids.empty() && m.gridMultiple == 0 ? "grid"
                                                                     : nullptr;
        if (lacks) fault = Formatted("the model \"%S\" offers no %s", &m.name, lacks);
    };
    for (const std::string& raw : lines) {
        ++lineNo;
        const std::string_view line = Trimmed(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                fault = "a section without its closing \"]\"";
                break;
            }
            modelDone();
            if (!fault.empty()) break;
            const std::string_view name = Trimmed(line.substr(1, line.size() - 2));
            if (EqualNoCase(name, "Estimate")) {
                section = Section::Estimate;
            } else if (EqualNoCase(name, "Spot")) {
                section = Section::Spot;
            } else {
                if (name.empty()) {
                    fault = "a section without a name";
                    break;
                }
                bool requestName = true;
                for (char c : name) {
                    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                    (c >= '0' && c <= '9') || c == '_' || c == '-';
                    requestName = requestName && ok;
                }
                if (!requestName)
                    fault = Formatted("the model name \"%v\" is not a request name", &name);
                else if (read.Model(name))
                    fault = Formatted("the model \"%v\" comes twice", &name);
                if (!fault.empty()) break;
                WeatherModel& m = read.models.emplace_back();
                m.name = LowerAscii(name);
                m.title = std::string(name);
                section = Section::Model;
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            fault = "neither a section, a remark nor a key";
            break;
        }
        const std::string_view key = Trimmed(line.substr(0, eq));
        const std::string_view value = Trimmed(line.substr(eq + 1));
        if (section == Section::None) {
            fault = "a key outside any section";
            break;
        }
        SpotOffer* spot = section == Section::Spot ? &read.spot : nullptr;
        WeatherModel* model = section == Section::Model ? &read.models.back() : nullptr;
        // Keys this program does not know are for a later one: left alone.
        if (!ReadKey(spot, model, key, value, read, fault)) {
            if (fault.empty())
                fault = Formatted("the value of %v is damaged: \"%v\"", &key, &value);
            break;
        }
    }
    if (fault.empty()) {
        ++lineNo;
        modelDone();
    }
    if (!fault.empty()) {
        why = Formatted("weather.dat, line %D: %S", static_cast<long long>(lineNo), &fault);
    } else if (read.models.empty()) {
        why = "weather.dat holds no weather model";
    } else {
        data = std::move(read);
        return true;
    }
    data = {};
    return false;
}

bool LoadWeatherData(const std::string& path, WeatherData& data, std::string& why) {
    std::string text;
    if (!readWholeFile(path, text)) {
        why = Formatted("weather.dat cannot be read: %s", lastErrorText().c_str());
        data = {};
        return false;
    }
    return ReadWeatherData(text, data, why);
}

}  // namespace tw::weather
