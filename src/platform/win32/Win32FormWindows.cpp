// The window procedures of forms and container panes, and what the rest of the backend calls
// to realize a form and to reach its windows.
#include "platform/win32/Win32FormMirror.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace tw::win32 {

namespace forms {

// --- Window procedures ---

bool FormMirror::handleShared(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
        case WM_COMMAND: {
            HWND from = reinterpret_cast<HWND>(lParam);
            if (!from) return false;  // menus and accelerators: none of ours
            if (Node* n = nodeOfWindow(from); n && n->mirror == this) {
                onCommand(*n, from, HIWORD(wParam));
                result = 0;
                return true;
            }
            return false;
        }
        case WM_NOTIFY: {
            auto* hdr = reinterpret_cast<NMHDR*>(lParam);
            Node* n = nodeOfWindow(hdr->hwndFrom);
            if (!n || n->mirror != this || !n->control) return false;
            if (n->kind() == ControlKind::PageControl && hdr->code == TCN_SELCHANGE) {
                int index = static_cast<int>(SendMessageA(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
                runFor(*n, UserAct::SelectPage, index);
                result = 0;
                return true;
            }
            return false;
        }
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (m->CtlType != ODT_LISTBOX) return false;
            m->itemHeight = static_cast<UINT>(baseFontHeight() + scaled(2, dpi_));
            result = TRUE;
            return true;
        }
        case WM_DRAWITEM: {
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (d->CtlType != ODT_LISTBOX) return false;
            Node* n = nodeOfWindow(d->hwndItem);
            if (!n || n->mirror != this || !n->control || n->kind() != ControlKind::ListBox)
                return false;
            drawListEntry(*n, *d);
            result = TRUE;
            return true;
        }
        case WM_CTLCOLORSTATIC: {
            Node* n = nodeOfWindow(reinterpret_cast<HWND>(lParam));
            if (n && n->control && n->kind() == ControlKind::StaticText) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, RGB(0, 0, 0));
                SetBkColor(dc, RGB(255, 255, 255));
                result = reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

void FormMirror::drawListEntry(Node& n, const DRAWITEMSTRUCT& d) {
    HDC dc = d.hDC;
    if (d.itemID == static_cast<UINT>(-1)) {
        if (d.itemState & ODS_FOCUS) DrawFocusRect(dc, &d.rcItem);
        return;
    }
    const auto& list = static_cast<const ListBox&>(*n.control);
    const bool selected = (d.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const LRESULT length = SendMessageA(d.hwndItem, LB_GETTEXTLEN, d.itemID, 0);
    std::string text;
    if (length > 0) {
        text.assign(static_cast<size_t>(length) + 1, '\0');
        SendMessageA(d.hwndItem, LB_GETTEXT, d.itemID, reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::strlen(text.c_str()));
    }
    HGDIOBJ old = SelectObject(dc, fontFor(list));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(!list.enabled() ? COLOR_GRAYTEXT
                                 : selected      ? COLOR_HIGHLIGHTTEXT
                                                 : COLOR_WINDOWTEXT));
    const int gap = scaled(2, dpi_);
    size_t start = 0;
    std::string cell;
    for (size_t column = 0; start <= text.size(); ++column) {
        const bool last = column >= list.tabStops.size();
        // The last column takes the rest, tabs and all (shown as blanks).
        size_t end = last ? text.size() : text.find('\t', start);
        if (end == std::string::npos) end = text.size();
        cell.assign(text, start, end - start);
        std::replace(cell.begin(), cell.end(), '\t', ' ');
        RECT r = d.rcItem;
        r.left = d.rcItem.left + gap + (column == 0 ? 0 : scaled(list.tabStops[column - 1], dpi_));
        if (!last) r.right = d.rcItem.left + scaled(list.tabStops[column], dpi_) - gap;
        r.right = std::min(r.right, static_cast<LONG>(d.rcItem.right - gap));
        if (r.right > r.left)
            DrawTextA(dc, cell.c_str(), -1, &r,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (end >= text.size()) break;
        start = end + 1;
    }
    SelectObject(dc, old);
    if (d.itemState & ODS_FOCUS) DrawFocusRect(dc, &d.rcItem);
}

LRESULT FormMirror::formMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = hwnd_;
    Form* f = &form_;
    const std::string where = form_.className();
    if (form_.onMessage) {
        // The call's parts in one place, so that the handler holds a single pointer.
        struct {
            Form* f;
            UINT msg;
            WPARAM wParam;
            LPARAM lParam;
            intptr_t answer;
            bool handled;
        } call{f, msg, wParam, lParam, 0, false};
        runEvent(where, [c = &call] {
            c->handled = c->f->onMessage(c->msg, c->wParam, c->lParam, c->answer);
        });
        if (call.handled) return call.answer;
        if (mirrorOfWindow(hwnd) != this) return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    LRESULT result = 0;
    if (handleShared(msg, wParam, lParam, result)) return result;
    switch (msg) {
        case WM_CLOSE:
            runAct(where, UserAct::FormClose, f);
            return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE: {
                    userMinimizing_ = true;
                    runAct(where, UserAct::FormMinimize, f);
                    if (mirrorOfWindow(hwnd) != this) return 0;
                    userMinimizing_ = false;
                    // Still shown after its handlers: it is minimized for real.
                    if (form_.visible() && form_.windowState() == WindowState::Minimized &&
                        !IsIconic(hwnd)) {
                        ShowWindow(hwnd, SW_MINIMIZE);
                    }
                    return 0;
                }
                case SC_RESTORE:
                    if (IsIconic(hwnd)) {
                        DefWindowProcA(hwnd, msg, wParam, lParam);
                        runAct(where, UserAct::FormRestore, f);
                        return 0;
                    }
                    break;
                default:
                    break;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
                restoreFocus();
                return 0;
            }
            break;
        case WM_HELP: {
            // F1 itself was handled as it went down; the system's WM_HELP for it comes too.
            if (GetKeyState(VK_F1) < 0) return TRUE;
            auto* info = reinterpret_cast<HELPINFO*>(lParam);
            Control* c = nullptr;
            if (info->iContextType == HELPINFO_WINDOW) {
                Node* n = nodeOfWindow(static_cast<HWND>(info->hItemHandle));
                if (n && n->mirror == this) c = n->control;
            }
            contextHelp(c, info->MousePos);
            return TRUE;
        }
        case WM_MOVE:
        case WM_SIZE:
            if (!syncing_) syncFormBounds();
            break;
        case WM_DPICHANGED:
            rescale(LOWORD(wParam), reinterpret_cast<RECT*>(lParam));
            return 0;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK formWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* mirror = reinterpret_cast<FormMirror*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (mirror && mirror->hwnd() == hwnd) return mirror->formMessage(msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void paintPanel(HWND hwnd, Node& n) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    auto* panel = static_cast<Panel*>(n.control);
    DrawEdge(dc, &rc, panel->sunken ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    if (!panel->text().empty()) {
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(panel->enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        DrawTextA(dc, panel->text().c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
}

// The GDI side of a panel's own drawing: its pixels at 96 DPI scaled to the window's.
class GdiCanvas : public Canvas {
public:
    GdiCanvas(HDC dc, double sx, double sy) : dc_(dc), sx_(sx), sy_(sy) {}
    void polyline(const std::vector<Point>& points, unsigned rgb) override {
        std::vector<POINT> at(points.size());
        for (size_t i = 0; i < points.size(); ++i) at[i] = scaled(points[i]);
        draw(at.data(), static_cast<int>(at.size()), rgb);
    }
    void frame(int left, int top, int right, int bottom, unsigned rgb) override {
        const POINT at[] = {scaled({left, top}), scaled({right, top}), scaled({right, bottom}),
                            scaled({left, bottom}), scaled({left, top})};
        draw(at, 5, rgb);
    }
    void fill(int left, int top, int right, int bottom, unsigned rgb) override {
        const RECT r = scaled(left, top, right, bottom);
        HBRUSH brush = CreateSolidBrush(rgb);
        FillRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    void text(int left, int top, int right, int bottom, std::string_view text) override {
        RECT r = scaled(left, top, right, bottom);
        DrawTextA(dc_, text.data(), static_cast<int>(text.size()), &r, DT_CENTER | DT_SINGLELINE);
    }

private:
    POINT scaled(Point p) const {
        return {static_cast<LONG>(p.x * sx_), static_cast<LONG>(p.y * sy_)};
    }
    void draw(const POINT* at, int count, unsigned rgb) {
        HPEN pen = CreatePen(PS_SOLID, 1, rgb);
        HGDIOBJ old = SelectObject(dc_, pen);
        Polyline(dc_, at, count);
        SelectObject(dc_, old);
        DeleteObject(pen);
    }
    RECT scaled(int left, int top, int right, int bottom) const {
        return {static_cast<LONG>(left * sx_), static_cast<LONG>(top * sy_),
                static_cast<LONG>(right * sx_), static_cast<LONG>(bottom * sy_)};
    }
    HDC dc_;
    double sx_, sy_;
};

void paintDrawing(HWND hwnd, Panel& panel) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
    // Texts in the panel's font, on its ground.
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    GdiCanvas canvas(dc, panel.width() ? double(rc.right) / panel.width() : 1.0,
                     panel.height() ? double(rc.bottom) / panel.height() : 1.0);
    panel.onPaint(canvas);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// A mouse message's pixel in the panel's own pixels.
Point panelPoint(HWND hwnd, const Panel& panel, LPARAM lParam) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    return {rc.right ? x * panel.width() / rc.right : x, rc.bottom ? y * panel.height() / rc.bottom : y};
}

// A press (0), move (1) or release (2) of the mouse on a panel that is dragged in.
void dragPanel(Node& n, Panel* panel, int phase, const Point& at) {
    runFor(n, [panel, phase, &at] { panel->onDrag(phase, at.x, at.y); });
}

LRESULT CALLBACK paneWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* n = reinterpret_cast<Node*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY) {
        if (n) n->mirror->forgetWindow(hwnd);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (!n || !n->control || n->mirror->dying()) return DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (n->mirror->handleShared(msg, wParam, lParam, result)) return result;
    switch (msg) {
        case WM_SETFONT:
            InvalidateRect(hwnd, nullptr, TRUE);
            break;
        case WM_GETFONT:
            break;
        case WM_PAINT:
            if (n->kind() == ControlKind::Panel) {
                auto* panel = static_cast<Panel*>(n->control);
                if (panel->onPaint) {
                    paintDrawing(hwnd, *panel);
                } else {
                    paintPanel(hwnd, *n);
                }
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
            if (n->kind() == ControlKind::Panel && static_cast<Panel*>(n->control)->onDrag) {
                auto* panel = static_cast<Panel*>(n->control);
                const bool down = msg == WM_LBUTTONDOWN;
                if (!down && GetCapture() != hwnd) break;
                if (down) SetCapture(hwnd);
                dragPanel(*n, panel, down ? 0 : 1, panelPoint(hwnd, *panel, lParam));
                return 0;
            }
            break;
        case WM_LBUTTONUP:
            if (n->kind() == ControlKind::Panel && static_cast<Panel*>(n->control)->onDrag &&
                GetCapture() == hwnd) {
                auto* panel = static_cast<Panel*>(n->control);
                ReleaseCapture();
                dragPanel(*n, panel, 2, panelPoint(hwnd, *panel, lParam));
                return 0;
            }
            if (n->kind() == ControlKind::Panel) {
                runFor(*n, UserAct::PanelClick);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace forms

using namespace forms;

// --- What the other pieces of the backend use ---

void realize(Form& form) {
    if (mirrorOfForm(&form)) return;
    auto* mirror = new FormMirror(form);
    mirror->next = gMirrors;
    gMirrors = mirror;
    form.peer = mirror;
    mirror->build();
    if (form.visible()) mirror->changed(form, Prop::Visible);
}

HWND formWindow(const Form& form) {
    FormMirror* m = mirrorOfForm(&form);
    return m ? m->hwnd() : nullptr;
}

Form* formOfWindow(HWND hwnd) {
    FormMirror* m = hwnd ? mirrorOfWindow(hwnd) : nullptr;
    return m ? &m->form() : nullptr;
}

HWND controlWindow(const Control& c, int item) {
    for (FormMirror* mirror = gMirrors; mirror; mirror = mirror->next) {
        if (Node* n = mirror->nodeOf(&c)) {
            if (item < 0) return n->hwnd;
            return item < static_cast<int>(n->radios.size()) ? n->radios[static_cast<size_t>(item)]
                                                             : nullptr;
        }
    }
    return nullptr;
}

bool preTranslate(MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN && msg.message != WM_CHAR &&
        msg.message != WM_SYSCHAR) {
        return false;
    }
    if (!msg.hwnd) return false;
    FormMirror* m = mirrorOfWindow(GetAncestor(msg.hwnd, GA_ROOT));
    if (!m) return false;
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) return m->keyDown(msg);
    char ch = static_cast<char>(msg.wParam);
    if (msg.message == WM_SYSCHAR) return m->mnemonic(ch);
    // Plain letters are accelerators too while a button has the focus.
    if (windowClassOf(msg.hwnd) == "Button" && ch != ' ') return m->mnemonic(ch);
    return false;
}

void dispatchMessage(MSG& msg) {
    if (preTranslate(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

struct WindowDisabler::Impl {
    HWND keep = nullptr;
    std::vector<HWND> disabled;
    HWND previouslyActive = nullptr;

    static BOOL CALLBACK collect(HWND h, LPARAM lp) {
        auto* self = reinterpret_cast<Impl*>(lp);
        if (h != self->keep && IsWindowVisible(h) && IsWindowEnabled(h) && formOfWindow(h)) {
            self->disabled.push_back(h);
        }
        return TRUE;
    }
};

WindowDisabler::WindowDisabler(HWND keep) : impl_(new Impl) {
    impl_->keep = keep;
    impl_->previouslyActive = GetActiveWindow();
    EnumThreadWindows(GetCurrentThreadId(), Impl::collect, reinterpret_cast<LPARAM>(impl_));
    for (HWND h : impl_->disabled) EnableWindow(h, FALSE);
}

WindowDisabler::~WindowDisabler() {
    for (HWND h : impl_->disabled) {
        if (IsWindow(h)) EnableWindow(h, TRUE);
    }
    HWND previous = impl_->previouslyActive;
    if (previous && IsWindow(previous) && IsWindowVisible(previous) && formOfWindow(previous)) {
        SetActiveWindow(previous);
    }
    delete impl_;
}

HWND activeOwner() {
    HWND active = GetActiveWindow();
    if (active && formOfWindow(active) && IsWindowVisible(active)) return active;
    for (FormMirror* mirror = gMirrors; mirror; mirror = mirror->next) {
        HWND h = mirror->hwnd();
        if (h && IsWindowVisible(h) && (GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
            return h;
        }
    }
    return appWindow();
}

bool anyTopmostFormShown() {
    for (FormMirror* mirror = gMirrors; mirror; mirror = mirror->next) {
        HWND h = mirror->hwnd();
        if (h && IsWindowVisible(h) && (GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
            return true;
        }
    }
    return false;
}

}  // namespace tw::win32
