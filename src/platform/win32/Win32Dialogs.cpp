// The modal message dialog: an icon for its type, the text, and the requested buttons in the
// usual order. Built from an in-memory template so that its Help button can open the help
// without closing the dialog, which the system message box cannot do.
#include <windows.h>

#include <algorithm>
#include <iterator>

#include "platform/win32/Win32Internal.h"

namespace tw::win32 {

namespace {

// `flag` is the button's bit in the caller's request; `id` is both its control id and the dialog's
// answer.
struct DialogButton {
    unsigned flag;
    int id;
    const char* caption;
};

// The order in which the buttons stand, left to right.
constexpr DialogButton kButtons[] = {
    {mbYes, IDYES, "&Yes"},          {mbNo, IDNO, "&No"},          {mbOK, IDOK, "OK"},
    {mbCancel, IDCANCEL, "Cancel"},  {mbAbort, IDABORT, "&Abort"}, {mbRetry, IDRETRY, "&Retry"},
    {mbIgnore, IDIGNORE, "&Ignore"}, {mbHelp, IDHELP, "&Help"},
};

struct DialogState {
    const std::string& text;
    MsgDlgType type;
    unsigned buttons;
    int helpContext;
    int defaultId = 0;
    int escapeId = 0;  // what Esc and the close box answer; 0 when they do nothing
};

const char* captionOf(MsgDlgType type) {
    switch (type) {
        case MsgDlgType::Warning:
            return "Warning";
        case MsgDlgType::Error:
            return "Error";
        case MsgDlgType::Information:
            return "Information";
        case MsgDlgType::Confirmation:
            return "Confirmation";
        case MsgDlgType::Custom:
            break;
    }
    return "Tarnwick";
}

// Null means no icon, and layOut then gives the text the icon's space as well.
LPCSTR iconOf(MsgDlgType type) {
    switch (type) {
        case MsgDlgType::Warning:
            return IDI_WARNING;
        case MsgDlgType::Error:
            return IDI_ERROR;
        case MsgDlgType::Information:
            return IDI_INFORMATION;
        case MsgDlgType::Confirmation:
            return IDI_QUESTION;
        case MsgDlgType::Custom:
            break;
    }
    return nullptr;
}

UINT soundOf(MsgDlgType type) {
    switch (type) {
        case MsgDlgType::Warning:
            return MB_ICONEXCLAMATION;
        case MsgDlgType::Error:
            return MB_ICONHAND;
        case MsgDlgType::Information:
            return MB_ICONASTERISK;
        case MsgDlgType::Confirmation:
            return MB_ICONQUESTION;
        case MsgDlgType::Custom:
            break;
    }
    return MB_OK;
}

// An id that is not in the table gives false, so dialogProc ignores commands from anything but the
// requested buttons.
bool hasButton(const DialogState& s, int id) {
    for (const auto& b : kButtons) {
        if (b.id == id) return (s.buttons & b.flag) != 0;
    }
    return false;
}

// For a child window the menu parameter carries the control id. The control starts with no size,
// and layOut places it. It would draw in the system font without WM_SETFONT.
HWND createChild(HWND dlg, const char* cls, const char* text, DWORD style, int id, HFONT font) {
    HWND h =
        CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dlg,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
    if (h) SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return h;
}

void layOut(HWND dlg, DialogState& s) {
    SetWindowTextA(dlg, captionOf(s.type));
    auto font = reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0));
    UINT dpi = windowDpi(dlg);
    const int margin = scaled(12, dpi);
    const int gap = scaled(12, dpi);
    const int buttonGap = scaled(6, dpi);
    const int buttonHeight = scaled(23, dpi);

