// The request composer: one address becomes one request mail for the chosen "ByMail" server,
// written into the main window's message msMessage1: a command word and the address, a filled
// template file, an FTP script, or the whole mail spelt out by a "mailserver:" form.
#pragma once

#include <stdexcept>
#include <string>

namespace tw {

class TfrmProps;

// The composer's refusal of a request because of the address itself (a line break, a control
// byte or an angle bracket in a mailserver form's recipient, an empty recipient): no later try
// can send it.
class UnsendableAddress : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills msMessage1 for the address, sets the sender address from txtEmail and points the SMTP
// client at txtSMTP. True: ready to send. False: nothing to send (the address holds a line
// feed, repeats the newest history entry within 3 seconds, or is of no known kind); the
// request is then done with. Throws std::runtime_error when the request would put a line
// break into a mail header or SMTP command (a server name, a subject, a mailserver form's
// recipient, the sender address) or names a template outside the program folder: such a
// request fails and is not sent. The refusals that come from the address itself are thrown
// as UnsendableAddress.
bool PrepareRequest(TfrmProps& form, const std::string& address);

// Clears msMessage1 and composes the request; true when the address was of a known kind.
// Throws as PrepareRequest does.
bool ComposeRequest(TfrmProps& form, const std::string& address);

// Why the composer would refuse the address itself (the text of UnsendableAddress), or empty
// when nothing in the address stops it.
std::string UnsendableReason(const std::string& address);

// "mailserver:" occurs in the text (letter case counts).
bool IsMailserverForm(const std::string& text);

// The two preference lines of an FTP script, in the FTP server's words: the return format
// (its uuencode, mime or btoa by BinaryFormat), and the split line (its verbSplit, a blank,
// ChunkSize and its verbSplitsuffix when files may be split; its nosplit otherwise).
std::string BinaryFormatLine(TfrmProps& form);
std::string SplitLine(TfrmProps& form);

}  // namespace tw
