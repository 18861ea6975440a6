#include "weather/WeatherSubscriptions.h"

#include <string>

#include "platform/FileSystem.h"
#include "util/SplitLines.h"
#include "weather/Joined.h"
#include "weather/WeatherRequest.h"

namespace tw::weather {

namespace {

// Days since 1 January 1970 of a civil date, and back (H. Hinnant's algorithms).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// 30 December 1899 is day 25569 before 1 January 1970.
constexpr long long kUnixDay = 25569;

bool Digits(std::string_view text, size_t from, size_t count, int& value) {
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool Clean(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

std::string DayText(int day) {
    const long long z = day - kUnixDay + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
    std::string text = Formatted("%D", y);
    if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
    const char monthDay[] = {'-', char('0' + m / 10), char('0' + m % 10),
                             '-', char('0' + d / 10), char('0' + d % 10)};
    text.append(monthDay, sizeof monthDay);
    return text;
}

[[gnu::noinline]] bool ParseDayText(std::string_view text, int& day) {
    int y = 0, m = 0, d = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, y) ||
        !Digits(text, 5, 2, m) || !Digits(text, 8, 2, d) || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    const long long n = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    // A day past the month's end (31 April) would come back as another date.
    day = static_cast<int>(n + kUnixDay);
    return DayText(day) == text;
}

std::string SubscriptionsText(const std::vector<Subscription>& list) {
    std::string text;
    for (const Subscription& s : list)
        AppendFormatted(text, "%S\t%S\t%s\t%d\t%S\r\n", &s.robot, &s.request,
                        DayText(s.started).c_str(), s.days, &s.time);
    return text;
}

[[gnu::noinline]] std::vector<Subscription> ReadSubscriptionsText(const std::string& text,
                                                                  int* skipped) {
    std::vector<Subscription> list;
    int bad = 0;
    for (const std::string& line : SplitLines(text)) {
        if (line.empty()) continue;
        std::string_view f[5];
        int started = 0;
        int days = 0;
        const bool ok = SplitExactly(line, '\t', f, 5) && Clean(f[0]) && Clean(f[1]) &&
                        ParseDayText(f[2], started) && f[3].size() <= 3 &&
                        Digits(f[3], 0, f[3].size(), days) && !f[3].empty() && days > 0 &&
                        ValidTime(f[4]);
        if (!ok) {
            ++bad;
            continue;
        }
        Subscription& s = list.emplace_back();
        s.robot.assign(f[0]);
        s.request.assign(f[1]);
        s.started = started;
        s.days = days;
        s.time.assign(f[4]);
    }
    if (skipped) *skipped = bad;
    return list;
}

std::vector<Subscription> LoadSubscriptions(const std::string& path, int* skipped) {
    std::string text;
    if (!readWholeFile(path, text)) {
        if (skipped) *skipped = 0;
        return {};
    }
    return ReadSubscriptionsText(text, skipped);
}

bool SaveSubscriptions(const std::string& path, const std::vector<Subscription>& list,
                       std::string* why) {
    return replaceFileContents(path, SubscriptionsText(list), why);
}

std::string SubscriptionLine(const Subscription& s, int today) {
    return Formatted("%S%s%s (daily at %S)", &s.request,
                     today >= s.EndDay() ? "  ended " : "  until ", DayText(s.EndDay()).c_str(),
                     &s.time);
}

std::vector<size_t> EndingSoon(const std::vector<Subscription>& list, int today) {
    std::vector<size_t> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const int left = list[i].EndDay() - today;
        if (left > 0 && left <= 2) out.push_back(i);
    }
    return out;
}

}  // namespace tw::weather
