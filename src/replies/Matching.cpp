#include "replies/Matching.h"
#include "util/Text.h"

#include <cctype>
#include <string_view>

namespace tw::replies {

namespace {

// Characters that carry an address on, so that a match must not stop before them.
bool ContinuesAddress(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || std::string_view("_-%?=&~+").find(c) != std::string_view::npos;
}

// Whether `needle` occurs in `text` ending there: the next character neither continues the
// address nor is a slash followed by more of it.
// Letter case is ignored.
bool FoundWhole(std::string_view text, std::string_view needle) {
    if (needle.empty()) return false;
    for (size_t at = FindNoCase(text, needle); at != std::string::npos;
         at = FindNoCase(text, needle, at + 1)) {
        size_t end = at + needle.size();
        if (end < text.size() && text[end] == '/' && needle.back() != '/') ++end;
        if (end >= text.size() || (!ContinuesAddress(text[end]) && text[end] != '/')) return true;
    }
    return false;
}

// The address without its scheme ("http://"), as some robots quote it.
std::string_view WithoutScheme(std::string_view address) {
    const size_t at = address.find("://");
    return at == std::string::npos ? std::string_view() : address.substr(at + 3);
}

}  // namespace

const RobotAddresses* RobotOfSender(const std::string& from,
                                    const std::vector<RobotAddresses>& robots) {
    if (from.empty()) return nullptr;
    for (const RobotAddresses& r : robots) {
        for (const std::string& address : r.replyFrom) {
            if (EqualNoCase(address, from)) return &r;
        }
    }
    return nullptr;
}

int MatchReply(const mail::ReplyHead& head, std::string_view senderRobot,
               const std::vector<SentRequest>& requests) {
    const std::string text = Concat({head.subject, "\r\n", head.firstLines});
    int best = -1;
    size_t bestLength = 0;
    bool bestFromRobot = false;
    for (size_t i = 0; i < requests.size(); ++i) {
        const SentRequest& r = requests[i];
        const std::string& address = r.address;
        // The command holds the address, so it scores as the address does; the address
        // quoted without its scheme scores less than the whole one.
        size_t length = 0;
        if (FoundWhole(text, r.command) || FoundWhole(text, address)) {
            length = 2 * address.size();
        } else if (FoundWhole(text, WithoutScheme(address))) {
            length = 2 * WithoutScheme(address).size();
        }
        if (length == 0) continue;
        const bool fromRobot = !senderRobot.empty() && EqualNoCase(r.robot, senderRobot);
        // Newest first: a later entry wins only when it is better, never on a tie.
        if (best < 0 || length > bestLength ||
            (length == bestLength && fromRobot && !bestFromRobot)) {
            best = static_cast<int>(i);
            bestLength = length;
            bestFromRobot = fromRobot;
        }
    }
    return best;
}

SentRequest RequestOfHistoryEntry(const std::string& entry) {
    SentRequest r;
    const size_t via = entry.find(" via ");
    r.address = entry.substr(0, via == std::string::npos ? entry.find(' ') : via);
    if (via != std::string::npos) {
        const size_t from = via + 5;
        const size_t on = entry.find(" on ", from);
        r.robot = entry.substr(from, on == std::string::npos ? std::string::npos : on - from);
    }
    return r;
}

}  // namespace tw::replies
