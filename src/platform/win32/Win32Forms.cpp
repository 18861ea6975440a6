// Forms and their controls as real windows. Each realized form has a mirror (the peer of all
// its components) that creates a window per control and copies every property change into it;
// user input on the windows becomes the controls' user methods and events, each run through
// runEvent so that an error goes to the application's report and the program carries on.
//
// Containers (group boxes, radio groups, panels, tab sheets) are windows of our own class that
// hold their controls, so positions stay relative to the parent control as the objects keep
// them and hiding a container hides its contents. The keyboard interface (Tab, arrows in radio
// groups, Enter, Esc, Alt+letter, F1, Ctrl+Tab) is ours, driven by the order of the controls
// in the objects rather than by the windows' z-order.
#include "platform/win32/Win32FormMirror.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>

namespace tw::win32 {

namespace forms {

FormMirror* gMirrors = nullptr;

namespace {
constexpr const char* kNodeProperty = "TarnwickNode";
}  // namespace

void setNodeOfWindow(HWND hwnd, Node* n) {
    SetPropA(hwnd, kNodeProperty, n);
}

void forgetNodeOfWindow(HWND hwnd) {
    RemovePropA(hwnd, kNodeProperty);
}

bool isContainer(ControlKind k) {
    return k == ControlKind::GroupBox || k == ControlKind::RadioGroup || k == ControlKind::Panel ||
           k == ControlKind::TabSheet;
}

std::string windowClassOf(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof(name));
    return name;
}

unsigned shiftState() {
    unsigned s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    return s;
}

// The accelerator letter of a caption ('&' before it), lower case; 0 when there is none.
char mnemonicOf(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

int helpContextOf(Component* c) {
    for (; c; c = c->parent()) {
        if (c->isControl() && static_cast<Control*>(c)->helpContext != 0) {
            return static_cast<Control*>(c)->helpContext;
        }
    }
    return 0;
}

bool reallyEnabled(HWND hwnd) {
    for (HWND h = hwnd; h; h = GetParent(h)) {
        if (!IsWindowEnabled(h)) return false;
        if (!(GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return true;
}

bool usable(HWND hwnd) {
    return hwnd && IsWindowVisible(hwnd) && reallyEnabled(hwnd);
}

// A group's frame stays below the controls it holds, which are created after it.
void sendFrameToBack(Node& n) {
    if (n.frame) {
        SetWindowPos(n.frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

void adjustWindowRect(RECT& rc, DWORD style, DWORD exStyle, UINT dpi) {
    static auto adjustForDpi =
        systemFunction<AdjustForDpiFn>("user32.dll", "AdjustWindowRectExForDpi");
    if (adjustForDpi) {
        adjustForDpi(&rc, style, FALSE, exStyle, dpi);
    } else {
        AdjustWindowRectEx(&rc, style, FALSE, exStyle);
    }
}

LRESULT CALLBACK formWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK paneWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK controlSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

void registerClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = formWindowProc;
    wc.hInstance = instance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    RegisterClassExA(&wc);
    wc.lpfnWndProc = paneWindowProc;
    wc.lpszClassName = kPaneClass;
    RegisterClassExA(&wc);
}

FormMirror* mirrorOfWindow(HWND hwnd) {
    for (FormMirror* m = gMirrors; m; m = m->next) {
        if (m->hwnd() == hwnd) return m;
    }
    return nullptr;
}

FormMirror* mirrorOfForm(const Form* form) {
    for (FormMirror* m = gMirrors; m; m = m->next) {
        if (&m->form() == form) return m;
    }
    return nullptr;
}

// Only this process's windows carry our nodes.
Node* nodeOfWindow(HWND hwnd) {
    DWORD process = 0;
    if (!hwnd || !GetWindowThreadProcessId(hwnd, &process) || process != GetCurrentProcessId())
        return nullptr;
    return static_cast<Node*>(GetPropA(hwnd, kNodeProperty));
}

FormMirror::~FormMirror() {
    for (auto& n : nodes_) {
        if (n->timer) timerGone(*n->timer);
        if (n->tray) trayGone(*n->tray);
    }
    if (hwnd_) {
        HWND h = hwnd_;
        hwnd_ = nullptr;
        DestroyWindow(h);
    }
    deleteFonts();
}

void FormMirror::deleteFonts() {
    while (Font* f = fonts_) {
        fonts_ = f->next;
        DeleteObject(f->font);
        delete f;
    }
}

HFONT FormMirror::fontFor(const Control& c) {
    int size = c.fontSize ? c.fontSize : (form_.fontSize ? form_.fontSize : 8);
    for (const Font* f = fonts_; f; f = f->next) {
        if (f->bold == c.fontBold && f->size == size) return f->font;
    }
    LOGFONTA lf{};
    lf.lfHeight = -MulDiv(size, static_cast<int>(dpi_), 72);
    lf.lfWeight = c.fontBold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpyA(lf.lfFaceName, "MS Shell Dlg");
    HFONT font = CreateFontIndirectA(&lf);
    fonts_ = new Font{c.fontBold, size, font, fonts_};
    return font;
}

int FormMirror::baseFontHeight() {
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, fontFor(form_));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    return tm.tmHeight;
}

void FormMirror::build() {
    registerClasses();
    DWORD style = WS_POPUP | WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_CONTROLPARENT;
    if (!form_.noCaption) {
        style |= WS_CAPTION | WS_SYSMENU;
        if (form_.minimizeBox) style |= WS_MINIMIZEBOX;
        if (form_.dialogBorder) {
            exStyle |= WS_EX_DLGMODALFRAME;
        } else {
            style |= WS_THICKFRAME;
        }
    }
    if (form_.helpButton) exStyle |= WS_EX_CONTEXTHELP;
    if (form_.topmostStyle) exStyle |= WS_EX_TOPMOST;

    hwnd_ = CreateWindowExA(exStyle, kFormClass, form_.text().c_str(), style, form_.left(),
                            form_.top(), 100, 100, appWindow(), nullptr, instance(), nullptr);
    if (!hwnd_) {
        // No windows here (no display): the objects work on without their mirror images.
        for (Component* c : form_.children()) createNode(c, nullptr);
        return;
    }
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    dpi_ = windowDpi(hwnd_);

    // A window without a caption shows no icon: the progress window opens for every request,
    // and each icon costs a transfer to the display.
    if (!form_.noCaption) {
        const std::string& iconName = form_.iconPicture.empty() ? "MAINICON" : form_.iconPicture;
        if (HICON big = loadIcon(iconName, GetSystemMetrics(SM_CXICON))) {
            SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        }
        if (HICON small = loadIcon(iconName, GetSystemMetrics(SM_CXSMICON))) {
            SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        }
    }
    applyFormBounds();

    for (Component* c : form_.children()) createNode(c, nullptr);
    for (auto& n : nodes_) applyAll(*n);
}

HWND FormMirror::containerWindow(Node* n) {
    for (; n; n = n->parent) {
        if (n->control && (isContainer(n->kind()) || n->kind() == ControlKind::PageControl)) {
            return n->hwnd;
        }
    }
    return hwnd_;
}

void FormMirror::createNode(Component* c, Node* parent) {
    auto owned = std::make_unique<Node>();
    Node& n = *owned;
    n.component = c;
    n.mirror = this;
    n.parent = parent;
    if (c->isControl()) {
        n.control = static_cast<Control*>(c);
    } else if (auto* t = c->asTimer()) {
        n.timer = t;
    } else if (auto* t = c->asTrayIcon()) {
        n.tray = t;
    }
    nodes_.push_back(std::move(owned));
    if (n.control && hwnd_) {
        HWND parentWindow = containerWindow(parent);
        if (parentWindow) createControlWindow(n, parentWindow);
    }
    c->peer = this;
    for (Component* child : c->children()) createNode(child, &n);
}

namespace {

// The styles that follow a control's own properties, one hook per kind that has any.
DWORD LabelStyle(const Control& c) {
    return c.centered ? SS_CENTER : c.wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
}
DWORD StaticTextStyle(const Control& c) {
    return static_cast<const StaticText&>(c).showAccelChar ? 0 : SS_NOPREFIX;
}
DWORD EditStyle(const Control& c) {
    const auto& e = static_cast<const Edit&>(c);
    return (e.readOnly ? ES_READONLY : 0) | (e.password ? ES_PASSWORD : 0);
}
DWORD ButtonStyle(const Control& c) {
    return static_cast<const Button&>(c).isDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}
// A list with tab stops shows columns.
DWORD ListBoxStyle(const Control& c) {
    return static_cast<const ListBox&>(c).tabStops.empty()
               ? 0
               : LBS_USETABSTOPS | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
}

// How each kind of control becomes a window: its class, its style (beside WS_CHILD,
// WS_CLIPSIBLINGS and WS_VISIBLE) and extended style, whether the window shows the control's
// text, and the hook for the style bits that depend on the control.
struct ControlWindowKind {
    ControlKind kind;
    const char* windowClass;
    DWORD style;
    DWORD exStyle;
    bool showsText;
    DWORD (*ownStyle)(const Control&);
};

const ControlWindowKind kControlWindowKinds[] = {
    {ControlKind::Label, "STATIC", SS_NOTIFY, 0, true, LabelStyle},
    {ControlKind::StaticText, "STATIC", SS_NOTIFY | SS_CENTER | SS_SUNKEN, 0, true,
     StaticTextStyle},
    {ControlKind::Edit, "EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, true, EditStyle},
    {ControlKind::Memo, "EDIT",
     WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, WS_EX_CLIENTEDGE,
     true, EditStyle},
    {ControlKind::Button, "BUTTON", WS_TABSTOP, 0, true, ButtonStyle},
    // Long captions of check boxes wrap.
    {ControlKind::CheckBox, "BUTTON", WS_TABSTOP | BS_CHECKBOX | BS_MULTILINE, 0, true, nullptr},
    {ControlKind::ComboBox, "COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, false,
     nullptr},
    {ControlKind::ListBox, "LISTBOX", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
     WS_EX_CLIENTEDGE, false, ListBoxStyle},
    {ControlKind::PageControl, WC_TABCONTROLA, WS_TABSTOP | WS_CLIPCHILDREN | TCS_MULTILINE, 0, false, nullptr},
    {ControlKind::Image, "STATIC", SS_ICON, 0, false, nullptr},
    {ControlKind::ProgressBar, PROGRESS_CLASSA, 0, 0, false, nullptr},
    // The containers are windows of our own class; a panel shows its caption.
    {ControlKind::GroupBox, kPaneClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, false, nullptr},
    {ControlKind::RadioGroup, kPaneClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, false, nullptr},
    {ControlKind::Panel, kPaneClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, true, nullptr},
    {ControlKind::TabSheet, kPaneClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, false, nullptr},
};

// The table's row for a kind; null for a form, which is no child window.
const ControlWindowKind* ControlWindowKindOf(ControlKind kind) {
    for (const auto& row : kControlWindowKinds)
        if (row.kind == kind) return &row;
    return nullptr;
}

}  // namespace

void FormMirror::createControlWindow(Node& n, HWND parentWindow) {
    Control& c = *n.control;
    const ControlWindowKind* row = ControlWindowKindOf(c.kind());
    if (!row) return;
    const char* cls = row->windowClass;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | row->style;
    if (row->ownStyle) style |= row->ownStyle(c);
    const DWORD exStyle = row->exStyle;
    const std::string text = row->showsText ? c.text() : std::string();
    bool visible = c.visible();
    if (c.kind() == ControlKind::TabSheet) {
        auto* pc = n.parent && n.parent->control && n.parent->kind() == ControlKind::PageControl
                       ? static_cast<PageControl*>(n.parent->control)
                       : nullptr;
        visible = pc && pc->activePage() == &c;
    }
    if (visible) style |= WS_VISIBLE;

    ++n.settingText;
    n.hwnd = CreateWindowExA(exStyle, cls, text.c_str(), style, 0, 0, 0, 0, parentWindow,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId_++)), instance(),
                             nullptr);
    --n.settingText;
    if (!n.hwnd) return;
    setNodeOfWindow(n.hwnd, &n);
    if (n.parent) sendFrameToBack(*n.parent);
    SendMessageA(n.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(c)), FALSE);
    if (c.kind() == ControlKind::ListBox && !static_cast<ListBox&>(c).tabStops.empty()) {
        // The list box counts tab stops in quarters of its font's average character width,
        // which it measures over the letters of the alphabet (not the font's own figure).
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        HDC dc = GetDC(n.hwnd);
        HGDIOBJ old = SelectObject(dc, fontFor(c));
        SIZE extent{};
        GetTextExtentPoint32A(dc, kLetters, 52, &extent);
        SelectObject(dc, old);
        ReleaseDC(n.hwnd, dc);
        const int average = extent.cx > 0 ? (extent.cx / 26 + 1) / 2 : 7;
        const auto& tabStops = static_cast<ListBox&>(c).tabStops;
        std::vector<INT> stops(tabStops.size());
        for (size_t i = 0; i < stops.size(); ++i) {
            stops[i] = MulDiv(scaled(tabStops[i], dpi_), 4, average);
        }
        SendMessageA(n.hwnd, LB_SETTABSTOPS, stops.size(), reinterpret_cast<LPARAM>(stops.data()));
        SendMessageA(n.hwnd, LB_SETITEMHEIGHT, 0, baseFontHeight() + scaled(2, dpi_));
    }
    if (isContainer(c.kind())) {
        SetWindowLongPtrA(n.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&n));
    } else {
        SetWindowSubclass(n.hwnd, controlSubclassProc, 1, reinterpret_cast<DWORD_PTR>(&n));
    }

    if (c.kind() == ControlKind::GroupBox || c.kind() == ControlKind::RadioGroup) {
        n.frame = CreateWindowExA(0, "BUTTON", c.text().c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_GROUPBOX, 0, 0, 0, 0,
                                  n.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId_++)),
                                  instance(), nullptr);
        if (n.frame) {
            setNodeOfWindow(n.frame, &n);
            SendMessageA(n.frame, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(c)), FALSE);
            SetWindowSubclass(n.frame, controlSubclassProc, 1, reinterpret_cast<DWORD_PTR>(&n));
        }
    }
    if (c.kind() == ControlKind::RadioGroup) createRadios(n);
    if (c.kind() == ControlKind::PageControl) {
        auto& pc = static_cast<PageControl&>(c);
        for (size_t i = 0; i < pc.pages.size(); ++i) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            std::string caption = pc.pages[i]->text();
            item.pszText = caption.data();
            SendMessageA(n.hwnd, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
        }
    }
    if (c.kind() == ControlKind::Edit || c.kind() == ControlKind::Memo) {
        auto& e = static_cast<Edit&>(c);
        if (e.maxLength > 0) SendMessageA(n.hwnd, EM_LIMITTEXT, e.maxLength, 0);
    }
    place(n);
}

