// Connection security and sign-in of the "My Details" page: the security follows the port
// typed with the SMTP server and can be changed; the security and the user name are settings
// ("SMTPSecurity", "SMTPUser" in "Servers"); the password lives in the system's credential
// store, never in a file of ours.
#pragma once

#include <string>

namespace tw {

class TfrmProps;
class SmtpClient;

// The items of `optSecurity`, as stored in "SMTPSecurity".
enum SecurityItem : int { kSecurityNone = 0, kSecurityStartTls = 1, kSecurityTls = 2 };

// The security a port suggests: 587 STARTTLS, 465 SSL/TLS, anything else none.
int SecurityForPort(int port);
// The security the text of the SMTP server box suggests ("host" or "host:port"); -1 while
// the text is no server address (half typed).
int SecurityForServerText(const std::string& text);
// The server's name without the port, as the credential store knows it; empty when none.
std::string SmtpHostOf(const std::string& serverText);

// Gives the page's sign-in controls their items, hints, help and handlers (main window).
void SetUpSignInControls(TfrmProps& form);
// The SMTP server box changed: a new port moves the security along.
void SmtpServerTextChanged(TfrmProps& form);
// Shows whether a password is stored for the server and user on the page.
void ShowPasswordState(TfrmProps& form);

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

}  // namespace tw
