// Splitting a Windows command line into arguments by the rules the C runtime uses for argv,
// so that the program sees its parameters as any Windows program would.
#pragma once

#include <string>
#include <vector>

namespace tw::win32 {

// All arguments, the program name first. The program name ends at the first blank or tab
// unless it is quoted (no backslash rules there). In the other arguments blanks and tabs
// separate outside quotes; 2n backslashes before a quote give n backslashes and the quote
// opens or closes quoting; 2n+1 give n backslashes and a literal quote; other backslashes are
// literal; inside quotes a doubled quote gives one literal quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace tw::win32
