// The hot list: a read-only catalogue of titled addresses, searched by title and requested
// with one button.
#include "lists/Lists.h"
#include "lists/ListsState.h"
#include "lists/SendOutcome.h"
#include "platform/Platform.h"
#include "seat/UserSeat.h"
#include "util/FirstWord.h"
#include "util/Text.h"

namespace tw {

namespace {

constexpr const char* kHotSeparator = " -> ";

}  // namespace

std::string HotTitle(const std::string& entry) {
    const size_t at = entry.find(kHotSeparator);
    return at == std::string::npos ? entry : entry.substr(0, at);
}

std::string HotAddress(const std::string& entry) {
    const size_t at = entry.find(kHotSeparator);
    return at == std::string::npos ? entry : entry.substr(at + 4);
}

int NextHotMatch(const EntryList& hot, const std::string& lookFor, int& from) {
    // An empty look-for text matches nothing.
    while (from < hot.count()) {
        const int at = from++;
        const std::string_view entry = hot.at(at);
        const std::string_view title = entry.substr(0, entry.find(kHotSeparator));
        if (!lookFor.empty() && FindNoCase(title, lookFor) != std::string_view::npos) return at;
    }
    from = 0;
    return -1;
}

void SendPickedRequest(ListSender& sender, const std::string& address) {
    // The hot list holds forecasts and news that change: a repeat is the user's choice, not
    // refused as a duplicate, but asked about when repeats are refused.
    if (sender.checkHistory()) {
        for (const auto& entry : listsState.History.entries()) {
            if (!EqualNoCase(FirstWord(entry), address)) continue;
            if (seat().ask(Concat({"You asked for this on ", HistoryWhen(entry), ". Ask again?"}),
                           3, kMbYesNo) != mrYes)
                return;
            break;
        }
    }
    // Then straight to dispatch: no other question, no queue.
    sender.send(address);
}

}  // namespace tw
