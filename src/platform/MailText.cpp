#include "platform/MailText.h"

#include <stdexcept>

namespace tw {

namespace {
constexpr std::size_t kMaxHeaderLine = 998;  // RFC 5322 2.1.1, without CR LF
constexpr std::size_t kMaxQpLine = 76;       // RFC 2045 6.7, with a soft break's "="

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}
}  // namespace

void CheckMailAddress(const std::string& what, const std::string& address) {
    for (unsigned char c : address) {
        if (IsLineBreak(static_cast<char>(c)))
            throw std::runtime_error("The " + what + " holds a line break");
        if (c < 0x20 || c == 0x7F)
            throw std::runtime_error("The " + what + " holds a control character");
        if (c == '<' || c == '>')
            throw std::runtime_error("The " + what + " holds an angle bracket");
    }
}

void CheckHeaderText(const std::string& what, const std::string& text) {
    for (char c : text) {
        if (IsLineBreak(c)) throw std::runtime_error("The " + what + " holds a line break");
        if (c == '\0') throw std::runtime_error("The " + what + " holds a NUL character");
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
    static const char kHex[] = "0123456789ABCDEF";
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
                (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd);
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
                out += kHex[c >> 4];
                out += kHex[c & 0x0F];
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
            if (line[i] == ' ' || line[i] == '\t') {
                fold = i;
                break;
            }
        }
        if (fold == std::string::npos)
            throw std::runtime_error(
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

}  // namespace tw
