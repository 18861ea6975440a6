// The win32 backend's entry points for WinMain.
//
//   int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
//       tw::Win32Platform win32;           // installs itself as tw::platform()
//       win32.setEndProcessHandler([&] { /* the shutdown sequence */ });
//       auto frmProps = std::make_unique<tw::TfrmProps>();
//       tw::realizeForm(*frmProps);        // its windows, hidden while the form is
//       /* the start-up sequence */
//       int code = tw::runMessageLoop();   // until platform().terminate()
//       /* the shutdown sequence */
//       return code;
//   }
//
// Forms that the program creates later get their windows by themselves when they are first
// shown or shown modally; realizeForm is for a form that needs its window before that (the
// main window joins the clipboard viewer chain while hidden).
//
// Units: a form's left, top, width and height are screen pixels, the units of screenSize()
// and cursorPos(); the backend keeps width and height at the window's real outer size once it
// exists. A form's clientWidth x clientHeight and every control's bounds (relative to its
// parent control; a tab sheet fills its page control's display area) are 96-DPI pixels,
// scaled to the screen's DPI.
#pragma once

#include "platform/Controls.h"
#include "platform/win32/Win32Platform.h"

namespace tw {

// Creates the real windows of a form and its controls and makes the backend the peer of all
// its components: from now on every property change shows in the windows and user input
// comes back as the controls' user methods and events (each through runEvent). Timers start
// ticking and tray icons appear as their objects say. Does nothing for a realized form.
void realizeForm(Form& form);

// The main message loop: runs until platform().terminate() (PostQuitMessage); gives the exit
// code it carried.
int runMessageLoop();

// The window handles behind the objects, for raw messages (and tests): a realized form's
// top-level window, a control's window (a radio group's item with `item` >= 0), the hidden
// application window. 0 when there is none.
WindowHandle formWindowHandle(const Form& form);
WindowHandle controlWindowHandle(const Control& control, int item = -1);
WindowHandle applicationWindowHandle();

}  // namespace tw
