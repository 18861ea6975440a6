#include "platform/Controls.h"

#include <algorithm>
#include <exception>

namespace tw {

namespace {
FormRealizer formRealizer = nullptr;

UnhandledErrorHandler& unhandledHandler() {
    static UnhandledErrorHandler handler;
    return handler;
}
}  // namespace

void setFormRealizer(FormRealizer realizer) { formRealizer = realizer; }

void setUnhandledErrorHandler(UnhandledErrorHandler handler) {
    unhandledHandler() = std::move(handler);
}

void reportUnhandledError(const std::string& where, const std::string& message) {
    if (unhandledHandler()) {
        unhandledHandler()(where, message);
    } else {
        // Before the program installs its report: the plain message, as any program shows it.
        platform().messageBox(message, "Tarnwick", kMbOk | kMbIconStop);
    }
}

void runEvent(const std::string& where, const Event& handler) {
    if (!handler) return;
    try {
        handler();
    } catch (const std::exception& e) {
        reportUnhandledError(where, e.what());
    } catch (...) {
        reportUnhandledError(where, "Unknown error");
    }
}

// --- Component ---

Component::Component(Component* parent, [[maybe_unused]] ComponentName name) noexcept
    : parent_(parent) {
#if TARNWICK_COMPONENT_NAMES
    name_ = name.text();
#endif
    if (parent_) parent_->children_.push_back(this);
}

Component::~Component() {
    if (peer) peer->destroyed(*this);
}

Form* Component::form() {
    Component* c = this;
    while (c) {
        if (c->isControl() && static_cast<Control*>(c)->kind() == ControlKind::Form) {
            return static_cast<Form*>(c);
        }
        c = c->parent();
    }
    return nullptr;
}

// --- Control ---

// Names and captions come as plain C strings: the forms declare hundreds of controls, and a
// std::string argument would be built and destroyed at each of them.
Control::Control(Component* parent, ComponentName name, ControlKind kind, const char* caption) noexcept
    : Component(parent, name), kind_(kind), text_(caption) {}

void Control::setText(const std::string& t) { changeText(t, nullptr); }

void Control::changeText(const std::string& t, const Event& onChange) {
    if (t == text_) return;
    text_ = t;
    notify(Prop::Text);
    fire(onChange);
}

void Control::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    notify(Prop::Enabled);
}

void Control::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    if (v && !peer && formRealizer && kind_ == ControlKind::Form) {
        formRealizer(*static_cast<Form*>(this));
    }
    notify(Prop::Visible);
    if (kind_ == ControlKind::Form) {
        auto* f = static_cast<Form*>(this);
        fire(v ? f->onShow : f->onHide);
    }
}

void Control::setBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    notify(Prop::Bounds);
}

void Control::setHint(const std::string& h) {
    hint_ = h;
    notify(Prop::Hint);
}

void Control::setFocus() {
    if (Form* f = form()) f->activeControl = this;
    notify(Prop::Focus);
}

bool Control::focused() {
    Form* f = form();
    return f && f->activeControl == this;
}

// --- Button, CheckBox ---

void Button::setDefault(bool d) {
    if (d == default_) return;
    default_ = d;
    notify(Prop::Default);
}

void Button::click() {
    if (!enabled()) return;
    if (modalResult != mrNone) {
        if (Form* f = form()) f->modalResult = modalResult;
    }
    fire(onClick);
}

void CheckBox::setChecked(bool c) {
    if (c == checked_) return;
    checked_ = c;
    notify(Prop::Checked);
    fire(onClick);
}

void CheckBox::click() {
    if (!enabled()) return;
    setChecked(!checked_);
    fire(onMouseUp);
}

// --- Item lists ---

void ItemsControl::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    itemIndex_ = -1;
    notify(Prop::Items);
}

void ItemsControl::setItems(std::initializer_list<const char*> items) {
    setItems(std::vector<std::string>(items.begin(), items.end()));
}

