/*
 * Forwards the tw entry points to their tw::win32 counterparts and pumps messages until the loop
 * ends.
 */
#include "platform/win32/Win32Backend.h"

#include "platform/win32/Win32Internal.h"

namespace tw {

void realizeForm(Form& form) {
    win32::realize(form);
}

int runMessageLoop() {
    MSG msg{};
    BOOL r;
    while ((r = GetMessageA(&msg, nullptr, 0, 0)) > 0) win32::dispatchMessage(msg);
    // GetMessageA gives 0 for WM_QUIT, whose wParam is the exit code, and -1 for an error, which
    // also ends the loop.
    return r == 0 ? static_cast<int>(msg.wParam) : -1;
}

WindowHandle formWindowHandle(const Form& form) {
    return reinterpret_cast<WindowHandle>(win32::formWindow(form));
}

WindowHandle controlWindowHandle(const Control& control, int item) {
    return reinterpret_cast<WindowHandle>(win32::controlWindow(control, item));
}

WindowHandle applicationWindowHandle() {
    return reinterpret_cast<WindowHandle>(win32::appWindow());
}

}  // namespace tw
