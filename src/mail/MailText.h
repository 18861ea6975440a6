// Text rules of outgoing mail: the checks that keep outside text out of SMTP command and
// header lines, line-break normalisation, quoted-printable, header folding, SMTP dot
// transparency and base64.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/Error.h"

namespace tw {

// Throws Error ("The <what> holds a line break", "... a control character",
// "... an angle bracket") when `address` cannot stand inside "<...>" on a command or header
// line. `what` names the field for the message, e.g. "recipient address".
void CheckMailAddress(std::string_view what, const std::string& address);

// Throws Error ("The <what> holds a line break" or "... a NUL character") when
// `text` holds CR, LF or NUL, which would end or break a header line.
void CheckHeaderText(std::string_view what, const std::string& text);

// Every line break (CR LF, a bare CR or a bare LF) as CR LF: a bare CR or LF never reaches
// the wire, where servers would read it differently.
std::string NormalizeLineBreaks(const std::string& text);

// RFC 2045 quoted-printable of a text whose line breaks are CR LF: CR LF kept as hard breaks,
// encoded lines at most 76 characters with "=" soft breaks, "=" and bytes outside printable
// ASCII encoded, a space or tab at a line end encoded.
std::string QuotedPrintable(const std::string& text);

// One header line without its CR LF, folded (CR LF before a blank) so that no line is longer
// than 998 characters. Throws Error when it has no blank to fold at.
std::string FoldHeaderLine(const std::string& line);

// SMTP transparency (RFC 5321 4.5.2): a "." doubled at the start of every line. The text is
// ended by CR LF when it is not already; the closing "." line is not added.
std::string DotStuff(const std::string& text);

// RFC 4648 base64 without line breaks.
std::string Base64(const std::string& bytes);

// --- Header texts ---

// The subject without C0 control characters (and DEL): they have no place in a header line.
std::string CleanSubject(const std::string& subject);

// RFC 2047 "Q" encoded words for a header text with bytes from 0x80 up, in `charset`: words of
// at most 75 characters, the first leaving room for `nameLength` characters of the field name
// before it on a line of 76, the next ones on continuation lines (CR LF and a blank before
// each). A character of a double-byte or UTF-8 charset is never split between two words.
std::string EncodedWords(const std::string& text, const std::string& charset,
                         std::size_t nameLength);

// The IANA charset name of a Windows ANSI code page: "windows-1252" for 1252, "Shift_JIS"
// for 932 and so on; "windows-<number>" for a code page the table does not know.
std::string CharsetForCodePage(unsigned codePage);

// An RFC 5322 date-time: "Tue, 15 Dec 2026 18:24:58 +0100" for a local time (days since
// 30 December 1899) and the zone's offset from UTC in minutes (east positive).
std::string MailDate(double localTime, int utcOffsetMinutes);

// A Message-ID field value, "<" random hex "@" domain ">": the domain of `sender` when it
// has a usable one, else `fallbackDomain`.
std::string NewMessageId(const std::string& sender, const std::string& fallbackDomain);

}  // namespace tw
