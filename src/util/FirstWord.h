// The first word of a line: the address at the start of a history entry.
#pragma once

#include <string_view>

namespace tw {

// The bytes before the first blank; empty when there is no blank or the text starts with one.
// A view into `text`.
std::string_view FirstWord(std::string_view text);

}  // namespace tw
