// A text's lines without their ends: CR LF, a lone LF or a lone CR ends a line, as the
// profile functions split a file, so no line can hold a line break.
#pragma once

#include <string>
#include <vector>

namespace tw {

// The lines of `text`; a last line without its end counts; an end at the very end adds no
// empty line.
std::vector<std::string> SplitLines(const std::string& text);

// The lines of `text` as mail and the program's own record files end them: at each LF, with a
// CR just before it dropped; a lone CR stays inside its line. A last line without its end
// counts; an end at the very end adds no empty line.
std::vector<std::string> SplitLfLines(const std::string& text);

}  // namespace tw
