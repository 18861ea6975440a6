// The outgoing side of the mail message: clearing it and building the text sent after DATA.
#include "mail/MailMessage.h"

#include <stdexcept>

#include "mail/MailText.h"
#include "util/Error.h"
#include "util/Text.h"

namespace tw {

namespace {

// The longest line 7bit may carry, without its CR LF (RFC 5322 2.1.1, RFC 2045 2.7).
constexpr std::size_t kMax7bitLine = 998;

// "<a>, <b>" for a header line.
std::string AddressList(const std::vector<MailAddress>& list, std::string_view what) {
    std::string out;
    for (const auto& a : list) {
        if (a.address.empty()) continue;
        CheckMailAddress(what, a.address);
        if (!out.empty()) out += ", ";
        out.append("<").append(a.address).append(">");
    }
    return out;
}

// "Name: value" and its CR LF, folded unless `folded` says it is already (encoded words).
void AddHeader(std::string& out, std::string_view name, std::string_view value,
               bool folded = false) {
    const std::string line = Concat({name, value});
    out += folded ? line : FoldHeaderLine(line);
    out += "\r\n";
}

bool HasEightBit(const std::string& text) {
    // The unsigned type matters: where char is signed, bytes from 0x80 up are negative and the
    // comparison would never hold.
    for (unsigned char c : text)
        if (c >= 0x80) return true;
    return false;
}

// Whether 7bit can carry a text whose line breaks are CR LF: no byte from 0x80 up, no NUL,
// no line longer than 998 bytes (RFC 2045 2.7).
bool Fits7bit(const std::string& text) {
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || c == 0) return false;
        // Only the pair CR LF ends a line; a lone CR or LF counts towards the line's length, so
        // the text must be normalized first.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // i is at the CR, so the difference leaves out the line break: 998 bytes pass, 999 do
            // not.
            if (i - lineStart > kMax7bitLine) return false;
            lineStart = i + 2;
            ++i;
        }
    }
    // Covers what follows the last CR LF, or the whole text when it has none; an empty text fits.
    return text.size() - lineStart <= kMax7bitLine;
}

// "Name: value", the name printable ASCII without blanks (RFC 5322 2.2).
bool IsHeaderLine(const std::string& line) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // Excludes the blank (32) and control characters, so "X Y: z" is refused. Only the name is
        // checked here, not the value.
        if (c < 33 || c > 126) return false;
    }
    return true;
}

}  // namespace

// Leaves charset as it is, so the next message built from this object uses the same one.
void MailMessage::clear() {
    recipients.clear();
    ccRecipients.clear();
    bccRecipients.clear();
    subject.clear();
    body.clear();
    senderAddress.clear();
    extraHeaders.clear();
    date.clear();
    messageId.clear();
    headers.clear();
    attachments.clear();
}

std::string MailMessage::buildText() const {
    // Everything is checked before a line is folded: a fault is named in the same order
    // whatever else the message holds.
    if (!senderAddress.empty()) CheckMailAddress("sender address", senderAddress);
    const std::string to = AddressList(recipients, "recipient address");
    const std::string cc = AddressList(ccRecipients, "copy recipient address");
    CheckHeaderText("date", date);
    CheckHeaderText("Message-ID", messageId);
    CheckHeaderText("charset", charset);
    for (const auto& h : extraHeaders) {
        CheckHeaderText("extra header line", h);
        if (!h.empty() && !IsHeaderLine(h))
            ThrowError(Concat({"The extra header line \"", std::string_view(h).substr(0, 40),
                               "\" is not a \"Name: value\" line"}));
    }

    std::string text;
    for (const auto& entry : body) {
        text += entry;
        text += "\r\n";
    }
    text = NormalizeLineBreaks(text);
    const bool eightBit = HasEightBit(text);
    const bool quoted = !Fits7bit(text);
    if (quoted) text = QuotedPrintable(text);

    std::string out;
    if (!senderAddress.empty()) AddHeader(out, "From: ", Concat({"<", senderAddress, ">"}));
    if (!to.empty()) AddHeader(out, "To: ", to);
    if (!cc.empty()) AddHeader(out, "Cc: ", cc);
    const std::string cleanSubject = CleanSubject(subject);
    if (!cleanSubject.empty()) {
        const bool encoded = HasEightBit(cleanSubject);
        AddHeader(out, "Subject: ", encoded ? EncodedWords(cleanSubject, charset, 9) : cleanSubject,
                  encoded);
    }
    if (!date.empty()) AddHeader(out, "Date: ", date);
    if (!messageId.empty()) AddHeader(out, "Message-ID: ", messageId);
    AddHeader(out, "Mime-Version: 1.0", {});
    AddHeader(
        out, "Content-Type: text/plain; charset=\"",
        Concat({eightBit && !charset.empty() ? std::string_view(charset) : "us-ascii", "\""}));
    AddHeader(out, "Content-Transfer-Encoding: ", quoted ? "quoted-printable" : "7bit");
    for (const auto& h : extraHeaders)
        if (!h.empty()) AddHeader(out, h, {});
    out += "\r\n";
    out += text;
    return out;
}

}  // namespace tw
