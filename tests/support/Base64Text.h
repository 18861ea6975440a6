// Base64 as a mailer writes it, made independently of the decoders under test: lines of 76
// characters ended by CR LF, the last line left open so a test can end it or not.
#pragma once

#include <cstddef>
#include <string>

namespace tw::test {

inline std::string Base64Lines(const std::string& data) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(data.size() / 3 * 4 + data.size() / 54 * 2 + 8);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        if (i + 2 < data.size()) v |= static_cast<unsigned char>(data[i + 2]);
        out += a[v >> 18 & 63];
        out += a[v >> 12 & 63];
        out += i + 1 < data.size() ? a[v >> 6 & 63] : '=';
        out += i + 2 < data.size() ? a[v & 63] : '=';
        if ((i / 3 + 1) % 19 == 0) out += "\r\n";
    }
    return out;
}

// The same with its last line ended, as in a mail body.
inline std::string Base64Body(const std::string& data) {
    return Base64Lines(data) + "\r\n";
}

}  // namespace tw::test
