// The outgoing side of the mail message: clearing it and building the text sent after DATA.
#include "platform/MailMessage.h"

#include <stdexcept>

#include "platform/MailText.h"

namespace tw {

namespace {

// The body goes out quoted-printable when an entry is this long or longer.
constexpr std::size_t kQuotedPrintableFrom = 256;

// "<a>, <b>" for a header line.
std::string AddressList(const std::vector<MailAddress>& list, const std::string& what) {
    std::string out;
    for (const auto& a : list) {
        if (a.address.empty()) continue;
        CheckMailAddress(what, a.address);
        if (!out.empty()) out += ", ";
        out += "<" + a.address + ">";
    }
    return out;
}

// Bytes that a 7bit US-ASCII body cannot carry as they are.
bool NeedsEncoding(const std::string& entry) {
    for (unsigned char c : entry)
        if (c >= 0x80 || c == 0) return true;
    return false;
}

// "Name: value", the name printable ASCII without blanks (RFC 5322 2.2).
bool IsHeaderLine(const std::string& line) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 33 || c > 126) return false;
    }
    return true;
}

}  // namespace

void MailMessage::clear() {
    recipients.clear();
    ccRecipients.clear();
    bccRecipients.clear();
    subject.clear();
    body.clear();
    senderAddress.clear();
    extraHeaders.clear();
    headers.clear();
    attachments.clear();
}

std::string MailMessage::buildText() const {
    std::vector<std::string> lines;
    if (!senderAddress.empty()) {
        CheckMailAddress("sender address", senderAddress);
        lines.push_back("From: <" + senderAddress + ">");
    }
    const std::string to = AddressList(recipients, "recipient address");
    if (!to.empty()) lines.push_back("To: " + to);
    const std::string cc = AddressList(ccRecipients, "copy recipient address");
    if (!cc.empty()) lines.push_back("Cc: " + cc);
    if (!subject.empty()) {
        CheckHeaderText("subject", subject);
        lines.push_back("Subject: " + subject);
    }

    bool quoted = false;
    std::string text;
    for (const auto& entry : body) {
        if (entry.size() >= kQuotedPrintableFrom || NeedsEncoding(entry)) quoted = true;
        text += entry;
        text += "\r\n";
    }
    text = NormalizeLineBreaks(text);
    if (quoted) text = QuotedPrintable(text);

    lines.push_back("Mime-Version: 1.0");
    lines.push_back("Content-Type: text/plain; charset=\"us-ascii\"");
    lines.push_back(std::string("Content-Transfer-Encoding: ") +
                    (quoted ? "quoted-printable" : "7bit"));
    for (const auto& h : extraHeaders) {
        CheckHeaderText("extra header line", h);
        if (h.empty()) continue;
        if (!IsHeaderLine(h))
            throw std::runtime_error("The extra header line \"" + h.substr(0, 40) +
                                     "\" is not a \"Name: value\" line");
        lines.push_back(h);
    }

    std::string out;
    for (const auto& line : lines) {
        out += FoldHeaderLine(line);
        out += "\r\n";
    }
    out += "\r\n";
    out += text;
    return out;
}

}  // namespace tw
