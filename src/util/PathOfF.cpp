#include "util/PathOfF.h"

namespace tw {

std::string PathOfF(const std::string& path) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return path;
    return path.substr(0, slash + 1);
}

}  // namespace tw
