#include "util/UuLines.h"

#include <cstdint>
#include <string>

#include "util/StrToIntOrZero.h"
#include "util/Text.h"

namespace tw {

bool IsUuBeginLine(std::string_view line) {
    if (line.size() < 9 || !EqualNoCase(line.substr(0, 5), "begin")) return false;
    size_t i = 5;
    while (i < line.size() && line[i] == ' ') ++i;
    if (line.size() - i < 3) return false;
    int32_t mode = 0;
    return ParseInteger(std::string(line.substr(i, 3)), false, mode);
}

bool IsUuEndLine(std::string_view line) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return EqualNoCase(line, "end");
}

}  // namespace tw
