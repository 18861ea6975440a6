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
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/win32/Win32Internal.h"

namespace tw::win32 {

namespace {

constexpr const char* kFormClass = "TarnwickForm";
constexpr const char* kPaneClass = "TarnwickPane";
constexpr int kFirstControlId = 1000;
// Extra height of a drop-down list's window for its list part, in 96-DPI pixels.
constexpr int kDropDownHeight = 160;

class FormMirror;

struct Node {
    Component* component = nullptr;
    Control* control = nullptr;  // null for timers, tray icons and menus
    Timer* timer = nullptr;
    TrayIcon* tray = nullptr;
    FormMirror* mirror = nullptr;
    Node* parent = nullptr;
    HWND hwnd = nullptr;   // the control's window; the pane of a container
    HWND frame = nullptr;  // the group box frame of GroupBox and RadioGroup
    std::vector<HWND> radios;
    std::vector<std::string> shownItems;  // list and combo items as the window holds them
    int settingText = 0;                  // > 0 while we set an edit's text ourselves
    bool hasTool = false;

    ControlKind kind() const { return control ? control->kind() : ControlKind::Panel; }
};

std::unordered_map<HWND, Node*> gWindowNodes;
std::map<const Form*, FormMirror*> gMirrors;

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

// --- The mirror of one form ---

class FormMirror : public Peer {
public:
    explicit FormMirror(Form& form) : form_(form) {}
    ~FormMirror() override;

    void build();
    Form& form() { return form_; }
    // True while the form object is being destroyed: its windows go, its fields are gone.
    bool dying() const { return dying_; }
    HWND hwnd() const { return hwnd_; }
    const std::vector<std::unique_ptr<Node>>& nodes() const { return nodes_; }
    Node* nodeOf(Component* c) {
        auto it = byComponent_.find(c);
        return it == byComponent_.end() ? nullptr : it->second;
    }

    void changed(Component& c, Prop p) override;
    void destroyed(Component& c) override;

