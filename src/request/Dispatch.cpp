#include "request/Dispatch.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>

#include "base/BaseState.h"
#include "base/Diagnostics.h"
#include "lists/Lists.h"
#include "lists/ListsState.h"
#include "mail/SmtpAddress.h"
#include "platform/Connection.h"
#include "request/Combine.h"
#include "request/Composer.h"
#include "request/DispatchRoute.h"
#include "request/RequestState.h"
#include "request/SmtpSettings.h"
#include "request/UsageBook.h"
#include "seat/UserSeat.h"
#include "util/ScopeFlag.h"
#include "util/Text.h"

namespace tw {

namespace {

void SetBar(int position) {
    seat().progressStep(position);
}

void HideProgress() {
    seat().progressEnd();
}

// Each event handler: nothing at all while a plain mail goes out; otherwise the step's text,
// the bar, and one round of pending messages so the progress window repaints.
void Step(const char* operation, int bar = -1) {
    if (bar >= 0) SetBar(bar);
    SetCurrentOperation(operation);
}

// The handler of each of the SMTP client's events: one type for all of them. The mail sent
// (no operation) records the request; every other event does nothing while a plain mail goes
// out, and otherwise shows its step.
struct StepEvent {
    const char* operation;
    int bar;
    void operator()() const {
        if (!operation) {
            RequestSent();
            return;
        }
        if (requestState.QuietSend) return;
        Step(operation, bar);
        platform().processMessages();
    }
    void operator()(int) const { (*this)(); }
};

// The label shows the end of the address: "..." and its last 29 characters.
std::string ProgressLabel(const std::string& address) {
    const std::string_view end = address;
    return Concat({"...", address.size() > 29 ? end.substr(address.size() - 29) : end});
}

// Each line and a line end after it.
void AppendLines(std::string& text, const std::vector<std::string>& lines) {
    for (const auto& line : lines) text.append(line).append("\r\n");
}

// What don't-send mode shows instead of sending: recipient, subject, then the body.
std::string RequestPreview(const MailMessage& message) {
    std::string text = Concat(
        {message.recipients.empty() ? std::string_view() : message.recipients[0].address, "\r\n",
         message.subject, "\r\n"});
    if (text.size() > 255) text.resize(255);
    AppendLines(text, message.body);
    text += "\r\n";
    return text;
}

// The user sees the last step reached and why the server or the connection refused (the same
// line goes to the debug log).
void Warn(const char* why) {
    ReportWarning(
        "Request Failed",
        Concat({"The last successful operation was <", baseState.diagnostics.CurrentOperation, ">",
                why ? ": " : "", why ? why : ""}),
        9002);
}

// A 5xx reply to a recipient or to the mail's text refuses this mail for good; any other
// refusal (the greeting, the sign-in, the sender, a 4xx reply) may pass or is the user's to
// mend. The step is the last command the dialogue shows before the refusal.
bool RefusedForGood(const SmtpClient& smtp, const SmtpError& error) {
    if (error.code() / 100 != 5) return false;
    const auto& lines = smtp.dialogue();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->rfind("C: ", 0) != 0 || *it == "C: QUIT") continue;
        return it->rfind("C: RCPT TO:", 0) == 0 || *it == "C: .";
    }
    return false;
}

// The first lines of a text for a question, each cut short, control bytes shown as "?".
std::string FirstLines(const std::string& text, int count) {
    std::string out;
    std::size_t from = 0;
    for (int n = 0; n < count && from < text.size(); ++n) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const bool cut = line.size() > 72;
        if (cut) line = line.substr(0, 72);
        out += "    ";
        for (char c : line) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
        out += cut ? "...\r\n" : "\r\n";
        from = end + 1;
    }
    if (from < text.size()) out += "    ...\r\n";
    return out;
}

// A mailserver form names its own recipient and text: a mail to anyone but the robots goes
// out from the user's account only when the user says so.
bool ConfirmForeignRecipient(const std::vector<std::string>& robots) {
    const MailMessage& m = requestState.Dispatch->message;
    // A web address holding a form is both: a request to the pages robot and the form.
    const auto stranger =
        std::find_if(m.recipients.begin(), m.recipients.end(),
                     [&](const MailAddress& r) { return !IsKnownRobot(robots, r.address); });
    if (stranger == m.recipients.end()) return true;
    const std::string& to = stranger->address;
    WriteLog({"Asking before a mail to ", to});
    std::string text = Concat({"Subject: ", m.subject, "\r\n"});
    AppendLines(text, m.body);
    const std::string question = Concat({"This request asks to send a mail from your account to ",
                                         to, ", which is not one of your robots:\r\n\r\n",
                                         FirstLines(text, 7), "\r\nSend this mail?"});
    return seat().ask(question, 3, kMbYesNo) == mrYes;
}

// Once the month's budget is used up a new request waits in the queue (the user may still send
// it from there by hand).
bool QueuedOverBudget(const std::string& address) {
    if (!OverBudgetNow()) return false;
    if (requestState.CombinedRequests) {
        for (const auto& one : *requestState.CombinedRequests)
            AddToQueue(listsState.Queue, one, false);
    } else {
        AddToQueue(listsState.Queue, address, false);
    }
    WriteLog({usage::kOverBudgetQueued, ": ", address});
    seat().notice(usage::kOverBudgetQueued);
    return true;
}

}  // namespace

