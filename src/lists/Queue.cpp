// The queue: requests waiting to be sent, oldest first, and the queue run that sends them.
#include <algorithm>
#include <cctype>
#include <vector>

#include "base/BaseState.h"
#include "base/Diagnostics.h"
#include "lists/Addresses.h"
#include "lists/Lists.h"
#include "lists/ListsState.h"
#include "lists/SendOutcome.h"
#include "platform/Platform.h"
#include "seat/UserSeat.h"
#include "util/ScopeFlag.h"
#include "util/Text.h"

namespace tw {

namespace {

// Takes a sent entry off the queue. Sending lets other events run, which may have changed
// the queue meanwhile (a nested run, a deletion), so the entry is looked up again from the
// head rather than taken to be still the head; when it has gone, nothing is deleted.
void DeleteSentEntry(EntryList& queue, const std::string& sent) {
    queue.erase(queue.find(sent));
}

// Puts an entry refused for good at the end of the queue, behind the ones still to try.
void MoveToEnd(EntryList& queue, const std::string& entry) {
    const int at = queue.find(entry);
    if (at < 0) return;
    queue.erase(at);
    queue.append(entry);
}

}  // namespace

void AddToQueue(EntryList& queue, const std::string& address, bool neverQueue) {
    if (neverQueue) return;
    const std::string entry = NormaliseAddress(address);
    if (IsDuplicate(entry, queue.entries(), ListKind::Queue)) return;
    queue.append(entry);
    seat().notice("Request Queued");
    seat().refresh(SeatPage::Controls);
}

void RemoveFromQueue(EntryList& queue, const std::string& address) {
    const auto& items = queue.entries();
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const std::string& e) { return EqualNoCase(e, address); });
    if (it != items.end()) queue.erase(static_cast<int>(it - items.begin()));
}

void SendQueue(ListSender& sender) {
    ScopeFlag running(listsState.QueueSending);
    const unsigned failuresAtStart = listsState.QueueRunFailures;
    // Each entry is tried at most once in a run, so entries moved to the end are not met again;
    // a run nested in this one (after a fresh request) shares the list.
    std::vector<std::string> own;
    std::vector<std::string>& tried = listsState.TriedThisRun ? *listsState.TriedThisRun : own;
    ScopeFlag<std::vector<std::string>*> share(listsState.TriedThisRun, &tried);
    for (;;) {
        const auto& items = listsState.Queue.entries();
        const auto next = std::find_if(items.begin(), items.end(), [&](const std::string& e) {
            return std::find(tried.begin(), tried.end(), e) == tried.end();
        });
        if (next == items.end()) break;
        const std::string entry = *next;
        // With combining on, the untried entries behind it that go to the same robot with the
        // same subject share its mail (the sender keeps it alone while a send holds the
        // message).
        std::vector<std::string> group(1, entry);
        if (sender.combineQueued()) {
            std::vector<std::string> behind;
            for (auto it = next + 1; it != items.end(); ++it)
                if (std::find(tried.begin(), tried.end(), *it) == tried.end())
                    behind.push_back(*it);
            group = sender.oneMailWith(entry, behind);
        }
        for (const std::string& one : group) tried.push_back(one);
        const SendOutcome outcome = group.size() == 1 ? sender.send(entry)
                                                      : sender.sendSeveral(group);
        if (outcome == SendOutcome::MayPass) {
            // The entries stay where they are, in their order; the user has been warned once,
            // and the run ends.
            ++listsState.QueueRunFailures;
            break;
        }
        for (const std::string& one : group) {
            if (outcome == SendOutcome::Done) {
                DeleteSentEntry(listsState.Queue, one);
            } else if (outcome == SendOutcome::Unsendable) {
                // No later try can send it; the warning gave the reason.
                WriteLog({"Taken off the queue, it cannot be sent: ", one});
                DeleteSentEntry(listsState.Queue, one);
            } else {
                // In their order, so a mail of several keeps its requests' order at the end.
                WriteLog({"Refused for good, moved to the end of the queue: ", one});
                MoveToEnd(listsState.Queue, one);
            }
        }
        if (listsState.QueueRunFailures != failuresAtStart) break;
        platform().processMessages();
        if (listsState.QueueRunFailures != failuresAtStart) break;
    }
}

void SendQueuedNow(ListSender& sender, std::string entry) {
    // The entry stays queued whatever the answer.
    ScopeFlag running(listsState.QueueSending);
    ScopeFlag byHand(listsState.QueueByHand);
    sender.send(entry);
}

}  // namespace tw
