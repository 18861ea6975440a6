#include "weather/WeatherReplies.h"

#include "util/Text.h"
#include "util/Trim.h"
#include "weather/Joined.h"

namespace tw::weather {

namespace {

bool Corner(std::string_view text, char plus, char minus, int& value) {
    if (text.size() < 2) return false;
    const char h = UpperAscii(text.back());
    if (h != plus && h != minus) return false;
    int v = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || v > 1000) return false;
        v = v * 10 + (text[i] - '0');
    }
    value = h == minus ? -v : v;
    return true;
}

}  // namespace

int MatchWeatherReply(const std::string& replyText, const std::string& robot,
                      const std::vector<WeatherSent>& sent) {
    int quoted = -1;
    size_t quotedLength = 0;
    int oldest = -1;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (!EqualNoCase(sent[i].robot, robot)) continue;
        const std::string request = RequestOfLine(sent[i].line);
        // Newest first: on a tie the newer quote stays.
        if (!request.empty() && request.size() > quotedLength &&
            FindNoCase(replyText, request) != std::string::npos) {
            quoted = static_cast<int>(i);
            quotedLength = request.size();
        }
        if (!sent[i].answered) oldest = static_cast<int>(i);
    }
    return quoted >= 0 ? quoted : oldest;
}

std::string RequestOfLine(const std::string& line) {
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ' || line[i] == '\t') {
            const std::string_view word(line.data() + start, i - start);
            if (word.find(':') != std::string_view::npos || EqualNoCase(word, "index"))
                return std::string(word);
            start = i + 1;
        }
    }
    // A bulletin by name: the word after the verb.
    Parts words(Trimmed(line), ' ');
    std::string_view second;
    if (words.Next(second) && words.Next(second)) return std::string(second);
    return {};
}

bool ParseGribRequestText(const std::string& text, GribRequest& request) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string_view parts[4], corners[4], grid[2];
    if (!SplitExactly(std::string_view(text).substr(colon + 1), '|', parts, 4)) return false;
    GribRequest r;
    r.model = LowerAscii(std::string_view(text).substr(0, colon));
    if (!SplitExactly(parts[0], ',', corners, 4) || !SplitExactly(parts[1], ',', grid, 2) ||
        !Corner(corners[0], 'N', 'S', r.area.north) ||
        !Corner(corners[1], 'N', 'S', r.area.south) || !Corner(corners[2], 'E', 'W', r.area.west) ||
        !Corner(corners[3], 'E', 'W', r.area.east) || !ParseMilli(grid[0], r.latStep) ||
        !ParseMilli(grid[1], r.lonStep) || !ParseGribTimes(parts[2], r.times))
        return false;
    Parts params(parts[3], ',');
    for (std::string_view p; params.Next(p);)
        if (!p.empty()) r.params.push_back(UpperAscii(p));
    if (r.params.empty()) return false;
    request = std::move(r);
    return true;
}

bool IsGribFileName(const std::string& name) {
    for (std::string_view e : {".grb", ".grib", ".grb1", ".grib1"}) {
        if (name.size() > e.size() &&
            EqualNoCase(std::string_view(name).substr(name.size() - e.size()), e))
            return true;
    }
    return false;
}

}  // namespace tw::weather
