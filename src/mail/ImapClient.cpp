// The IMAP side of fetching replies (RFC 9051 and RFC 3501, the part a reader of one mailbox
// needs): sign in over TLS, open INBOX (read-only unless replies may be marked seen), search
// each robot's address since the oldest day wanted, check the From: of what was found, and
// fetch each new reply whole with BODY.PEEK[] straight into the spool.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "mail/FetchSources.h"
#include "mail/FetchWire.h"
#include "mail/ImapResponse.h"
#include "mail/MailHead.h"
#include "mail/MailText.h"
#include "platform/Platform.h"
#include "util/SecureWipe.h"
#include "util/Text.h"

namespace tw::mail {

namespace {

// Keeps command lines short: 450 UIDs go out as 200, 200 and 50.
constexpr std::size_t kUidsPerCommand = 200;

// A string as an IMAP quoted string, or false when it must go as a literal (8-bit bytes).
bool Quoted(const std::string& s, std::string& out) {
    // On false, `out` holds only the part done so far and must not be used. A quotation mark or
    // backslash gets a backslash before it, so a"b becomes "a\"b".
    out = "\"";
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Control bytes are refused as well, since a CR or LF would end the command line early.
        if (u >= 0x80 || u < 0x20) return false;
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return true;
}

// Untagged responses no one asked about.
constexpr auto kIgnore = [](const ImapResponse&) {};

bool ParseUid(std::string_view text, unsigned long long& uid) {
    if (text.empty() || text.size() > 10) return false;
    uid = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        uid = uid * 10 + static_cast<unsigned>(c - '0');
    }
    return uid > 0 && uid <= 0xFFFFFFFFull;
}

// The commands of one IMAP session: tags, literals and the answers read to their end.
class ImapCommands {
public:
    explicit ImapCommands(FetchWire& wire) : wire_(wire) {}

    using Untagged = CallRef<void(const ImapResponse&)>;

    // Sends a command and reads to its tagged answer; untagged responses go to `untagged`.
    ImapResponse command(std::string_view line, Untagged untagged = kIgnore,
                         ImapLiteralSink sink = {}) {
        const std::string tag = nextTag();
        wire_.sendLine(Concat({tag, " ", line}));
        return answer(tag, untagged, sink);
    }

    // LOGIN with each argument quoted, or sent as a literal after the server's go-ahead.
    ImapResponse login(const std::string& user, const std::string& password) {
        const std::string tag = nextTag();
        std::string line = Concat({tag, " LOGIN "});
        std::string logged = line;
        const std::string* args[] = {&user, &password};
        for (int i = 0; i < 2; ++i) {
            const bool secret = i == 1;
            std::string q;
            if (Quoted(*args[i], q)) {
                line += q;
                logged += secret ? "****" : q;
                SecureWipe(q);
            } else {
                const std::string head = Concat({"{", std::to_string(args[i]->size()), "}"});
                line += head;
                logged += head;
                wire_.sendSecretLine(line, logged);
                const ImapResponse go = answer(tag, kIgnore, {}, true);
                if (go.tag != "+") return go;  // refused before the literal
                line.reserve(args[i]->size() + 64);
                line = *args[i];
                logged = secret ? "****" : *args[i];
            }
            if (i == 0) {
                line += ' ';
                logged += ' ';
            }
        }
        wire_.sendSecretLine(line, logged);
        return answer(tag);
    }

    // AUTHENTICATE PLAIN, the credentials in the command (SASL-IR) or after the go-ahead.
    ImapResponse authenticatePlain(const std::string& user, const std::string& password,
                                   bool initialResponse) {
        const std::string tag = nextTag();
        std::string credentials;
        credentials.reserve(user.size() + password.size() + 2);
        credentials.append(1, '\0').append(user).append(1, '\0').append(password);
        std::string encoded = Base64(credentials);
        SecureWipe(credentials);
        std::string line;
        line.reserve(encoded.size() + 64);
        if (initialResponse) {
            line.append(tag).append(" AUTHENTICATE PLAIN ").append(encoded);
            SecureWipe(encoded);
            wire_.sendSecretLine(line, Concat({tag, " AUTHENTICATE PLAIN ****"}));
            return answer(tag);
        }
        wire_.sendLine(Concat({tag, " AUTHENTICATE PLAIN"}));
        const ImapResponse go = answer(tag, kIgnore, {}, true);
        if (go.tag != "+") {
            SecureWipe(encoded);
            return go;
        }
        line.append(encoded);
        SecureWipe(encoded);
        wire_.sendSecretLine(line, "****");
        return answer(tag);
    }

