#include "uudecoder/UuText.h"

#include <cstdint>

#include "util/UuLines.h"

namespace tw {

namespace {

bool IsUuCharacter(char c) {
    return c >= ' ' && c <= '`';
}

// The value of a UUencode character: 33 to 95 stand for 1 to 63, the blank and the grave
// accent for 0.
unsigned UuValue(char c) {
    return c == '`' ? 0 : static_cast<unsigned>(static_cast<unsigned char>(c) - 32) & 63;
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
                                   IsUuEndLine(lines[i + 1]) && IsUuDataLine(lines[i - 1]);
        if (strippedBlank) {
            out += "`\r\n";
            mended = true;
            continue;
        }
        if (IsUuEndLine(lines[i]) && i >= 1 && IsUuDataLine(lines[i - 1])) {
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
        while (i < lines.size() && !IsUuBeginLine(lines[i])) ++i;
        if (i >= lines.size()) return blocks;
        ++i;
        UuBlockSize block;
        for (; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            if (line == "`" || IsUuEndLine(line)) break;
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
