#include "extras/PlainMail.h"

#include <exception>
#include <memory>

#include "app/Globals.h"
#include "app/SendViaChoice.h"
#include "app/SendingPages.h"
#include "app/Settings.h"
#include "app/SmtpSignIn.h"
#include "app/UsageBooking.h"
#include "app/props.h"
#include "app/readastr.h"
#include "base/Diagnostics.h"
#include "base/ShowMessageBox.h"
#include "base/fileutil.h"
#include "mail/MailMessage.h"
#include "mail/SmtpClient.h"
#include "platform/Connection.h"
#include "platform/FileSystem.h"
#include "request/Admission.h"
#include "request/Dispatch.h"
#include "request/DispatchRoute.h"
#include "servers/ServerDefinitions.h"
#include "util/ScopeFlag.h"
#include "util/Text.h"
#include "util/replace.h"

namespace tw {

namespace {

std::string ReadProgramFile(const std::string& name) {
    try {
        return ReadFileString(state.app.ProgramFolder + name);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string NewsletterAddress() { return ReadSettingString("General", "NewsletterAddress", ""); }

std::string TestMessageFlagPath() {
    // Beside the settings file (the user's own folder, or the program folder of a portable
    // copy): a folder the user may write, unlike the current folder of a program started from
    // the Windows folder.
    const size_t slash = state.app.SettingsFile.find_last_of("\\/");
    const std::string_view folder = state.app.SettingsFile;
    return Concat({slash == std::string::npos ? std::string_view() : folder.substr(0, slash + 1),
                   "Test Message.Flg"});
}

bool SendPlainMail(TfrmProps& form, bool newsletter, const std::string& recipient,
                   std::string_view subject, const std::string& body, std::string* error) {
    if (state.request.SendingBusy) {
        if (error) *error = "A request is being sent; try again in a moment.";
        return false;
    }
    // The whole mail counts as a send: an address copied meanwhile is held and goes out after
    // it, and the request bookkeeping keeps quiet.
    ScopeFlag busy(state.request.SendingBusy);
    ScopeFlag quiet(state.request.QuietSend);
    // A message of its own, so nothing that runs during the socket waits can change it.
    // (The SMTP route gives the client this message and puts the request's back after.)
    MailMessage m;
    try {
        m.recipients.push_back({recipient, ""});
        const std::string list = NewsletterAddress();
        if (newsletter && !list.empty()) m.bccRecipients.push_back({list, "Velmora Newsletter Request"});
        m.subject = subject.substr(0, 255);
        m.body.push_back(body);
        m.senderAddress = form.txtEmail.text();
        const auto route =
            state.request.Dispatch->route(form.optSendVia.itemIndex(), form.txtOutboxFolder.text());
        if (route->raisesSentEvent())
            ConfigureSmtp(SmtpSettingsFrom(form), state.request.Dispatch->smtp);
        // Booked as a test mail however the send ends.
        const auto link = std::make_shared<LinkCounter>();
        ScopeFlag<std::shared_ptr<LinkCounter>> counted(state.request.Dispatch->smtp.counter, link);
        ScopeExit book([&] {
            BookLink(usage::Cause::TestMail, {}, link->sent + route->handedOver, link->received);
        });
        route->deliver(m);
        return true;
    } catch (const std::exception& e) {
        WriteLog({"Plain mail not sent: ", e.what()});
        if (error) *error = e.what();
    } catch (...) {
        if (error) *error = "Unknown error";
    }
    return false;
}

void btnFSendClick(TfrmProps& form) {
    const std::string me = form.txtMyName.text();
    const std::string body = Concat({"From: ", me, "   To: ", form.txtFName.text(), "\r\n\n",
                                     ReadProgramFile("Friend.Txt"), "\r\n\n", me});
    if (SendPlainMail(form, false, form.txtFemail.text(), "Using this \"Tarnwick\" software",
                      body))
        ShowMessageBox("Message sent.", 4, kMbOk);
    else
        ShowMessageBox("Problem sending message. Try again later", 1, kMbOk);
    AdmitHeldAddress(form);
}

void SendTestMessage(TfrmProps& form) {
    const std::string flag = TestMessageFlagPath();
    if (fileExists(flag)) return;
    const std::string text =
        ReplaceAll("\xFE", ReadProgramFile("Test Message.Txt"), state.servers.DistributionTag);
    if (!SendPlainMail(form, state.settings.NewsLetterRequest == 2, form.txtEmail.text(),
                       "Test Message from your copy of Tarnwick", text))
        return;
    WriteFileString(flag, " ");
    state.settings.NewsLetterRequest = 3;
    SaveNewsletterState();
}

}  // namespace tw