    // Marks the session as closing before the command is sent, or answer() would take the server's
    // BYE for a failure. An error here must not undo a check whose replies were already delivered.
    void logout() {
        try {
            wire_.setStep("signing out");
            closing_ = true;
            command("LOGOUT");
        } catch (const std::exception&) {
            // The connection closes either way.
        }
    }

private:
    std::string nextTag() { return Concat({"a", std::to_string(++counter_)}); }

    ImapResponse answer(const std::string& tag, Untagged untagged = kIgnore,
                        ImapLiteralSink sink = {}, bool continuationWanted = false) {
        for (;;) {
            ImapResponse r = ReadImapResponse(wire_, sink);
            wire_.log(Concat({"S: ", Summary(r)}));
            if (r.tag == "*") {
                if (r.status == "BYE" && !closing_)
                    wire_.fail(Concat({"IMAP server ", wire_.host(), " ended the session during ",
                                       wire_.step(), ": ", PrintableLine(r.text)}));
                untagged(r);
                continue;
            }
            if (r.tag == "+") {
                if (continuationWanted) return r;
                wire_.unreadable("continuation request");
            }
            if (r.tag != tag || r.status.empty())
                wire_.unreadable(Concat({"response tagged \"", PrintableLine(r.tag), "\""}));
            return r;
        }
    }

    static std::string Summary(const ImapResponse& r) {
        std::string s = r.tag;
        if (r.number >= 0) s.append(" ").append(std::to_string(r.number));
        if (!r.status.empty()) {
            s.append(" ").append(r.status);
            if (!r.code.empty()) s.append(" [").append(r.code).append("]");
            s.append(" ").append(r.text);
        } else {
            if (!r.name.empty()) s.append(" ").append(r.name);
            if (r.tag == "+") s.append(" ").append(r.text);
            if (!r.values.empty()) s.append(" ...");
        }
        return PrintableLine(s);
    }

    FetchWire& wire_;
    unsigned counter_ = 0;
    bool closing_ = false;  // the BYE that answers LOGOUT is expected
};

// The IMAP phases of a check.
class ImapMailbox : public MailboxSession {
public:
    ImapMailbox(const FetchJob& job, FetchWire& wire)
        : job_(job), s_(job.settings), host_(job.settings.host), wire_(wire), imap_(wire) {}

    void greeting() override {
        const ImapResponse greeting = ReadImapResponse(wire_);
        wire_.log(Concat({"S: * ", PrintableLine(Concat({greeting.status, " ", greeting.text}))}));
        if (greeting.tag != "*" || (greeting.status != "OK" && greeting.status != "PREAUTH")) {
            if (greeting.status == "BYE")
                refused(" refused the connection: ", greeting.text);
            wire_.unreadable("greeting");
        }
        preauth_ = greeting.status == "PREAUTH";
        if (preauth_ && s_.security == ReplySecurity::StartTls)
            wire_.fail(Concat({"IMAP server ", host_,
                               " signed in before STARTTLS was possible; the connection is not "
                               "encrypted"}));
    }

    void capabilities() override {
        caps_.clear();
        wire_.setStep("CAPABILITY");
        const ImapResponse r = imap_.command("CAPABILITY", [this](const ImapResponse& u) {
            if (u.name != "CAPABILITY") return;
            for (const auto& v : u.values)
                if (v.kind == ImapValue::Kind::Atom) caps_.insert(UpperAscii(v.text));
        });
        if (r.status != "OK")
            refused(" refused CAPABILITY: ", r.text);
    }

    std::string startTlsCommand() const override { return "STARTTLS"; }
    bool offers(const std::string& capability) const override {
        return caps_.count(capability) > 0;
    }
    bool askStartTls(std::string& refusal) override {
        const ImapResponse r = imap_.command("STARTTLS");
        refusal = r.text;
        return r.status == "OK";
    }