    HDC dc = GetDC(dlg);
    HGDIOBJ oldFont = SelectObject(dc, font);
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    RECT textRect{0, 0, std::min(scaled(420, dpi), screenWidth * 2 / 3), 0};
    DrawTextA(dc, s.text.c_str(), -1, &textRect,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    int buttonWidth = scaled(75, dpi);
    for (const auto& b : kButtons) {
        if (!(s.buttons & b.flag)) continue;
        SIZE extent{};
        GetTextExtentPoint32A(dc, b.caption, lstrlenA(b.caption), &extent);
        buttonWidth = std::max(buttonWidth, static_cast<int>(extent.cx) + scaled(16, dpi));
    }
    SelectObject(dc, oldFont);
    ReleaseDC(dlg, dc);

    int textWidth = textRect.right - textRect.left;
    int textHeight = textRect.bottom - textRect.top;
    LPCSTR iconId = iconOf(s.type);
    int iconSize = iconId ? GetSystemMetrics(SM_CXICON) : 0;
    int textLeft = margin + (iconId ? iconSize + gap : 0);

    const DialogButton* shown[std::size(kButtons)];
    int count = 0;
    for (const auto& b : kButtons) {
        if (s.buttons & b.flag) shown[count++] = &b;
    }
    int rowWidth = count * buttonWidth + (count - 1) * buttonGap;
    int clientWidth = std::max(textLeft + textWidth + margin, rowWidth + 2 * margin);
    int top = margin + std::max(iconSize, textHeight) + scaled(16, dpi);
    int clientHeight = top + buttonHeight + margin;

    if (iconId) {
        HWND icon = createChild(dlg, "STATIC", nullptr, SS_ICON, -1, font);
        SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, iconId)), 0);
        SetWindowPos(icon, nullptr, margin, margin, iconSize, iconSize, SWP_NOZORDER);
    }
    HWND label = createChild(dlg, "STATIC", s.text.c_str(), SS_LEFT | SS_NOPREFIX, -1, font);
    int textTop = margin + (iconSize > textHeight ? (iconSize - textHeight) / 2 : 0);
    SetWindowPos(label, nullptr, textLeft, textTop, textWidth, textHeight, SWP_NOZORDER);

    HWND defaultButton = nullptr;
    int x = (clientWidth - rowWidth) / 2;
    for (int i = 0; i < count; ++i) {
        const DialogButton* b = shown[i];
        DWORD style = WS_TABSTOP | (b->id == s.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        if (i == 0) style |= WS_GROUP;
        HWND h = createChild(dlg, "BUTTON", b->caption, style, b->id, font);
        SetWindowPos(h, nullptr, x, top, buttonWidth, buttonHeight, SWP_NOZORDER);
        if (b->id == s.defaultId) defaultButton = h;
        x += buttonWidth + buttonGap;
    }
    SendMessageA(dlg, DM_SETDEFID, static_cast<WPARAM>(s.defaultId), 0);
    if (defaultButton) SetFocus(defaultButton);
    if (s.escapeId == 0) EnableMenuItem(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_GRAYED);

    // Centred on the screen the user works on.
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dlg, GWL_EXSTYLE)));
    int width = outer.right - outer.left, height = outer.bottom - outer.top;
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    POINT cursor{};
    GetCursorPos(&cursor);
    GetMonitorInfoA(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &mi);
    const RECT& work = mi.rcWork;
    SetWindowPos(dlg, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER);
    SetForegroundWindow(dlg);
}

// The Help button's page: the dialog's own topic, else the contents.
void showHelp(const DialogState& s) {
    if (s.helpContext != 0) {
        platform().helpContext(s.helpContext);
    } else {
        platform().helpContents();
    }
}

INT_PTR CALLBACK dialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dlg, DWLP_USER, lParam);
            layOut(dlg, *reinterpret_cast<DialogState*>(lParam));
            return FALSE;  // the focus is set
        case WM_COMMAND: {
            if (!s) return FALSE;
            int id = LOWORD(wParam);
            if (id == IDHELP) {
                if (hasButton(*s, IDHELP)) showHelp(*s);
                return TRUE;
            }
            if (id == IDCANCEL && !hasButton(*s, IDCANCEL)) {
                // Esc or the close box.
                if (s->escapeId) EndDialog(dlg, s->escapeId);
                return TRUE;
            }
            if (hasButton(*s, id)) EndDialog(dlg, id);
            return TRUE;
        }
        case WM_HELP:
            if (s && hasButton(*s, IDHELP)) showHelp(*s);
            return TRUE;
        default:
            return FALSE;
    }
}

// The dialog's template: the frame only (no items, 200 x 80 units, no menu, the dialog class,
// no title, 8-point "MS Shell Dlg"); the controls are made and placed when it opens.
alignas(DWORD) constexpr WORD kTemplate[] = {
    LOWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT),
    HIWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT),
    LOWORD(WS_EX_DLGMODALFRAME),
    HIWORD(WS_EX_DLGMODALFRAME),
    0, 0, 0, 200, 80, 0, 0, 0,
    8, 'M', 'S', ' ', 'S', 'h', 'e', 'l', 'l', ' ', 'D', 'l', 'g', 0,
};

}  // namespace

int showMessageDialog(HWND owner, const std::string& text, MsgDlgType type, unsigned buttons,
                      int helpContext) {
    DialogState state{text, type, buttons, helpContext};
    if ((state.buttons & ~static_cast<unsigned>(mbHelp)) == 0) state.buttons |= mbOK;
    for (int id : {IDOK, IDYES, IDRETRY, IDNO, IDCANCEL, IDABORT, IDIGNORE}) {
        if (hasButton(state, id)) {
            state.defaultId = id;
            break;
        }
    }
    for (int id : {IDCANCEL, IDNO, IDOK}) {
        if (hasButton(state, id)) {
            state.escapeId = id;
            break;
        }
    }
    if (state.escapeId == 0) {
        int answers = 0, last = 0;
        for (const auto& b : kButtons) {
            if ((state.buttons & b.flag) && b.id != IDHELP) {
                ++answers;
                last = b.id;
            }
        }
        if (answers == 1) state.escapeId = last;
    }

    MessageBeep(soundOf(type));
    INT_PTR result =
        DialogBoxIndirectParamA(instance(), reinterpret_cast<LPCDLGTEMPLATEA>(kTemplate), owner,
                                dialogProc, reinterpret_cast<LPARAM>(&state));
    return result > 0 ? static_cast<int>(result) : mrCancel;
}

}  // namespace tw::win32