void ItemsControl::addItem(const std::string& s) {
    items_.push_back(s);
    notify(Prop::Items);
}

void ItemsControl::insertItem(int index, const std::string& s) {
    index = std::clamp(index, 0, count());
    items_.insert(items_.begin() + index, s);
    if (itemIndex_ >= index) ++itemIndex_;
    notify(Prop::Items);
}

void ItemsControl::deleteItem(int index) {
    if (index < 0 || index >= count()) return;
    items_.erase(items_.begin() + index);
    if (itemIndex_ == index) {
        itemIndex_ = -1;
    } else if (itemIndex_ > index) {
        --itemIndex_;
    }
    notify(Prop::Items);
}

void ItemsControl::clearItems() {
    items_.clear();
    itemIndex_ = -1;
    notify(Prop::Items);
}

void RadioGroup::setItemIndex(int i) {
    if (i < -1) i = -1;
    if (i >= count()) i = count() - 1;
    if (i == itemIndex_) return;
    itemIndex_ = i;
    notify(Prop::ItemIndex);
    fire(onClick);
}

void ComboBox::setItemIndex(int i) {
    if (i < -1 || i >= count()) i = -1;
    if (i == itemIndex_) return;
    itemIndex_ = i;
    Control::setText(i >= 0 ? items_[static_cast<size_t>(i)] : std::string());
    notify(Prop::ItemIndex);
}

void ComboBox::userSelect(int i) {
    if (!enabled()) return;
    setItemIndex(i);
    fire(onChange);
    fire(onClick);
}

void ListBox::setItemIndex(int i) {
    if (i < -1 || i >= count()) i = -1;
    if (i == itemIndex_) return;
    itemIndex_ = i;
    notify(Prop::ItemIndex);
}

void ListBox::userSelect(int i) {
    if (!enabled()) return;
    setItemIndex(i);
    fire(onClick);
}

void ListBox::setTopIndex(int i) {
    topIndex_ = std::max(0, i);
    notify(Prop::TopIndex);
}

// --- Others ---

void Image::setPicture(const std::string& p) {
    if (p == picture_) return;
    picture_ = p;
    notify(Prop::Picture);
}

void ProgressBar::setPosition(int p) {
    position_ = std::clamp(p, min, max);
    notify(Prop::Position);
}

TabSheet* PageControl::activePage() const {
    if (active_ < 0 || active_ >= static_cast<int>(pages.size())) return nullptr;
    return pages[static_cast<size_t>(active_)];
}

void PageControl::setActivePage(TabSheet* page) {
    auto it = std::find(pages.begin(), pages.end(), page);
    if (it == pages.end()) return;
    int index = static_cast<int>(it - pages.begin());
    if (index == active_) return;
    active_ = index;
    notify(Prop::ActivePage);
}

void PageControl::userSelectPage(int index) {
    if (index < 0 || index >= static_cast<int>(pages.size())) return;
    if (index != active_) {
        active_ = index;
        notify(Prop::ActivePage);
    }
    fire(onChange);
}

void Timer::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    notify(Prop::Timer);
}

void TrayIcon::setActive(bool a) {
    if (a == active_) return;
    active_ = a;
    notify(Prop::Active);
}

void TrayIcon::setPicture(const std::string& picture, const std::string& tooltip) {
    picture_ = picture;
    tooltip_ = tooltip;
    notify(Prop::Picture);
}

void TrayIcon::showNotice(const std::string& title, const std::string& text) {
    noticeTitle_ = title;
    noticeText_ = text;
    ++noticeCount_;
    notify(Prop::Text);
}

// --- Form ---