    void signIn() override {
        if (preauth_) return;
        wire_.setStep("sign-in");
        ImapResponse r;
        if (caps_.count("LOGINDISABLED")) {
            if (!caps_.count("AUTH=PLAIN"))
                wire_.fail(Concat({"IMAP server ", host_,
                                   " allows neither LOGIN nor AUTHENTICATE PLAIN here"}));
            r = imap_.authenticatePlain(s_.user, job_.password, caps_.count("SASL-IR") > 0);
        } else {
            r = imap_.login(s_.user, job_.password);
        }
        if (r.status != "OK")
            wire_.fail(Concat({"IMAP sign-in refused by ", host_, ": ", PrintableLine(r.text)}));
        // Servers name more capabilities once signed in (UIDPLUS among them).
        if (StartsWithNoCase(r.code, "CAPABILITY ")) {
            caps_.clear();
            const std::string_view code = r.code;
            std::size_t at = 11;
            while (at < code.size()) {
                std::size_t end = code.find(' ', at);
                if (end == std::string_view::npos) end = code.size();
                if (end > at) caps_.insert(UpperAscii(code.substr(at, end - at)));
                at = end + 1;
            }
        }
    }

    // INBOX, read-only unless fetching may mark replies seen.
    void open() override {
        // Read-write only when replies may be marked seen or one is to be deleted.
        const std::string mailbox = Concat({"imap:", host_, ":", s_.user, ":"});
        for (const auto& w : job_.fetched.waiting())
            if (w.action == WaitingAction::Delete && w.key.rfind(mailbox, 0) == 0) writable_ = true;
        const bool select = s_.markSeen || writable_;
        wire_.setStep(select ? "SELECT INBOX" : "EXAMINE INBOX");
        const auto takeCodes = [this](const ImapResponse& u) {
            const std::string_view code = u.code;
            if (EqualNoCase(code.substr(0, 12), "UIDVALIDITY ")) uidValidity_ = code.substr(12);
            if (StartsWithNoCase(code, "UIDNEXT ") && !ParseUid(code.substr(8), uidNext_))
                uidNext_ = 0;
        };
        const ImapResponse r = imap_.command(select ? "SELECT INBOX" : "EXAMINE INBOX", takeCodes);
        if (r.status != "OK")
            refused(" could not open INBOX: ", r.text);
        unsigned long long v = 0;
        if (!ParseUid(uidValidity_, v)) uidValidity_ = "0";
    }

