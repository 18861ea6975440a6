// Input on a form's windows: control notices, focus and the keyboard interface, popup menus.
// Every handler runs through runEvent, so an error is reported and the program carries on.
#include "platform/win32/Win32FormMirror.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>

namespace tw::win32 {

void runAct(const std::string& where, UserAct act, Component* target, int arg) {
    runEvent(where, [act, target, arg] {
        switch (act) {
            case UserAct::ButtonClick:
                static_cast<Button*>(target)->click();
                break;
            case UserAct::CheckBoxClick:
                static_cast<CheckBox*>(target)->click();
                break;
            case UserAct::LabelClick:
                static_cast<Label*>(target)->click();
                break;
            case UserAct::PanelClick:
                static_cast<Panel*>(target)->click();
                break;
            case UserAct::MenuClick:
                static_cast<MenuItem*>(target)->click();
                break;
            case UserAct::TimerTick:
                static_cast<Timer*>(target)->tick();
                break;
            case UserAct::RadioSelect:
                static_cast<RadioGroup*>(target)->userSelect(arg);
                break;
            case UserAct::ComboSelect:
                static_cast<ComboBox*>(target)->userSelect(arg);
                break;
            case UserAct::ListSelect:
                static_cast<ListBox*>(target)->userSelect(arg);
                break;
            case UserAct::ListDblClick:
                if (auto* lb = static_cast<ListBox*>(target); lb->onDblClick) lb->onDblClick();
                break;
            case UserAct::ListSetIndex:
                static_cast<ListBox*>(target)->setItemIndex(arg);
                break;
            case UserAct::ListContextPopup:
                if (auto* lb = static_cast<ListBox*>(target); lb->onContextPopup)
                    lb->onContextPopup(arg);
                break;
            case UserAct::SelectPage:
                static_cast<PageControl*>(target)->userSelectPage(arg);
                break;
            case UserAct::FormClose:
                static_cast<Form*>(target)->userClose();
                break;
            case UserAct::FormMinimize:
                static_cast<Form*>(target)->userMinimize();
                break;
            case UserAct::FormRestore:
                static_cast<Form*>(target)->setWindowState(WindowState::Normal);
                break;
        }
    });
}

namespace forms {

// --- Input ---

// An error in a control's event is reported under the control's class.
static std::string WhereOf(const Node& n) {
    return n.control ? n.control->sourceClass() : n.mirror->form().className();
}

void runFor(Node& n, const Event& handler) {
    runEvent(WhereOf(n), handler);
}

void runFor(Node& n, UserAct act, int arg) {
    runAct(WhereOf(n), act, n.control, arg);
}

void onCommand(Node& n, HWND from, UINT code) {
    Control* c = n.control;
    if (!c) return;
    switch (c->kind()) {
        case ControlKind::Button:
            if (code == BN_CLICKED) runFor(n, UserAct::ButtonClick);
            break;
        case ControlKind::CheckBox:
            if (code == BN_CLICKED) runFor(n, UserAct::CheckBoxClick);
            break;
        case ControlKind::RadioGroup:
            if (code == BN_CLICKED) {
                auto it = std::find(n.radios.begin(), n.radios.end(), from);
                if (it == n.radios.end()) break;
                int index = static_cast<int>(it - n.radios.begin());
                runFor(n, UserAct::RadioSelect, index);
            }
            break;
        case ControlKind::ComboBox:
            if (code == CBN_SELCHANGE) {
                int index = static_cast<int>(SendMessageA(from, CB_GETCURSEL, 0, 0));
                runFor(n, UserAct::ComboSelect, index);
            }
            break;
        case ControlKind::ListBox:
            if (code == LBN_SELCHANGE) {
                int index = static_cast<int>(SendMessageA(from, LB_GETCURSEL, 0, 0));
                runFor(n, UserAct::ListSelect, index);
            } else if (code == LBN_DBLCLK) {
                runFor(n, UserAct::ListDblClick);
            }
            break;
        case ControlKind::Edit:
        case ControlKind::Memo:
            if (code == EN_CHANGE && n.settingText == 0) {
                int len = GetWindowTextLengthA(from);
                std::string text(static_cast<size_t>(len) + 1, '\0');
                GetWindowTextA(from, text.data(), len + 1);
                text.resize(static_cast<size_t>(len));
                runFor(n, [e = static_cast<Edit*>(c), &text] { e->userSetText(text); });
            }
            break;
        case ControlKind::Label:
            if (code == STN_CLICKED) runFor(n, UserAct::LabelClick);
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
    runFor(n, UserAct::RadioSelect, next);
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
    runFor(*target, UserAct::SelectPage, next);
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
                    runFor(n, UserAct::ButtonClick);
                    return true;
                }
                break;
            case ControlKind::CheckBox:
                if (mnemonicOf(c->text()) == ch && usable(n.hwnd)) {
                    SetFocus(n.hwnd);
                    runFor(n, UserAct::CheckBoxClick);
                    return true;
                }
                break;
            case ControlKind::RadioGroup: {
                auto* rg = static_cast<RadioGroup*>(c);
                // The box's own key goes to its chosen button (the first when none is).
                if (mnemonicOf(c->text()) == ch && !n.radios.empty()) {
                    const int chosen = std::max(0, rg->itemIndex());
                    HWND r = n.radios[std::min(static_cast<size_t>(chosen), n.radios.size() - 1)];
                    if (usable(r)) {
                        SetFocus(r);
                        return true;
                    }
                }
                for (int i = 0; i < rg->count() && i < static_cast<int>(n.radios.size()); ++i) {
                    HWND r = n.radios[static_cast<size_t>(i)];
                    if (mnemonicOf(rg->item(i)) == ch && usable(r)) {
                        SetFocus(r);
                        runFor(n, UserAct::RadioSelect, i);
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
            // A list that opens its entry on a double click opens it on Enter too.
            if (focused && focused->control && focused->kind() == ControlKind::ListBox) {
                auto* lb = static_cast<ListBox*>(focused->control);
                if (lb->onDblClick) {
                    Event open = lb->onDblClick;
                    runEvent(form_.sourceClass(), open);
                    return true;
                }
            }
            Button* target = nullptr;
            if (focused && focused->control && focused->kind() == ControlKind::Button) {
                target = static_cast<Button*>(focused->control);
            } else if (Button* d = form_.defaultButton(); d && d->visible()) {
                Node* dn = nodeOf(d);
                if (!dn || usable(dn->hwnd)) target = d;
            }
            if (target) {
                runAct(target->sourceClass(), UserAct::ButtonClick, target);
            }
            return true;
        }
        case VK_ESCAPE: {
            if (droppedCombo) return false;
            if (Button* b = form_.cancelButton(); b && b->visible()) {
                Node* bn = nodeOf(b);
                if (!bn || usable(bn->hwnd)) {
                    runAct(b->sourceClass(), UserAct::ButtonClick, b);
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
        runAct(item->sourceClass(), UserAct::MenuClick, item);
    }
}

void FormMirror::forgetWindow(HWND hwnd) {
    Node* n = nodeOfWindow(hwnd);
    forgetNodeOfWindow(hwnd);
    if (!n) return;
    if (n->hwnd == hwnd) n->hwnd = nullptr;
    if (n->frame == hwnd) n->frame = nullptr;
    n->radios.erase(std::remove(n->radios.begin(), n->radios.end(), hwnd), n->radios.end());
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
    runFor(n, UserAct::ListContextPopup, index);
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
                runFor(*n, UserAct::ListSetIndex, index);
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

}  // namespace forms

}  // namespace tw::win32
