#include "request/Dispatch.h"

#include <exception>
#include <memory>

#include "app/Diagnostics.h"
#include "app/Globals.h"
#include "app/Settings.h"
#include "app/SmtpSignIn.h"
#include "app/props.h"
#include "lists/Lists.h"
#include "platform/SmtpAddress.h"
#include "request/Composer.h"
#include "util/prgress.h"

namespace tw {

std::string CurrentRequestAddress;

namespace {

// The progress window of the requests: made at the first one and then only shown and hidden,
// since making a window costs more than the rest of a request's way to the server. Hidden by
// the mail-sent event, the don't-send display or a failure, whichever comes first.
std::unique_ptr<TfrmProgress> Progress;

void SetBar(int position) {
    if (Progress) Progress->ProgressBar1.setPosition(position);
}

void FreeProgress() {
    if (!Progress) return;
    Progress->hide();
    if (frmProgress == Progress.get()) frmProgress = nullptr;
}

// Each event handler: nothing at all while a plain mail goes out; otherwise the step's text,
// the bar, and one round of pending messages so the progress window repaints.
void Step(const char* operation, int bar = -1) {
    if (bar >= 0) SetBar(bar);
    SetCurrentOperation(operation);
}

// The label shows the end of the address: "..." and its last 29 characters.
std::string ProgressLabel(const std::string& address) {
    return "..." + (address.size() > 29 ? address.substr(address.size() - 29) : address);
}

// What don't-send mode shows instead of sending: recipient, subject, then the body.
std::string RequestPreview(const MailMessage& message) {
    std::string head =
        (message.recipients.empty() ? std::string() : message.recipients[0].address) + "\r\n" +
        message.subject + "\r\n";
    if (head.size() > 255) head.resize(255);
    std::string text = head;
    for (const auto& entry : message.body) text += entry + "\r\n";
    return text + "\r\n";
}

}  // namespace

void ConfigureSmtp(TfrmProps& form) {
    SmtpClient& smtp = form.msSMTP1;
    const auto server = ParseSmtpServer(form.txtSMTP.text());
    // A server box that is no host[:port] is left to fail at the connection, naming it.
    smtp.host = server ? server->host : form.txtSMTP.text();
    smtp.port = server ? server->port : 25;
    ConfigureSecurity(form, smtp);
}

void AttachSmtpEvents(TfrmProps& form) {
    SmtpClient& smtp = form.msSMTP1;
    smtp.message = &form.msMessage1;
    smtp.logFile = ProgramFolder + "SMTP.LOG";
    auto handler = [](auto body) {
        return [body](auto... args) {
            if (QuietSend) return;
            body(args...);
            platform().processMessages();
        };
    };
    smtp.onOpen = handler([] { Step("Openning"); });
    smtp.onPrepare = handler([] { Step("Preparing", 40); });
    smtp.onSending = handler([] { Step("Sending", 60); });
    smtp.onProgress = handler([](int) { Step("Progress", 80); });
    smtp.onMailSent = handler([&form] {
        const auto& to = form.msMessage1.recipients;
        AddToHistory(form, to.empty() ? std::string() : to[0].address, CurrentRequestAddress);
        form.lstHistory.setTopIndex(0);
        Step("Sent", 100);
        platform().processMessages();
        FreeProgress();
    });
    smtp.onClosing = handler([] { Step("Closing"); });
    smtp.onClosed = handler([] { Step("Close"); });
}

void ReleaseProgressWindow() {
    FreeProgress();
    Progress.reset();
}

bool SendRequest(TfrmProps& form, const std::string& address) {
    // The message and the connection are shared: a send never starts inside another one.
    if (SendingBusy) {
        WriteLog("Busy sending; not sent now: " + address);
        return false;
    }
    SendingBusy = true;
    try {
        if (!PrepareRequest(form, address)) {
            SendingBusy = false;
            return true;
        }
        if (Progress) {
            Progress->PlaceNearPointer();
        } else {
            Progress = std::make_unique<TfrmProgress>();
        }
        Progress->ProgressBar1.setPosition(0);
        Progress->show();
        frmProgress = Progress.get();
        Progress->Label1.setText(ProgressLabel(address));
        WriteLog("Requesting");
        SetBar(12);
        if (!DontSendMode) form.msSMTP1.connect();
        SetCurrentOperation("Connection Open");
        SetBar(25);
        CurrentRequestAddress = address;
        if (DontSendMode) {
            platform().messageDlg(RequestPreview(form.msMessage1), MsgDlgType::Custom, mbOK, 0);
        } else {
            form.msSMTP1.send();
            ++RequestCount;
        }
        FreeProgress();
        SendingBusy = false;
        return true;
    } catch (const std::exception& e) {
        // The user sees the last step reached and why the server or the connection refused
        // (the same line goes to the debug log).
        ReportWarning("Request Failed",
                      "The last successful operation was <" + CurrentOperation + ">: " + e.what(),
                      9002);
    } catch (...) {
        ReportWarning("Request Failed",
                      "The last successful operation was <" + CurrentOperation + ">", 9002);
    }
    FreeProgress();
    SendingBusy = false;
    return false;
}

}  // namespace tw