    void search() override {
        // Mail up to the UID last looked at was decided on before while the UIDs keep their
        // meaning: only newer mail is searched, so a check with nothing new costs the same
        // however full the mailbox is.
        markName_ = Concat({"imap:", host_, ":", s_.user});
        keyStart_ = Concat({markName_, ":", uidValidity_, ":"});
        // What the user asked to delete goes first: the search then no longer finds it.
        deleteAsked();
        {
            const std::string mark = job_.fetched.mark(markName_);
            const std::string_view m = mark;
            const std::size_t colon = m.find(':');
            if (colon != std::string_view::npos && m.substr(0, colon) == uidValidity_ &&
                !ParseUid(m.substr(colon + 1), seen_))
                seen_ = 0;
        }

        // The robots' mail since the oldest day wanted, by UID.
        const std::string since = ImapDate(OldestArrival(s_.replyDays));
        const std::string above =
            seen_ > 0 ? Concat({"UID ", std::to_string(seen_ + 1), ":* "}) : std::string();
        for (const auto& address : s_.fromAddresses) {
            std::string quoted;
            if (address.empty() || address.size() > 256 || !Quoted(address, quoted)) {
                wire_.log(Concat({"--- Skipped the address \"", PrintableLine(address), "\""}));
                continue;
            }
            wire_.setStep(Concat({"searching for mail from ", PrintableLine(address)}));
            const ImapResponse r = imap_.command(
                Concat({"UID SEARCH ", above, "SINCE ", since, " FROM ", quoted}),
                [&](const ImapResponse& u) {
                    if (u.name != "SEARCH") return;
                    for (const auto& v : u.values) {
                        unsigned long long uid = 0;
                        // "n:*" holds the newest mail even when its UID is below n.
                        if (v.kind == ImapValue::Kind::Atom && ParseUid(v.text, uid) &&
                            uid > seen_)
                            found_.insert(uid);
                    }
                });
            if (r.status != "OK")
                refused(" refused to search: ", r.text);
        }
        std::vector<unsigned long long> wanted;
        for (auto uid : found_)
            if (!job_.fetched.contains(KeyOf(uid))) wanted.push_back(uid);

        // The server's FROM search matches parts of the field: keep only exact robot senders.
        for (std::size_t i = 0; i < wanted.size(); i += kUidsPerCommand) {
            std::set<unsigned long long> asked;
            std::string set;
            for (std::size_t j = i; j < std::min(wanted.size(), i + kUidsPerCommand); ++j) {
                if (!set.empty()) set += ',';
                set += std::to_string(wanted[j]);
                asked.insert(wanted[j]);
            }
            std::set<unsigned long long> answered;
            wire_.setStep("reading senders");
            // The subject names a reply that waits for the user.
            const ImapResponse r = imap_.command(
                Concat({"UID FETCH ", set,
                        " (UID RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM MESSAGE-ID",
                        s_.askAboveBytes > 0 ? " SUBJECT" : "", ")])"}),
                [&](const ImapResponse& u) {
                    const ImapValue* uidItem = FetchItem(u, "UID");
                    unsigned long long uid = 0;
                    if (!uidItem || !ParseUid(uidItem->text, uid)) return;
                    // Only the mail asked for, once: an answer for any other is no news of it.
                    if (!asked.count(uid) || !answered.insert(uid).second) return;
                    const auto& items = u.values[0].items;
                    const ImapValue* head = nullptr;
                    int heads = 0;
                    for (std::size_t k = 0; k + 1 < items.size(); k += 2) {
                        if (!StartsWithNoCase(items[k].text, "BODY[")) continue;
                        ++heads;
                        head = &items[k + 1];
                    }
                    if (heads != 1 || head->kind != ImapValue::Kind::String) return;
                    const std::string from = ReadMailHead(head->text).from;
                    if (!IsRobotAddress(from, s_.fromAddresses)) return;
                    Head h;
                    h.messageId = MessageIdOf(head->text);
                    h.from = from;
                    h.subject = SubjectOf(head->text);
                    if (const ImapValue* size = FetchItem(u, "RFC822.SIZE")) {
                        unsigned long long n = 0;
                        for (char c : size->text) {
                            if (!std::isdigit(static_cast<unsigned char>(c)) || n > (1ull << 50))
                                break;
                            n = n * 10 + static_cast<unsigned>(c - '0');
                        }
                        h.size = n;
                    }
                    robots_[uid] = h;
                });
            if (r.status != "OK") refused(" refused to give senders: ", r.text);
        }
    }

    int fetch() override {
        // How many will be fetched now, for the progress.
        int total = 0;
        for (const auto& [uid, head] : robots_)
            if (!job_.fetched.containsMessageId(head.messageId) && head.size <= s_.maxReplyBytes &&
                !waits(KeyOf(uid), head.size))
                ++total;
        int count = 0;
        for (const auto& [uid, head] : robots_) {
            const std::string n = std::to_string(uid);
            const std::string key = Concat({keyStart_, n});
            if (job_.fetched.containsMessageId(head.messageId)) {
                // Read before under another key (a mailbox rebuilt, a copy in another folder).
                job_.fetchedBefore(n, key, head.messageId, true);
                continue;
            }
            if (head.size > s_.maxReplyBytes) {
                failed(uid, job_.tooLargeText("IMAP", n, head.size));
                continue;
            }
            if (waits(key, head.size)) {
                lookAgain(uid);
                if (!job_.fetched.waitingOf(key))
                    job_.waitForUser(key, n, head.size, head.from, head.subject);
                continue;
            }
            job_.progressStart(count + 1, total, head.size);
            const std::string path = fetchOne(uid);
            if (path.empty()) continue;
            job_.progressDone();
            job_.deliver(key, path, head.messageId);
            job_.fetched.dropWaiting(key);
            ++count;
        }
        forgetGone();

        // What was decided on is not searched again; a reply that could not be fetched is.
        unsigned long long nextSeen = seen_;
        if (firstFailed_ > 0) {
            nextSeen = std::max(seen_, firstFailed_ - 1);
        } else {
            if (uidNext_ > 1) nextSeen = std::max(nextSeen, uidNext_ - 1);
            if (!found_.empty()) nextSeen = std::max(nextSeen, *found_.rbegin());
        }
        const std::string mark = Concat({uidValidity_, ":", std::to_string(nextSeen)});
        if (nextSeen != seen_ ||
            job_.fetched.mark(markName_).rfind(
                std::string_view(mark).substr(0, uidValidity_.size() + 1), 0) != 0)
            job_.fetched.setMark(markName_, mark);
        return count;
    }

