// Selecting an item of a drop-down list by its text, and making sure a list that has items
// has one selected (the server choices of the "Servers" page).
#pragma once

#include <string>

namespace tw {

class ComboBox;

// Selects the item whose text equals `text` exactly (letter case counts); with several such
// items the last one ends up selected; with none the selection stays as it was.
void SelectComboItem(const std::string& text, ComboBox& list);
// Selects the first item when none is selected; an empty list stays without selection.
void EnsureComboSelection(ComboBox& list);

}  // namespace tw
