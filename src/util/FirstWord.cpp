#include "util/FirstWord.h"

namespace tw {

std::string_view FirstWord(std::string_view text) {
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {};
    return text.substr(0, blank);
}

}  // namespace tw