    void signOut() override { imap_.logout(); }

    // "IMAP server <host><what><the server's text>" as a failure.
    [[noreturn]] void refused(const char* what, const std::string& text) {
        wire_.fail(Concat({"IMAP server ", host_, what, PrintableLine(text)}));
    }

private:
    struct Head {
        std::string messageId;
        unsigned long long size = 0;  // 0: not given
        std::string from;
        std::string subject;  // only read when a reply may wait
    };

    std::string KeyOf(unsigned long long uid) const {
        return Concat({keyStart_, std::to_string(uid)});
    }

    // Larger than AskAboveKB and not asked for by the user.
    bool waits(const std::string& key, unsigned long long size) const {
        if (s_.askAboveBytes == 0 || size <= s_.askAboveBytes) return false;
        const WaitingReply* w = job_.fetched.waitingOf(key);
        return !w || w->action != WaitingAction::Fetch;
    }

    // Mail from this UID on is searched again next time.
    void lookAgain(unsigned long long uid) {
        if (firstFailed_ == 0 || uid < firstFailed_) firstFailed_ = uid;
    }

    // The UID of a key of this mailbox as it is now; 0 when the key is of another.
    unsigned long long UidOf(const std::string& key) const {
        unsigned long long uid = 0;
        if (key.rfind(keyStart_, 0) != 0 ||
            !ParseUid(std::string_view(key).substr(keyStart_.size()), uid))
            return 0;
        return uid;
    }

    // The replies the user asked to delete from the server: marked \Deleted and expunged one
    // by one (UID EXPUNGE), so no other mail marked \Deleted goes with them.
    void deleteAsked() {
        std::vector<std::string> asked;
        for (const auto& w : job_.fetched.waiting())
            if (w.action == WaitingAction::Delete && UidOf(w.key) > 0) asked.push_back(w.key);
        if (asked.empty()) return;
        if (!caps_.count("UIDPLUS")) capabilities();
        for (const auto& key : asked) {
            const std::string n = std::to_string(UidOf(key));
            if (!caps_.count("UIDPLUS")) {
                job_.problem(Concat({"Reply message ", n, " stays on IMAP server ", host_,
                                     ": the server cannot delete one message alone (no UIDPLUS)"}));
                continue;
            }
            wire_.setStep(Concat({"deleting message ", n}));
            ImapResponse r = imap_.command(Concat({"UID STORE ", n, " +FLAGS.SILENT (\\Deleted)"}));
            if (r.status == "OK") {
                r = imap_.command(Concat({"UID EXPUNGE ", n}));
                if (r.status == "OK") {
                    wire_.log(Concat({"--- Message ", n, " was deleted from the server"}));
                    job_.fetched.dropWaiting(key);
                    continue;
                }
            }
            job_.problem(Concat({"Reply message ", n, " could not be deleted from IMAP server ",
                                 host_, ": ", PrintableLine(r.text)}));
        }
    }

    // A waiting reply of this mailbox the search no longer finds is gone from the server (or
    // past the days fetched); one of an earlier UIDVALIDITY names mail that is no more.
    void forgetGone() {
        const std::string mailbox = Concat({markName_, ":"});
        std::vector<std::string> gone;
        for (const auto& w : job_.fetched.waiting()) {
            if (w.key.rfind(mailbox, 0) != 0 || w.action == WaitingAction::Delete) continue;
            const unsigned long long uid = UidOf(w.key);
            if (uid == 0 || (uid > seen_ && !found_.count(uid))) gone.push_back(w.key);
        }
        for (const auto& key : gone) job_.fetched.dropWaiting(key);
    }

