// What the pieces of the win32 backend share among themselves: the hidden application window,
// DPI and icon helpers, the form windows' message handling, timers and tray icons, the message
// dialog and the help pop-up. Not for the program's code; it uses Win32Backend.h.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "platform/Controls.h"

namespace tw::win32 {

// --- The application ---
HINSTANCE instance();
// The hidden top-level window: owner of message boxes and forms, target of timers and of the
// tray icons' callbacks. Created by the platform; null when no window can be created.
HWND appWindow();
void createAppWindow();
void destroyAppWindow();
// Message of the tray icons' callbacks to the application window.
constexpr UINT kTrayCallback = WM_APP + 1;

// A function of a system DLL that older Windows versions lack; null when it is missing.
template <typename F>
F systemFunction(const char* module, const char* name) {
    HMODULE h = GetModuleHandleA(module);
    FARPROC p = h ? GetProcAddress(h, name) : nullptr;
    // Through the generic function pointer type, which any function pointer may be cast from.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

// --- DPI and resources ---
UINT systemDpi();
UINT windowDpi(HWND hwnd);
inline int scaled(int value, UINT dpi) {
    return MulDiv(value, static_cast<int>(dpi), 96);
}
// An icon resource of the executable by name, at a square size; cached, never freed.
HICON loadIcon(const std::string& name, int size);

// --- Form windows (Win32Forms.cpp) ---
void realize(Form& form);
// The top-level window of a realized form (null when it has none).
HWND formWindow(const Form& form);
// The form whose top-level window this is, or null.
Form* formOfWindow(HWND hwnd);
// The window of a control of a realized form; with an item index, that radio button's.
HWND controlWindow(const Control& c, int item = -1);
// True while one of the program's topmost forms is shown.
bool anyTopmostFormShown();
// Keyboard handling of our forms before a message is dispatched; true when it was used up.
bool preTranslate(MSG& msg);
// Runs one message the way the loops do: keyboard handling, then translate and dispatch.
void dispatchMessage(MSG& msg);
// Disables the program's enabled top-level windows but `keep`; gives them back on destruction.
class WindowDisabler {
public:
    explicit WindowDisabler(HWND keep);
    ~WindowDisabler();
    WindowDisabler(const WindowDisabler&) = delete;
    WindowDisabler& operator=(const WindowDisabler&) = delete;

private:
    struct Impl;
    Impl* impl_;
};
// The program's window the user works in now (for owning dialogs), else the app window.
HWND activeOwner();

// --- Timers and tray icons (Win32App.cpp) ---
void timerChanged(Timer& timer);
void timerGone(Timer& timer);
void trayChanged(TrayIcon& icon);
void trayGone(TrayIcon& icon);
// The identifier of a tray icon in the callbacks to the application window (0 when unknown).
UINT trayIconId(const TrayIcon& icon);
// Takes every tray icon off the notification area (at process end).
void removeAllTrayIcons();

// --- Dialogs and help (Win32Dialogs.cpp, Win32Help.cpp) ---
// The modal message dialog; its Help button opens the help page of `helpContext` (the
// contents when 0) and the dialog stays.
int showMessageDialog(HWND owner, const std::string& text, MsgDlgType type, unsigned buttons,
                      int helpContext);
// Shows the help pop-up with `text` at a screen point.
void showHelpPopup(HWND owner, const std::string& text, POINT at);

// What a user's click, choice or key does to an object: all such handlers are one type that
// holds the object, the action and its number (an item's index).
enum class UserAct : unsigned char {
    ButtonClick,
    CheckBoxClick,
    LabelClick,
    PanelClick,
    MenuClick,
    TimerTick,
    RadioSelect,
    ComboSelect,
    ListSelect,
    ListDblClick,
    ListSetIndex,
    ListContextPopup,
    SelectPage,
    FormClose,
    FormMinimize,
    FormRestore,
};
// Runs the action on `target` as an event reported under `where`.
void runAct(const std::string& where, UserAct act, Component* target, int arg = 0);
// The executable's full path, and its folder with a trailing backslash.
std::string executablePathOfProcess();
std::string programFolder();

}  // namespace tw::win32
