#include "util/Error.h"

#include <utility>

#include "util/Text.h"

namespace tw {

Error::Error(std::string message) : message_(std::move(message)) {}

Error::Error(const char* message) : message_(message) {}

void ThrowError(std::string message) {
    throw Error(std::move(message));
}

void ThrowError(const char* message) {
    throw Error(message);
}

void ThrowError(std::initializer_list<std::string_view> pieces) {
    throw Error(Concat(pieces));
}

const char* Error::what() const noexcept {
    return message_.c_str();
}

}  // namespace tw
