#include "platform/win32/HelpText.h"
#include "util/Text.h"

#include <cstdlib>
#include <cstring>

namespace tw::win32 {

namespace {

std::string lowerCopy(const std::string& s) { return LowerAscii(s); }

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Elements that start and end a line of their own.
bool isBlockTag(const std::string& name) {
    static const char* const kBlocks[] = {"p",  "br", "div", "li",  "ul", "ol",         "tr",
                                          "h1", "h2", "h3",  "h4",  "h5", "h6",         "table",
                                          "dt", "dd", "hr",  "pre", "dl", "blockquote", "title"};
    for (const char* b : kBlocks) {
        if (name == b) return true;
    }
    return false;
}

// A character code as a Windows-1252 byte; '?' for what that code page cannot show.
std::string codeToAnsi(long code) {
    if (code == 160) return " ";
    if (code > 0 && code < 256 && !(code >= 0x80 && code < 0xA0)) {
        return std::string(1, static_cast<char>(code));
    }
    static const struct {
        long code;
        unsigned char byte;
    } kBeyondLatin1[] = {{8364, 0x80}, {8218, 0x82}, {8222, 0x84}, {8230, 0x85}, {8224, 0x86},
                         {8225, 0x87}, {8240, 0x89}, {8249, 0x8B}, {8216, 0x91}, {8217, 0x92},
                         {8220, 0x93}, {8221, 0x94}, {8226, 0x95}, {8211, 0x96}, {8212, 0x97},
                         {8482, 0x99}, {8250, 0x9B}};
    for (const auto& s : kBeyondLatin1) {
        if (s.code == code) return std::string(1, static_cast<char>(s.byte));
    }
    return "?";
}

// Decodes the entity whose name (without & and ;) is given; empty when it is unknown.
std::string decodeEntity(const std::string& name) {
    if (name.size() > 1 && name[0] == '#') {
        char* end = nullptr;
        long code = (name[1] == 'x' || name[1] == 'X') ? std::strtol(name.c_str() + 2, &end, 16)
                                                       : std::strtol(name.c_str() + 1, &end, 10);
        if (end && *end == '\0' && end != name.c_str() + 1) return codeToAnsi(code);
        return {};
    }
    static const struct {
        const char* name;
        long code;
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
    return {};
}

// Collects the text: blanks collapse, line ends come only from block elements.
class TextBuilder {
public:
    void text(const std::string& s) {
        for (char c : s) {
            if (isSpace(c)) {
                pendingBlank_ = !out_.empty() && out_.back() != '\n';
            } else {
                if (pendingBlank_) out_ += ' ';
                pendingBlank_ = false;
                out_ += c;
            }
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
    std::string result() const {
        size_t end = out_.size();
        while (end > 0 && out_[end - 1] == '\n') --end;
        return out_.substr(0, end);
    }

private:
    std::string out_;
    bool pendingBlank_ = false;
};

}  // namespace

std::string HtmlToPlainText(const std::string& html) {
    const std::string low = lowerCopy(html);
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
            std::string name = low.substr(nameStart, nameEnd - nameStart);
            pos = close + 1;
            if (!closing && (name == "script" || name == "style")) {
                size_t stop = low.find("</" + name, pos);
                pos = stop == std::string::npos ? end : stop;
                continue;
            }
            if (isBlockTag(name)) out.lineBreak(name == "p" || (name[0] == 'h' && name != "hr"));
        } else if (c == '&') {
            size_t semi = html.find(';', pos);
            if (semi != std::string::npos && semi < end && semi - pos <= 10) {
                std::string decoded = decodeEntity(html.substr(pos + 1, semi - pos - 1));
                if (!decoded.empty()) {
                    if (decoded == " ") {
                        // A non-breaking blank stays even where blanks collapse.
                        out.text("\x01");
                    } else {
                        out.text(decoded);
                    }
                    pos = semi + 1;
                    continue;
                }
            }
            out.text("&");
            ++pos;
        } else {
            out.text(std::string(1, c));
            ++pos;
        }
    }
    std::string text = out.result();
    for (char& ch : text) {
        if (ch == '\x01') ch = ' ';
    }
    return text;
}

std::string ShortenText(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t cut = text.find_last_of(" \n", limit);
    if (cut == std::string::npos || cut < limit / 2) cut = limit;
    std::string r = text.substr(0, cut);
    while (!r.empty() && (r.back() == ' ' || r.back() == '\n')) r.pop_back();
    return r + "...";
}

}  // namespace tw::win32
