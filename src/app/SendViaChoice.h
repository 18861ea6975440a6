// "Send requests through" on My Details: the SMTP server, my mail program or a folder, stored
// as "SendVia" (0, 1, 2) and "OutboxFolder" in "Servers". In the two hand-off modes the SMTP
// settings are greyed out but kept.
#pragma once

namespace tw {

class TfrmProps;
class Edit;

// Gives the controls their items, hints and handlers (main window).
void SetUpSendViaControls(TfrmProps& form);
// Greys out what the chosen mode does not use.
void ShowSendViaState(TfrmProps& form);
// Called by LoadSettings and SaveSettings.
void LoadSendViaSettings(TfrmProps& form);
void SaveSendViaSettings(TfrmProps& form);
// Whether requests go to the SMTP server (so the server box must be filled in).
bool SendsThroughSmtp(TfrmProps& form);
// Asks for a folder (the box's text first) and puts the one chosen into the box.
void BrowseFolderInto(Edit& box, const char* title);

}  // namespace tw
