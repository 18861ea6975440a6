#pragma once
// The program's own error: a message, nothing else. Every error the program throws is one
// (or derives from it). It holds an ordinary std::string, so the program carries no second
// string type for its errors as the standard exception classes would bring in.
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tw {

class Error : public std::exception {
public:
    // Out of line: the program throws from a few hundred places.
    explicit Error(std::string message);
    explicit Error(const char* message);
    const char* what() const noexcept override;

private:
    std::string message_;
};

// Throws an Error with `message`: one call at the place of failure instead of the exception's
// allocation, construction and throw inline.
[[noreturn]] void ThrowError(std::string message);
[[noreturn]] void ThrowError(const char* message);
// Throws an Error with the pieces joined: the message is put together here, not at the caller.
[[noreturn]] void ThrowError(std::initializer_list<std::string_view> pieces);

}  // namespace tw
