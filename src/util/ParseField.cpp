#include "util/ParseField.h"
#include "util/Text.h"

namespace tw {

namespace {

constexpr size_t kMaxFieldLength = 1024;

}  // namespace

std::string ParseField(const std::string& fieldName, const std::string& text) {
    // A CR LF in front makes the first line begin like every other.
    const std::string key = "\r\n" + LowerAscii(fieldName);
    const size_t at = LowerAscii("\r\n" + text).find(key);
    if (at == std::string::npos) return {};
    // `at` counts in the text with its two extra bytes in front.
    std::string value = text.substr(at + key.size() - 2, kMaxFieldLength);
    const size_t end = value.find("\r\n");
    if (end != std::string::npos) value.erase(end);
    return value;
}

}  // namespace tw
