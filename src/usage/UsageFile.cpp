#include "usage/UsageFile.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "usage/UsageText.h"
#include "util/NumberText.h"
#include "util/Text.h"

namespace tw::usage {

namespace {

constexpr char kFieldEnd = '\t';

constexpr std::uint64_t kMost = ~std::uint64_t{0};

// Digits only, at most `maxDigits` of them, and a number a count can hold.
bool ParseDigits(std::string_view text, std::size_t maxDigits, std::uint64_t& value) {
    if (text.empty() || text.size() > maxDigits) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (v > (kMost - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// Sums stop at the largest count, so that whatever is written reads back.
std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
    return b > kMost - a ? kMost : a + b;
}

void AddLine(Traffic& t, const UsageLine& line) {
    t.sent = Add(t.sent, line.sent);
    t.received = Add(t.received, line.received);
    if (line.cause == Cause::Check) t.checks = Add(t.checks, Add(line.sent, line.received));
}

std::string Clean(std::string_view field) {
    std::string clean(field);
    for (char& c : clean) {
        if (c == '\t' || c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return clean;
}

// The order of the file: months, then causes, then robots without letter case.
bool WrittenBefore(const UsageLine& a, const UsageLine& b) {
    if (a.month != b.month) return a.month < b.month;
    if (a.cause != b.cause) return a.cause < b.cause;
    const std::size_t n = std::min(a.robot.size(), b.robot.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(LowerAscii(a.robot[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b.robot[i]));
        if (x != y) return x < y;
    }
    return a.robot.size() < b.robot.size();
}

constexpr const char* kCauseWords[] = {"request", "reply", "check", "test"};

// "Cannot read "path": reason".
std::string PathWhy(const char* what, const std::string& path, const std::string& reason) {
    std::string why = what;
    ((((why += " \"") += path) += "\": ") += reason);
    return why;
}

}  // namespace

std::string MonthText(Month m) {
    std::string text = PaddedDecimal(m.year, 4);
    text += '-';
    text += PaddedDecimal(m.month, 2);
    return text;
}

bool ParseMonth(std::string_view text, Month& m) {
    std::uint64_t year = 0;
    std::uint64_t month = 0;
    if (text.size() != 7 || text[4] != '-' || !ParseDigits(text.substr(0, 4), 4, year) ||
        !ParseDigits(text.substr(5), 2, month) || month < 1 || month > 12)
        return false;
    m = {static_cast<int>(year), static_cast<int>(month)};
    return true;
}

Month AddMonths(Month m, int delta) {
    const int index = m.year * 12 + (m.month - 1) + delta;
    const int year = index >= 0 ? index / 12 : (index - 11) / 12;
    return {year, index - year * 12 + 1};
}

std::vector<Month> MonthsEndingWith(Month last, int count) {
    std::vector<Month> months;
    for (int i = count - 1; i >= 0; --i) months.push_back(AddMonths(last, -i));
    return months;
}

const char* CauseWord(Cause cause) {
    const auto at = static_cast<unsigned>(cause);
    return at < 4 ? kCauseWords[at] : kCauseWords[0];
}

bool ParseCause(std::string_view word, Cause& cause) {
    for (unsigned i = 0; i < 4; ++i) {
        if (word == kCauseWords[i]) {
            cause = static_cast<Cause>(i);
            return true;
        }
    }
    return false;
}

void UsageBook::Book(Month month, Cause cause, std::string_view robot, std::uint64_t sent,
                     std::uint64_t received) {
    std::string name = Clean(robot);
    for (UsageLine& line : lines_) {
        if (line.month == month && line.cause == cause && EqualNoCase(line.robot, name)) {
            line.sent = Add(line.sent, sent);
            line.received = Add(line.received, received);
            return;
        }
    }
    UsageLine& line = lines_.emplace_back();
    line.month = month;
    line.cause = cause;
    line.robot = std::move(name);
    line.sent = sent;
    line.received = received;
}

Traffic UsageBook::MonthTotal(Month month) const {
    Traffic t;
    for (const UsageLine& line : lines_) {
        if (line.month == month) AddLine(t, line);
    }
    return t;
}

[[gnu::noinline]] std::vector<RobotTraffic> UsageBook::RobotTotals(Month first, Month last) const {
    std::vector<RobotTraffic> rows;
    for (const UsageLine& line : lines_) {
        if (line.month < first || line.month > last) continue;
        auto row = std::find_if(rows.begin(), rows.end(), [&](const RobotTraffic& r) {
            return EqualNoCase(r.robot, line.robot);
        });
        if (row == rows.end()) {
            rows.push_back({line.robot, {}});
            row = rows.end() - 1;
        }
        AddLine(row->traffic, line);
    }
    return rows;
}

[[gnu::noinline]] std::string UsageFileText(const UsageBook& book) {
    // In the order of the file, equal lines as they were booked.
    const std::vector<UsageLine>& lines = book.Lines();
    std::vector<const UsageLine*> order(lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::size_t i = n;
        for (; i > 0 && WrittenBefore(lines[n], *order[i - 1]); --i) order[i] = order[i - 1];
        order[i] = &lines[n];
    }
    std::string text;
    for (const UsageLine* l : order) {
        text += MonthText(l->month);
        ((text += kFieldEnd) += CauseWord(l->cause)) += kFieldEnd;
        AppendNumber(text, l->sent);
        text += kFieldEnd;
        AppendNumber(text, l->received);
        text += kFieldEnd;
        (text += l->robot) += "\r\n";  // cleaned when booked
    }
    return text;
}

UsageBook ReadUsageFileText(const std::string& text, std::vector<std::string>* badLines) {
    UsageBook book;
    std::size_t number = 0;
    // Lines end at each LF; a CR at a line's end is dropped.
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        if (line.empty()) continue;
        // The first five fields; what follows the fifth is for later versions.
        std::string_view f[5];
        std::size_t fields = 0;
        for (std::size_t from = 0; fields < 5;) {
            const std::size_t end = line.find(kFieldEnd, from);
            f[fields++] = line.substr(from, end - from);
            if (end == std::string_view::npos) break;
            from = end + 1;
        }
        Month month;
        Cause cause = Cause::Request;
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
        if (fields < 5 || !ParseMonth(f[0], month) || !ParseCause(f[1], cause) ||
            !ParseDigits(f[2], 20, sent) || !ParseDigits(f[3], 20, received)) {
            if (badLines) {
                std::string bad = "line ";
                AppendNumber(bad, number);
                (bad += ": ") += line.substr(0, 80);
                badLines->push_back(std::move(bad));
            }
            continue;
        }
        book.Book(month, cause, f[4], sent, received);
    }
    return book;
}

UsageFileContents LoadUsageFile(const std::string& path) {
    UsageFileContents contents;
    if (!fileExists(path)) return contents;
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        contents.ok = false;
        contents.why = PathWhy("Cannot read", path, lastErrorText());
        return contents;
    }
    contents.book = ReadUsageFileText(bytes, &contents.badLines);
    return contents;
}

bool SaveUsageFile(const std::string& path, const UsageBook& book, std::string* why) {
    return replaceFileContents(path, UsageFileText(book), why);
}

[[gnu::noinline]] bool BookUsage(const std::string& path, Month month, Cause cause,
                                 const std::string& robot, std::uint64_t sent,
                                 std::uint64_t received, std::vector<std::string>* badLines,
                                 std::string* why, std::uint64_t* monthBefore) {
    UsageFileContents contents = LoadUsageFile(path);
    if (badLines) badLines->swap(contents.badLines);
    if (!contents.ok) {
        if (why) why->swap(contents.why);
        return false;
    }
    if (monthBefore) *monthBefore = contents.book.MonthTotal(month).total();
    contents.book.Book(month, cause, robot, sent, received);
    if (!SaveUsageFile(path, contents.book, why)) {
        if (why) *why = PathWhy("Cannot write", path, *why);
        return false;
    }
    return true;
}

}  // namespace tw::usage
