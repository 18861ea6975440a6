// The pop-up help window: a small borderless box with the plain text of a help topic beside
// the control the user asked about, gone at the next click or key or when it loses focus.
#include <windows.h>

#include <algorithm>

#include "platform/win32/Win32Internal.h"

namespace tw::win32 {

namespace {

constexpr const char* kPopupClass = "TarnwickHelpPopup";

HWND gPopup = nullptr;
// The measuring in showHelpPopup and the drawing in WM_PAINT share this font, so the lines break
// at the same places. It outlives the window and is replaced at the next pop-up.
HFONT gPopupFont = nullptr;

// Frees the previous font first, so no device context may still have it selected. The negative
// height asks for 8-point characters: at 96 DPI, 8 * 96 / 72 rounds to 11 pixels; at 144 DPI it is
// 16.
HFONT popupFont(UINT dpi) {
    if (gPopupFont) DeleteObject(gPopupFont);
    LOGFONTA lf{};
    lf.lfHeight = -MulDiv(8, static_cast<int>(dpi), 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, "MS Shell Dlg");
    gPopupFont = CreateFontIndirectA(&lf);
    return gPopupFont;
}

int padding(HWND hwnd) {
    return scaled(6, windowDpi(hwnd));
}

LRESULT CALLBACK popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(dc, &rc, GetSysColorBrush(COLOR_INFOBK));
            int pad = padding(hwnd);
            InflateRect(&rc, -pad, -pad);
            int len = GetWindowTextLengthA(hwnd);
            std::string text(static_cast<size_t>(len) + 1, '\0');
            GetWindowTextA(hwnd, text.data(), len + 1);
            HGDIOBJ old = SelectObject(dc, gPopupFont);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
            DrawTextA(dc, text.c_str(), len, &rc, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
            SelectObject(dc, old);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            DestroyWindow(hwnd);
            return 0;
        case WM_ACTIVATE:
            // Posted rather than destroyed here, so that Windows finishes the change of activation
            // before the window goes.
            if (LOWORD(wParam) == WA_INACTIVE) PostMessageA(hwnd, WM_CLOSE, 0, 0);
            break;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_NCDESTROY:
            // DestroyWindow sends this message before it returns, so gPopup is already null when
            // showHelpPopup goes on to create the next window.
            if (gPopup == hwnd) gPopup = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void showHelpPopup(HWND owner, const std::string& text, POINT at) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DROPSHADOW;
        wc.lpfnWndProc = popupProc;
        wc.hInstance = instance();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kPopupClass;
        registered = RegisterClassExA(&wc) != 0;
    }
    if (gPopup) DestroyWindow(gPopup);

    // Windows line ends, so that the window text and the drawing agree.
    std::string shown;
    for (char c : text) {
        if (c == '\n') shown += '\r';
        shown += c;
    }

    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoA(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT& work = mi.rcWork;

    // Created hidden and with a token size, because windowDpi needs an existing window, and the
    // font and the measured size depend on its answer.
    gPopup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupClass, shown.c_str(),
                             WS_POPUP | WS_BORDER, at.x, at.y, 10, 10, owner, nullptr, instance(),
                             nullptr);
    if (!gPopup) return;
    UINT dpi = windowDpi(gPopup);
    HFONT font = popupFont(dpi);
    HDC dc = GetDC(gPopup);
    HGDIOBJ old = SelectObject(dc, font);
    // DT_CALCRECT draws nothing: it wraps the text at 320 units scaled to the DPI, 480 pixels at
    // 144 DPI, and sets the bottom to the height needed. The other flags must match those in
    // WM_PAINT.
    RECT rc{0, 0, scaled(320, dpi), 0};
    DrawTextA(dc, shown.c_str(), -1, &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(gPopup, dc);

    int pad = padding(gPopup);
    RECT outer{0, 0, rc.right + 2 * pad, rc.bottom + 2 * pad};
    AdjustWindowRectEx(&outer, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    int width = outer.right - outer.left, height = outer.bottom - outer.top;
    // With a right work edge of 1920 and a width of 340, a point at x 1800 moves the box to 1580.
    // The outer max wins for a box larger than the work area, so its top left corner stays in
    // view.
    LONG x = std::max(work.left, std::min(at.x, work.right - width));
    LONG y = std::max(work.top, std::min(at.y, work.bottom - height));
    SetWindowPos(gPopup, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW);
    // The pop-up must be active to receive keys, and to get the later WM_ACTIVATE that closes it.
    SetForegroundWindow(gPopup);
    SetFocus(gPopup);
}

}  // namespace tw::win32
