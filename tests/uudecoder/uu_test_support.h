// UUencoding for the tests, written from the format's rules (45 bytes a line, a length
// character, four characters for three bytes, the grave accent for zero), and mail texts that
// carry encoded files.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace tw::test {

inline char UuChar(unsigned v) {
    return v == 0 ? '`' : static_cast<char>(32 + (v & 63));
}

// The data lines of `data`, each ended by CR LF, then the zero-length line and "end".
inline std::string UuBody(const std::string& data) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += 45) {
        const size_t n = std::min<size_t>(45, data.size() - at);
        out += UuChar(static_cast<unsigned>(n));
        for (size_t i = 0; i < n; i += 3) {
            unsigned char b[3] = {0, 0, 0};
            for (size_t k = 0; k < 3 && i + k < n; ++k)
                b[k] = static_cast<unsigned char>(data[at + i + k]);
            out += UuChar(b[0] >> 2);
            out += UuChar(((b[0] & 3) << 4) | (b[1] >> 4));
            out += UuChar(((b[1] & 15) << 2) | (b[2] >> 6));
            out += UuChar(b[2] & 63);
        }
        out += "\r\n";
    }
    return out + "`\r\nend\r\n";
}

inline std::string UuEncode(const std::string& name, const std::string& data,
                            const std::string& mode = "600") {
    return "begin " + mode + " " + name + "\r\n" + UuBody(data);
}

// Bytes of every value, in a pattern that repeats only after `size` bytes are long gone.
inline std::string SampleBytes(size_t size, unsigned seed = 1) {
    std::string out(size, '\0');
    unsigned x = seed * 2654435761u + 12345u;
    for (auto& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return out;
}

// The lines of a text ended by CR LF.
inline std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Joins lines with CR LF after each.
inline std::string JoinCrLf(const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && i < lines.size(); ++i) out += lines[i] + "\r\n";
    return out;
}

}  // namespace tw::test
