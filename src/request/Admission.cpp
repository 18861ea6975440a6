#include "request/Admission.h"

#include <algorithm>
#include <cctype>

#include "base/Diagnostics.h"
#include "base/fileutil.h"
#include "lists/Addresses.h"
#include "lists/Lists.h"
#include "lists/ListsState.h"
#include "request/Composer.h"
#include "request/Dispatch.h"
#include "request/RequestState.h"
#include "seat/UserSeat.h"
#include "util/InstancesOfCharacters.h"
#include "util/ScopeFlag.h"
#include "util/Text.h"

namespace tw {

namespace {

void Hold(Held::Kind kind, const std::string& address) {
    if (kind == Held::Copied) {
        const auto old = std::find_if(requestState.HeldWork.begin(), requestState.HeldWork.end(),
                                      [](const Held& h) { return h.kind == Held::Copied; });
        if (old != requestState.HeldWork.end()) {
            WriteLog({"Held address replaced: ", old->address});
            requestState.HeldWork.erase(old);
        }
    } else if (kind == Held::QueueRun) {
        for (const auto& h : requestState.HeldWork)
            if (h.kind == Held::QueueRun) return;
    }
    requestState.HeldWork.push_back({kind, address});
    if (kind == Held::QueueRun) {
        WriteLog("Queue run held while sending");
    } else {
        WriteLog({"Held while sending: ", address});
    }
}

}  // namespace

bool ConfirmRequest(AdmissionPort& port, const std::string& address, const std::string& prefix) {
    switch (port.confirmMode()) {
        case 0:
            return port.askByMail(address, prefix);
        case 1: {
            const std::string ext = LowerAscii(UrlExtension(address));
            return ext == "zip" || ext == "exe" ? port.askByMail(address, prefix) : true;
        }
        default:
            // "&Just do it", and no selection at all: the default choice.
            return true;
    }
}

void RequestAddress(AdmissionPort& port, const std::string& given) {
    std::string address = given;
    if (InstancesOfCharacters("/", address) < 3 && !IsMailserverForm(address)) address += "/";
    address = NormaliseAddress(address);

    if (port.enabled()) {
        bool found = IsDuplicate(address, listsState.History.entries(), ListKind::History);
        if (!found) found = IsDuplicate(address, listsState.Queue.entries(), ListKind::Queue);
        if (found && port.checkHistory()) return;
        if (!ConfirmRequest(port, address, "Request ")) return;
        const SendOutcome outcome = port.sendNow(address);
        if (outcome == SendOutcome::Done) {
            port.requestWent();
            RemoveFromQueue(listsState.Queue, address);
            SendQueue(port);
        } else if (outcome != SendOutcome::Unsendable && !listsState.QueueSending) {
            AddToQueue(listsState.Queue, address, port.neverQueue());
        }
        return;
    }
    if (!port.queueWhileDisabled() || port.neverQueue()) return;
    if (IsDuplicate(address, listsState.History.entries(), ListKind::History) &&
        IsDuplicate(address, listsState.Queue.entries(), ListKind::Queue) &&
        port.checkHistory())
        return;
    if (!ConfirmRequest(port, address, "Queue request for ")) return;
    // An address that no try can send does not wait in the queue for one.
    const std::string why = UnsendableReason(address);
    if (!why.empty()) {
        WriteLog({"Not queued: ", why});
        seat().ask(Concat({"This request cannot be sent, so it is not queued:\r\n\r\n", why}), 1,
                   kMbOk);
        return;
    }
    AddToQueue(listsState.Queue, address, port.neverQueue());
}

void AdmitAddress(AdmissionPort& port, const std::string& address) {
    if (requestState.SendingBusy) {
        Hold(Held::Copied, address);
        return;
    }
    RequestAddress(port, address);
    AdmitHeldAddress(port);
}

void RequestPicked(AdmissionPort& port, const std::string& address) {
    if (requestState.SendingBusy) {
        Hold(Held::Picked, address);
        seat().notice("Request held: it goes out after the mail being sent");
        return;
    }
    SendPickedRequest(port, address);
    AdmitHeldAddress(port);
}

void RequestQueueRun(AdmissionPort& port) {
    if (requestState.SendingBusy) {
        Hold(Held::QueueRun, {});
        seat().notice("The queue goes out after the mail being sent");
        return;
    }
    {
        ScopeFlag byHand(listsState.QueueByHand);
        SendQueue(port);
    }
    seat().refresh(SeatPage::Controls);
    AdmitHeldAddress(port);
}

void AdmitHeldAddress(AdmissionPort& port) {
    // Only the outermost call drains, so a held address never jumps ahead of the send that
    // was running when it came.
    if (requestState.Admitting) return;
    ScopeFlag admitting(requestState.Admitting);
    while (!requestState.SendingBusy && !requestState.HeldWork.empty()) {
        const Held next = std::move(requestState.HeldWork.front());
        requestState.HeldWork.erase(requestState.HeldWork.begin());
        switch (next.kind) {
            case Held::Copied:
                WriteLog({"Admitting held address: ", next.address});
                RequestAddress(port, next.address);
                break;
            case Held::Picked:
                WriteLog({"Requesting held pick: ", next.address});
                SendPickedRequest(port, next.address);
                break;
            case Held::QueueRun:
                WriteLog("Running held queue run");
                {
                    ScopeFlag byHand(listsState.QueueByHand);
                    SendQueue(port);
                }
                seat().refresh(SeatPage::Controls);
                break;
        }
    }
}

}  // namespace tw
