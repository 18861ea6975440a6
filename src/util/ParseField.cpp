#include "util/ParseField.h"
#include "util/Text.h"

namespace tw {

namespace {

constexpr size_t kMaxFieldLength = 1024;

}  // namespace

std::string ParseField(const std::string& fieldName, const std::string& text) {
    // At the start of the text, or after the first CR LF that the name follows.
    size_t at = 0;
    if (!StartsWithNoCase(text, fieldName)) {
        const std::string key = Concat({"\r\n", fieldName});
        at = FindNoCase(text, key);
        if (at == std::string::npos) return {};
        at += 2;
    }
    const std::string_view value =
        std::string_view(text).substr(at + fieldName.size(), kMaxFieldLength);
    return std::string(value.substr(0, value.find("\r\n")));
}

}  // namespace tw
