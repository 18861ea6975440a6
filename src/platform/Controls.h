// Windows and controls as plain state objects. The program reads and writes their properties
// and hooks their events; a backend mirrors them into real windows (win32) or lets tests drive
// them (headless). Setting a property from code fires the same change events as the user does,
// as the program's handlers expect (a box filled by the settings load logs its change).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "util/SmallFunction.h"

namespace tw {

class Component;
class Timer;
class TrayIcon;
class Control;
class Form;
class PopupMenu;

// What changed on a component, for the backend that mirrors it.
enum class Prop {
    Text,
    Enabled,
    Visible,
    Checked,
    ItemIndex,
    Items,
    Bounds,
    Default,
    Focus,
    Picture,
    Position,
    Active,
    Timer,
    WindowState,
    ActivePage,
    TopIndex,
    Hint,
};

// The backend's side of a component: told of every property change made by the program.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void changed(Component& c, Prop p) = 0;
    // The component is being destroyed (its own destructor runs); drop what belongs to it.
    virtual void destroyed(Component&) {}
};

// A backend with real windows installs this: it gives a form without a peer its windows when
// the form is first shown (forms are created by the program, which knows no backend).
using FormRealizer = void (*)(Form& form);
void setFormRealizer(FormRealizer realizer);

using Event = SmallFunction<void()>;

// Runs an event handler the way the message loop does: an error that escapes it goes to the
// application-wide error report with `where` (the class name of the window whose event it was).
void runEvent(const std::string& where, const Event& handler);

// Handler of errors that no operation handled: (where, message). Installed at start-up.
using UnhandledErrorHandler = std::function<void(const std::string&, const std::string&)>;
void setUnhandledErrorHandler(UnhandledErrorHandler handler);
void reportUnhandledError(const std::string& where, const std::string& message);

// The name a component is declared with ("btnOk"), by which tests and their reports tell the
// controls apart. Nothing in the program looks a component up by it, so the shipped build
// (TARNWICK_COMPONENT_NAMES 0) carries no names: the literals are taken at compile time and
// dropped, which leaves a few kilobytes of texts out of the executable.
#ifndef TARNWICK_COMPONENT_NAMES
#define TARNWICK_COMPONENT_NAMES 1
#endif
class ComponentName {
public:
#if TARNWICK_COMPONENT_NAMES
    constexpr ComponentName(const char* name) noexcept : text_(name) {}
    ComponentName(const std::string& name) noexcept : text_(name.c_str()) {}
    const char* text() const noexcept { return text_; }

private:
    const char* text_;
#else
    consteval ComponentName(const char*) noexcept {}
    ComponentName(const std::string&) noexcept {}
#endif
};

class Component {
public:
    Component(Component* parent, ComponentName name) noexcept;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

#if TARNWICK_COMPONENT_NAMES
    const std::string& name() const { return name_; }
#endif
    Component* parent() const { return parent_; }
    const std::vector<Component*>& children() const { return children_; }
    // The window this component belongs to (itself for a form).
    Form* form();
    virtual bool isControl() const { return false; }
    // The component as a timer or a notification-area icon; null when it is neither.
    virtual Timer* asTimer() { return nullptr; }
    virtual TrayIcon* asTrayIcon() { return nullptr; }
    // The component's class as error reports name it ("TButton", "TTimer", "TfrmProps").
    virtual std::string sourceClass() const { return "TComponent"; }

    Peer* peer = nullptr;

protected:
    void notify(Prop p) {
        if (peer) peer->changed(*this, p);
    }
    static void fire(const Event& e) {
        if (e) e();
    }

private:
    Component* parent_;
#if TARNWICK_COMPONENT_NAMES
    std::string name_;
#endif
    std::vector<Component*> children_;
};

enum class ControlKind {
    Form,
    Label,
    Edit,
    Memo,
    Button,
    CheckBox,
    RadioGroup,
    ComboBox,
    ListBox,
    GroupBox,
    Panel,
    PageControl,
    TabSheet,
    Image,
    ProgressBar,
    StaticText,
};

class Control : public Component {
public:
    Control(Component* parent, ComponentName name, ControlKind kind, const char* caption = "") noexcept;
    ~Control() override;
    bool isControl() const override { return true; }
    std::string sourceClass() const override;
    ControlKind kind() const { return kind_; }