    // A reply that goes wrong: reported, and looked at again next time.
    void failed(unsigned long long uid, const std::string& line) {
        job_.problem(line);
        if (firstFailed_ == 0 || uid < firstFailed_) firstFailed_ = uid;
    }

    // One reply fetched whole into the spool; its path, or empty when it could not be fetched
    // (a problem reported).
    std::string fetchOne(unsigned long long uid) {
        const std::string n = std::to_string(uid);
        wire_.setStep(Concat({"fetching message ", n}));
        const std::string name = Concat({"imap-", uidValidity_, "-", n});
        // Each body the server sends goes to a file of its own; only the one of a response
        // for this UID with exactly one body is kept.
        std::unique_ptr<SpoolFile> pending;
        std::unique_ptr<SpoolFile> chosen;
        int files = 0;
        const auto newFile = [&] {
            ++files;
            return std::make_unique<SpoolFile>(
                job_.spool, Concat({name, files > 1 ? "-" : "",
                                    files > 1 ? std::to_string(files) : std::string(), ".eml"}));
        };
        // The body being streamed goes into `pending`, a new file for each one.
        std::uint64_t got = 0;
        const auto write = [&](std::string_view piece) {
            pending->write(piece);
            got += piece.size();
            job_.progressBytes(got);
        };
        const auto sink = [&](const std::string& atom,
                              std::uint64_t size) -> CallRef<void(std::string_view)> {
            if (atom != "BODY[]") return {};
            if (size > s_.maxReplyBytes)
                wire_.fail(
                    Concat({"IMAP server ", host_, " sends message ", n, " as ", SizeText(size),
                            ", more than MaxReplyKB (", SizeText(s_.maxReplyBytes), ")"}));
            pending = newFile();
            got = 0;
            job_.progressSize(size);
            return write;
        };
        const auto untagged = [&](const ImapResponse& u) {
            std::unique_ptr<SpoolFile> streamed = std::move(pending);
            if (u.name != "FETCH" || u.values.empty()) return;
            int bodies = 0;
            const auto& items = u.values[0].items;
            for (std::size_t k = 0; k + 1 < items.size(); k += 2)
                if (EqualNoCase(items[k].text, "BODY[]")) ++bodies;
            if (bodies == 0) return;  // news of flags and the like
            const ImapValue* uidItem = FetchItem(u, "UID");
            if (!uidItem || uidItem->text != n || bodies != 1 || chosen) {
                wire_.log("--- A FETCH response that is not the one asked for was left out");
                return;
            }
            const ImapValue* body = FetchItem(u, "BODY[]");
            if (body->kind == ImapValue::Kind::Streamed && streamed) {
                chosen = std::move(streamed);
            } else if (body->kind == ImapValue::Kind::String) {
                chosen = newFile();  // a small mail sent as a quoted string
                chosen->write(body->text);
            }
        };
        const ImapResponse r = imap_.command(
            Concat({"UID FETCH ", n, s_.markSeen ? " BODY[]" : " BODY.PEEK[]"}), untagged, sink);
        if (r.status == "BAD")
            wire_.fail(Concat({"IMAP server ", host_, " refused to fetch message ", n, ": ",
                               PrintableLine(r.text)}));
        if (r.status != "OK" || !chosen) {
            failed(uid, job_.notFetchedText("IMAP", n,
                                            r.status != "OK" ? PrintableLine(r.text)
                                                             : "the server sent no body for it"));
            return {};
        }
        return chosen->commit();
    }

    const FetchJob& job_;
    const FetchSettings& s_;
    const std::string& host_;
    FetchWire& wire_;
    ImapCommands imap_;
    bool preauth_ = false;
    std::set<std::string> caps_;
    std::string uidValidity_;
    unsigned long long uidNext_ = 0;
    std::string markName_;
    unsigned long long seen_ = 0;
    std::set<unsigned long long> found_;
    std::string keyStart_;
    std::map<unsigned long long, Head> robots_;
    unsigned long long firstFailed_ = 0;  // the lowest UID to look at again next time
    bool writable_ = false;               // INBOX opened read-write for a delete
};

}  // namespace

std::unique_ptr<MailboxSession> NewImapSession(const FetchJob& job, FetchWire& wire) {
    return std::make_unique<ImapMailbox>(job, wire);
}

}  // namespace tw::mail
