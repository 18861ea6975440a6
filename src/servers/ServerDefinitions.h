// The server definitions file "uservers.da2": the three server lists of the page "Servers",
// filled at start-up, and the values kept ready for the chosen servers.
#pragma once

namespace tw {

class TfrmProps;

// Fills the three server lists from uservers.da2 and applies the stored choices. Raises when
// the file cannot be opened; the start-up then stops there.
void LoadServerDefinitions(TfrmProps& form);
// Refreshes the server information texts and the values kept for the chosen servers.
void RefreshServerValues(TfrmProps& form);

}  // namespace tw
