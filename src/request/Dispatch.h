// Mail dispatch: one request composed, sent through the user's SMTP server with the progress
// window showing, and recorded in the history when the mail has gone.
#pragma once

#include <string>

namespace tw {

class TfrmProps;

// Sends one request. True: done with it (sent, shown in don't-send mode, or declined by the
// composer). False: sending failed and the user has been warned.
bool SendRequest(TfrmProps& form, const std::string& address);
// Frees the requests' progress window (kept hidden between requests); at the program's end.
void ReleaseProgressWindow();
// Points the SMTP client at the server of the "My Details" page ("host" or "host:port"), with
// the page's connection security and sign-in.
void ConfigureSmtp(TfrmProps& form);
// Gives the SMTP client its message, its dialogue log "SMTP.LOG" and the event handlers that
// move the progress window and record a sent request in the history (start-up).
void AttachSmtpEvents(TfrmProps& form);

// The address of the request being sent; the history entry takes it when the mail has gone.
extern std::string CurrentRequestAddress;

}  // namespace tw
