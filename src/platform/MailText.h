// Text rules of outgoing mail: the checks that keep outside text out of SMTP command and
// header lines, line-break normalisation, quoted-printable, header folding, SMTP dot
// transparency and base64.
#pragma once

#include <string>

namespace tw {

// Throws std::runtime_error ("The <what> holds a line break", "... a control character",
// "... an angle bracket") when `address` cannot stand inside "<...>" on a command or header
// line. `what` names the field for the message, e.g. "recipient address".
void CheckMailAddress(const std::string& what, const std::string& address);

// Throws std::runtime_error ("The <what> holds a line break" or "... a NUL character") when
// `text` holds CR, LF or NUL, which would end or break a header line.
void CheckHeaderText(const std::string& what, const std::string& text);

// Every line break (CR LF, a bare CR or a bare LF) as CR LF: a bare CR or LF never reaches
// the wire, where servers would read it differently.
std::string NormalizeLineBreaks(const std::string& text);

// RFC 2045 quoted-printable of a text whose line breaks are CR LF: CR LF kept as hard breaks,
// encoded lines at most 76 characters with "=" soft breaks, "=" and bytes outside printable
// ASCII encoded, a space or tab at a line end encoded.
std::string QuotedPrintable(const std::string& text);

// One header line without its CR LF, folded (CR LF before a blank) so that no line is longer
// than 998 characters. Throws std::runtime_error when it has no blank to fold at.
std::string FoldHeaderLine(const std::string& line);

// SMTP transparency (RFC 5321 4.5.2): a "." doubled at the start of every line. The text is
// ended by CR LF when it is not already; the closing "." line is not added.
std::string DotStuff(const std::string& text);

// RFC 4648 base64 without line breaks.
std::string Base64(const std::string& bytes);

}  // namespace tw
