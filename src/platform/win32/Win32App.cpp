// The hidden application window and what it serves: timers, tray icons, DPI and icons.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "platform/win32/Win32Internal.h"

namespace tw::win32 {

namespace {

HWND gAppWindow = nullptr;
UINT gTaskbarCreated = 0;

// The timers and tray icons the window serves, each in a short list of its own.
struct TimerSlot {
    Timer* timer;
    UINT_PTR id;
    bool armed = false;
    TimerSlot* next = nullptr;
};
TimerSlot* gTimers = nullptr;
UINT_PTR gNextTimerId = 1;

struct TraySlot {
    TrayIcon* icon;
    UINT id;
    bool shown = false;  // on the notification area (as far as we asked for it)
    unsigned notices = 0;  // the icon's notices shown so far
    TraySlot* next = nullptr;
};
TraySlot* gTrays = nullptr;
UINT gNextTrayId = 1;


void fillTrayData(NOTIFYICONDATAA& nid, TraySlot& slot) {
    nid = NOTIFYICONDATAA{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = gAppWindow;
    nid.uID = slot.id;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kTrayCallback;
    const std::string& picture = slot.icon->picture();
    nid.hIcon = loadIcon(picture.empty() ? "MAINICON" : picture, GetSystemMetrics(SM_CXSMICON));
    lstrcpynA(nid.szTip, slot.icon->tooltip().c_str(), sizeof(nid.szTip));
}

void showTray(TraySlot& slot, bool readd) {
    if (!gAppWindow) return;
    NOTIFYICONDATAA nid;
    fillTrayData(nid, slot);
    if (!slot.shown || readd) {
        Shell_NotifyIconA(NIM_ADD, &nid);
    } else {
        Shell_NotifyIconA(NIM_MODIFY, &nid);
    }
    slot.shown = true;
}

void hideTray(TraySlot& slot) {
    if (!slot.shown) return;
    NOTIFYICONDATAA nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = gAppWindow;
    nid.uID = slot.id;
    Shell_NotifyIconA(NIM_DELETE, &nid);
    slot.shown = false;
}

// A tray icon's menu at the mouse; the program's window comes to the front first, or the
// menu would not close when the user clicks elsewhere.
void showTrayMenu(PopupMenu& menu) {
    HMENU h = CreatePopupMenu();
    if (!h) return;
    for (size_t i = 0; i < menu.items.size(); ++i)
        AppendMenuA(h, MF_STRING | (menu.items[i]->enabled ? 0 : MF_GRAYED), i + 1,
                    menu.items[i]->caption.c_str());
    POINT at;
    GetCursorPos(&at);
    SetForegroundWindow(gAppWindow);
    const int chosen = static_cast<int>(TrackPopupMenu(
        h, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, gAppWindow, nullptr));
    PostMessageA(gAppWindow, WM_NULL, 0, 0);
    DestroyMenu(h);
    if (chosen > 0 && static_cast<size_t>(chosen) <= menu.items.size()) {
        MenuItem* item = menu.items[static_cast<size_t>(chosen - 1)];
        runAct(item->sourceClass(), UserAct::MenuClick, item);
    }
}

void onTrayCallback(UINT id, UINT mouseMsg) {
    for (TraySlot* slot = gTrays; slot; slot = slot->next) {
        if (slot->id != id) continue;
        TrayIcon* t = slot->icon;
        Event* e = nullptr;
        if (mouseMsg == WM_LBUTTONUP) {
            e = &t->onClick;
        } else if (mouseMsg == WM_LBUTTONDBLCLK) {
            e = &t->onDblClick;
        } else if (mouseMsg == WM_RBUTTONUP) {
            e = &t->onRightClick;
        }
        if (e && *e) {
            Event handler = *e;  // the handler may change the icon's events
            runEvent(t->sourceClass(), handler);
        }
        if (mouseMsg == WM_RBUTTONUP && t->popupMenu && !t->popupMenu->items.empty())
            showTrayMenu(*t->popupMenu);
        return;
    }
}

void onTimer(UINT_PTR id) {
    for (TimerSlot* slot = gTimers; slot; slot = slot->next) {
        if (slot->id != id) continue;
        Timer* t = slot->timer;
        if (!t->enabled()) return;
        runAct(t->sourceClass(), UserAct::TimerTick, t);
        return;
    }
    KillTimer(gAppWindow, id);
}

LRESULT CALLBACK appWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER) {
        onTimer(wParam);
        return 0;
    }
    if (msg == kTrayCallback) {
        onTrayCallback(static_cast<UINT>(wParam), static_cast<UINT>(LOWORD(lParam)));
        return 0;
    }
    if (gTaskbarCreated && msg == gTaskbarCreated) {
        // Explorer restarted: its notification area is empty again.
        for (TraySlot* slot = gTrays; slot; slot = slot->next) {
            if (slot->shown) showTray(*slot, true);
        }
        return 0;
    }
    if (msg == WM_CLOSE) return 0;  // only the program ends the program
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();

}  // namespace

HINSTANCE instance() {
    return GetModuleHandleA(nullptr);
}

HWND appWindow() {
    return gAppWindow;
}

void createAppWindow() {
    if (gAppWindow) return;
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = appWindowProc;
        wc.hInstance = instance();
        wc.hIcon = loadIcon("MAINICON", GetSystemMetrics(SM_CXICON));
        // The setup finds a running Tarnwick by this class (installer/Tarnwick.nsi).
        wc.lpszClassName = "TarnwickApplication";
        registered = RegisterClassExA(&wc) != 0;
    }
    gTaskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    // A real (hidden) top-level window rather than a message-only one: it owns message boxes
    // and receives the TaskbarCreated broadcast.
    gAppWindow = CreateWindowExA(WS_EX_TOOLWINDOW, "TarnwickApplication", "Tarnwick", WS_POPUP, 0,
                                 0, 0, 0, nullptr, nullptr, instance(), nullptr);
}

