// Overwriting a secret (a password, a sign-in line) before its memory is given back, in a way
// the compiler may not leave out as a dead store.
#pragma once

#include <optional>
#include <string>

namespace tw {

// Overwrites every byte of the buffer with zeros, then empties the text.
void SecureWipe(std::string& text);
void SecureWipe(std::optional<std::string>& text);

}  // namespace tw
