#include "base/TopmostMessageDlg.h"

namespace tw {

int TopmostMessageDlg(std::string_view shown, MsgDlgType type, unsigned buttons, Form* window,
                      int helpContext) {
    const std::string text(shown);
    Platform& p = platform();
    if (window) {
        p.setTopmost(*window, true);
        p.bringToFront(*window);
    }
    int result;
    try {
        result = p.messageDlg(text, type, buttons, helpContext);
    } catch (...) {
        if (window) p.setTopmost(*window, false);
        throw;
    }
    if (window) p.setTopmost(*window, false);
    return result;
}

}  // namespace tw
