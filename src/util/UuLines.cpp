#include "util/UuLines.h"

#include <cstdint>
#include <string>

#include "util/StrToIntOrZero.h"

namespace tw {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

bool IsUuBeginLine(std::string_view line) {
    if (line.size() < 9 || !EqualsNoCase(line.substr(0, 5), "begin")) return false;
    size_t i = 5;
    while (i < line.size() && line[i] == ' ') ++i;
    if (line.size() - i < 3) return false;
    int32_t mode = 0;
    return ParseInteger(std::string(line.substr(i, 3)), false, mode);
}

bool IsUuEndLine(std::string_view line) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return EqualsNoCase(line, "end");
}

}  // namespace tw
