// The "Servers" page's side of the robots: the three server lists filled from uservers.da2 at
// start-up, with the advice questions of Suggest.Ini, and the information labels and kept
// values refreshed when a choice changes (the page's handlers, members of TfrmProps, are in
// ServerPages.cpp too). The robots themselves are servers/.
#pragma once

#include <string>
#include <string_view>

namespace tw {

class TfrmProps;

// The start-up step: fills the three server lists from uservers.da2, reads the distribution
// tag, offers new suggestions and applies the stored choices. Raises when the file cannot be
// opened or read, or when Suggest.Ini cannot be written; the start-up then stops there.
void LoadServerDefinitions(TfrmProps& form);

// Asks whether to take the suggested server instead of the chosen one (when they differ);
// gives the name to use. A Yes sets ServerChoiceChanged.
std::string AdviseServer(const std::string& chosen, const std::string& suggested,
                         std::string_view kind);

// Refreshes the three information labels and the values kept for the chosen servers, from the
// robots as uservers.da2 defines them now.
void RefreshServerValues(TfrmProps& form);

}  // namespace tw
