// Mail dispatch: one request composed, sent through the user's SMTP server with the progress
// window showing, and recorded in the history when the mail has gone.
#pragma once

#include <string>

namespace tw {

class TfrmProps;

// Sends one request. True: done with it (sent, shown in don't-send mode, or declined by the
// composer). False: sending failed and the user has been warned.
bool SendRequest(TfrmProps& form, const std::string& address);
// Points the SMTP client at the server of the "My Details" page ("host" or "host:port").
void ConfigureSmtp(TfrmProps& form);

}  // namespace tw
