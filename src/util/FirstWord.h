// The first word of a line: the address at the start of a history entry.
#pragma once

#include <string>

namespace tw {

// The bytes before the first blank; empty when there is no blank or the text starts with one.
std::string FirstWord(const std::string& text);

}  // namespace tw
