// Removing the blanks and control characters (bytes up to 32) around a typed text.
#pragma once

#include <string>

namespace tw {

std::string Trim(const std::string& text);

}  // namespace tw
