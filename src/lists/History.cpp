// The history: the requests sent, newest first, with the gateway and the moment of sending.
#include "base/BaseState.h"
#include "lists/Lists.h"
#include "lists/ListsState.h"
#include "lists/SendOutcome.h"
#include "platform/Platform.h"
#include "util/FirstWord.h"
#include "util/Text.h"
#include "util/Trim.h"

namespace tw {

namespace {

// The text after the first `separator`. Without one, the text from the character at the
// separator's length on (the fifth for " via ", the fourth for " on "), as a search that
// finds nothing at position 0 would give.
std::string After(const std::string& line, std::string_view separator) {
    const size_t at = line.find(separator);
    const size_t from = at == std::string::npos ? separator.size() - 1 : at + separator.size();
    return from < line.size() ? line.substr(from) : std::string();
}

}  // namespace

void AddToHistory(const std::string& server, const std::string& url) {
    const double now = platform().now();
    listsState.History.insert(
        0, Concat({Trim(url), " via ", server, " on ", platform().formatShortDate(now), " ",
                   platform().formatLongTime(now)}));
    listsState.LastHistoryTime = now;
    listsState.History.cutTo(HistoryLimit);
}

std::string HistoryWhen(const std::string& entry) {
    return After(entry, " on ");
}

namespace {

// The request of an entry: all before " via " (a mail form, such as a weather request, holds
// blanks), else its first word.
std::string RequestOfEntry(const std::string& entry) {
    const size_t via = entry.find(" via ");
    return std::string(via == std::string::npos ? FirstWord(entry)
                                                : std::string_view(entry).substr(0, via));
}

}  // namespace

std::string HistoryDetail(const std::string& entry) {
    return Concat({RequestOfEntry(entry), "\r\n\n", "Via: ", FirstWord(After(entry, " via ")),
                   "\r\n\n", "Date/Time: ", After(entry, " on ")});
}

void RequestAgain(ListSender& sender, const std::string& entry) {
    // The request only, never the whole line.
    const std::string address = RequestOfEntry(entry);
    if (address.empty()) return;
    const SendOutcome outcome = sender.send(address);
    if (outcome == SendOutcome::MayPass || outcome == SendOutcome::RefusedForGood)
        AddToQueue(listsState.Queue, address, sender.neverQueue());
}

}  // namespace tw
