#include "servers/hicombo.h"

#include "platform/Controls.h"

namespace tw {

void SelectComboItem(const std::string& text, ComboBox& list) {
    for (int i = 0; i < list.count(); ++i) {
        if (list.item(i) == text) list.setItemIndex(i);
    }
}

void EnsureComboSelection(ComboBox& list) {
    if (list.itemIndex() < 0 && list.count() > 0) list.setItemIndex(0);
}

}  // namespace tw