    // Window messages shared by the form and its panes; true when handled.
    bool handleShared(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    LRESULT formMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // Keyboard.
    bool keyDown(MSG& msg);
    bool mnemonic(char ch);
    void restoreFocus();
    HWND focusTarget(Node& n);
    void focusNode(Node& n);

    void showPopupMenu(PopupMenu& menu, POINT at);
    void contextHelp(Control* c, POINT at);

    void createNode(Component* c, Node* parent);
    void createControlWindow(Node& n, HWND parentWindow);
    void createRadios(Node& n);
    HWND containerWindow(Node* n);
    HFONT fontFor(const Control& c);
    int baseFontHeight();
    void place(Node& n);
    void placeRadios(Node& n);
    void placeSheets(Node& pageControl);
    void applyAll(Node& n);
    bool applyComponent(Node& n);
    void apply(Node& n, Prop p);
    void applyText(Node& n);
    void applyItems(Node& n);
    void applyItemIndex(Node& n);
    void applyActivePage(Node& n);
    void applyHint(Node& n);
    void applyFormBounds();
    void syncFormBounds();
    void showForm(bool visible);
    void rescale(UINT dpi, const RECT* suggested);
    std::vector<HWND> tabStops();
    Node* nodeOfFocus();
    void navigate(int direction);
    void moveInRadioGroup(Node& n, HWND from, int direction);
    void switchPage(int direction);
    void helpForFocus();
    void forgetWindow(HWND hwnd);

private:
    Form& form_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    UINT dpi_ = 96;
    int nextId_ = kFirstControlId;
    bool syncing_ = false;
    bool userMinimizing_ = false;
    bool dying_ = false;
    std::vector<std::unique_ptr<Node>> nodes_;  // in the objects' order: parents first
    std::map<Component*, Node*> byComponent_;
    std::map<std::pair<bool, int>, HFONT> fonts_;
};

FormMirror* mirrorOfWindow(HWND hwnd) {
    for (auto& [form, mirror] : gMirrors) {
        if (mirror->hwnd() == hwnd) return mirror;
    }
    return nullptr;
}

Node* nodeOfWindow(HWND hwnd) {
    auto it = gWindowNodes.find(hwnd);
    return it == gWindowNodes.end() ? nullptr : it->second;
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
    for (auto& [key, font] : fonts_) DeleteObject(font);
}

HFONT FormMirror::fontFor(const Control& c) {
    int size = c.fontSize ? c.fontSize : (form_.fontSize ? form_.fontSize : 8);
    auto key = std::make_pair(c.fontBold, size);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    LOGFONTA lf{};
    lf.lfHeight = -MulDiv(size, static_cast<int>(dpi_), 72);
    lf.lfWeight = c.fontBold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpyA(lf.lfFaceName, "MS Shell Dlg");
    HFONT font = CreateFontIndirectA(&lf);
    fonts_[key] = font;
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

    const std::string& iconName = form_.iconPicture.empty() ? "MAINICON" : form_.iconPicture;
    if (HICON big = loadIcon(iconName, GetSystemMetrics(SM_CXICON))) {
        SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }
    if (HICON small = loadIcon(iconName, GetSystemMetrics(SM_CXSMICON))) {
        SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
    applyFormBounds();

    tooltip_ =
        CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance(), nullptr);
    if (tooltip_) SendMessageA(tooltip_, TTM_SETMAXTIPWIDTH, 0, scaled(400, dpi_));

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
    } else if (auto* t = dynamic_cast<Timer*>(c)) {
        n.timer = t;
    } else if (auto* t = dynamic_cast<TrayIcon*>(c)) {
        n.tray = t;
    }
    nodes_.push_back(std::move(owned));
    byComponent_[c] = &n;
    if (n.control && hwnd_) {
        HWND parentWindow = containerWindow(parent);
        if (parentWindow) createControlWindow(n, parentWindow);
    }
    c->peer = this;
    for (Component* child : c->children()) createNode(child, &n);
}

void FormMirror::createControlWindow(Node& n, HWND parentWindow) {
    Control& c = *n.control;
    const char* cls = "STATIC";
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    std::string text = c.text();
    switch (c.kind()) {
        case ControlKind::Label:
            style |= SS_NOTIFY | (c.centered   ? SS_CENTER
                                  : c.wordWrap ? SS_LEFT
                                               : SS_LEFTNOWORDWRAP);
            break;
        case ControlKind::StaticText:
            style |= SS_NOTIFY | SS_CENTER | SS_SUNKEN;
            if (!static_cast<StaticText&>(c).showAccelChar) style |= SS_NOPREFIX;
            break;
        case ControlKind::Edit:
        case ControlKind::Memo: {
            auto& e = static_cast<Edit&>(c);
            cls = "EDIT";
            style |= WS_TABSTOP | (e.readOnly ? ES_READONLY : 0);
            if (e.password) style |= ES_PASSWORD;
            style |= c.kind() == ControlKind::Memo
                         ? ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL
                         : ES_AUTOHSCROLL;
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        }
        case ControlKind::Button:
            cls = "BUTTON";
            style |= WS_TABSTOP |
                     (static_cast<Button&>(c).isDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        case ControlKind::CheckBox:
            cls = "BUTTON";
            style |= WS_TABSTOP | BS_CHECKBOX;
            break;
        case ControlKind::ComboBox:
            cls = "COMBOBOX";
            style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
            text.clear();
            break;
        case ControlKind::ListBox:
            cls = "LISTBOX";
            style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
            exStyle |= WS_EX_CLIENTEDGE;
            text.clear();
            break;
        case ControlKind::PageControl:
            cls = WC_TABCONTROLA;
            style |= WS_TABSTOP | WS_CLIPCHILDREN;
            text.clear();
            break;
        case ControlKind::Image:
            style |= SS_ICON;
            text.clear();
            break;
        case ControlKind::ProgressBar:
            cls = PROGRESS_CLASSA;
            text.clear();
            break;
        case ControlKind::GroupBox:
        case ControlKind::RadioGroup:
        case ControlKind::Panel:
        case ControlKind::TabSheet:
            cls = kPaneClass;
            style |= WS_CLIPCHILDREN;
            exStyle |= WS_EX_CONTROLPARENT;
            if (c.kind() != ControlKind::Panel) text.clear();
            break;
        case ControlKind::Form:
            return;
    }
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
    gWindowNodes[n.hwnd] = &n;
    if (n.parent) sendFrameToBack(*n.parent);
    SendMessageA(n.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(c)), FALSE);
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
            gWindowNodes[n.frame] = &n;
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
        gWindowNodes.erase(r);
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
        gWindowNodes[r] = &n;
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
    int itemHeight = std::max(1, static_cast<int>(rc.bottom - top - scaled(4, dpi_)) / rows);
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
    const auto& items = static_cast<ItemsControl&>(c).items();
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
    if (!tooltip_ || !n.hwnd) return;
    TTTOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(n.hwnd);
    ti.uId = reinterpret_cast<UINT_PTR>(n.hwnd);
    const std::string& hint = n.control->hint();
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
    for (auto& [key, font] : fonts_) DeleteObject(font);
    fonts_.clear();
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
        gMirrors.erase(&form_);
        delete this;
        return;
    }
    auto it = byComponent_.find(&c);
    if (it == byComponent_.end()) return;
    Node* n = it->second;
    byComponent_.erase(it);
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

// --- Input ---

// An error in a control's event is reported under the control's class.
void runFor(Node& n, const Event& handler) {
    std::string where = n.control ? n.control->sourceClass() : n.mirror->form().className();
    runEvent(where, handler);
}

void onCommand(Node& n, HWND from, UINT code) {
    Control* c = n.control;
    if (!c) return;
    switch (c->kind()) {
        case ControlKind::Button:
            if (code == BN_CLICKED) runFor(n, [b = static_cast<Button*>(c)] { b->click(); });
            break;
        case ControlKind::CheckBox:
            if (code == BN_CLICKED) runFor(n, [b = static_cast<CheckBox*>(c)] { b->click(); });
            break;
        case ControlKind::RadioGroup:
            if (code == BN_CLICKED) {
                auto it = std::find(n.radios.begin(), n.radios.end(), from);
                if (it == n.radios.end()) break;
                int index = static_cast<int>(it - n.radios.begin());
                runFor(n, [rg = static_cast<RadioGroup*>(c), index] { rg->userSelect(index); });
            }
            break;
        case ControlKind::ComboBox:
            if (code == CBN_SELCHANGE) {
                int index = static_cast<int>(SendMessageA(from, CB_GETCURSEL, 0, 0));
                runFor(n, [cb = static_cast<ComboBox*>(c), index] { cb->userSelect(index); });
            }
            break;
        case ControlKind::ListBox:
            if (code == LBN_SELCHANGE) {
                int index = static_cast<int>(SendMessageA(from, LB_GETCURSEL, 0, 0));
                runFor(n, [lb = static_cast<ListBox*>(c), index] { lb->userSelect(index); });
            } else if (code == LBN_DBLCLK) {
                runFor(n, [lb = static_cast<ListBox*>(c)] {
                    if (lb->onDblClick) lb->onDblClick();
                });
            }
            break;
        case ControlKind::Edit:
        case ControlKind::Memo:
            if (code == EN_CHANGE && n.settingText == 0) {
                int len = GetWindowTextLengthA(from);
                std::string text(static_cast<size_t>(len) + 1, '\0');
                GetWindowTextA(from, text.data(), len + 1);
                text.resize(static_cast<size_t>(len));
                runFor(n, [e = static_cast<Edit*>(c), text] { e->userSetText(text); });
            }
            break;
        case ControlKind::Label:
            if (code == STN_CLICKED) runFor(n, [l = static_cast<Label*>(c)] { l->click(); });
            break;
        default:
            break;
    }
}

// --- Focus and keyboard ---

HWND FormMirror::focusTarget(Node& n) {
    if (!n.control) return nullptr;
    if (n.kind() == ControlKind::RadioGroup) {
        int index = static_cast<RadioGroup*>(n.control)->itemIndex();
        if (index >= 0 && index < static_cast<int>(n.radios.size())) {
            return n.radios[static_cast<size_t>(index)];
        }
        return n.radios.empty() ? nullptr : n.radios.front();
    }
    switch (n.kind()) {
        case ControlKind::Edit:
        case ControlKind::Memo:
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::ComboBox:
        case ControlKind::ListBox:
        case ControlKind::PageControl:
            return n.hwnd;
        default:
            return nullptr;
    }
}

void FormMirror::focusNode(Node& n) {
    HWND target = focusTarget(n);
    if (!target || !IsWindowVisible(hwnd_)) return;  // taken up when the form is activated
    if (usable(target)) SetFocus(target);
}

void FormMirror::restoreFocus() {
    if (!hwnd_ || !IsWindowVisible(hwnd_)) return;
    if (form_.activeControl) {
        if (Node* n = nodeOf(form_.activeControl)) {
            HWND target = focusTarget(*n);
            if (usable(target)) {
                SetFocus(target);
                return;
            }
        }
    }
    auto stops = tabStops();
    SetFocus(stops.empty() ? hwnd_ : stops.front());
}

// The windows Tab visits, in the order of the controls in their objects.
std::vector<HWND> FormMirror::tabStops() {
    std::vector<HWND> stops;
    for (auto& n : nodes_) {
        HWND target = focusTarget(*n);
        if (usable(target)) stops.push_back(target);
    }
    return stops;
}

Node* FormMirror::nodeOfFocus() {
    HWND focus = GetFocus();
    Node* n = focus ? nodeOfWindow(focus) : nullptr;
    return n && n->mirror == this ? n : nullptr;
}

void FormMirror::navigate(int direction) {
    auto stops = tabStops();
    if (stops.empty()) return;
    int count = static_cast<int>(stops.size());
    int current = -1;
    if (Node* focused = nodeOfFocus()) {
        HWND target = focusTarget(*focused);
        for (int i = 0; i < count; ++i) {
            if (stops[static_cast<size_t>(i)] == target) current = i;
        }
        // A radio button that is not the group's stop still counts as the group's place.
        if (current < 0 && focused->kind() == ControlKind::RadioGroup) {
            for (int i = 0; i < count; ++i) {
                if (nodeOfWindow(stops[static_cast<size_t>(i)]) == focused) current = i;
            }
        }
    }
    int next =
        current < 0 ? (direction > 0 ? 0 : count - 1) : (current + direction + count) % count;
    HWND target = stops[static_cast<size_t>(next)];
    SetFocus(target);
    if (windowClassOf(target) == "Edit") SendMessageA(target, EM_SETSEL, 0, -1);
}

void FormMirror::moveInRadioGroup(Node& n, HWND from, int direction) {
    int count = static_cast<int>(n.radios.size());
    auto it = std::find(n.radios.begin(), n.radios.end(), from);
    if (it == n.radios.end() || count == 0) return;
    int index = static_cast<int>(it - n.radios.begin());
    int next = (index + direction + count) % count;
    SetFocus(n.radios[static_cast<size_t>(next)]);
    runFor(n, [rg = static_cast<RadioGroup*>(n.control), next] { rg->userSelect(next); });
}

void FormMirror::switchPage(int direction) {
    // The page control that holds the focus, else the first one that can be seen.
    Node* target = nullptr;
    for (Node* n = nodeOfFocus(); n && !target; n = n->parent) {
        if (n->control && n->kind() == ControlKind::PageControl) target = n;
    }
    for (auto& n : nodes_) {
        if (target) break;
        if (n->control && n->kind() == ControlKind::PageControl && usable(n->hwnd)) {
            target = n.get();
        }
    }
    if (!target) return;
    auto* pc = static_cast<PageControl*>(target->control);
    int count = static_cast<int>(pc->pages.size());
    if (count == 0) return;
    int next = (pc->activePageIndex() + direction + count) % count;
    HWND tab = target->hwnd;
    runFor(*target, [pc, next] { pc->userSelectPage(next); });
    if (IsWindow(tab)) SetFocus(tab);
}

void FormMirror::contextHelp(Control* c, POINT at) {
    int context = helpContextOf(c ? static_cast<Component*>(c) : &form_);
    if (context == 0) return;
    std::string where = form_.className();
    runEvent(where, [context, at] { platform().helpPopup(context, Point{at.x, at.y}); });
}

void FormMirror::helpForFocus() {
    Node* n = nodeOfFocus();
    POINT at{};
    if (n && n->hwnd) {
        RECT rc;
        GetWindowRect(GetFocus(), &rc);
        at = POINT{rc.left, rc.bottom};
    } else {
        RECT rc;
        GetWindowRect(hwnd_, &rc);
        at = POINT{rc.left + 20, rc.top + 20};
    }
    contextHelp(n ? n->control : nullptr, at);
}

bool FormMirror::mnemonic(char ch) {
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
    for (auto& owned : nodes_) {
        Node& n = *owned;
        Control* c = n.control;
        if (!c || !n.hwnd) continue;
        switch (c->kind()) {
            case ControlKind::Button:
                if (mnemonicOf(c->text()) == ch && usable(n.hwnd)) {
                    SetFocus(n.hwnd);
                    runFor(n, [b = static_cast<Button*>(c)] { b->click(); });
                    return true;
                }
                break;
            case ControlKind::CheckBox:
                if (mnemonicOf(c->text()) == ch && usable(n.hwnd)) {
                    SetFocus(n.hwnd);
                    runFor(n, [b = static_cast<CheckBox*>(c)] { b->click(); });
                    return true;
                }
                break;
            case ControlKind::RadioGroup: {
                auto* rg = static_cast<RadioGroup*>(c);
                for (int i = 0; i < rg->count() && i < static_cast<int>(n.radios.size()); ++i) {
                    HWND r = n.radios[static_cast<size_t>(i)];
                    if (mnemonicOf(rg->item(i)) == ch && usable(r)) {
                        SetFocus(r);
                        runFor(n, [rg, i] { rg->userSelect(i); });
                        return true;
                    }
                }
                break;
            }
            case ControlKind::Label: {
                auto* label = static_cast<Label*>(c);
                if (!label->focusControl || mnemonicOf(c->text()) != ch) break;
                if (!IsWindowVisible(n.hwnd)) break;
                if (Node* target = nodeOf(label->focusControl)) {
                    HWND h = focusTarget(*target);
                    if (usable(h)) {
                        SetFocus(h);
                        if (windowClassOf(h) == "Edit") SendMessageA(h, EM_SETSEL, 0, -1);
                        return true;
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    return false;
}

// A key going to one of this form's windows, before it is dispatched; true when used up.
bool FormMirror::keyDown(MSG& msg) {
    HWND root = hwnd_;
    if (form_.keyPreview && form_.onKeyDown) {
        unsigned key = static_cast<unsigned>(msg.wParam);
        unsigned shift = shiftState();
        std::string where = form_.className();
        Form* f = &form_;
        runEvent(where, [f, &key, shift] { f->onKeyDown(key, shift); });
        if (!IsWindow(root) || mirrorOfWindow(root) != this) return true;  // the form went away
        if (key == 0) return true;
        msg.wParam = key;
    }
    if (msg.message == WM_SYSKEYDOWN) return false;
    unsigned shift = shiftState();
    HWND focus = GetFocus();
    Node* focused = nodeOfFocus();
    bool droppedCombo = focused && focused->control && focused->kind() == ControlKind::ComboBox &&
                        SendMessageA(focused->hwnd, CB_GETDROPPEDSTATE, 0, 0);
    switch (msg.wParam) {
        case VK_TAB:
            if (shift & ssCtrl) {
                switchPage(shift & ssShift ? -1 : 1);
            } else {
                navigate(shift & ssShift ? -1 : 1);
            }
            return true;
        case VK_PRIOR:
        case VK_NEXT:
            if (!(shift & ssCtrl)) return false;
            switchPage(msg.wParam == VK_PRIOR ? -1 : 1);
            return true;
        case VK_RETURN: {
            if (droppedCombo) return false;
            if (focused && focused->control && focused->kind() == ControlKind::Memo) return false;
            Button* target = nullptr;
            if (focused && focused->control && focused->kind() == ControlKind::Button) {
                target = static_cast<Button*>(focused->control);
            } else if (Button* d = form_.defaultButton(); d && d->visible()) {
                Node* dn = nodeOf(d);
                if (!dn || usable(dn->hwnd)) target = d;
            }
            if (target) {
                std::string where = target->sourceClass();
                runEvent(where, [target] { target->click(); });
            }
            return true;
        }
        case VK_ESCAPE: {
            if (droppedCombo) return false;
            if (Button* b = form_.cancelButton(); b && b->visible()) {
                Node* bn = nodeOf(b);
                if (!bn || usable(bn->hwnd)) {
                    std::string where = b->sourceClass();
                    runEvent(where, [b] { b->click(); });
                }
            }
            return true;
        }
        case VK_F1:
            helpForFocus();
            return true;
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
            if (focused && focused->control && focused->kind() == ControlKind::RadioGroup) {
                int direction = (msg.wParam == VK_UP || msg.wParam == VK_LEFT) ? -1 : 1;
                moveInRadioGroup(*focused, focus, direction);
                return true;
            }
            return false;
        default:
            return false;
    }
}

void FormMirror::showPopupMenu(PopupMenu& menu, POINT at) {
    HMENU h = CreatePopupMenu();
    if (!h) return;
    for (size_t i = 0; i < menu.items.size(); ++i) {
        MenuItem* item = menu.items[i];
        if (item->caption == "-") {
            AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(h, MF_STRING | (item->enabled ? 0 : MF_GRAYED), i + 1,
                        item->caption.c_str());
        }
    }
    SetForegroundWindow(hwnd_);
    int chosen = static_cast<int>(TrackPopupMenu(h, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                 at.x, at.y, 0, hwnd_, nullptr));
    DestroyMenu(h);
    if (chosen > 0 && static_cast<size_t>(chosen) <= menu.items.size()) {
        MenuItem* item = menu.items[static_cast<size_t>(chosen - 1)];
        std::string where = item->sourceClass();
        runEvent(where, [item] { item->click(); });
    }
}

void FormMirror::forgetWindow(HWND hwnd) {
    Node* n = nodeOfWindow(hwnd);
    gWindowNodes.erase(hwnd);
    if (!n) return;
    if (n->hwnd == hwnd) n->hwnd = nullptr;
    if (n->frame == hwnd) n->frame = nullptr;
    n->radios.erase(std::remove(n->radios.begin(), n->radios.end(), hwnd), n->radios.end());
}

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
                auto* pc = static_cast<PageControl*>(n->control);
                runFor(*n, [pc, index] { pc->userSelectPage(index); });
                result = 0;
                return true;
            }
            return false;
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

LRESULT FormMirror::formMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = hwnd_;
    Form* f = &form_;
    const std::string where = form_.className();
    if (form_.onMessage) {
        bool handled = false;
        intptr_t answer = 0;
        runEvent(where, [&] { handled = f->onMessage(msg, wParam, lParam, answer); });
        if (handled) return answer;
        if (mirrorOfWindow(hwnd) != this) return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    LRESULT result = 0;
    if (handleShared(msg, wParam, lParam, result)) return result;
    switch (msg) {
        case WM_CLOSE:
            runEvent(where, [f] { f->userClose(); });
            return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE: {
                    userMinimizing_ = true;
                    runEvent(where, [f] { f->userMinimize(); });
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
                        runEvent(where, [f] { f->setWindowState(WindowState::Normal); });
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
                paintPanel(hwnd, *n);
                return 0;
            }
            break;
        case WM_LBUTTONUP:
            if (n->kind() == ControlKind::Panel) {
                runFor(*n, [p = static_cast<Panel*>(n->control)] { p->click(); });
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int listItemAt(HWND list, LPARAM lParam) {
    LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, lParam);
    if (HIWORD(hit)) return -1;  // below the last entry
    int index = LOWORD(hit);
    return index < SendMessageA(list, LB_GETCOUNT, 0, 0) ? index : -1;
}

void listContextMenu(Node& n, int index, POINT screen) {
    auto* lb = static_cast<ListBox*>(n.control);
    FormMirror* mirror = n.mirror;
    HWND form = mirror->hwnd();
    runFor(n, [lb, index] {
        if (lb->onContextPopup) lb->onContextPopup(index);
    });
    // The menu opens only over an entry.
    if (mirrorOfWindow(form) == mirror && index >= 0 && lb->popupMenu) {
        mirror->showPopupMenu(*lb->popupMenu, screen);
    }
}

LRESULT CALLBACK controlSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR refData) {
    auto* n = reinterpret_cast<Node*>(refData);
    switch (msg) {
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, controlSubclassProc, 1);
            n->mirror->forgetWindow(hwnd);
            return DefSubclassProc(hwnd, msg, wParam, lParam);
        default:
            break;
    }
    if (n->mirror->dying()) return DefSubclassProc(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_SETFOCUS:
            if (n->control) n->mirror->form().activeControl = n->control;
            break;
        case WM_ERASEBKGND:
            if (hwnd == n->frame) {
                // The frame covers its pane, which leaves the inside to it; a group box paints
                // only its lines and caption.
                RECT rc;
                GetClientRect(hwnd, &rc);
                FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_BTNFACE));
                return 1;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (n->control && n->kind() == ControlKind::ListBox && hwnd == n->hwnd) {
                // Any button selects the entry under the pointer; below the last one, none.
                int index = listItemAt(hwnd, lParam);
                if (msg == WM_LBUTTONDOWN && index >= 0) break;
                SetFocus(hwnd);
                auto* lb = static_cast<ListBox*>(n->control);
                runFor(*n, [lb, index] { lb->setItemIndex(index); });
                return 0;
            }
            break;
        case WM_RBUTTONUP:
            if (n->control && n->kind() == ControlKind::ListBox && hwnd == n->hwnd) {
                POINT screen{static_cast<short>(LOWORD(lParam)),
                             static_cast<short>(HIWORD(lParam))};
                int index = listItemAt(hwnd, lParam);
                ClientToScreen(hwnd, &screen);
                listContextMenu(*n, index, screen);
                return 0;
            }
            break;
        case WM_CONTEXTMENU:
            if (n->control && n->kind() == ControlKind::ListBox && hwnd == n->hwnd) {
                // From the keyboard: the selected entry, at its place in the list.
                int index = static_cast<int>(SendMessageA(hwnd, LB_GETCURSEL, 0, 0));
                RECT rc{};
                if (index >= 0) {
                    SendMessageA(hwnd, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rc));
                } else {
                    GetClientRect(hwnd, &rc);
                }
                POINT screen{rc.left + 8, rc.bottom};
                ClientToScreen(hwnd, &screen);
                listContextMenu(*n, index, screen);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// --- What the other pieces of the backend use ---

void realize(Form& form) {
    if (gMirrors.count(&form)) return;
    auto* mirror = new FormMirror(form);
    gMirrors[&form] = mirror;
    form.peer = mirror;
    mirror->build();
    if (form.visible()) mirror->changed(form, Prop::Visible);
}

HWND formWindow(const Form& form) {
    auto it = gMirrors.find(&form);
    return it == gMirrors.end() ? nullptr : it->second->hwnd();
}

Form* formOfWindow(HWND hwnd) {
    FormMirror* m = hwnd ? mirrorOfWindow(hwnd) : nullptr;
    return m ? &m->form() : nullptr;
}

Control* controlOfWindow(HWND hwnd) {
    Node* n = nodeOfWindow(hwnd);
    return n ? n->control : nullptr;
}

HWND controlWindow(const Control& c, int item) {
    for (auto& [form, mirror] : gMirrors) {
        if (Node* n = mirror->nodeOf(const_cast<Control*>(&c))) {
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
    for (auto& [form, mirror] : gMirrors) {
        HWND h = mirror->hwnd();
        if (h && IsWindowVisible(h) && (GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
            return h;
        }
    }
    return appWindow();
}

bool anyTopmostFormShown() {
    for (auto& [form, mirror] : gMirrors) {
        HWND h = mirror->hwnd();
        if (h && IsWindowVisible(h) && (GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
            return true;
        }
    }
    return false;
}

}  // namespace tw::win32
