// The IMAP side of fetching replies (RFC 9051 and RFC 3501, the part a reader of one mailbox
// needs): sign in over TLS, open INBOX (read-only unless replies may be marked seen), search
// each robot's address since the oldest day wanted, check the From: of what was found, and
// fetch each new reply whole with BODY.PEEK[] straight into the spool.
#include <algorithm>
#include <cctype>
#include <set>

#include "mail/FetchSources.h"
#include "mail/FetchWire.h"
#include "mail/ImapResponse.h"
#include "mail/MailHead.h"
#include "mail/MailText.h"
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

// Accepts 1 to 4294967295, digits only. The limit of ten digits keeps the sum far below overflow
// before the range is checked. `uid` may be changed even when the result is false.
bool ParseUid(const std::string& text, unsigned long long& uid) {
    if (text.empty() || text.size() > 10) return false;
    uid = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        uid = uid * 10 + static_cast<unsigned>(c - '0');
    }
    return uid > 0 && uid <= 0xFFFFFFFFull;
}

// Runs one command at a time over the wire: each gets a fresh tag, and answer() reads until that
// tag comes back. The caller judges the returned status, so a NO or BAD does not throw here. The
// wire must outlive the session.
class ImapSession {
public:
    explicit ImapSession(FetchWire& wire) : wire_(wire) {}

    // Sends a command and reads to its tagged answer; untagged responses go to `untagged`.
    ImapResponse command(const std::string& line,
                         const std::function<void(const ImapResponse&)>& untagged = {},
                         const ImapLiteralSink& sink = {}) {
        const std::string tag = nextTag();
        wire_.sendLine(tag + " " + line);
        return answer(tag, untagged, sink);
    }

