// Counting one character in a text (the slashes of an address).
#pragma once

#include <string>
#include <string_view>

namespace tw {

// How many bytes of `text` equal the single byte of `character`; 0 when `character` is not
// exactly one byte long.
int InstancesOfCharacters(std::string_view character, const std::string& text);

}  // namespace tw
