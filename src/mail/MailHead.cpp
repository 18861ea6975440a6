#include "mail/MailHead.h"

#include <cctype>
#include <cmath>

#include "platform/DateTime.h"
#include "util/Text.h"

namespace tw::mail {

namespace {

// Lower case and three letters, to match the shortened month word in ParseMailDate(); the index
// plus one is the month.
constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The first words of a date text, split at blanks and commas (colons stay inside a word), as
// views into it.
struct DateWords {
    std::string_view w[17];
    std::size_t size = 0;
};

DateWords Words(std::string_view text) {
    DateWords words;
    std::size_t begin = 0, i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') break;  // a comment ("(CET)") ends what matters
        if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            if (i > begin) words.w[words.size++] = text.substr(begin, i - begin);
            begin = i + 1;
            if (words.size > 16) return words;
        }
    }
    if (i > begin) words.w[words.size++] = text.substr(begin, i - begin);
    return words;
}

bool Number(std::string_view s, int& value, std::size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits) return false;
    value = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The zone as minutes east of UTC: "+0100", "-0530", "GMT", "UT", "Z", the US names.
bool Zone(std::string_view z, int& minutes) {
    if (z.size() == 5 && (z[0] == '+' || z[0] == '-')) {
        int v = 0;
        if (!Number(z.substr(1), v, 4)) return false;
        minutes = (v / 100) * 60 + v % 100;
        if (z[0] == '-') minutes = -minutes;
        return true;
    }
    static const struct {
        const char* name;
        int hours;
    } kNames[] = {{"ut", 0},   {"utc", 0},  {"gmt", 0},  {"z", 0},    {"est", -5}, {"edt", -4},
                  {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
    for (const auto& n : kNames)
        if (EqualNoCase(z, n.name)) {
            minutes = n.hours * 60;
            return true;
        }
    return false;
}

}  // namespace

std::optional<double> ParseMailDate(std::string_view text) {
    const DateWords words = Words(text);
    const std::string_view* w = words.w;
    std::size_t i = 0;
    // An optional day name.
    if (i < words.size && std::isalpha(static_cast<unsigned char>(w[i][0]))) ++i;
    if (words.size < i + 4) return std::nullopt;
    DateTimeParts p;
    if (!Number(w[i], p.day, 2)) return std::nullopt;
    const std::string_view mon = w[i + 1].substr(0, 3);
    p.month = 0;
    for (int m = 0; m < 12; ++m)
        if (EqualNoCase(mon, kMonths[m])) p.month = m + 1;
    if (p.month == 0 || !Number(w[i + 2], p.year, 4)) return std::nullopt;
    if (w[i + 2].size() == 2) p.year += p.year < 50 ? 2000 : 1900;
    // The time: hh:mm or hh:mm:ss.
    const std::string_view t = w[i + 3];
    const std::size_t c1 = t.find(':');
    if (c1 == std::string_view::npos) return std::nullopt;
    const std::size_t c2 = t.find(':', c1 + 1);
    if (!Number(t.substr(0, c1), p.hour, 2) ||
        !Number(t.substr(c1 + 1, c2 == std::string_view::npos ? c2 : c2 - c1 - 1), p.minute, 2))
        return std::nullopt;
    if (c2 != std::string_view::npos && !Number(t.substr(c2 + 1), p.second, 2)) return std::nullopt;
    if (p.day < 1 || p.day > 31 || p.year < 1900 || p.year > 9999 || p.hour > 23 || p.minute > 59 ||
        p.second > 60)
        return std::nullopt;
    if (p.second == 60) p.second = 59;
    int zone = 0;
    if (words.size > i + 4 && !Zone(w[i + 4], zone)) zone = 0;  // an unknown zone counts as UTC
    const double local = EncodeDateTime(p);
    if (!std::isfinite(local)) return std::nullopt;
    return local - zone / 1440.0;
}

namespace {

// Reads a From field's value by RFC 5322's grammar (mailbox-list, address-list with groups,
// the obsolete forms mail programs still write), leniently where leniency names no other
// sender: a display name may hold dots and "@" unquoted, as some programs write it.
class AddressReader {
public:
    explicit AddressReader(std::string_view text) : t_(text) {}

    // The one mailbox's address; empty when there is none, more than one, a group, or text
    // that is no address.
    std::string single() {
        std::string found;
        int mailboxes = 0;
        for (;;) {
            skipCfws();
            if (at_ >= t_.size()) break;
            if (t_[at_] == ',') {  // an empty list member (obs-mbox-list)
                ++at_;
                continue;
            }
            bool group = false;
            std::string address;
            if (!mailbox(address, group) || group) return {};
            if (++mailboxes > 1) return {};
            found = address;
            skipCfws();
            if (at_ < t_.size() && t_[at_] != ',') return {};
        }
        return mailboxes == 1 && !bad_ ? LowerAscii(found) : std::string();
    }

private:
    static bool IsAtext(char c) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) return true;  // raw 8-bit text in names
        if (u <= 32 || u == 127) return false;
        return std::string_view("()<>[]:;@\\,.\"").find(c) == std::string_view::npos;
    }

    // Blanks, line ends and comments (nested, with quoted pairs); false for an unclosed one.
    bool skipCfws() {
        while (at_ < t_.size()) {
            const char c = t_[at_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++at_;
            } else if (c == '(') {
                int depth = 0;
                for (; at_ < t_.size(); ++at_) {
                    if (t_[at_] == '\\') {
                        ++at_;
                    } else if (t_[at_] == '(') {
                        ++depth;
                    } else if (t_[at_] == ')' && --depth == 0) {
                        ++at_;
                        break;
                    }
                }
                if (depth > 0) {
                    at_ = t_.size();
                    bad_ = true;
                    return false;
                }
            } else {
                break;
            }
        }
        return true;
    }

    // A quoted string from its opening mark, as written; false when it is not closed.
    bool quoted(std::string& out) {
        const std::size_t from = at_++;
        for (; at_ < t_.size(); ++at_) {
            if (t_[at_] == '\\') {
                ++at_;
            } else if (t_[at_] == '"') {
                ++at_;
                out.append(t_.substr(from, at_ - from));
                return true;
            }
        }
        at_ = t_.size();
        return false;
    }

    bool atom(std::string& out) {
        const std::size_t from = at_;
        while (at_ < t_.size() && IsAtext(t_[at_])) ++at_;
        out.append(t_.substr(from, at_ - from));
        return at_ > from;
    }

    // local-part "@" domain, blanks and comments allowed between the words (obs-local-part,
    // obs-domain).
    bool bareAddress(std::string& out) {
        if (!word(out)) return false;
        for (;;) {
            skipCfws();
            if (at_ >= t_.size() || t_[at_] != '.') break;
            ++at_;
            out += '.';
            skipCfws();
            if (!word(out)) return false;
        }
        if (at_ >= t_.size() || t_[at_] != '@') return false;
        ++at_;
        out += '@';
        skipCfws();
        if (at_ < t_.size() && t_[at_] == '[') {
            const std::size_t close = t_.find(']', at_);
            if (close == std::string_view::npos) return false;
            out.append(t_.substr(at_, close + 1 - at_));
            at_ = close + 1;
            return true;
        }
        if (!atom(out)) return false;
        for (;;) {
            skipCfws();
            if (at_ >= t_.size() || t_[at_] != '.') return true;
            ++at_;
            out += '.';
            skipCfws();
            if (!atom(out)) return false;
        }
    }

    bool word(std::string& out) {
        if (at_ < t_.size() && t_[at_] == '"') return quoted(out);
        return atom(out);
    }

    // "<" [obs-route] local-part "@" domain ">"
    bool angleAddr(std::string& out) {
        ++at_;
        skipCfws();
        if (at_ < t_.size() && t_[at_] == '@') {  // a source route: "@a,@b:"
            const std::size_t colon = t_.find(':', at_);
            if (colon == std::string_view::npos) return false;
            at_ = colon + 1;
            skipCfws();
        }
        if (!bareAddress(out)) return false;
        skipCfws();
        if (at_ >= t_.size() || t_[at_] != '>') return false;
        ++at_;
        return true;
    }

    // One list member: a bare address, a name and address or a group.
    bool mailbox(std::string& out, bool& group) {
        const std::size_t from = at_;
        if (t_[at_] != '<') {
            std::string bare;
            if (bareAddress(bare)) {
                skipCfws();
                if (at_ >= t_.size() || t_[at_] == ',') {
                    out = bare;
                    return !bad_;
                }
            }
            at_ = from;
            // A display name: words, dots and (leniently) "@", up to "<" or ":".
            for (;;) {
                if (!skipCfws()) return false;
                if (at_ >= t_.size()) return false;
                const char c = t_[at_];
                if (c == '<') break;
                if (c == ':') {
                    group = true;
                    return true;
                }
                std::string ignored;
                if (c == '.' || c == '@') {
                    ++at_;
                } else if (!word(ignored)) {
                    return false;
                }
            }
        }
        return angleAddr(out) && !bad_;
    }

    std::string_view t_;
    std::size_t at_ = 0;
    bool bad_ = false;
};

}  // namespace

