// The profile over the real Windows private profile functions: what the program uses on
// Windows, where a bare file name lands in the Windows directory.
#pragma once

#include <memory>

#include "platform/Profile.h"

namespace tw {

std::unique_ptr<Profile> makeWin32Profile();

}  // namespace tw
