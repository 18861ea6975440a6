// The system message box with the application's title and an icon chosen by a kind code.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// Shows `text` in the system message box owned by the application window, captioned with
// the application title. `kind` picks the icon: 0 exclamation, 1 stop, 2 information,
// 3 question, 4 (or anything else) none. `buttons` is the system's button set (kMbOk,
// kMbYesNo). Returns the identifier of the button pressed (mrYes, mrOk, ...).
int ShowMessageBox(std::string_view text, int kind, unsigned buttons);

}  // namespace tw