    // Caption of labels, buttons, boxes and forms; the contents of edit boxes.
    const std::string& text() const { return text_; }
    virtual void setText(const std::string& t);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }

    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void setBounds(int left, int top, int width, int height);

    const std::string& hint() const { return hint_; }
    void setHint(const std::string& h);
    void setHint(const char* h);
    int helpContext = 0;
    // Font: bold and a larger size (points, 0 for the window's own).
    bool fontBold = false;
    int fontSize = 0;
    // Wrapping and centring of label texts.
    bool wordWrap = false;
    bool centered = false;

    void setFocus();
    bool focused();

protected:
    void changeText(const std::string& t, const Event& onChange);

private:
    ControlKind kind_;
    std::string text_;
    std::string hint_;
    bool enabled_ = true;
    bool visible_ = true;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

class Label : public Control {
public:
    Label(Component* parent, ComponentName name, const char* caption = "") noexcept;
    ~Label() override;
    // The control whose accelerator this label carries (focus moves there).
    Control* focusControl = nullptr;
    Event onClick;
    void click() { fire(onClick); }
};

class StaticText : public Control {
public:
    StaticText(Component* parent, ComponentName name, const char* caption = "") noexcept;
    ~StaticText() override;
    // "&" underlines the next letter; off, the text shows every "&" as it is.
    bool showAccelChar = true;
};

class GroupBox : public Control {
public:
    GroupBox(Component* parent, ComponentName name, const char* caption = "") noexcept;
    ~GroupBox() override;
};

// What a panel that draws itself draws with, in the panel's own pixels (at 96 DPI).
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void polyline(const std::vector<Point>& points, unsigned rgb) = 0;
    virtual void frame(int left, int top, int right, int bottom, unsigned rgb) = 0;
    // A filled rectangle, and a line of text centred in a box, in the panel's font.
    virtual void fill(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/, unsigned /*rgb*/) {}
    virtual void text(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/,
                      std::string_view /*text*/) {}
};

class Panel : public Control {
public:
    Panel(Component* parent, ComponentName name, const char* caption = "") noexcept;
    ~Panel() override;
    bool sunken = false;
    Event onClick;
    void click() { fire(onClick); }
    // A panel may draw itself (a map) and follow the left button dragged over it: phase 0
    // pressed, 1 moved while pressed, 2 released, at a pixel of the panel.
    SmallFunction<void(Canvas&)> onPaint;
    SmallFunction<void(int phase, int x, int y)> onDrag;
    // Asks for the drawing anew.
    void repaint() { notify(Prop::Picture); }
};

// Bars on a panel that draws itself: each rises from the middle by its first value and falls
// below it by its second, with a label under it; a level, when not 0, is drawn as a line
// across the upper half. The scale fits the largest value or the level.
class Chart : public Panel {
public:
    struct Bar {
        std::string_view label;  // a fixed text (a month's name)
        std::uint64_t up = 0;
        std::uint64_t down = 0;
    };
    Chart(Component* parent, ComponentName name) noexcept;
    const std::vector<Bar>& bars() const { return bars_; }
    std::uint64_t level() const { return level_; }
    void setBars(std::vector<Bar> bars, std::uint64_t level);

private:
    void paint(Canvas& canvas) const;
    std::vector<Bar> bars_;
    std::uint64_t level_ = 0;
};

class Edit : public Control {
public:
    Edit(Component* parent, ComponentName name, ControlKind kind = ControlKind::Edit) noexcept;
    ~Edit() override;
    void setText(const std::string& t) override { changeText(t, onChange); }
    // What the backend calls when the user has typed.
    void userSetText(const std::string& t) { setText(t); }
    int maxLength = 0;
    bool readOnly = false;
    // A password box: shows a dot for every character typed.
    bool password = false;
    Event onChange;
};

class Button : public Control {
public:
    Button(Component* parent, ComponentName name, const char* caption = "") noexcept;
    ~Button() override;
    bool isDefault() const { return default_; }
    void setDefault(bool d);
    bool cancel = false;
    int modalResult = mrNone;
    Event onClick;
    // A click by the user (or Enter/Esc on a default/cancel button): only when enabled.
    void click();

private:
    bool default_ = false;
};

