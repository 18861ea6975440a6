// Simple mails through the request road's SMTP client: tell a friend, the one-time test
// message (with the newsletter request when the user asked for it), and the test mail of the
// "My Details" page.
#pragma once

#include <string>
#include <string_view>

namespace tw {

class TfrmProps;

// Sends one plain mail to `recipient` (a blind copy to the newsletter list when `newsletter`)
// in a message of its own, holding SendingBusy throughout; true when it went. Shows nothing
// itself; why it failed is in `error` when given.
bool SendPlainMail(TfrmProps& form, bool newsletter, const std::string& recipient,
                   std::string_view subject, const std::string& body,
                   std::string* error = nullptr);
// "Send" on the "Friend" page.
void btnFSendClick(TfrmProps& form);
// The one-time test message after the first request that went out.
void SendTestMessage(TfrmProps& form);
// The maker's mailing-list service for newsletter requests; empty (no blind copy, and no
// newsletter question) unless the distribution sets "NewsletterAddress" in the settings'
// "General" section.
std::string NewsletterAddress();
// Where the marker "Test Message.Flg" lives: beside the settings file.
std::string TestMessageFlagPath();

}  // namespace tw
