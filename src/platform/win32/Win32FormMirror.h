// Inside the win32 backend's forms: the mirror of one form (the peer of all its components)
// and the node it keeps per component. Win32Forms.cpp builds the windows and copies property
// changes into them, Win32FormInput.cpp turns keyboard and mouse input into the controls'
// events, Win32FormWindows.cpp holds the window procedures and the backend's entry points.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Win32Internal.h"

namespace tw::win32::forms {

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

// Every realized form's mirror, the newest first (linked through FormMirror::next).
extern FormMirror* gMirrors;
// The node whose window (its control, frame or radio button) this is; the window carries it.
void setNodeOfWindow(HWND hwnd, Node* n);
void forgetNodeOfWindow(HWND hwnd);

bool isContainer(ControlKind k);
std::string windowClassOf(HWND hwnd);
unsigned shiftState();
char mnemonicOf(const std::string& text);
int helpContextOf(Component* c);
bool reallyEnabled(HWND hwnd);
bool usable(HWND hwnd);
void sendFrameToBack(Node& n);
void adjustWindowRect(RECT& rc, DWORD style, DWORD exStyle, UINT dpi);
void registerClasses();

// --- The mirror of one form ---

class FormMirror : public Peer {
public:
    explicit FormMirror(Form& form) : form_(form) {}
    FormMirror* next = nullptr;  // in gMirrors
    ~FormMirror() override;

    void build();
    Form& form() { return form_; }
    // True while the form object is being destroyed: its windows go, its fields are gone.
    bool dying() const { return dying_; }
    HWND hwnd() const { return hwnd_; }
    Node* nodeOf(const Component* c) {
        for (auto& n : nodes_) {
            if (n->component == c) return n.get();
        }
        return nullptr;
    }

    void changed(Component& c, Prop p) override;
    void destroyed(Component& c) override;

    // Window messages shared by the form and its panes; true when handled.
    bool handleShared(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // A list with columns draws each entry itself: every column's text is cut with "..." at
    // the next column, so a long text never pushes the ones after it out of their columns.
    void drawListEntry(Node& n, const DRAWITEMSTRUCT& d);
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
    // The fonts made so far, by boldness and size.
    struct Font {
        bool bold;
        int size;
        HFONT font;
        Font* next;
    };
    Font* fonts_ = nullptr;
    void deleteFonts();
};

FormMirror* mirrorOfWindow(HWND hwnd);
FormMirror* mirrorOfForm(const Form* form);
Node* nodeOfWindow(HWND hwnd);

// Input (Win32FormInput.cpp): runs a control's handler as its event; a WM_COMMAND notice.
void runFor(Node& n, const Event& handler);
// Runs an action on the node's control under its class.
void runFor(Node& n, UserAct act, int arg = 0);
void onCommand(Node& n, HWND from, UINT code);
// The list item under a mouse position, and the list's popup menu.
int listItemAt(HWND list, LPARAM lParam);
void listContextMenu(Node& n, int index, POINT screen);

// Window procedures (Win32FormWindows.cpp).
LRESULT CALLBACK formWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paneWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace tw::win32::forms