class CheckBox : public Control {
public:
    CheckBox(Component* parent, ComponentName name, const char* caption = "") noexcept;
    ~CheckBox() override;
    bool checked() const { return checked_; }
    // Changing the state from code fires onClick, as a click does.
    void setChecked(bool c);
    // A click by the user: toggles the box (only when enabled).
    void click();
    Event onClick;
    Event onMouseUp;

private:
    bool checked_ = false;
};

// Shared item list of radio groups, combo boxes and list boxes.
class ItemsControl : public Control {
public:
    ItemsControl(Component* parent, ComponentName name, ControlKind kind, const char* caption = "") noexcept;
    ~ItemsControl() override;
    const std::vector<std::string>& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }
    const std::string& item(int i) const { return items_.at(static_cast<size_t>(i)); }
    void setItems(std::vector<std::string> items);
    // A fixed list: the strings are built here, not at each caller.
    void setItems(std::initializer_list<const char*> items);
    void addItem(const std::string& s);
    void insertItem(int index, const std::string& s);
    void deleteItem(int index);
    void clearItems();
    int itemIndex() const { return itemIndex_; }

protected:
    int itemIndex_ = -1;
    std::vector<std::string> items_;
};

class RadioGroup : public ItemsControl {
public:
    RadioGroup(Component* parent, ComponentName name, const char* caption = "") noexcept;
    ~RadioGroup() override;
    // Below -1 selects nothing; above the last item selects the last one. A change fires onClick.
    void setItemIndex(int i);
    void userSelect(int i) {
        if (enabled()) setItemIndex(i);
    }
    int columns = 1;
    // The height from the box's top that its buttons fill; 0 for the whole box. Below it the
    // box may hold controls of its own (a row that belongs to one of the choices).
    int itemsHeight = 0;
    Event onClick;
};

class ComboBox : public ItemsControl {
public:
    ComboBox(Component* parent, ComponentName name) noexcept;
    ~ComboBox() override;
    // A drop-down list: the text is the selected item's.
    void setItemIndex(int i);
    void userSelect(int i);
    Event onChange;
    Event onClick;
};

class ListBox : public ItemsControl {
public:
    ListBox(Component* parent, ComponentName name) noexcept;
    ~ListBox() override;
    void setItemIndex(int i);
    void userSelect(int i);
    int topIndex() const { return topIndex_; }
    void setTopIndex(int i);
    Event onClick;
    Event onDblClick;
    // Right button released over an item (index, or -1): the popup menu's moment.
    SmallFunction<void(int)> onContextPopup;
    // The menu that opens on a right click over an entry (after onContextPopup), if any.
    PopupMenu* popupMenu = nullptr;
    // How an entry shows, when it shows more than its text (the items stay the program's own);
    // refreshDisplay() shows every entry anew after what it depends on changed.
    SmallFunction<std::string(int index, const std::string& item)> displayText;
    std::string shownText(int index) const {
        return displayText ? displayText(index, item(index)) : item(index);
    }
    void refreshDisplay() { notify(Prop::Items); }
    // Column starts in pixels for entries whose fields are separated by tabs (set before the
    // window is made).
    std::vector<int> tabStops;

private:
    int topIndex_ = 0;
};

class Image : public Control {
public:
    Image(Component* parent, ComponentName name) noexcept;
    ~Image() override;
    // Name of the icon resource shown ("BRIGHT", "DIM").
    const std::string& picture() const { return picture_; }
    void setPicture(const std::string& p);

private:
    std::string picture_;
};

class ProgressBar : public Control {
public:
    ProgressBar(Component* parent, ComponentName name) noexcept;
    ~ProgressBar() override;
    int min = 0;
    int max = 100;
    int position() const { return position_; }
    void setPosition(int p);

private:
    int position_ = 0;
};

class TabSheet : public Control {
public:
    TabSheet(Component* parent, ComponentName name, const char* caption) noexcept;
    ~TabSheet() override;
};

