#include "platform/win32/HelpText.h"
#include "util/Text.h"

#include <cstdlib>
#include <string_view>

namespace tw::win32 {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Elements that start and end a line of their own.
bool isBlockTag(std::string_view name) {
    static const char* const kBlocks[] = {"p",  "br", "div", "li",  "ul", "ol",         "tr",
                                          "h1", "h2", "h3",  "h4",  "h5", "h6",         "table",
                                          "dt", "dd", "hr",  "pre", "dl", "blockquote", "title"};
    for (const char* b : kBlocks) {
        if (name == b) return true;
    }
    return false;
}

// A character code as a Windows-1252 byte; '?' for what that code page cannot show.
char codeToAnsi(long code) {
    if (code == 160) return ' ';
    if (code > 0 && code < 256 && !(code >= 0x80 && code < 0xA0)) return static_cast<char>(code);
    static const struct {
        unsigned short code;
        unsigned char byte;
    } kBeyondLatin1[] = {{8364, 0x80}, {8218, 0x82}, {8222, 0x84}, {8230, 0x85}, {8224, 0x86},
                         {8225, 0x87}, {8240, 0x89}, {8249, 0x8B}, {8216, 0x91}, {8217, 0x92},
                         {8220, 0x93}, {8221, 0x94}, {8226, 0x95}, {8211, 0x96}, {8212, 0x97},
                         {8482, 0x99}, {8250, 0x9B}};
    for (const auto& s : kBeyondLatin1) {
        if (s.code == code) return static_cast<char>(s.byte);
    }
    return '?';
}

// Decodes the entity whose name (without & and ;) is given; 0 when it is unknown. The name
// stands in the page just before a ';', where the number's reading stops.
char decodeEntity(std::string_view name) {
    if (name.size() > 1 && name[0] == '#') {
        const char* digits = name.data() + 1;
        char* end = nullptr;
        const bool hex = digits[0] == 'x' || digits[0] == 'X';
        const long code = std::strtol(digits + hex, &end, hex ? 16 : 10);
        if (end == name.data() + name.size() && end != digits) return codeToAnsi(code);
        return 0;
    }
    static const struct {
        char name[7];
        unsigned short code;
    } kNamed[] = {{"amp", '&'},    {"lt", '<'},      {"gt", '>'},     {"quot", '"'},
                  {"apos", '\''},  {"nbsp", 160},    {"copy", 169},   {"reg", 174},
                  {"trade", 8482}, {"hellip", 8230}, {"mdash", 8212}, {"ndash", 8211},
                  {"lsquo", 8216}, {"rsquo", 8217},  {"ldquo", 8220}, {"rdquo", 8221},
                  {"bull", 8226},  {"euro", 8364},   {"eacute", 233}, {"egrave", 232},
                  {"auml", 228},   {"ouml", 246},    {"uuml", 252},   {"szlig", 223},
                  {"deg", 176},    {"middot", 183},  {"laquo", 171},  {"raquo", 187}};
    for (const auto& e : kNamed) {
        if (name == e.name) return codeToAnsi(e.code);
    }
    return 0;
}

// Collects the text: blanks collapse, line ends come only from block elements.
class TextBuilder {
public:
    void text(char c) {
        if (isSpace(c)) {
            pendingBlank_ = !out_.empty() && out_.back() != '\n';
        } else {
            if (pendingBlank_) out_ += ' ';
            pendingBlank_ = false;
            out_ += c;
        }
    }
    void lineBreak(bool paragraph) {
        pendingBlank_ = false;
        if (out_.empty()) return;
        size_t newlines = 0;
        for (size_t i = out_.size(); i > 0 && out_[i - 1] == '\n'; --i) ++newlines;
        size_t wanted = paragraph ? 2 : 1;
        if (newlines < wanted) out_.append(wanted - newlines, '\n');
    }
    // The text without its trailing line ends, the kept blanks turned back into blanks.
    std::string result() {
        while (!out_.empty() && out_.back() == '\n') out_.pop_back();
        for (char& ch : out_) {
            if (ch == '\x01') ch = ' ';
        }
        return std::move(out_);
    }

private:
    std::string out_;
    bool pendingBlank_ = false;
};

}  // namespace

std::string HtmlToPlainText(const std::string& html) {
    const std::string low = LowerAscii(html);
    size_t pos = 0;
    size_t end = html.size();
    if (size_t body = low.find("<body"); body != std::string::npos) {
        size_t close = low.find('>', body);
        pos = close == std::string::npos ? end : close + 1;
        if (size_t bodyEnd = low.find("</body", pos); bodyEnd != std::string::npos) end = bodyEnd;
    }

    TextBuilder out;
    while (pos < end) {
        char c = html[pos];
        if (c == '<') {
            if (low.compare(pos, 4, "<!--") == 0) {
                size_t close = low.find("-->", pos + 4);
                pos = close == std::string::npos ? end : close + 3;
                continue;
            }
            size_t close = low.find('>', pos);
            if (close == std::string::npos) break;
            size_t nameStart = pos + 1;
            bool closing = nameStart < close && low[nameStart] == '/';
            if (closing) ++nameStart;
            size_t nameEnd = nameStart;
            while (nameEnd < close && !isSpace(low[nameEnd]) && low[nameEnd] != '/') ++nameEnd;
            const std::string_view name(low.data() + nameStart, nameEnd - nameStart);
            pos = close + 1;
            if (!closing && (name == "script" || name == "style")) {
                size_t stop = low.find(name == "script" ? "</script" : "</style", pos);
                pos = stop == std::string::npos ? end : stop;
                continue;
            }
            if (isBlockTag(name)) out.lineBreak(name == "p" || (name[0] == 'h' && name != "hr"));
            continue;
        }
        ++pos;
        if (c == '&') {
            size_t semi = html.find(';', pos);
            if (semi != std::string::npos && semi < end && semi - pos < 10) {
                if (const char decoded =
                        decodeEntity(std::string_view(html.data() + pos, semi - pos))) {
                    // A non-breaking blank stays even where blanks collapse.
                    out.text(decoded == ' ' ? '\x01' : decoded);
                    pos = semi + 1;
                    continue;
                }
            }
        }
        out.text(c);
    }
    return out.result();
}

std::string ShortenText(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t cut = text.find_last_of(" \n", limit);
    if (cut == std::string::npos || cut < limit / 2) cut = limit;
    while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == '\n')) --cut;
    std::string r(text, 0, cut);
    r += "...";
    return r;
}

}  // namespace tw::win32
