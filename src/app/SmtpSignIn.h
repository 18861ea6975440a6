// Connection security and sign-in of the "My Details" page: the security follows the port
// typed with the SMTP server and can be changed; the security and the user name are settings
// ("SMTPSecurity", "SMTPUser" in "Servers"); the password lives in the system's credential
// store, never in a file of ours.
#pragma once

#include <string>

#include "request/SmtpSettings.h"

namespace tw {

class TfrmProps;
class SmtpClient;
class Label;
class Edit;


// Gives the page's sign-in controls their items, hints, help and handlers (main window).
void SetUpSignInControls(TfrmProps& form);
// The SMTP server box changed: a new port moves the security along.
void SmtpServerTextChanged(TfrmProps& form);
// Shows whether a password is stored for the server and user on the page.
void ShowPasswordState(TfrmProps& form);

// The line beside a password box (the SMTP server's or the mailbox's): a password typed and
// stored at Ok, one stored for the user, none stored; empty without a user.
inline constexpr const char* kNewPasswordLine = "The new password is stored when you press Ok";
inline constexpr const char* kStoredPasswordLine = "A password is stored";
inline constexpr const char* kNoPasswordLine = "No password is stored";
// Empties a password box from code (the SMTP server's or the mailbox's): what is then in it
// was typed by the user.
void ClearPasswordBox(Edit& box, bool& typed);
// Shows the line's text unless it shows it already.
void ShowPasswordLine(Label& line, const char* text);

// "SMTPSecurity" and "SMTPUser" into the page (after the server box is filled); empties the
// password box. Part of LoadSettings.
void LoadSignInSettings(TfrmProps& form);
// Writes "SMTPSecurity" and "SMTPUser" and stores a password typed into the box since the
// last load or save. Part of SaveSettings.
void SaveSignInSettings(TfrmProps& form);

// Sets the SMTP client's security and user from the page, and where its password comes from
// when it signs in: the password typed and not yet saved, or else the one stored for the
// server and user.
void ConfigureSecurity(TfrmProps& form, SmtpClient& client);
// The page's SMTP settings as they stand now (typed and not yet saved with Ok included); the
// password typed is read when the client signs in.
SmtpSettings SmtpSettingsFrom(TfrmProps& form);

}  // namespace tw
