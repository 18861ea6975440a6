#include "mail/MailText.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/DateTime.h"
#include "platform/SystemCalls.h"
#include "util/Error.h"
#include "util/NumberText.h"
#include "util/Text.h"

namespace tw {

namespace {
constexpr std::size_t kMaxHeaderLine = 998;  // RFC 5322 2.1.1, without CR LF
constexpr std::size_t kMaxQpLine = 76;       // RFC 2045 6.7, with a soft break's "="

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}
}  // namespace

void CheckMailAddress(std::string_view what, const std::string& address) {
    for (unsigned char c : address) {
        if (IsLineBreak(static_cast<char>(c)))
            ThrowError(Concat({"The ", what, " holds a line break"}));
        if (c < 0x20 || c == 0x7F)
            ThrowError(Concat({"The ", what, " holds a control character"}));
        if (c == '<' || c == '>') ThrowError(Concat({"The ", what, " holds an angle bracket"}));
    }
}

void CheckHeaderText(std::string_view what, const std::string& text) {
    for (char c : text) {
        if (IsLineBreak(c)) ThrowError(Concat({"The ", what, " holds a line break"}));
        if (c == '\0') ThrowError(Concat({"The ", what, " holds a NUL character"}));
    }
}

std::string NormalizeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string QuotedPrintable(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find("\r\n", start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::size_t lineLength = 0;
        for (std::size_t i = start; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const bool atLineEnd = i + 1 == end;
            const bool literal =
                (c >= 33 && c <= 126 && c != '=') || (IsBlank(static_cast<char>(c)) && !atLineEnd);
            const std::size_t size = literal ? 1 : 3;
            // Room for the byte and, unless it ends the line, a soft break's "=".
            const std::size_t room = atLineEnd ? kMaxQpLine : kMaxQpLine - 1;
            if (lineLength + size > room) {
                out += "=\r\n";
                lineLength = 0;
            }
            if (literal) {
                out += static_cast<char>(c);
            } else {
                out += '=';
                out += kHexUpper[c >> 4];
                out += kHexUpper[c & 0x0F];
            }
            lineLength += size;
        }
        if (last) break;
        out += "\r\n";
        start = end + 2;
    }
    return out;
}

std::string FoldHeaderLine(const std::string& line) {
    if (line.size() <= kMaxHeaderLine) return line;
    // Never fold inside the field name or right after its colon.
    const std::size_t colon = line.find(':');
    const std::size_t earliest = colon == std::string::npos ? 1 : colon + 2;
    std::string out;
    std::size_t start = 0;
    while (line.size() - start > kMaxHeaderLine) {
        std::size_t fold = std::string::npos;
        const std::size_t lowest = start == 0 ? earliest : start + 1;
        for (std::size_t i = start + kMaxHeaderLine; i >= lowest; --i) {
            if (IsBlank(line[i])) {
                fold = i;
                break;
            }
        }
        if (fold == std::string::npos)
            ThrowError(
                "A mail header line is longer than 998 characters and "
                "has no blank to fold it at");
        out.append(line, start, fold - start);
        out += "\r\n";
        start = fold;  // the blank begins the continuation line
    }
    out.append(line, start, std::string::npos);
    return out;
}

std::string DotStuff(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// --- Header texts ---

std::string CleanSubject(const std::string& subject) {
    std::string out;
    out.reserve(subject.size());
    for (char c : subject) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) out += c;
    }
    return out;
}

namespace {

// How many bytes the character starting at text[i] takes in `charset`: 2 for the lead byte
// of a double-byte code page, the length of a UTF-8 sequence, else 1.
std::size_t CharacterLength(const std::string& text, std::size_t i, const std::string& charset) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    if (charset == "UTF-8") {
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
    } else if (charset == "Shift_JIS") {
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) n = 2;
    } else if (charset == "GBK" || charset == "Big5" || charset == "ks_c_5601-1987") {
        if (c >= 0x81 && c <= 0xFE) n = 2;
    }
    return std::min(n, text.size() - i);
}

}  // namespace