    // LOGIN with each argument quoted, or sent as a literal after the server's go-ahead.
    ImapResponse login(const std::string& user, const std::string& password) {
        const std::string tag = nextTag();
        std::string line = tag + " LOGIN ";
        std::string logged = line;
        const std::string* args[] = {&user, &password};
        // `line` collects what can go out in one piece and is sent early only when a literal needs
        // the server's go-ahead. A plain user name with a 9-byte password holding 8-bit characters
        // sends the tag, LOGIN, the quoted name and {9}, waits for "+", then sends the 9 bytes.
        // `logged` grows alongside with the password masked.
        for (int i = 0; i < 2; ++i) {
            const bool secret = i == 1;
            std::string q;
            if (Quoted(*args[i], q)) {
                line += q;
                logged += secret ? "****" : q;
                SecureWipe(q);
            } else {
                // The count is in bytes, not characters: a lone é in UTF-8 is announced as {2}.
                const std::string head = "{" + std::to_string(args[i]->size()) + "}";
                line += head;
                logged += head;
                wire_.sendSecretLine(line, logged);
                const ImapResponse go = answer(tag, {}, {}, true);
                // After a tagged refusal the server expects a new command, so the literal's bytes
                // would be read as one.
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
        return answer(tag, {});
    }

    // AUTHENTICATE PLAIN, the credentials in the command (SASL-IR) or after the go-ahead.
    ImapResponse authenticatePlain(const std::string& user, const std::string& password,
                                   bool initialResponse) {
        const std::string tag = nextTag();
        std::string credentials;
        credentials.reserve(user.size() + password.size() + 2);
        // The PLAIN message is an empty authorization identity, the user and the password, parted
        // by NUL bytes, hence the 2 extra bytes reserved. User "a" and password "b" make four
        // bytes, encoded as AGEAYg==.
        credentials.append(1, '\0').append(user).append(1, '\0').append(password);
        std::string encoded = Base64(credentials);
        SecureWipe(credentials);
        std::string line;
        // Room for the tag and command words too, so appending the credentials does not move them
        // to a new buffer and leave a copy.
        line.reserve(encoded.size() + 64);
        if (initialResponse) {
            line.append(tag).append(" AUTHENTICATE PLAIN ").append(encoded);
            SecureWipe(encoded);
            wire_.sendSecretLine(line, tag + " AUTHENTICATE PLAIN ****");
            return answer(tag, {});
        }
        // Without SASL-IR the command goes out bare, and the credentials follow only after "+".
        wire_.sendLine(tag + " AUTHENTICATE PLAIN");
        const ImapResponse go = answer(tag, {}, {}, true);
        if (go.tag != "+") {
            SecureWipe(encoded);
            return go;
        }
        line.append(encoded);
        SecureWipe(encoded);
        wire_.sendSecretLine(line, "****");
        return answer(tag, {});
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
    std::string nextTag() { return "a" + std::to_string(++counter_); }

    // Untagged responses are passed on and the loop continues; only a tagged answer ends it, or a
    // "+" when the caller waits for one. An unexpected "+" means the server waits for data nobody
    // will send, so it is an error instead of a hang.
    ImapResponse answer(const std::string& tag,
                        const std::function<void(const ImapResponse&)>& untagged,
                        const ImapLiteralSink& sink = {}, bool continuationWanted = false) {
        for (;;) {
            // Literals the sink accepts are streamed during this call, so `untagged` sees a
            // response only after its streamed bytes have been handed on.
            ImapResponse r = ReadImapResponse(wire_, sink);
            wire_.log("S: " + Summary(r));
            if (r.tag == "*") {
                if (r.status == "BYE" && !closing_)
                    wire_.fail("IMAP server " + wire_.host() + " ended the session during " +
                               wire_.step() + ": " + PrintableLine(r.text));
                if (untagged) untagged(r);
                continue;
            }
            if (r.tag == "+") {
                if (continuationWanted) return r;
                wire_.unreadable("continuation request");
            }
            // With a single command outstanding, another tag means the dialogue is out of step.
            if (r.tag != tag || r.status.empty())
                wire_.unreadable("response tagged \"" + PrintableLine(r.tag) + "\"");
            return r;
        }
    }

    // Data responses are shown by number and name with "..." for their values, as in "* 12 FETCH
    // ...", which keeps mail content out of the log. A negative number means the response had
    // none.
    static std::string Summary(const ImapResponse& r) {
        std::string s = r.tag;
        if (r.number >= 0) s += " " + std::to_string(r.number);
        if (!r.status.empty()) {
            s += " " + r.status;
            if (!r.code.empty()) s += " [" + r.code + "]";
            return PrintableLine(s + " " + r.text);
        }
        if (!r.name.empty()) s += " " + r.name;
        if (r.tag == "+") s += " " + r.text;
        return PrintableLine(s + (r.values.empty() ? "" : " ..."));
    }

    FetchWire& wire_;
    unsigned counter_ = 0;
    bool closing_ = false;  // the BYE that answers LOGOUT is expected
};

}  // namespace

// Returns how many replies were delivered. The session runs in a fixed order: greeting,
// capabilities, STARTTLS if asked for, sign-in, opening INBOX, search, sender check, fetch. A
// refusal at a step before the fetch throws NetError, while a single message that cannot be had is
// passed over. Replies delivered before a later failure stay recorded and are not fetched again.
int FetchImap(const FetchJob& job) {
    const FetchSettings& s = job.settings;
    CheckSignInAllowed("IMAP", s, job.password);
    FetchWire wire(job.network, "IMAP", s.host, s.port, s.timeoutSeconds, job.log);
    const std::string& host = s.host;
    ImapSession imap(wire);

    wire.open(s.security == ReplySecurity::Tls);
    wire.setStep("the greeting");
    // Read directly, because the server speaks first and no command or tag belongs to the
    // greeting.
    const ImapResponse greeting = ReadImapResponse(wire);
    wire.log("S: * " + PrintableLine(greeting.status + " " + greeting.text));
    if (greeting.tag != "*" || (greeting.status != "OK" && greeting.status != "PREAUTH")) {
        if (greeting.status == "BYE")
            wire.fail("IMAP server " + host +
                      " refused the connection: " + PrintableLine(greeting.text));
        wire.unreadable("greeting");
    }
    const bool preauth = greeting.status == "PREAUTH";
    // STARTTLS is allowed only before sign-in, so a session that starts signed in could never be
    // encrypted this way.
    if (preauth && s.security == ReplySecurity::StartTls)
        wire.fail("IMAP server " + host +
                  " signed in before STARTTLS was possible; the connection is not encrypted");

    std::set<std::string> caps;
    // Replaces the whole set at each call. Names are upper-cased because servers may write them in
    // any case and the lookups below are exact.
    const auto capability = [&] {
        caps.clear();
        wire.setStep("CAPABILITY");
        const ImapResponse r = imap.command("CAPABILITY", [&caps](const ImapResponse& u) {
            if (u.name != "CAPABILITY") return;
            for (const auto& v : u.values)
                if (v.kind == ImapValue::Kind::Atom) caps.insert(UpperAscii(v.text));
        });
        if (r.status != "OK")
            wire.fail("IMAP server " + host + " refused CAPABILITY: " + PrintableLine(r.text));
    };
    capability();

    if (s.security == ReplySecurity::StartTls) {
        if (!caps.count("STARTTLS"))
            wire.fail("IMAP server " + host +
                      " does not offer STARTTLS; the password is not sent unencrypted");
        wire.setStep("STARTTLS");
        const ImapResponse r = imap.command("STARTTLS");
        if (r.status != "OK")
            wire.fail("IMAP server " + host + " refused STARTTLS: " + PrintableLine(r.text));
        wire.startTls();
        // What was announced before TLS no longer holds: a server may drop LOGINDISABLED or add
        // AUTH=PLAIN once the link is encrypted.
        capability();
    }

    if (!preauth) {
        wire.setStep("sign-in");
        ImapResponse r;
        // LOGIN is the first choice even where AUTH=PLAIN is offered; PLAIN is used only when the
        // server forbids LOGIN.
        if (caps.count("LOGINDISABLED")) {
            if (!caps.count("AUTH=PLAIN"))
                wire.fail("IMAP server " + host +
                          " allows neither LOGIN nor AUTHENTICATE PLAIN here");
            r = imap.authenticatePlain(s.user, job.password, caps.count("SASL-IR") > 0);
        } else {
            r = imap.login(s.user, job.password);
        }
        if (r.status != "OK")
            wire.fail("IMAP sign-in refused by " + host + ": " + PrintableLine(r.text));
    }

    // INBOX, read-only unless fetching may mark replies seen.
    wire.setStep(s.markSeen ? "SELECT INBOX" : "EXAMINE INBOX");
    // UIDs keep their meaning only while the mailbox's UIDVALIDITY stays the same, so it becomes
    // part of the keys and file names.
    std::string uidValidity;
    const auto takeValidity = [&uidValidity](const std::string& code) {
        // The prefix is 12 characters with its blank: "UIDVALIDITY 7" leaves "7". Other response
        // codes are ignored.
        if (UpperAscii(code.substr(0, 12)) == "UIDVALIDITY ") uidValidity = code.substr(12);
    };
    {
        const ImapResponse r = imap.command(s.markSeen ? "SELECT INBOX" : "EXAMINE INBOX",
                                            [&](const ImapResponse& u) { takeValidity(u.code); });
        if (r.status != "OK")
            wire.fail("IMAP server " + host + " could not open INBOX: " + PrintableLine(r.text));
        unsigned long long v = 0;
        // A missing or malformed value becomes "0", so nothing but digits from the server gets
        // into the spool file's name.
        if (!ParseUid(uidValidity, v)) uidValidity = "0";
    }

    // The robots' mail since the oldest day wanted, by UID.
    const std::string since = ImapDate(OldestArrival(s.replyDays));
    // A mail found under several addresses is kept once, and UIDs come out in ascending order.
    std::set<unsigned long long> found;
    for (const auto& address : s.fromAddresses) {
        std::string quoted;
        // command() sends a single line and cannot send literals, so an address that cannot be
        // quoted is left out while the others are still searched.
        if (address.empty() || address.size() > 256 || !Quoted(address, quoted)) {
            wire.log("--- Skipped the address \"" + PrintableLine(address) + "\"");
            continue;
        }
        wire.setStep("searching for mail from " + PrintableLine(address));
        const ImapResponse r = imap.command(
            "UID SEARCH SINCE " + since + " FROM " + quoted, [&found](const ImapResponse& u) {
                if (u.name != "SEARCH") return;
                for (const auto& v : u.values) {
                    unsigned long long uid = 0;
                    // Values that are no valid UID are passed over; an empty SEARCH response adds
                    // nothing.
                    if (v.kind == ImapValue::Kind::Atom && ParseUid(v.text, uid)) found.insert(uid);
                }
            });
        if (r.status != "OK")
            wire.fail("IMAP server " + host + " refused to search: " + PrintableLine(r.text));
    }
    // With UIDVALIDITY 7, message 42 gets a key ending in ":7:42". If the server renumbers the
    // mailbox, the old keys stop matching and mail within the time span is fetched anew.
    const std::string keyStart = "imap:" + host + ":" + s.user + ":" + uidValidity + ":";
    std::vector<unsigned long long> wanted;
    // Mail already fetched is sorted out before senders are asked for, so later checks cost little
    // more than the search.
    for (auto uid : found)
        if (!job.fetched.contains(keyStart + std::to_string(uid))) wanted.push_back(uid);

    // The server's FROM search matches parts of the field: keep only exact robot senders.
    std::set<unsigned long long> robots;
    for (std::size_t i = 0; i < wanted.size(); i += kUidsPerCommand) {
        std::string set;
        for (std::size_t j = i; j < std::min(wanted.size(), i + kUidsPerCommand); ++j)
            set += (set.empty() ? "" : ",") + std::to_string(wanted[j]);
        wire.setStep("reading senders");
        const ImapResponse r = imap.command(
            "UID FETCH " + set + " (UID BODY.PEEK[HEADER.FIELDS (FROM)])",
            [&](const ImapResponse& u) {
                const ImapValue* uidItem = FetchItem(u, "UID");
                unsigned long long uid = 0;
                // A server may send FETCH responses unasked, for changed flags for instance;
                // without a UID they cannot be matched to a message.
                if (!uidItem || !ParseUid(uidItem->text, uid)) return;
                if (u.values.empty()) return;
                const auto& items = u.values[0].items;
                // The list alternates names and values. For UID, 42, BODY[...], header text, k = 0
                // is passed over and k = 2 gives the header. Only the start "BODY[" is compared,
                // as servers may write the rest of the section name differently.
                for (std::size_t k = 0; k + 1 < items.size(); k += 2) {
                    if (UpperAscii(items[k].text).rfind("BODY[", 0) != 0) continue;
                    if (items[k + 1].kind != ImapValue::Kind::String) continue;
                    if (IsRobotAddress(ReadMailHead(items[k + 1].text).from, s.fromAddresses))
                        robots.insert(uid);
                }
            });
        if (r.status != "OK")
            wire.fail("IMAP server " + host + " refused to give senders: " + PrintableLine(r.text));
    }

    int count = 0;
    for (auto uid : robots) {
        const std::string key = keyStart + std::to_string(uid);
        wire.setStep("fetching message " + std::to_string(uid));
        // Made anew for each message, so leaving the round by `continue` or an exception removes
        // the unfinished part file.
        SpoolFile file(job.spool, "imap-" + uidValidity + "-" + std::to_string(uid) + ".eml");
        // `streamed` is set when the body starts to flow into the file, `whole` only when the
        // response holding it was read to its end. Both are needed, as a started body proves
        // nothing about its end.
        bool streamed = false;
        bool whole = false;
        const ImapLiteralSink sink = [&](const std::string& atom,
                                         std::uint64_t) -> std::function<void(std::string_view)> {
            // Responses name the item BODY[] even when BODY.PEEK[] was asked for. A second body
            // for the same message is declined, or it would be appended to the first.
            if (atom != "BODY[]" || streamed) return nullptr;
            streamed = true;
            return [&file](std::string_view piece) { file.write(piece); };
        };
        const ImapResponse r = imap.command(
            "UID FETCH " + std::to_string(uid) + (s.markSeen ? " BODY[]" : " BODY.PEEK[]"),
            [&](const ImapResponse& u) {
                const ImapValue* body = FetchItem(u, "BODY[]");
                if (!body) return;
                const ImapValue* uidItem = FetchItem(u, "UID");
                // A response naming another message does not count; one without a UID is accepted,
                // since only this message was asked for.
                if (uidItem && uidItem->text != std::to_string(uid)) return;
                if (body->kind == ImapValue::Kind::String && !streamed) {
                    file.write(body->text);  // a small mail sent as a quoted string
                    whole = true;
                } else if (body->kind == ImapValue::Kind::Streamed && streamed) {
                    whole = true;
                }
            });
        // BAD means the server did not accept the command itself, so the next messages would fare
        // no better and the check ends.
        if (r.status == "BAD")
            wire.fail("IMAP server " + host + " refused to fetch message " + std::to_string(uid) +
                      ": " + PrintableLine(r.text));
        // NO, or OK without a body, as when the mail was deleted since the search, costs only this
        // message. Its key is not recorded, so a later check may try again.
        if (r.status != "OK" || !whole) {
            wire.log("--- Message " + std::to_string(uid) + " could not be fetched" +
                     (r.status != "OK" ? ": " + PrintableLine(r.text) : std::string()));
            continue;
        }
        // Committed first, so onReply gets the final path of a complete file. If onReply throws,
        // the key stays unrecorded and the reply is fetched again next time.
        const std::string path = file.commit();
        job.deliver(key, path);
        ++count;
    }
    imap.logout();
    wire.close();
    return count;
}

}  // namespace tw::mail
