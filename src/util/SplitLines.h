// A text's lines without their ends: CR LF, a lone LF or a lone CR ends a line, as the
// profile functions split a file, so no line can hold a line break.
#pragma once

#include <string>
#include <vector>

namespace tw {

// The lines of `text`; a last line without its end counts; an end at the very end adds no
// empty line.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace tw
