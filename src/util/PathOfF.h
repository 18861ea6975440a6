// The folder part of a Windows path: the program folder from the program's own file name.
#pragma once

#include <string>

namespace tw {

// The path up to and including its last backslash; the path itself when it has none.
std::string PathOfF(const std::string& path);

}  // namespace tw
