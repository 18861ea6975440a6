#include "request/Admission.h"

#include <algorithm>
#include <cctype>

#include "app/Diagnostics.h"
#include "app/Globals.h"
#include "app/props.h"
#include "extras/PlainMail.h"
#include "lists/Lists.h"
#include "request/Addresses.h"
#include "request/Composer.h"
#include "request/Dispatch.h"
#include "util/InstancesOfCharacters.h"
#include "util/ShowMessageBox.h"
#include "util/fileutil.h"

namespace tw {

namespace {

// The newest address that arrived while a request was being sent.
std::string HeldAddress;
bool Admitting = false;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool AskByMail(TfrmProps& form, const std::string& address, const std::string& prefix) {
    const int top = form.top();
    form.setBounds(form.left(), top - 5000, form.width(), form.height());
    platform().setTopmost(form, false);
    const int answer = ShowMessageBox(prefix + address + " by e-mail?", 3, kMbYesNo);
    form.setBounds(form.left(), top, form.width(), form.height());
    return answer == mrYes;
}

bool ConfirmRequest(TfrmProps& form, const std::string& address, const std::string& prefix) {
    switch (form.optConfirm.itemIndex()) {
        case 0:
            return AskByMail(form, address, prefix);
        case 1: {
            const std::string ext = Lower(UrlExtension(address));
            return ext == "zip" || ext == "exe" ? AskByMail(form, address, prefix) : true;
        }
        default:
            // "&Just do it", and no selection at all: the default choice.
            return true;
    }
}

void RequestAddress(TfrmProps& form, const std::string& given) {
    std::string address = given;
    if (InstancesOfCharacters("/", address) < 3 && !IsMailserverForm(address)) address += "/";
    address = NormaliseAddress(address);

    if (form.optEnabled.itemIndex() == 0) {
        bool found = IsDuplicate(address, form.lstHistory.items(), ListKind::History);
        if (!found) found = IsDuplicate(address, form.lstQueue.items(), ListKind::Queue);
        if (found && form.chkCheckHistory.checked()) return;
        if (!ConfirmRequest(form, address, "Request ")) return;
        if (SendRequest(form, address)) {
            SendTestMessage(form);
            RemoveFromQueue(form, address);
            SendQueue(form);
        } else if (!QueueSending) {
            AddToQueue(form, address);
        }
        return;
    }
    if (!form.chkNotEnabled.checked() || form.chkNever.checked()) return;
    if (IsDuplicate(address, form.lstHistory.items(), ListKind::History) &&
        IsDuplicate(address, form.lstQueue.items(), ListKind::Queue) &&
        form.chkCheckHistory.checked())
        return;
    if (ConfirmRequest(form, address, "Queue request for ")) AddToQueue(form, address);
}

void AdmitAddress(TfrmProps& form, const std::string& address) {
    if (SendingBusy) {
        if (!HeldAddress.empty()) WriteLog("Held address replaced: " + HeldAddress);
        HeldAddress = address;
        WriteLog("Held while sending: " + address);
        return;
    }
    RequestAddress(form, address);
    AdmitHeldAddress(form);
}

void AdmitHeldAddress(TfrmProps& form) {
    // Only the outermost call drains, so a held address never jumps ahead of the send that
    // was running when it came.
    if (Admitting) return;
    struct Scope {
        Scope() { Admitting = true; }
        ~Scope() { Admitting = false; }
    } scope;
    while (!SendingBusy && !HeldAddress.empty()) {
        const std::string next = std::move(HeldAddress);
        HeldAddress.clear();
        WriteLog("Admitting held address: " + next);
        RequestAddress(form, next);
    }
}

}  // namespace tw