void FormMirror::createRadios(Node& n) {
    for (HWND r : n.radios) {
        forgetNodeOfWindow(r);
        DestroyWindow(r);
    }
    n.radios.clear();
    auto& rg = static_cast<RadioGroup&>(*n.control);
    for (int i = 0; i < rg.count(); ++i) {
        // Only the first button starts a group and is a tab stop; Tab and the arrows are ours.
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_RADIOBUTTON |
                      (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
        HWND r = CreateWindowExA(0, "BUTTON", rg.item(i).c_str(), style, 0, 0, 0, 0, n.hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId_++)),
                                 instance(), nullptr);
        if (!r) continue;
        setNodeOfWindow(r, &n);
        SendMessageA(r, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(rg)), FALSE);
        SetWindowSubclass(r, controlSubclassProc, 1, reinterpret_cast<DWORD_PTR>(&n));
        EnableWindow(r, rg.enabled());
        n.radios.push_back(r);
    }
    sendFrameToBack(n);
    placeRadios(n);
}

void FormMirror::place(Node& n) {
    if (!n.hwnd || !n.control) return;
    Control& c = *n.control;
    int x = scaled(c.left(), dpi_), y = scaled(c.top(), dpi_);
    int w = scaled(c.width(), dpi_), h = scaled(c.height(), dpi_);
    if (c.kind() == ControlKind::TabSheet) {
        HWND tab = GetParent(n.hwnd);
        RECT rc;
        GetClientRect(tab, &rc);
        SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
        x = rc.left;
        y = rc.top;
        w = rc.right - rc.left;
        h = rc.bottom - rc.top;
    } else if (c.kind() == ControlKind::ComboBox) {
        h += scaled(kDropDownHeight, dpi_);
    }
    SetWindowPos(n.hwnd, nullptr, x, y, std::max(w, 0), std::max(h, 0),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (n.frame) {
        SetWindowPos(n.frame, nullptr, 0, 0, std::max(w, 0), std::max(h, 0),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (c.kind() == ControlKind::RadioGroup) placeRadios(n);
    if (c.kind() == ControlKind::PageControl) placeSheets(n);
}

void FormMirror::placeRadios(Node& n) {
    if (n.radios.empty()) return;
    auto& rg = static_cast<RadioGroup&>(*n.control);
    RECT rc;
    GetClientRect(n.hwnd, &rc);
    int columns = std::max(1, rg.columns);
    int count = static_cast<int>(n.radios.size());
    int rows = (count + columns - 1) / columns;
    int top = baseFontHeight() + scaled(2, dpi_);
    int margin = scaled(8, dpi_);
    const int bottom = rg.itemsHeight > 0
                           ? std::min(static_cast<int>(rc.bottom), scaled(rg.itemsHeight, dpi_))
                           : static_cast<int>(rc.bottom);
    int itemHeight = std::max(1, (bottom - top - scaled(4, dpi_)) / rows);
    int columnWidth = std::max(1, static_cast<int>(rc.right - 2 * margin) / columns);
    // Items fill the first column from the top, then the next.
    for (int i = 0; i < count; ++i) {
        int col = i / rows, row = i % rows;
        SetWindowPos(n.radios[static_cast<size_t>(i)], nullptr, margin + col * columnWidth,
                     top + row * itemHeight, columnWidth, itemHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void FormMirror::placeSheets(Node& pageControl) {
    for (auto& n : nodes_) {
        if (n->parent == &pageControl && n->control && n->kind() == ControlKind::TabSheet) {
            place(*n);
        }
    }
}

// Timers and tray icons have no window of their own: their whole state is applied at once.
bool FormMirror::applyComponent(Node& n) {
    if (n.timer) {
        timerChanged(*n.timer);
        return true;
    }
    if (n.tray) {
        trayChanged(*n.tray);
        return true;
    }
    return false;
}

void FormMirror::applyAll(Node& n) {
    if (applyComponent(n) || !n.control || !n.hwnd) return;
    switch (n.kind()) {
        case ControlKind::CheckBox:
            apply(n, Prop::Checked);
            break;
        case ControlKind::RadioGroup:
        case ControlKind::ComboBox:
        case ControlKind::ListBox:
            apply(n, Prop::Items);
            if (n.kind() == ControlKind::ListBox) apply(n, Prop::TopIndex);
            break;
        case ControlKind::PageControl:
            apply(n, Prop::ActivePage);
            break;
        case ControlKind::Image:
            apply(n, Prop::Picture);
            break;
        case ControlKind::ProgressBar:
            apply(n, Prop::Position);
            break;
        default:
            break;
    }
    if (!n.control->enabled()) apply(n, Prop::Enabled);
    applyHint(n);
}

void FormMirror::changed(Component& c, Prop p) {
    if (&c == &form_) {
        if (!hwnd_) return;
        switch (p) {
            case Prop::Text:
                SetWindowTextA(hwnd_, form_.text().c_str());
                break;
            case Prop::Visible:
                showForm(form_.visible());
                break;
            case Prop::Enabled:
                EnableWindow(hwnd_, form_.enabled());
                break;
            case Prop::Bounds:
                if (!syncing_) applyFormBounds();
                break;
            case Prop::WindowState:
                // The user's minimize waits for the handlers, which may hide the form instead.
                if (IsWindowVisible(hwnd_) && !userMinimizing_) {
                    if (form_.windowState() == WindowState::Minimized) {
                        ShowWindow(hwnd_, SW_MINIMIZE);
                    } else if (IsIconic(hwnd_)) {
                        ShowWindow(hwnd_, SW_RESTORE);
                    }
                }
                break;
            case Prop::Focus:
                restoreFocus();
                break;
            default:
                break;
        }
        return;
    }
    if (Node* n = nodeOf(&c)) apply(*n, p);
}

void FormMirror::apply(Node& n, Prop p) {
    if (applyComponent(n) || !n.control || !n.hwnd) return;
    Control& c = *n.control;
    switch (p) {
        case Prop::Text:
            applyText(n);
            break;
        case Prop::Enabled:
            EnableWindow(n.hwnd, c.enabled());
            if (n.frame) EnableWindow(n.frame, c.enabled());
            for (HWND r : n.radios) EnableWindow(r, c.enabled());
            if (c.kind() == ControlKind::Panel) InvalidateRect(n.hwnd, nullptr, TRUE);
            break;
        case Prop::Visible:
            if (c.kind() != ControlKind::TabSheet) {
                ShowWindow(n.hwnd, c.visible() ? SW_SHOWNA : SW_HIDE);
            }
            break;
        case Prop::Checked:
            SendMessageA(n.hwnd, BM_SETCHECK,
                         static_cast<CheckBox&>(c).checked() ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case Prop::ItemIndex:
            applyItemIndex(n);
            break;
        case Prop::Items:
            applyItems(n);
            break;
        case Prop::Bounds:
            place(n);
            break;
        case Prop::Default:
            SendMessageA(n.hwnd, BM_SETSTYLE,
                         static_cast<Button&>(c).isDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                         TRUE);
            break;
        case Prop::Focus:
            focusNode(n);
            break;
        case Prop::Picture:
            if (c.kind() == ControlKind::Image) {
                HICON icon = loadIcon(static_cast<Image&>(c).picture(), scaled(32, dpi_));
                SendMessageA(n.hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
            } else if (c.kind() == ControlKind::Panel) {
                InvalidateRect(n.hwnd, nullptr, TRUE);
            }
            break;
        case Prop::Position:
            if (c.kind() == ControlKind::ProgressBar) {
                auto& pb = static_cast<ProgressBar&>(c);
                SendMessageA(n.hwnd, PBM_SETRANGE32, pb.min, pb.max);
                SendMessageA(n.hwnd, PBM_SETPOS, pb.position(), 0);
            }
            break;
        case Prop::ActivePage:
            applyActivePage(n);
            break;
        case Prop::TopIndex:
            if (c.kind() == ControlKind::ListBox) {
                SendMessageA(n.hwnd, LB_SETTOPINDEX, static_cast<ListBox&>(c).topIndex(), 0);
            }
            break;
        case Prop::Hint:
            applyHint(n);
            break;
        default:
            break;
    }
}

void FormMirror::applyText(Node& n) {
    Control& c = *n.control;
    switch (c.kind()) {
        case ControlKind::Edit:
        case ControlKind::Memo: {
            // Only when it differs, so that the user's caret stays where it is while typing.
            int len = GetWindowTextLengthA(n.hwnd);
            std::string current(static_cast<size_t>(len) + 1, '\0');
            GetWindowTextA(n.hwnd, current.data(), len + 1);
            current.resize(static_cast<size_t>(len));
            if (current == c.text()) return;
            ++n.settingText;
            SetWindowTextA(n.hwnd, c.text().c_str());
            --n.settingText;
            break;
        }
        case ControlKind::GroupBox:
        case ControlKind::RadioGroup:
            if (n.frame) SetWindowTextA(n.frame, c.text().c_str());
            break;
        case ControlKind::Panel:
            SetWindowTextA(n.hwnd, c.text().c_str());
            InvalidateRect(n.hwnd, nullptr, TRUE);
            break;
        case ControlKind::TabSheet:
            if (n.parent && n.parent->hwnd && n.parent->kind() == ControlKind::PageControl) {
                auto& pc = static_cast<PageControl&>(*n.parent->control);
                auto it = std::find(pc.pages.begin(), pc.pages.end(), &c);
                if (it != pc.pages.end()) {
                    TCITEMA item{};
                    item.mask = TCIF_TEXT;
                    std::string caption = c.text();
                    item.pszText = caption.data();
                    SendMessageA(n.parent->hwnd, TCM_SETITEMA, it - pc.pages.begin(),
                                 reinterpret_cast<LPARAM>(&item));
                }
            }
            break;
        case ControlKind::ComboBox:
        case ControlKind::ListBox:
        case ControlKind::PageControl:
        case ControlKind::Image:
        case ControlKind::ProgressBar:
            break;
        default:
            SetWindowTextA(n.hwnd, c.text().c_str());
            break;
    }
}

void FormMirror::applyItems(Node& n) {
    Control& c = *n.control;
    if (c.kind() == ControlKind::RadioGroup) {
        createRadios(n);
        applyItemIndex(n);
        return;
    }
    bool combo = c.kind() == ControlKind::ComboBox;
    if (!combo && c.kind() != ControlKind::ListBox) return;
    std::vector<std::string> displayed;
    if (!combo) {
        auto& lb = static_cast<ListBox&>(c);
        if (lb.displayText) {
            displayed.reserve(static_cast<size_t>(lb.count()));
            for (int i = 0; i < lb.count(); ++i) displayed.push_back(lb.shownText(i));
        }
    }
    const auto& items =
        displayed.empty() ? static_cast<ItemsControl&>(c).items() : displayed;
    auto& shown = n.shownItems;
    // Change only the run that differs: appending to or inserting into a long list stays cheap.
    size_t prefix = 0;
    while (prefix < shown.size() && prefix < items.size() && shown[prefix] == items[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < shown.size() - prefix && suffix < items.size() - prefix &&
           shown[shown.size() - 1 - suffix] == items[items.size() - 1 - suffix]) {
        ++suffix;
    }
    size_t removeCount = shown.size() - prefix - suffix;
    size_t insertCount = items.size() - prefix - suffix;
    bool bulk = removeCount + insertCount > 32;
    if (bulk) SendMessageA(n.hwnd, WM_SETREDRAW, FALSE, 0);
    if (prefix == 0 && suffix == 0 && removeCount > 0) {
        SendMessageA(n.hwnd, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    } else {
        for (size_t i = 0; i < removeCount; ++i) {
            SendMessageA(n.hwnd, combo ? CB_DELETESTRING : LB_DELETESTRING, prefix, 0);
        }
    }
    for (size_t i = 0; i < insertCount; ++i) {
        SendMessageA(n.hwnd, combo ? CB_INSERTSTRING : LB_INSERTSTRING, prefix + i,
                     reinterpret_cast<LPARAM>(items[prefix + i].c_str()));
    }
    if (bulk) {
        SendMessageA(n.hwnd, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(n.hwnd, nullptr, TRUE);
    }
    shown = items;
    applyItemIndex(n);
}

void FormMirror::applyItemIndex(Node& n) {
    auto& ic = static_cast<ItemsControl&>(*n.control);
    int index = ic.itemIndex();
    switch (ic.kind()) {
        case ControlKind::RadioGroup:
            for (size_t i = 0; i < n.radios.size(); ++i) {
                SendMessageA(n.radios[i], BM_SETCHECK,
                             static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            break;
        case ControlKind::ComboBox:
            SendMessageA(n.hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            break;
        case ControlKind::ListBox:
            if (SendMessageA(n.hwnd, LB_GETCURSEL, 0, 0) != index) {
                SendMessageA(n.hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            }
            break;
        default:
            break;
    }
}

void FormMirror::applyActivePage(Node& n) {
    auto& pc = static_cast<PageControl&>(*n.control);
    int active = pc.activePageIndex();
    if (SendMessageA(n.hwnd, TCM_GETCURSEL, 0, 0) != active) {
        SendMessageA(n.hwnd, TCM_SETCURSEL, static_cast<WPARAM>(active), 0);
    }
    HWND focus = GetFocus();
    bool focusOnHiddenPage = false;
    for (size_t i = 0; i < pc.pages.size(); ++i) {
        Node* sheet = nodeOf(pc.pages[i]);
        if (!sheet || !sheet->hwnd) continue;
        bool show = static_cast<int>(i) == active;
        if (!show && focus && IsChild(sheet->hwnd, focus)) focusOnHiddenPage = true;
        ShowWindow(sheet->hwnd, show ? SW_SHOWNA : SW_HIDE);
    }
    if (focusOnHiddenPage) SetFocus(n.hwnd);
}

void FormMirror::applyHint(Node& n) {
    if (!n.hwnd) return;
    const std::string& hint = n.control->hint();
    // The tooltip window is made with the first hint: a form without hints has none.
    if (!tooltip_ && !hint.empty()) {
        tooltip_ =
            CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance(), nullptr);
        if (tooltip_) SendMessageA(tooltip_, TTM_SETMAXTIPWIDTH, 0, scaled(400, dpi_));
    }
    if (!tooltip_) return;
    TTTOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(n.hwnd);
    ti.uId = reinterpret_cast<UINT_PTR>(n.hwnd);
    if (hint.empty()) {
        if (n.hasTool) SendMessageA(tooltip_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        n.hasTool = false;
        return;
    }
    std::string text = hint;
    ti.lpszText = text.data();
    if (n.hasTool) {
        SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
    } else {
        n.hasTool = SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
    }
}

// Form position and size: left and top are screen pixels, as the screen size and the mouse
// position are; the client size is clientWidth x clientHeight at 96 DPI, scaled.
void FormMirror::applyFormBounds() {
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE));
    int w, h;
    if (form_.clientWidth > 0 && form_.clientHeight > 0) {
        RECT rc{0, 0, scaled(form_.clientWidth, dpi_), scaled(form_.clientHeight, dpi_)};
        adjustWindowRect(rc, style, exStyle, dpi_);
        w = rc.right - rc.left;
        h = rc.bottom - rc.top;
    } else {
        w = form_.width();
        h = form_.height();
    }
    syncing_ = true;
    SetWindowPos(hwnd_, nullptr, form_.left(), form_.top(), w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    syncing_ = false;
    syncFormBounds();
}

void FormMirror::syncFormBounds() {
    if (!hwnd_ || IsIconic(hwnd_)) return;
    RECT rc;
    GetWindowRect(hwnd_, &rc);
    syncing_ = true;
    form_.setBounds(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    syncing_ = false;
}

void FormMirror::showForm(bool visible) {
    if (!visible) {
        ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    // A form shown again after it was minimized and hidden comes back in its normal state.
    if (form_.windowState() == WindowState::Minimized) form_.setWindowState(WindowState::Normal);
    if (IsIconic(hwnd_)) {
        ShowWindow(hwnd_, SW_RESTORE);
    } else {
        ShowWindow(hwnd_, form_.noCaption ? SW_SHOWNOACTIVATE : SW_SHOW);
    }
    UpdateWindow(hwnd_);
}

void FormMirror::rescale(UINT dpi, const RECT* suggested) {
    dpi_ = dpi;
    deleteFonts();
    if (suggested) {
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (auto& n : nodes_) {
        if (!n->control || !n->hwnd) continue;
        HFONT font = fontFor(*n->control);
        SendMessageA(n->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (n->frame) SendMessageA(n->frame, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        for (HWND r : n->radios) SendMessageA(r, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        place(*n);
        if (n->kind() == ControlKind::Image) apply(*n, Prop::Picture);
    }
    syncFormBounds();
}

void FormMirror::destroyed(Component& c) {
    if (&c == &form_) {
        dying_ = true;
        for (FormMirror** link = &gMirrors; *link; link = &(*link)->next) {
            if (*link == this) {
                *link = next;
                break;
            }
        }
        delete this;
        return;
    }
    Node* n = nodeOf(&c);
    if (!n) return;
    n->component = nullptr;  // no longer found while its windows go
    if (n->timer) timerGone(*n->timer);
    if (n->tray) trayGone(*n->tray);
    if (n->hwnd) {
        if (n->hasTool && tooltip_) {
            TTTOOLINFOA ti{};
            ti.cbSize = TTTOOLINFOA_V2_SIZE;
            ti.hwnd = GetParent(n->hwnd);
            ti.uId = reinterpret_cast<UINT_PTR>(n->hwnd);
            SendMessageA(tooltip_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        }
        DestroyWindow(n->hwnd);  // its WM_NCDESTROY drops the window from the maps
    }
    for (auto& other : nodes_) {
        if (other->parent == n) other->parent = n->parent;
    }
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(),
                                [n](const std::unique_ptr<Node>& p) { return p.get() == n; }),
                 nodes_.end());
}

}  // namespace forms

}  // namespace tw::win32
