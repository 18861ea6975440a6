#include "request/Combine.h"

#include <optional>
#include <string_view>
#include <stdexcept>

#include "base/Diagnostics.h"
#include "request/Composer.h"
#include "request/Dispatch.h"
#include "request/Dispatcher.h"
#include "servers/ServerDefinitions.h"
#include "util/NumberText.h"
#include "util/Text.h"
#include "util/Error.h"

namespace tw {

namespace {

// Composes one request into the message; true when it is a plain mail to one robot with one
// body. False otherwise (a form sent to two addresses, a refused request, a mailserver form to
// anyone but the chosen robots, which is asked about when it goes alone).
bool ComposeAlone(const RequestOptions& options, const ChosenRobots& robots,
                  MailMessage& message, const std::string& address) {
    if (address.find('\n') != std::string::npos) return false;
    try {
        if (!ComposeRequest(options, robots, message, address)) return false;
    } catch (const std::exception&) {
        return false;
    }
    const MailMessage& m = message;
    if (m.recipients.size() != 1 || !m.bccRecipients.empty() || m.body.size() != 1) return false;
    const std::string& to = m.recipients[0].address;
    return !IsMailserverForm(address) || EqualNoCase(to, robots.pages.name) ||
           EqualNoCase(to, robots.binary.name) || EqualNoCase(to, robots.ftp.name);
}

// Whether the message goes to the same robot with the same subject as the first one.
bool SameMail(const MailMessage& m, const std::string& recipient, const std::string& subject) {
    return m.recipients[0].address == recipient && m.subject == subject;
}

bool EndsWithBreak(std::string_view text) {
    return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

// The last line of a text of several lines (without its line end); false for a text of one.
bool ClosingLine(std::string_view text, std::string_view& line) {
    if (EndsWithBreak(text)) text.remove_suffix(2);
    const auto cut = text.rfind("\r\n");
    if (cut == std::string_view::npos) return false;
    line = text.substr(cut + 2);
    return true;
}

}  // namespace

std::string JoinRequestBodies(const std::vector<std::string>& bodies) {
    // A closing line all of them share is written once, at the end.
    std::string_view closing;
    bool shared = bodies.size() > 1 && ClosingLine(bodies.front(), closing);
    for (size_t i = 1; shared && i < bodies.size(); ++i) {
        std::string_view line;
        shared = ClosingLine(bodies[i], line) && line == closing;
    }
    std::string out;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        std::string_view body = bodies[i];
        out.append(body);
        if (i + 1 == bodies.size()) break;
        if (shared) {
            // Cut the closing line and its line end; the body before it keeps its own.
            out.resize(out.size() - closing.size() - (EndsWithBreak(body) ? 2 : 0));
        } else if (!EndsWithBreak(body)) {
            out += "\r\n";
        }
    }
    return out;
}

std::vector<std::string> RequestsForOneMail(const RequestOptions& options, Dispatcher& dispatcher,
                                            const std::string& first,
                                            const std::vector<std::string>& candidates) {
    std::vector<std::string> group(1, first);
    const ChosenRobots robots = ReadChosenRobots(options);
    MailMessage& m = dispatcher.message;
    if (ComposeAlone(options, robots, m, first)) {
        const std::string recipient = m.recipients[0].address;
        const std::string subject = m.subject;
        const std::size_t most = static_cast<std::size_t>(RequestsPerMail(ReadRobot(recipient)));
        for (const auto& address : candidates) {
            if (group.size() >= most) break;
            if (ComposeAlone(options, robots, m, address) && SameMail(m, recipient, subject))
                group.push_back(address);
        }
    }
    m.clear();
    return group;
}

void PrepareCombinedRequest(const RequestOptions& options, Dispatcher& dispatcher,
                            const std::vector<std::string>& addresses) {
    std::vector<std::string> bodies;
    std::string recipient;
    std::string subject;
    const ChosenRobots robots = ReadChosenRobots(options);
    MailMessage& m = dispatcher.message;
    for (const auto& address : addresses) {
        if (!ComposeAlone(options, robots, m, address) ||
            (!bodies.empty() && !SameMail(m, recipient, subject)))
            ThrowError({"The request ", address, " cannot share a mail"});
        if (bodies.empty()) {
            recipient = m.recipients[0].address;
            subject = m.subject;
        }
        bodies.push_back(std::move(m.body[0]));
    }
    if (bodies.empty()) ThrowError("No request to send");
    // ComposeAlone left the last request in the message: recipient, subject and sender are
    // the group's; only the body changes.
    m.body.clear();
    m.body.push_back(JoinRequestBodies(bodies));
    const std::string& sender = options.sender;
    if (sender.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        ThrowError("The e-mail address on \"My Details\" holds a line break");
    m.senderAddress = sender.substr(0, 255);
    WriteLog({"Combined ", Decimal(addresses.size()), " requests in one mail to ", recipient});
}

}  // namespace tw
