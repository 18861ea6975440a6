#include "request/ClipboardWatcher.h"

#include "base/BaseState.h"
#include "base/Diagnostics.h"
#include "request/RequestState.h"
#include "seat/UserSeat.h"
#include "util/Text.h"
#include "util/Trim.h"

namespace tw {

bool IsAddress(std::string_view text) {
    if (text.find('\r') != std::string::npos) return false;
    // https: most of today's web; the robots fetch it as they fetch http.
    for (const char* prefix : {"http://", "https://", "ftp://", "news:", "gopher://"}) {
        if (StartsWithNoCase(text, prefix)) return true;
    }
    return false;
}

namespace {

bool IsSpaceOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimSpacesAndLineEnds(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpaceOrLineEnd(text[begin])) ++begin;
    while (end > begin && IsSpaceOrLineEnd(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::string RecognisedAddress(const std::string& text) {
    std::string_view address = TrimSpacesAndLineEnds(text);
    if (address.size() >= 2) {
        const char first = address.front();
        const char last = address.back();
        if ((first == '<' && last == '>') || (first == '"' && last == '"') ||
            (first == '\'' && last == '\'')) {
            address = TrimSpacesAndLineEnds(address.substr(1, address.size() - 2));
        }
    }
    // Several lines, or words beside the address, are no address. A mailserver form spells
    // out a whole mail, whose subject and body may hold blanks: only line ends end it.
    const bool mailForm = address.find("mailserver:") != std::string::npos;
    for (char c : address) {
        if (c == '\r' || c == '\n' || (!mailForm && IsSpaceOrLineEnd(c))) return {};
    }
    return IsAddress(address) ? std::string(address) : std::string();
}

intptr_t ClipboardChanged() {
    const intptr_t result =
        platform().sendMessage(watcherState.NextViewer, kWmDrawClipboard, 0, 0);
    // Inside a clipboard read or emptying (this notice was sent while it waits for the
    // clipboard's owner) the pending messages are left for later: run now, a click or a
    // posted event would run in the middle of that read.
    if (!ClipboardUse::inProgress()) platform().processMessages();
    WriteLog("CB change detected");
    if (!baseState.app.DetailsComplete) return result;
    const std::string text = platform().clipboardText();
    if (baseState.diagnostics.SuperDebug && text.size() < kMaxLoggedClipboardText)
        WriteLog({"CB<<<", text, ">>>"});
    if (watcherState.OnClipboardText) watcherState.OnClipboardText(text);
    const std::string address = RecognisedAddress(text);
    if (!address.empty() && address.size() <= kMaxAddressLength && watcherState.OnAddress)
        watcherState.OnAddress(address);
    return result;
}

intptr_t ClipboardChainChanged(WindowHandle removed, WindowHandle next) {
    if (removed == watcherState.NextViewer) {
        watcherState.NextViewer = next;
        return 0;
    }
    return platform().sendMessage(watcherState.NextViewer, kWmChangeCbChain, removed,
                                  static_cast<intptr_t>(next));
}

}  // namespace tw