std::string Control::sourceClass() const {
    switch (kind_) {
        case ControlKind::Form: return "TForm";
        case ControlKind::Label: return "TLabel";
        case ControlKind::Edit: return "TEdit";
        case ControlKind::Memo: return "TMemo";
        case ControlKind::Button: return "TButton";
        case ControlKind::CheckBox: return "TCheckBox";
        case ControlKind::RadioGroup: return "TRadioGroup";
        case ControlKind::ComboBox: return "TComboBox";
        case ControlKind::ListBox: return "TListBox";
        case ControlKind::GroupBox: return "TGroupBox";
        case ControlKind::Panel: return "TPanel";
        case ControlKind::PageControl: return "TPageControl";
        case ControlKind::TabSheet: return "TTabSheet";
        case ControlKind::Image: return "TImage";
        case ControlKind::ProgressBar: return "TProgressBar";
        case ControlKind::StaticText: return "TStaticText";
    }
    return "TControl";
}

Chart::Chart(Component* parent, ComponentName name) noexcept : Panel(parent, name) {
    onPaint = [this](Canvas& canvas) { paint(canvas); };
}

void Chart::setBars(std::vector<Bar> bars, std::uint64_t level) {
    bars_ = std::move(bars);
    level_ = level;
    repaint();
}

// What rose above the middle line in blue, what fell below it in green, each label under its
// bar, the level as a red line, in a grey frame.
void Chart::paint(Canvas& canvas) const {
    constexpr int kLabelHeight = 16;
    const int w = width();
    const int h = height();
    const int top = 4;
    const int bottom = h - kLabelHeight - 4;
    const int mid = (top + bottom) / 2;
    const int half = mid - top;
    std::uint64_t most = level_;
    for (const Bar& b : bars_) most = std::max(most, std::max(b.up, b.down));
    const double scale = most > 0 ? half / static_cast<double>(most) : 0;
    const auto rise = [scale](std::uint64_t v) {
        return static_cast<int>(static_cast<double>(v) * scale + 0.5);
    };
    const int count = static_cast<int>(bars_.size());
    const int slot = count > 0 ? w / count : w;
    for (int i = 0; i < count; ++i) {
        const Bar& b = bars_[static_cast<std::size_t>(i)];
        const int x = i * slot + slot / 6;
        const int right = x + std::max(1, slot * 2 / 3);
        canvas.fill(x, mid - rise(b.up), right, mid, 0xB4643C);
        canvas.fill(x, mid, right, mid + rise(b.down), 0x469646);
        canvas.text(i * slot, bottom + 2, (i + 1) * slot, h, b.label);
    }
    canvas.fill(0, mid, w, mid + 1, 0x808080);
    if (level_ > 0) {
        const int y = mid - rise(level_);
        canvas.fill(0, y - 1, w, y + 1, 0x1E1EC8);
    }
    canvas.frame(0, 0, w - 1, h - 1, 0x808080);
}

Form::Form(const char* className, ComponentName name, const char* caption) noexcept
    : Control(nullptr, name, ControlKind::Form, caption), className_(className) {
    setVisible(false);
}

void Form::setWindowState(WindowState s) {
    if (s == windowState_) return;
    windowState_ = s;
    notify(Prop::WindowState);
    fire(onResize);
}

namespace {
template <typename Pred>
Button* findButton(Component* c, Pred pred) {
    for (Component* child : c->children()) {
        if (child->isControl()) {
            auto* ctl = static_cast<Control*>(child);
            if (ctl->kind() == ControlKind::Button && pred(*static_cast<Button*>(ctl))) {
                return static_cast<Button*>(ctl);
            }
        }
        if (Button* b = findButton(child, pred)) return b;
    }
    return nullptr;
}
}  // namespace

Button* Form::defaultButton() const {
    return findButton(const_cast<Form*>(this), [](Button& b) { return b.isDefault(); });
}

Button* Form::cancelButton() const {
    return findButton(const_cast<Form*>(this), [](Button& b) { return b.cancel; });
}

void Form::close() {
    bool canClose = true;
    if (onCloseQuery) onCloseQuery(canClose);
    if (!canClose) return;
    modalResult = mrCancel;
    hide();
}

void Form::userClose() { close(); }

