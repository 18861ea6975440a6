#include "uudecoder/UuText.h"

#include <cstdint>

#include "util/StrToIntOrZero.h"

namespace tw {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

bool IsUuCharacter(char c) {
    return c >= ' ' && c <= '`';
}

// The value of a UUencode character: 33 to 95 stand for 1 to 63, the blank and the grave
// accent for 0.
unsigned UuValue(char c) {
    return c == '`' ? 0 : static_cast<unsigned>(static_cast<unsigned char>(c) - 32) & 63;
}

// "end" in any case, blanks after it allowed: the line that closes an encoded file.
bool IsEndLine(std::string_view line) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return EqualsNoCase(line, "end");
}

// The lines of a text: CR LF, LF or CR end a line; a last line without an end counts.
std::vector<std::string_view> SplitAnyLineEnd(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        lines.push_back(text.substr(at, end - at));
        if (end == text.size()) break;
        at = end + 1;
        if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
    return lines;
}

// The mail message reader's begin line: "begin" in any case, then after any blanks three
// characters that form a whole number.
bool IsReaderBeginLine(std::string_view line) {
    if (line.size() < 9 || !EqualsNoCase(line.substr(0, 5), "begin")) return false;
    size_t i = 5;
    while (i < line.size() && line[i] == ' ') ++i;
    if (line.size() - i < 3) return false;
    int32_t mode = 0;
    return ParseInteger(std::string(line.substr(i, 3)), false, mode);
}

}  // namespace

bool IsUuDataLine(std::string_view line) {
    if (line.size() < 2 || line[0] < '!' || line[0] > 'M') return false;
    for (char c : line) {
        if (!IsUuCharacter(c)) return false;
    }
    return true;
}

size_t UuLineLength(char lengthCharacter) {
    return 1 + (UuValue(lengthCharacter) + 2) / 3 * 4;
}

std::string NormalisePastedPart(std::string_view text) {
    // CR LF at every line end. A run of CRs before an LF is one line end (CR CR LF), as in
    // update files.
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            size_t j = i;
            while (j + 1 < text.size() && text[j + 1] == '\r') ++j;
            if (j + 1 < text.size() && text[j + 1] == '\n') i = j + 1;
            crlf += "\r\n";
        } else if (c == '\n') {
            crlf += "\r\n";
        } else {
            crlf += c;
        }
    }

    // The zero-length line before "end": a data line followed by an empty line (its blank
    // stripped) or directly by "end" gets its grave accent back.
    const std::vector<std::string_view> lines = SplitAnyLineEnd(crlf);
    bool mended = false;
    std::string out;
    out.reserve(crlf.size() + 8);
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool strippedBlank = lines[i].empty() && i >= 1 && i + 1 < lines.size() &&
                                   IsEndLine(lines[i + 1]) && IsUuDataLine(lines[i - 1]);
        if (strippedBlank) {
            out += "`\r\n";
            mended = true;
            continue;
        }
        if (IsEndLine(lines[i]) && i >= 1 && IsUuDataLine(lines[i - 1])) {
            out += "`\r\n";
            mended = true;
        }
        out.append(lines[i]);
        if (i + 1 < lines.size() || (!crlf.empty() && crlf.back() == '\n')) out += "\r\n";
    }
    return mended ? out : crlf;
}

std::vector<UuBlockSize> UuBlockSizes(std::string_view message) {
    std::vector<UuBlockSize> blocks;
    const std::vector<std::string_view> lines = SplitAnyLineEnd(message);
    size_t i = 0;
    while (i < lines.size() && !lines[i].empty()) ++i;  // the header block
    for (;;) {
        while (i < lines.size() && !IsReaderBeginLine(lines[i])) ++i;
        if (i >= lines.size()) return blocks;
        ++i;
        UuBlockSize block;
        for (; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            if (line == "`" || IsEndLine(line)) break;
            if (line.empty()) continue;
            for (char c : line) {
                if (!IsUuCharacter(c)) return blocks;  // the reader gives up here
                if (c == '`') block.zeroAsGrave = true;
            }
            const size_t promised = UuValue(line[0]);
            // Six bits a character after the length character.
            const size_t carried = (line.size() - 1) * 6 / 8;
            block.promised += promised;
            block.held += carried < promised ? carried : promised;
        }
        blocks.push_back(block);
        if (i < lines.size()) ++i;
    }
}

}  // namespace tw
