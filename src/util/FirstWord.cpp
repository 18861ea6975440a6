#include "util/FirstWord.h"

namespace tw {

std::string FirstWord(const std::string& text) {
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) return {};
    return text.substr(0, blank);
}

}  // namespace tw