void AttachSmtpEvents(Dispatcher& dispatcher) {
    SmtpClient& smtp = dispatcher.smtp;
    smtp.message = &dispatcher.message;
    smtp.logFile = baseState.app.ProgramFolder + "SMTP.LOG";
    smtp.onOpen = StepEvent{"Openning", -1};
    smtp.onPrepare = StepEvent{"Preparing", 40};
    smtp.onSending = StepEvent{"Sending", 60};
    smtp.onProgress = StepEvent{"Progress", 80};
    smtp.onMailSent = StepEvent{nullptr, 0};
    smtp.onClosing = StepEvent{"Closing", -1};
    smtp.onClosed = StepEvent{"Close", -1};
}

void RecordSentRequest() {
    const auto& to = requestState.Dispatch->message.recipients;
    const std::string robot = to.empty() ? std::string() : to[0].address;
    if (requestState.CombinedRequests) {
        // In their order, so the last one is on top as when they go one by one.
        for (const auto& address : *requestState.CombinedRequests) AddToHistory(robot, address);
    } else {
        AddToHistory(robot, requestState.CurrentRequestAddress);
    }
    seat().refresh(SeatPage::History);
}

SendOutcome SendCombinedRequests(const SendSettings& settings,
                                 const std::vector<std::string>& addresses) {
    if (addresses.empty()) return SendOutcome::Done;
    if (addresses.size() == 1) return SendRequest(settings, addresses.front());
    // Not while another send runs: that one's mail must keep its own history entry.
    if (requestState.SendingBusy) return SendRequest(settings, addresses.front());
    ScopeFlag combined(requestState.CombinedRequests, &addresses);
    return SendRequest(settings, addresses.front());
}

void RequestSent() {
    if (requestState.QuietSend) return;
    RecordSentRequest();
    Step("Sent", 100);
    platform().processMessages();
    HideProgress();
    platform().processMessages();
}

void ReleaseDispatcher() {
    requestState.Dispatch.reset();
}

bool IsKnownRobot(const std::vector<std::string>& robots, const std::string& recipient) {
    for (const auto& robot : robots)
        if (!robot.empty() && EqualNoCase(robot, recipient)) return true;
    return false;
}

SendOutcome SendRequest(const SendSettings& settings, const std::string& address) {
    // The message and the connection are shared: a send never starts inside another one.
    if (requestState.SendingBusy) {
        WriteLog({"Busy sending; not sent now: ", address});
        return SendOutcome::MayPass;
    }
    if (QueuedOverBudget(address)) return SendOutcome::MayPass;
    ScopeFlag busy(requestState.SendingBusy);
    Dispatcher& dispatcher = *requestState.Dispatch;
    SendOutcome failed = SendOutcome::MayPass;
    try {
        bool ready = false;
        try {
            if (requestState.CombinedRequests) {
                PrepareCombinedRequest(settings.options, dispatcher,
                                       *requestState.CombinedRequests);
                ConfigureSmtp(settings.smtp, dispatcher.smtp);
                ready = true;
            } else {
                const RequestOptions& options = settings.options;
                ready = PrepareRequest(options, ReadChosenRobots(options), dispatcher.message,
                                       address);
                ConfigureSmtp(settings.smtp, dispatcher.smtp);
            }
        } catch (const UnsendableAddress&) {
            failed = SendOutcome::Unsendable;
            throw;
        }
        if (!ready) return SendOutcome::Done;
        if (IsMailserverForm(address) && !ConfirmForeignRecipient(settings.robots)) {
            WriteLog({"Mailserver form not sent: ", address});
            dispatcher.message.clear();
            return SendOutcome::Done;
        }
        seat().progressStart(ProgressLabel(address));
        WriteLog("Requesting");
        SetBar(12);
        requestState.CurrentRequestAddress = address;
        if (baseState.diagnostics.DontSendMode) {
            SetCurrentOperation("Connection Open");
            SetBar(25);
            platform().messageDlg(RequestPreview(dispatcher.message), MsgDlgType::Custom, mbOK, 0);
        } else {
            const auto route =
                dispatcher.route(settings.sendVia, settings.outboxFolder);
            // What the mail carried is booked to its robot however the send ends: a refused
            // mail has crossed the link too.
            const auto& to = dispatcher.message.recipients;
            const std::string robot = to.empty() ? std::string() : to[0].address;
            const auto link = std::make_shared<LinkCounter>();
            ScopeFlag<std::shared_ptr<LinkCounter>> counted(dispatcher.smtp.counter, link);
            ScopeExit book([&] {
                BookLink(usage::Cause::Request, robot, link->sent + route->handedOver,
                         link->received);
            });
            if (route->raisesSentEvent()) {
                dispatcher.smtp.connect();
                SetCurrentOperation("Connection Open");
                SetBar(25);
                dispatcher.smtp.send();
            } else {
                SetCurrentOperation("Handing over");
                SetBar(25);
                route->deliver(dispatcher.message);
                RequestSent();
            }
            ++baseState.settings.RequestCount;
        }
        HideProgress();
        return SendOutcome::Done;
    } catch (const SmtpError& e) {
        if (RefusedForGood(dispatcher.smtp, e)) failed = SendOutcome::RefusedForGood;
        Warn(e.what());
    } catch (const std::exception& e) {
        Warn(e.what());
    } catch (...) {
        Warn(nullptr);
    }
    HideProgress();
    return failed;
}

}  // namespace tw
