// The group "Replies" of the page "My Details": where the robots' replies are fetched from
// (an IMAP or POP3 mailbox, or a folder of mail files), how often, and how far back. The
// settings live in the section "Replies" of the settings file; the mailbox password lives in
// the system's credential store under the service "IMAP" or "POP3", never in a file of ours.
#pragma once

#include <optional>
#include <string>

#include "mail/ReplyFetch.h"

namespace tw {

class TfrmProps;

// The items of cboReplySource, as stored in "Source".
enum ReplySourceItem : int { kReplyOff = 0, kReplyImap = 1, kReplyPop3 = 2, kReplyFolder = 3 };

// The security a mailbox port suggests for the source: 993 and 995 SSL/TLS, 143 and 110
// STARTTLS; -1 for any other port (the choice then stays as it is).
int ReplySecurityForPort(int source, int port);
// The credential store's service of a source: "IMAP", "POP3", or empty.
std::string ReplyService(int source);

// Gives the group's controls their items, hints, help and handlers (main window).
void SetUpReplyControls(TfrmProps& form);
// Shows the controls the chosen source needs and greys out the rest.
void ReplySourceChanged(TfrmProps& form);
// Shows whether a password is stored for the mailbox and user.
void ShowReplyPasswordState(TfrmProps& form);

// The section "Replies" into the group; empties the password box. Part of LoadSettings.
void LoadReplySettings(TfrmProps& form);
// Writes the section and stores a password typed since the last load or save. Part of
// SaveSettings.
void SaveReplySettings(TfrmProps& form);
// The interval and the days must be whole numbers (the interval 0 or more, the days 1 or
// more); asks for the first that is not. Part of "&Ok".
bool CheckReplyDetails(TfrmProps& form);

// No source is chosen: replies are not fetched.
bool RepliesOff(TfrmProps& form);
// What the fetchers need, from the group (the robots' addresses are added by the check).
mail::FetchSettings FetchSettingsOf(TfrmProps& form);
// Minutes between checks (0: only by hand) and days after which an incomplete split file is
// reported ("PartsDays", 7 when missing).
int ReplyIntervalMinutes(TfrmProps& form);
int ReplyPartsDays();
// The mailbox password: the one typed and not yet saved, or else the one stored; none when
// there is neither (or no user).
std::optional<std::string> ReplyPassword(TfrmProps& form);

}  // namespace tw
