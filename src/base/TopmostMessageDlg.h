// A message dialog shown while a given window is held above all other windows, so that a
// question from the resident program is not lost behind the user's other windows.
#pragma once

#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace tw {

// Makes `window` topmost, shows it and brings it to the foreground, shows the modal message
// dialog (type, set of MsgDlgButton, help context of its Help button), then makes `window`
// not topmost again (it stays shown) and returns the dialog's modal result. With no window
// only the dialog is shown.
int TopmostMessageDlg(std::string_view text, MsgDlgType type, unsigned buttons, Form* window,
                      int helpContext);

}  // namespace tw
