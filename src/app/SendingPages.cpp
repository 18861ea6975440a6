#include "app/SendingPages.h"

#include <string>

#include "app/ProgramState.h"
#include "app/SendViaChoice.h"
#include "app/SmtpSignIn.h"
#include "app/UsageBooking.h"
#include "app/props.h"
#include "base/ShowMessageBox.h"
#include "extras/PlainMail.h"
#include "platform/Platform.h"
#include "request/Admission.h"
#include "request/ClipboardWatcher.h"
#include "seat/UserSeat.h"
#include "util/Text.h"
#include "util/Trim.h"

namespace tw {

RequestOptions RequestOptionsFrom(const TfrmProps& form) {
    const auto& history = state.lists.History;
    return {form.cboHTTPServersPages.text(),
            form.cboHTTPServersBinary.text(),
            form.cboFTPservers.text(),
            state.servers,
            form.txtEmail.text(),
            state.settings.BinaryFormat,
            state.settings.SplitFiles,
            state.settings.ChunkSize,
            history.empty() ? std::string() : history.at(0),
            state.lists.LastHistoryTime};
}

SendSettings SendSettingsFrom(TfrmProps& form) {
    // Each part made in its place.
    SendSettings settings{RequestOptionsFrom(form), SmtpSettingsFrom(form),
                          form.optSendVia.itemIndex(), form.txtOutboxFolder.text(), {}};
    for (const ComboBox* list :
         {&form.cboHTTPServersPages, &form.cboHTTPServersBinary, &form.cboFTPservers})
        settings.robots.insert(settings.robots.end(), list->items().begin(), list->items().end());
    return settings;
}

SendOutcome SendRequest(TfrmProps& form, const std::string& address) {
    return SendRequest(SendSettingsFrom(form), address);
}

SendOutcome SendCombinedRequests(TfrmProps& form, const std::vector<std::string>& addresses) {
    return SendCombinedRequests(SendSettingsFrom(form), addresses);
}

SendOutcome WindowAdmission::sendNow(const std::string& address) {
    return SendRequest(form_, address);
}

int WindowAdmission::confirmMode() {
    return form_.optConfirm.itemIndex();
}

bool WindowAdmission::enabled() {
    return form_.optEnabled.itemIndex() == 0;
}

bool WindowAdmission::queueWhileDisabled() {
    return form_.chkNotEnabled.checked();
}

bool WindowAdmission::askByMail(const std::string& address, const std::string& prefix) {
    TfrmProps& form = form_;
    const int top = form.top();
    form.setBounds(form.left(), top - 5000, form.width(), form.height());
    platform().setTopmost(form, false);
    // A request about to go out says what its answer will cost, as far as earlier ones tell.
    const bool request = prefix == "Request ";
    const int answer = seat().ask(Concat({prefix, address, " by e-mail?",
                                          request ? "\r\n\r\nThe answer: " : "",
                                          request ? ReplyEstimateText(address) : std::string()}),
                                  3, kMbYesNo);
    form.setBounds(form.left(), top, form.width(), form.height());
    return answer == mrYes;
}

void WindowAdmission::requestWent() {
    SendTestMessage(form_);
}

void RequestAddress(TfrmProps& form, const std::string& address) {
    WindowAdmission port(form);
    RequestAddress(port, address);
}

void AdmitAddress(TfrmProps& form, const std::string& address) {
    WindowAdmission port(form);
    AdmitAddress(port, address);
}

void AdmitHeldAddress(TfrmProps& form) {
    WindowAdmission port(form);
    AdmitHeldAddress(port);
}

void RequestPicked(TfrmProps& form, const std::string& address) {
    WindowAdmission port(form);
    RequestPicked(port, address);
}

void RequestQueueRun(TfrmProps& form) {
    WindowAdmission port(form);
    RequestQueueRun(port);
}

void btnGoClick(TfrmProps& form) {
    std::string text = Trim(form.txtURL.text());
    const std::string head = LowerAscii(std::string_view(text).substr(0, 4));
    if (head == "ftp.") {
        text.insert(0, "ftp://");
    } else if (head == "www.") {
        text.insert(0, "http://");
    }
    form.txtURL.setText(text);
    if (IsAddress(text)) {
        if (state.watcher.OnAddress) state.watcher.OnAddress(text);
    } else {
        ShowMessageBox("The URL you entered is either invalid or not supported", 1, kMbOk);
    }
}

void btnTestMailClick(TfrmProps& form) {
    const std::string to = form.txtEmail.text();
    const bool smtp = SendsThroughSmtp(form);
    if (to.empty() || (smtp && form.txtSMTP.text().empty())) {
        ShowMessageBox(smtp ? "Fill in your address and your SMTP server first."
                            : "Fill in your address first.",
                       0, kMbOk);
        return;
    }
    if (!form.CheckEmailAddress()) return;
    std::string why;
    if (SendPlainMail(form, false, to, "Tarnwick test mail",
                      smtp ? "This mail shows that Tarnwick can send through your SMTP server.\r\n"
                           : "This mail shows that Tarnwick can hand its mail to your mail "
                             "program.\r\n",
                      &why))
        ShowMessageBox(
            Concat({"The test mail went to ", to, ". It should arrive in your mailbox soon."}), 2,
            kMbOk);
    else
        ShowMessageBox(Concat({"The test mail could not be sent:\r\n\r\n", why}), 1, kMbOk);
    AdmitHeldAddress(form);
}

}  // namespace tw