void destroyAppWindow() {
    removeAllTrayIcons();
    for (TimerSlot* slot = gTimers; slot; slot = slot->next) {
        if (slot->armed) KillTimer(gAppWindow, slot->id);
        slot->armed = false;
    }
    if (gAppWindow) DestroyWindow(gAppWindow);
    gAppWindow = nullptr;
}

UINT systemDpi() {
    static auto getDpiForSystem =
        systemFunction<GetDpiForSystemFn>("user32.dll", "GetDpiForSystem");
    if (getDpiForSystem) return getDpiForSystem();
    HDC dc = GetDC(nullptr);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT windowDpi(HWND hwnd) {
    static auto getDpiForWindow =
        systemFunction<GetDpiForWindowFn>("user32.dll", "GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        UINT dpi = getDpiForWindow(hwnd);
        if (dpi) return dpi;
    }
    return systemDpi();
}

HICON loadIcon(const std::string& name, int size) {
    // Every icon loaded, by name and size, kept for the program's run.
    struct Cached {
        std::string name;
        int size;
        HICON icon;
        Cached* next;
    };
    static Cached* cache = nullptr;
    for (const Cached* c = cache; c; c = c->next) {
        if (c->size == size && c->name == name) return c->icon;
    }
    // The bright icon is the program's own (MAINICON); the executable holds it once.
    const char* resource = name == "BRIGHT" ? "MAINICON" : name.c_str();
    HICON icon = static_cast<HICON>(
        LoadImageA(instance(), resource, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (icon) cache = new Cached{name, size, icon, cache};
    return icon;
}

// --- Timers ---

void timerChanged(Timer& timer) {
    TimerSlot* found = gTimers;
    while (found && found->timer != &timer) found = found->next;
    if (!found) gTimers = found = new TimerSlot{&timer, gNextTimerId++, false, gTimers};
    TimerSlot& slot = *found;
    if (!gAppWindow) return;
    if (timer.enabled() && timer.interval() > 0) {
        // Setting an armed timer again starts its interval anew.
        SetTimer(gAppWindow, slot.id, static_cast<UINT>(timer.interval()), nullptr);
        slot.armed = true;
    } else if (slot.armed) {
        KillTimer(gAppWindow, slot.id);
        slot.armed = false;
    }
}

void timerGone(Timer& timer) {
    TimerSlot** link = &gTimers;
    while (*link && (*link)->timer != &timer) link = &(*link)->next;
    TimerSlot* slot = *link;
    if (!slot) return;
    if (slot->armed && gAppWindow) KillTimer(gAppWindow, slot->id);
    *link = slot->next;
    delete slot;
}

// --- Tray icons ---

static TraySlot* traySlot(const TrayIcon& icon) {
    TraySlot* slot = gTrays;
    while (slot && slot->icon != &icon) slot = slot->next;
    return slot;
}

void trayChanged(TrayIcon& icon) {
    TraySlot* found = traySlot(icon);
    if (!found) gTrays = found = new TraySlot{&icon, gNextTrayId++, false, 0, gTrays};
    TraySlot& slot = *found;
    if (icon.active()) {
        showTray(slot, false);
        if (slot.notices != icon.noticeCount()) {
            slot.notices = icon.noticeCount();
            NOTIFYICONDATAA nid;
            fillTrayData(nid, slot);
            nid.uFlags = NIF_INFO;
            nid.dwInfoFlags = NIIF_INFO;
            lstrcpynA(nid.szInfoTitle, icon.noticeTitle().c_str(), sizeof(nid.szInfoTitle));
            lstrcpynA(nid.szInfo, icon.noticeText().c_str(), sizeof(nid.szInfo));
            Shell_NotifyIconA(NIM_MODIFY, &nid);
        }
    } else {
        hideTray(slot);
    }
}

void trayGone(TrayIcon& icon) {
    TraySlot** link = &gTrays;
    while (*link && (*link)->icon != &icon) link = &(*link)->next;
    TraySlot* slot = *link;
    if (!slot) return;
    hideTray(*slot);
    *link = slot->next;
    delete slot;
}

UINT trayIconId(const TrayIcon& icon) {
    const TraySlot* slot = traySlot(icon);
    return slot ? slot->id : 0;
}

void removeAllTrayIcons() {
    for (TraySlot* slot = gTrays; slot; slot = slot->next) hideTray(*slot);
}

}  // namespace tw::win32