class PageControl : public Control {
public:
    PageControl(Component* parent, ComponentName name) noexcept;
    ~PageControl() override;
    std::vector<TabSheet*> pages;
    TabSheet* activePage() const;
    int activePageIndex() const { return active_; }
    // Selecting a page from code does not fire onChange (as in the window toolkits we mirror).
    void setActivePage(TabSheet* page);
    // The user picking a tab: fires onChange.
    void userSelectPage(int index);
    Event onChange;

private:
    int active_ = 0;
};

class Timer : public Component {
public:
    Timer(Component* parent, ComponentName name, int intervalMs) noexcept;
    ~Timer() override;
    std::string sourceClass() const override { return "TTimer"; }
    Timer* asTimer() override { return this; }
    int interval() const { return interval_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    Event onTimer;
    // What the backend calls when the interval has passed.
    void tick() { fire(onTimer); }

private:
    int interval_;
    bool enabled_ = false;
};

// The notification-area icon.
class TrayIcon : public Component {
public:
    TrayIcon(Component* parent, ComponentName name) noexcept;
    ~TrayIcon() override;
    std::string sourceClass() const override { return "TTaskIcon"; }
    TrayIcon* asTrayIcon() override { return this; }
    bool active() const { return active_; }
    void setActive(bool a);
    const std::string& picture() const { return picture_; }
    const std::string& tooltip() const { return tooltip_; }
    void setPicture(const std::string& picture, const std::string& tooltip);
    // A notice that pops up from the icon for a few seconds (a balloon); each call shows one.
    void showNotice(const std::string& title, const std::string& text);
    const std::string& noticeTitle() const { return noticeTitle_; }
    const std::string& noticeText() const { return noticeText_; }
    unsigned noticeCount() const { return noticeCount_; }
    Event onClick;
    Event onDblClick;
    Event onRightClick;
    // When set once onRightClick has run, this menu opens at the icon.
    PopupMenu* popupMenu = nullptr;

private:
    std::string noticeTitle_;
    std::string noticeText_;
    unsigned noticeCount_ = 0;
    bool active_ = false;
    std::string picture_;
    std::string tooltip_;
};

class MenuItem : public Component {
public:
    MenuItem(Component* parent, ComponentName name, const char* caption) noexcept;
    ~MenuItem() override;
    std::string sourceClass() const override { return "TMenuItem"; }
    std::string caption;
    bool enabled = true;
    Event onClick;
    void click() {
        if (enabled) fire(onClick);
    }
};

class PopupMenu : public Component {
public:
    PopupMenu(Component* parent, ComponentName name) noexcept;
    ~PopupMenu() override;
    std::vector<MenuItem*> items;
};

enum class WindowState { Normal, Minimized };

// Key modifiers of a key stroke.
enum ShiftState : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

class Form : public Control {
public:
    Form(const char* className, ComponentName name, const char* caption) noexcept;
    ~Form() override;
    const std::string& className() const { return className_; }
    std::string sourceClass() const override { return className_; }

    int clientWidth = 0;
    int clientHeight = 0;
    bool topmostStyle = false;  // stays on top of other windows
    bool dialogBorder = true;   // fixed border, not sizeable
    bool minimizeBox = false;
    bool helpButton = false;  // the title bar's context-help button
    bool noCaption = false;   // borderless
    bool keyPreview = false;
    std::string iconPicture;

    WindowState windowState() const { return windowState_; }
    void setWindowState(WindowState s);

    // The modal result ends a modal run when set to anything but mrNone.
    int modalResult = mrNone;
    int showModal() { return platform().showModal(*this); }
    void close();

    Button* defaultButton() const;
    Button* cancelButton() const;
    Control* activeControl = nullptr;

    Event onShow;
    Event onHide;
    Event onResize;
    Event onDestroy;
    SmallFunction<void(bool& canClose)> onCloseQuery;
    SmallFunction<void(unsigned& key, unsigned shift)> onKeyDown;
    // Raw window messages, before the window's own handling; true when handled (`result`).
    SmallFunction<bool(unsigned msg, uintptr_t wParam, intptr_t lParam, intptr_t& result)>
        onMessage;

    // What the backend calls for user actions on the window.
    void userClose();
    void userKeyDown(unsigned key, unsigned shift);
    void userMinimize();

private:
    std::string className_;
    WindowState windowState_ = WindowState::Normal;
};

}  // namespace tw
