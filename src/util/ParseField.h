// Reading a header field out of a pasted mail: the rest of the first line that begins with
// the field name.
#pragma once

#include <string>

namespace tw {

// The rest of the first line of `text` that begins with `fieldName` (compared ignoring ASCII
// letter case), at most 1024 bytes, ending before the next CR LF. A line begins at the start
// of the text or after CR LF (not after a bare LF). Empty when no line begins so. The name
// carries its own delimiter ("Subject: "); blanks after it are kept.
std::string ParseField(const std::string& fieldName, const std::string& text);

}  // namespace tw
