// The lines that open and close a UUencoded file, as the mail message reader and the
// UUDecoder's checks both recognise them.
#pragma once

#include <string_view>

namespace tw {

// "begin" in any case, then, after any blanks, three characters that form a whole number.
bool IsUuBeginLine(std::string_view line);

// "end" in any case, blanks after it allowed: the line that closes an encoded file.
bool IsUuEndLine(std::string_view line);

}  // namespace tw