std::string FromAddress(std::string_view value) {
    return AddressReader(value).single();
}

MailHeadFacts ReadMailHead(std::string_view head) {
    MailHeadFacts facts;
    std::optional<double> received;
    std::optional<double> dated;
    std::string field;
    bool fromSeen = false;
    const auto take = [&](const std::string& f) {
        const std::size_t colon = f.find(':');
        if (colon == std::string::npos) return;
        const std::string name = LowerAscii(Trim(std::string_view(f).substr(0, colon)));
        const std::string_view value = std::string_view(f).substr(colon + 1);
        if (name == "from" && !fromSeen) {
            fromSeen = true;
            facts.from = FromAddress(value);
        } else if (name == "date" && !dated) {
            dated = ParseMailDate(value);
        } else if (name == "received" && !received) {
            // The first Received: is the newest: the stamp of the last hop, after the ';'.
            const std::size_t semi = value.rfind(';');
            if (semi != std::string_view::npos) received = ParseMailDate(value.substr(semi + 1));
        }
    };
    // A byte order mark, then an mbox "From " line, may come before the first field.
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    std::size_t pos = 0;
    if (head.substr(0, 5) == "From ") {
        pos = head.find('\n');
        pos = pos == std::string_view::npos ? head.size() : pos + 1;
    }
    while (pos < head.size()) {
        std::size_t end = head.find('\n', pos);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;  // the end of the head
        if (line.front() == ' ' || line.front() == '\t') {
            if (!field.empty() && field.size() < 64 * 1024) field.append(" ").append(Trim(line));
            continue;
        }
        // A line that is no field ("Name: value") is the body's first: the head ends there.
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos ||
            line.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
            break;
        take(field);
        field.assign(line.substr(0, 64 * 1024));
    }
    take(field);
    facts.arrived = received ? received : dated;
    return facts;
}

bool IsRobotAddress(const std::string& from, const std::vector<std::string>& robots) {
    // A mail whose sender could not be read never counts as a robot's.
    if (from.empty()) return false;
    const std::string f = LowerAscii(from);
    for (const auto& r : robots)
        if (!r.empty() && LowerAscii(Trim(r)) == f) return true;
    return false;
}

std::string ImapDate(double when) {
    static const char* kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DateTimeParts p = DecodeDateTime(when);
    const int m = p.month >= 1 && p.month <= 12 ? p.month - 1 : 0;
    return Concat({std::to_string(p.day), "-", kNames[m], "-", std::to_string(p.year)});
}

}  // namespace tw::mail
