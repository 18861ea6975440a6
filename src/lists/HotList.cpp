// The hot list: a read-only catalogue of titled addresses, searched by title and requested
// with one button.
#include "app/props.h"
#include "lists/Lists.h"
#include "platform/Platform.h"
#include "util/ShowMessageBox.h"

namespace tw {

int HotSearchPos = 0;

namespace {

constexpr const char* kHotSeparator = " -> ";

// Folds A-Z to lower case and leaves every other byte alone.
std::string FoldAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string HotTitle(const std::string& entry) {
    const size_t at = entry.find(kHotSeparator);
    return at == std::string::npos ? entry : entry.substr(0, at);
}

std::string HotAddress(const std::string& entry) {
    const size_t at = entry.find(kHotSeparator);
    return at == std::string::npos ? entry : entry.substr(at + 4);
}

void btnSearchClick(TfrmProps& form) {
    ListBox& list = form.lstHot;
    list.setItemIndex(-1);
    // An empty look-for text matches nothing.
    const std::string wanted = FoldAscii(form.txtLookFor.text());
    bool found = false;
    while (HotSearchPos < list.count() && !found) {
        if (!wanted.empty() &&
            FoldAscii(HotTitle(list.item(HotSearchPos))).find(wanted) != std::string::npos) {
            list.setItemIndex(HotSearchPos);
            found = true;
        }
        ++HotSearchPos;
    }
    if (!found) {
        HotSearchPos = 0;
        ShowMessageBox("No match for search string", 1, kMbOk);
    }
    form.RefreshControls();
}

void btnRequestClick(TfrmProps& form) {
    const int i = form.lstHot.itemIndex();
    if (i < 0 || i >= form.lstHot.count()) return;
    // Straight to dispatch: no question, no duplicate test, no queue.
    SendRequestHook(form, HotAddress(form.lstHot.item(i)));
}

void txtLookForChange(TfrmProps& form) {
    HotSearchPos = 0;
    form.RefreshControls();
}

}  // namespace tw
