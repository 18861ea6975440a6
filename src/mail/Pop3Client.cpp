// The POP3 side of fetching replies (RFC 1939, RFC 2449, RFC 2595): sign in over TLS, list
// the mailbox by UIDL, read the head of each mail not fetched before (TOP n 0) and fetch only
// robots' replies received within the days wanted (RETR, streamed into the spool). Mail whose
// head showed it is no reply is remembered by UIDL (NotReplies.Dat) and not read again. Mail
// is deleted only when the user asked for it, and then only a robot's reply whose head was
// read in this session.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "mail/FetchSources.h"
#include "mail/FetchWire.h"
#include "mail/MailHead.h"
#include "mail/Pop3Response.h"
#include "platform/Platform.h"
#include "util/Text.h"

namespace tw::mail {

namespace {

constexpr std::size_t kMaxHead = 256 * 1024;  // head bytes kept of one TOP answer
constexpr std::size_t kMaxMessages = 100000;  // UIDL lines taken from one mailbox

struct Listed {
    unsigned long number = 0;
    std::string uidl;
    std::string key;     // "pop3:<host>:<user>:<uidl>"
    bool twice = false;  // the listing gives the UIDL to more than one mail
};

// The lines of a multi-line answer, each without its LF and a CR at its end; a last line
// without its end counts.
template <typename Each>
void ForEachLine(std::string_view text, Each&& each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(line);
    }
}

// 1 to `maxDigits` decimal digits and nothing else.
bool ReadNumber(std::string_view text, std::size_t maxDigits, unsigned long long& n) {
    if (text.empty() || text.size() > maxDigits) return false;
    n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// "<number> <rest>" of a LIST or UIDL line, the rest without the blanks after it; false when
// the number is not 1 to 9 digits.
bool SplitNumbered(std::string_view line, unsigned long& number, std::string_view& rest) {
    const std::size_t sp = line.find(' ');
    unsigned long long n = 0;
    if (sp == std::string_view::npos || !ReadNumber(line.substr(0, sp), 9, n)) return false;
    number = static_cast<unsigned long>(n);
    rest = line.substr(sp + 1);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    return true;
}

bool Visible(std::string_view uidl) {
    // RFC 1939: 1 to 70 characters from 0x21 to 0x7E.
    if (uidl.empty() || uidl.size() > 70) return false;
    for (unsigned char c : uidl)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

// The commands of one POP3 session.
class Pop3Commands {
public:
    explicit Pop3Commands(FetchWire& wire) : wire_(wire) {}

    Pop3Status command(std::string_view line) {
        wire_.sendLine(line);
        return ReadPop3Status(wire_);
    }

    // A command whose +OK is followed by lines; a -ERR has none.
    Pop3Status lines(std::string_view line, CallRef<void(std::string_view)> sink) {
        const Pop3Status s = command(line);
        if (s.ok) ReadPop3Lines(wire_, sink);
        return s;
    }

    // True when the server took the QUIT: only then are the DELEs of the session done.
    bool quit() {
        try {
            wire_.setStep("signing out");
            return command("QUIT").ok;
        } catch (const std::exception&) {
            // The connection closes either way.
        }
        return false;
    }

private:
    FetchWire& wire_;
};

// The POP3 phases of a check.
class Pop3Mailbox : public MailboxSession {
public:
    Pop3Mailbox(const FetchJob& job, FetchWire& wire)
        : job_(job), s_(job.settings), host_(job.settings.host), wire_(wire), pop_(wire) {}

    void greeting() override {
        const Pop3Status greeting = ReadPop3Status(wire_);
        if (!greeting.ok)
            wire_.fail(Concat({"POP3 server ", host_, " refused the connection: ",
                               PrintableLine(greeting.text)}));
    }

    void capabilities() override {
        caps_.clear();
        std::string text;
        wire_.setStep("CAPA");
        const Pop3Status r = pop_.lines("CAPA", [&text](std::string_view piece) {
            if (text.size() < 64 * 1024) text.append(piece);
        });
        if (!r.ok) return;  // an RFC 1939 server without CAPA
        ForEachLine(text, [this](std::string_view line) {
            caps_.insert(UpperAscii(line.substr(0, line.find(' '))));
        });
    }

    std::string startTlsCommand() const override { return "STLS"; }
    bool offers(const std::string& capability) const override {
        return caps_.count(capability) > 0;
    }
    bool askStartTls(std::string& refusal) override {
        const Pop3Status r = pop_.command("STLS");
        refusal = r.text;
        return r.ok;
    }

    void signIn() override {
        wire_.setStep("sign-in");
        Pop3Status r = pop_.command(Concat({"USER ", s_.user}));
        if (r.ok) {
            std::string line;
            line.reserve(job_.password.size() + 8);
            line.append("PASS ").append(job_.password);
            wire_.sendSecretLine(line, "PASS ****");
            r = ReadPop3Status(wire_);
        }
        if (!r.ok)
            wire_.fail(Concat({"POP3 sign-in refused by ", host_, ": ", PrintableLine(r.text)}));
    }

    // The mailbox by UIDL: what was fetched before is known by it.
    void open() override {
        wire_.setStep("UIDL");
        std::string listing;
        bool tooMany = false;
        std::size_t lineCount = 0;
        const Pop3Status listed = pop_.lines("UIDL", [&](std::string_view piece) {
            if (tooMany) return;
            listing.append(piece);
            if (!piece.empty() && piece.back() == '\n' && ++lineCount > kMaxMessages)
                tooMany = true;
            if (listing.size() > 8 * 1024 * 1024) tooMany = true;
        });
        if (!listed.ok)
            wire_.fail(Concat({"POP3 server ", host_,
                               " does not list mail by UIDL, so fetched replies cannot be told "
                               "apart: ",
                               PrintableLine(listed.text)}));
        if (tooMany) wire_.log("--- The mailbox lists more mail than is read in one check");
        ForEachLine(listing, [this](std::string_view line) {
            unsigned long number = 0;
            std::string_view uidl;
            if (SplitNumbered(line, number, uidl) && number != 0 && Visible(uidl))
                mail_.push_back(Listed{number, std::string(uidl), {}, false});
        });
        if (s_.askAboveBytes > 0) listSizes();
    }

    // POP3 has no search on the server: the listing says which mail was decided on before,
    // and the head of each of the others is read as it comes (fetch).
    void search() override {
        keyStart_ = Concat({"pop3:", host_, ":", s_.user, ":"});
        // A UIDL the listing gives twice names neither mail for sure: both are read by their
        // head.
        for (const auto& m : mail_) ++times_[m.uidl];
        for (auto& m : mail_) {
            m.key = Concat({keyStart_, m.uidl});
            m.twice = times_[m.uidl] > 1;
        }
    }

    int fetch() override {
        const double oldest = OldestArrival(s_.replyDays);
        // What may still be a reply to fetch, for the progress: it shrinks as heads show mail
        // to be none.
        int left = 0;
        for (const auto& m : mail_) {
            const std::string& key = m.key;
            if (m.twice || (!job_.fetched.isNotReply(key) && !job_.fetched.contains(key) &&
                            !job_.fetched.waitingOf(key)))
                ++left;
        }
        int count = 0;
        for (const auto& m : mail_) {
            const std::string& key = m.key;
            const std::string n = std::to_string(m.number);
            const bool twice = m.twice;
            if (!twice && job_.fetched.isNotReply(key)) {
                notReplies_.push_back(key);
                continue;
            }
            const WaitingReply* waiting = twice ? nullptr : job_.fetched.waitingOf(key);
            if (waiting && waiting->action == WaitingAction::Delete) {
                // Only this mail, by its UIDL; the server deletes it when the session ends.
                if (dele(n)) deleted_.push_back(key);
                continue;
            }
            if (waiting && waiting->action == WaitingAction::Wait && s_.askAboveBytes > 0 &&
                sizeOf(m.number) > s_.askAboveBytes)
                continue;  // still waiting for the user: its head need not be read again
            const bool counted = !job_.fetched.contains(key) && !waiting;
            const bool known = !twice && job_.fetched.contains(key);
            const std::string knownId = known ? job_.fetched.messageIdOf(key) : std::string();
            // The head first: the user's other mail is never fetched whole, nor deleted. A mail
            // under a recorded UIDL is read by its head too: the server may have given the UIDL
            // to a new mail once the old one was gone.
            wire_.setStep(Concat({"reading the head of message ", n}));
            std::string head;
            const Pop3Status top =
                pop_.lines(Concat({"TOP ", n, " 0"}), [&head](std::string_view piece) {
                    if (head.size() < kMaxHead)
                        head.append(piece.substr(0, kMaxHead - head.size()));
                });
            if (!top.ok) {
                wire_.log(Concat(
                    {"--- Message ", n, " has no readable head: ", PrintableLine(top.text)}));
                if (counted || twice) --left;
                continue;
            }
            const MailHeadFacts facts = ReadMailHead(head);
            const std::string messageId = MessageIdOf(head);
            const bool robot = IsRobotAddress(facts.from, s_.fromAddresses);
            const bool fetchNow = [&] {
                if (known && (knownId.empty() || knownId == messageId)) {
                    // The reply fetched before: it goes when asked for, as a robot's it is. Left
                    // on the server past the days wanted, its head need not be read again.
                    if (robot && s_.remove) dele(n);
                    if (!s_.remove && facts.arrived && *facts.arrived < oldest)
                        notReply(key, twice);
                    return false;
                }
                if (!robot || (facts.arrived && *facts.arrived < oldest)) {
                    notReply(key, twice);
                    return false;
                }
                if (job_.fetched.containsMessageId(messageId)) {
                    job_.fetchedBefore(n, key, messageId, !twice);
                    if (s_.remove) dele(n);
                    return false;
                }
                const unsigned long long size = sizeOf(m.number);
                if (!twice && s_.askAboveBytes > 0 && size > s_.askAboveBytes &&
                    !(waiting && waiting->action == WaitingAction::Fetch)) {
                    job_.waitForUser(key, n, size, facts.from, SubjectOf(head));
                    return false;
                }
                return true;
            }();
            if (!fetchNow) {
                if (counted || twice) --left;
                continue;
            }

            wire_.setStep(Concat({"fetching message ", n}));
            const int replies = count + std::max(1, left);
            if (counted || twice) --left;
            SpoolFile file(job_.spool, Concat({"pop3-", n, ".eml"}));
            std::uint64_t got = 0;
            bool tooLarge = false;
            const Pop3Status r = pop_.command(Concat({"RETR ", n}));
            if (r.ok) {
                // The size LIST gave, else the one the answer names ("+OK 4800 octets").
                const unsigned long long listed = sizeOf(m.number);
                job_.progressStart(count + 1, replies, listed > 0 ? listed : OctetsOf(r.text));
                ReadPop3Lines(wire_, [&](std::string_view piece) {
                    got += piece.size();
                    if (got > s_.maxReplyBytes) tooLarge = true;
                    if (!tooLarge) file.write(piece);
                    job_.progressBytes(got);
                });
            }
            if (!r.ok) {
                job_.problem(job_.notFetchedText("POP3", n, PrintableLine(r.text)));
                continue;
            }
            if (tooLarge) {
                job_.problem(job_.tooLargeText("POP3", n, got));
                continue;
            }
            const std::string path = file.commit();
            job_.progressDone();
            job_.deliver(key, path, messageId);
            if (!twice) job_.fetched.dropWaiting(key);
            ++count;
            if (s_.remove) dele(n);
        }
        job_.fetched.setNotReplies(keyStart_, notReplies_);
        // A waiting reply the listing no longer holds is gone from the server.
        std::vector<std::string> gone;
        for (const auto& w : job_.fetched.waiting()) {
            if (w.key.rfind(keyStart_, 0) != 0 || w.action == WaitingAction::Delete) continue;
            const std::string uidl = w.key.substr(keyStart_.size());
            if (!times_.count(uidl)) gone.push_back(w.key);
        }
        for (const auto& key : gone) job_.fetched.dropWaiting(key);
        return count;
    }

    void signOut() override {
        if (!pop_.quit()) return;
        // The deletes are done now; a waiting reply deleted, or gone from the listing, no
        // longer waits.
        for (const auto& w : job_.fetched.waiting())
            if (w.action == WaitingAction::Delete && w.key.rfind(keyStart_, 0) == 0 &&
                !times_.count(w.key.substr(keyStart_.size())))
                deleted_.push_back(w.key);
        for (const auto& key : deleted_) job_.fetched.dropWaiting(key);
    }

private:
    // Mail of this listing known to be no reply to fetch.
    void notReply(const std::string& key, bool twice) {
        if (!twice) notReplies_.push_back(key);
    }

    bool dele(const std::string& n) {
        wire_.setStep(Concat({"deleting message ", n}));
        const Pop3Status d = pop_.command(Concat({"DELE ", n}));
        if (!d.ok)
            wire_.log(Concat({"--- Message ", n, " was not deleted: ", PrintableLine(d.text)}));
        return d.ok;
    }

    // The sizes by message number (LIST), asked only when a reply may wait for its size.
    void listSizes() {
        wire_.setStep("LIST");
        std::string listing;
        const Pop3Status listed = pop_.lines("LIST", [&](std::string_view piece) {
            if (listing.size() < 8 * 1024 * 1024) listing.append(piece);
        });
        if (!listed.ok) {
            wire_.log(
                Concat({"--- The server gives no sizes (LIST): ", PrintableLine(listed.text)}));
            return;
        }
        ForEachLine(listing, [this](std::string_view line) {
            unsigned long number = 0;
            std::string_view rest;
            unsigned long long size = 0;
            if (SplitNumbered(line, number, rest) && ReadNumber(rest, 15, size))
                sizes_[number] = size;
        });
    }

    unsigned long long sizeOf(unsigned long number) const {
        const auto it = sizes_.find(number);
        return it == sizes_.end() ? 0 : it->second;
    }

    const FetchJob& job_;
    const FetchSettings& s_;
    const std::string& host_;
    FetchWire& wire_;
    Pop3Commands pop_;
    std::set<std::string> caps_;
    std::vector<Listed> mail_;
    std::string keyStart_;
    std::map<std::string, int> times_;
    std::vector<std::string> notReplies_;
    std::map<unsigned long, unsigned long long> sizes_;
    std::vector<std::string> deleted_;  // waiting replies deleted in this session
};

}  // namespace

std::unique_ptr<MailboxSession> NewPop3Session(const FetchJob& job, FetchWire& wire) {
    return std::make_unique<Pop3Mailbox>(job, wire);
}

}  // namespace tw::mail
