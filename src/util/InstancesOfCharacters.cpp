#include "util/InstancesOfCharacters.h"

#include <algorithm>

namespace tw {

int InstancesOfCharacters(std::string_view character, const std::string& text) {
    if (character.size() != 1) return 0;
    return static_cast<int>(std::count(text.begin(), text.end(), character[0]));
}

}  // namespace tw
