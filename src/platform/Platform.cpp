#include "platform/Platform.h"

#include <stdexcept>

namespace tw {

namespace {
Platform* current = nullptr;
}

Platform& platform() {
    if (!current) throw std::logic_error("No platform backend installed");
    return *current;
}

void setPlatform(Platform* p) { current = p; }

}  // namespace tw