std::string EncodedWords(const std::string& text, const std::string& charset,
                         std::size_t nameLength) {
    constexpr std::size_t kMaxWord = 75;  // RFC 2047 2
    constexpr std::size_t kMaxLine = 76;  // RFC 2047 2, a line holding encoded words
    const std::string open = Concat({"=?", charset, "?Q?"});
    const std::string close = "?=";
    std::string out;
    std::string word;
    std::size_t room = std::min(kMaxWord, kMaxLine > nameLength + 20 ? kMaxLine - nameLength
                                                                       : std::size_t{20});
    const auto flush = [&] {
        if (!out.empty()) out += "\r\n ";
        out += open + word + close;
        word.clear();
        room = kMaxWord;
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = CharacterLength(text, i, charset);
        std::string encoded;
        for (std::size_t k = i; k < i + n; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
            // Only letters, digits and a few signs stand as they are (RFC 2047 5 (3)).
            if (std::isalnum(c) && c < 0x80) {
                encoded += static_cast<char>(c);
            } else if (c == ' ') {
                encoded += '_';
            } else if (c == '!' || c == '*' || c == '+' || c == '-' || c == '/') {
                encoded += static_cast<char>(c);
            } else {
                encoded += '=';
                encoded += kHexUpper[c >> 4];
                encoded += kHexUpper[c & 0x0F];
            }
        }
        if (!word.empty() && open.size() + word.size() + encoded.size() + close.size() > room)
            flush();
        word += encoded;
        i += n;
    }
    if (!word.empty() || out.empty()) flush();
    return out;
}

std::string CharsetForCodePage(unsigned codePage) {
    static constexpr struct {
        unsigned codePage;
        const char* name;
    } kNames[] = {{932, "Shift_JIS"},     {936, "GBK"},          {949, "ks_c_5601-1987"},
                  {950, "Big5"},          {20127, "us-ascii"},   {28591, "ISO-8859-1"},
                  {28592, "ISO-8859-2"},  {28595, "ISO-8859-5"}, {28597, "ISO-8859-7"},
                  {28605, "ISO-8859-15"}, {65001, "UTF-8"}};
    for (const auto& n : kNames)
        if (n.codePage == codePage) return n.name;
    // 874 and the others: "windows-<number>".
    return Concat({"windows-", std::to_string(codePage)});
}

namespace {

// `value` in decimal, at least `width` digits (zeros before it), appended to `out`.
void AppendPadded(std::string& out, long long value, int width) {
    if (value < 0) {
        out += PaddedDecimal(value, width);
        return;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i) out += '0';
    while (n > 0) out += digits[--n];
}

}  // namespace

std::string MailDate(double localTime, int utcOffsetMinutes) {
    static constexpr char kDays[] = "SunMonTueWedThuFriSat";
    static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const DateTimeParts p = DecodeDateTime(localTime);
    // Day 0 (30 December 1899) was a Saturday.
    const long long ms = std::llround(localTime * 86400000.0);
    const long long day = ms / 86400000 - (ms % 86400000 < 0 ? 1 : 0);
    const int weekday = static_cast<int>(((day + 6) % 7 + 7) % 7);
    const int offset = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    std::string out;
    out.append(kDays + 3 * weekday, 3).append(", ");
    AppendPadded(out, p.day, 0);
    out += ' ';
    out.append(kMonths + 3 * ((p.month + 11) % 12), 3);
    out += ' ';
    AppendPadded(out, p.year, 4);
    out += ' ';
    AppendPadded(out, p.hour, 2);
    out += ':';
    AppendPadded(out, p.minute, 2);
    out += ':';
    AppendPadded(out, p.second, 2);
    out += utcOffsetMinutes < 0 ? " -" : " +";
    AppendPadded(out, offset / 60, 2);
    AppendPadded(out, offset % 60, 2);
    return out;
}

namespace {

// A domain fit for the right side of a Message-ID: letters, digits, '-' and '.' between
// labels, or an address literal in brackets.
bool UsableDomain(const std::string& d) {
    if (d.empty() || d.size() > 253) return false;
    if (d.front() == '[' && d.back() == ']') {
        for (std::size_t i = 1; i + 1 < d.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(d[i]);
            if (!(std::isalnum(c) || c == '.' || c == ':') || c >= 0x80) return false;
        }
        return d.size() > 2;
    }
    if (d.front() == '.' || d.back() == '.' || d.find("..") != std::string::npos) return false;
    for (unsigned char c : d)
        if (c >= 0x80 || !(std::isalnum(c) || c == '-' || c == '.')) return false;
    return true;
}

}  // namespace

std::string NewMessageId(const std::string& sender, const std::string& fallbackDomain) {
    const std::size_t at = sender.rfind('@');
    std::string domain = at == std::string::npos ? std::string() : sender.substr(at + 1);
    if (!UsableDomain(domain)) domain = UsableDomain(fallbackDomain) ? fallbackDomain : "localhost";
    // 128 random bits: unique without a counter or a clock that a restart could repeat.
    std::string id;
    for (int i = 0; i < 4; ++i) {
        unsigned v = SystemRandom32();
        for (int k = 0; k < 8; ++k, v >>= 4) id += kHexLower[v & 15];
    }
    return Concat({"<", id, "@", domain, ">"});
}

}  // namespace tw