void Form::userKeyDown(unsigned key, unsigned shift) {
    if (keyPreview && onKeyDown) onKeyDown(key, shift);
    if (key == 13) {
        if (Button* b = defaultButton(); b && b->visible()) b->click();
    } else if (key == 27) {
        if (Button* b = cancelButton(); b && b->visible()) b->click();
    }
}

void Form::userMinimize() { setWindowState(WindowState::Minimized); }

// The controls' constructors and destructors, here once rather than inline in every window
// that holds controls.
void Control::setHint(const char* h) {
    setHint(std::string(h));
}

Control::~Control() = default;
Form::~Form() = default;

ItemsControl::ItemsControl(Component* parent, ComponentName name, ControlKind kind,
                           const char* caption) noexcept
    : Control(parent, name, kind, caption) {}
ItemsControl::~ItemsControl() = default;

Label::Label(Component* parent, ComponentName name, const char* caption) noexcept
    : Control(parent, name, ControlKind::Label, caption) {}
Label::~Label() = default;

StaticText::StaticText(Component* parent, ComponentName name, const char* caption) noexcept
    : Control(parent, name, ControlKind::StaticText, caption) {}
StaticText::~StaticText() = default;

GroupBox::GroupBox(Component* parent, ComponentName name, const char* caption) noexcept
    : Control(parent, name, ControlKind::GroupBox, caption) {}
GroupBox::~GroupBox() = default;

Panel::Panel(Component* parent, ComponentName name, const char* caption) noexcept
    : Control(parent, name, ControlKind::Panel, caption) {}
Panel::~Panel() = default;

Edit::Edit(Component* parent, ComponentName name, ControlKind kind) noexcept : Control(parent, name, kind) {}
Edit::~Edit() = default;

Button::Button(Component* parent, ComponentName name, const char* caption) noexcept
    : Control(parent, name, ControlKind::Button, caption) {}
Button::~Button() = default;

CheckBox::CheckBox(Component* parent, ComponentName name, const char* caption) noexcept
    : Control(parent, name, ControlKind::CheckBox, caption) {}
CheckBox::~CheckBox() = default;

RadioGroup::RadioGroup(Component* parent, ComponentName name, const char* caption) noexcept
    : ItemsControl(parent, name, ControlKind::RadioGroup, caption) {}
RadioGroup::~RadioGroup() = default;

ComboBox::ComboBox(Component* parent, ComponentName name) noexcept
    : ItemsControl(parent, name, ControlKind::ComboBox) {}
ComboBox::~ComboBox() = default;

ListBox::ListBox(Component* parent, ComponentName name) noexcept
    : ItemsControl(parent, name, ControlKind::ListBox) {}
ListBox::~ListBox() = default;

Image::Image(Component* parent, ComponentName name) noexcept : Control(parent, name, ControlKind::Image) {}
Image::~Image() = default;

ProgressBar::ProgressBar(Component* parent, ComponentName name) noexcept
    : Control(parent, name, ControlKind::ProgressBar) {}
ProgressBar::~ProgressBar() = default;

TabSheet::TabSheet(Component* parent, ComponentName name, const char* caption) noexcept
    : Control(parent, name, ControlKind::TabSheet, caption) {}
TabSheet::~TabSheet() = default;

PageControl::PageControl(Component* parent, ComponentName name) noexcept
    : Control(parent, name, ControlKind::PageControl) {}
PageControl::~PageControl() = default;

Timer::Timer(Component* parent, ComponentName name, int intervalMs) noexcept
    : Component(parent, name), interval_(intervalMs) {}
Timer::~Timer() = default;

TrayIcon::TrayIcon(Component* parent, ComponentName name) noexcept : Component(parent, name) {}
TrayIcon::~TrayIcon() = default;

MenuItem::MenuItem(Component* parent, ComponentName name, const char* caption) noexcept
    : Component(parent, name), caption(caption) {}
MenuItem::~MenuItem() = default;

PopupMenu::PopupMenu(Component* parent, ComponentName name) noexcept : Component(parent, name) {}
PopupMenu::~PopupMenu() = default;

}  // namespace tw
