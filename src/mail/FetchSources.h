// The three places replies are fetched from, behind FetchReplies, and what they share: the
// spool file that appears under its name only once it is whole, and the checks made before
// anything is opened.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/ReplyFetch.h"
#include "platform/FileSystem.h"
#include "util/Error.h"

namespace tw::mail {

class FetchWire;

// What one check works with, as FetchReplies got it.
struct FetchJob {
    Network& network;
    const FetchSettings& settings;
    const std::string& password;
    FetchedKeys& fetched;
    const std::string& spool;
    const std::function<void(const FetchedReply&)>& onReply;
    const std::function<void(const std::string&)>& log;
    std::vector<std::string>& problems;  // one line per reply that went wrong

    // Hands a whole spool file on and records its key (with its Message-ID) once onReply is
    // done; a reply onReply throws on is a problem of its own and is recorded all the same.
    void deliver(const std::string& key, const std::string& path,
                 const std::string& messageId = {}) const;
    // A reply that went wrong: logged, and named when the check ends.
    void problem(const std::string& line) const;
    // Message `n`, larger than AskAboveKB, waits for the user: logged, and recorded with the
    // time it was found.
    void waitForUser(const std::string& key, const std::string& n, unsigned long long size,
                     const std::string& from, const std::string& subject) const;
    // Message `n` was fetched before under another key: logged, and with `record` its key is
    // recorded too and no longer waits.
    void fetchedBefore(const std::string& n, const std::string& key, const std::string& messageId,
                       bool record) const;
    // The problems of one reply on a `protocol` ("IMAP") server: larger than MaxReplyKB, or
    // not fetched for `why`.
    std::string tooLargeText(const char* protocol, const std::string& n,
                             unsigned long long size) const;
    std::string notFetchedText(const char* protocol, const std::string& n,
                               std::string_view why) const;

    // How far the check is, for the settings' progress: the start of reply `reply` of
    // `replies` (its size 0 when unknown), a better size once the server names it, the bytes
    // of it so far (passed on at most every kProgressMs), and its end.
    void progressStart(int reply, int replies, unsigned long long size) const;
    void progressSize(unsigned long long size) const;
    void progressBytes(unsigned long long bytes) const;
    void progressDone() const;
    static constexpr int kProgressMs = 250;
    mutable FetchProgress progressNow{};
    mutable std::chrono::steady_clock::time_point progressShown{};
};

// The Message-ID of a head ("<id@host>"), empty when it has none that can be read.
std::string MessageIdOf(std::string_view head);
// Its Subject: as one printable line, at most 120 bytes (empty when it has none).
std::string SubjectOf(std::string_view head);
// A size as the settings give it: "20480 KB".
std::string SizeText(unsigned long long bytes);
// The size a POP3 "+OK 4800 octets" names; 0 when it names none.
unsigned long long OctetsOf(const std::string& okText);

// A file in the spool written in pieces as "<name>.part" and renamed to <name> when whole;
// a file never committed is removed, so a broken transfer leaves nothing behind.
class SpoolFile {
public:
    SpoolFile(const std::string& spool, const std::string& name);
    ~SpoolFile();
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    void write(std::string_view bytes);
    // Closes and renames the file; gives its path. Throws Error when the disk
    // refused a byte or the rename.
    std::string commit();

private:
    std::string part_;
    std::string path_;
    FileWriter writer_;
    bool done_ = false;
};

// The server's password is needed and may go out: a server on this machine, or TLS asked
// for; throws NetError before anything is opened otherwise.
void CheckSignInAllowed(std::string_view protocol, const FetchSettings& settings,
                        const std::string& password);

// The moment mail must have arrived after to be fetched: now less replyDays, UTC.
double OldestArrival(int replyDays);

// One mailbox protocol's side of a check, a phase each, called by FetchMailbox in this order
// over the open link. Each phase names its step on the wire and fails there (NetError) when
// the server refuses or cannot be read.
class MailboxSession {
public:
    virtual ~MailboxSession() = default;
    virtual void greeting() = 0;
    // What the server offers; asked again once TLS has started.
    virtual void capabilities() = 0;
    // The command that starts TLS on the link ("STARTTLS", "STLS"), whether the server named
    // a capability, and the command sent: true when the server agreed, else its refusal.
    virtual std::string startTlsCommand() const = 0;
    virtual bool offers(const std::string& capability) const = 0;
    virtual bool askStartTls(std::string& refusal) = 0;
    virtual void signIn() = 0;
    // INBOX selected, or the mail listed by UIDL.
    virtual void open() = 0;
    // Which mail is a robot's reply not fetched before.
    virtual void search() = 0;
    // Fetches it into the spool and hands it on; gives the number handed on.
    virtual int fetch() = 0;
    // Says goodbye; the connection closes either way.
    virtual void signOut() = 0;
};

std::unique_ptr<MailboxSession> NewImapSession(const FetchJob& job, FetchWire& wire);
std::unique_ptr<MailboxSession> NewPop3Session(const FetchJob& job, FetchWire& wire);

// A check of a mailbox server ("IMAP", "POP3"): the sign-in checked before anything is
// opened, the link opened under the check's deadline (TLS from the first byte when asked
// for), then the session's phases, STARTTLS among them when asked for.
using MailboxSessionMaker = std::unique_ptr<MailboxSession> (*)(const FetchJob&, FetchWire&);
int FetchMailbox(const FetchJob& job, const char* protocol, MailboxSessionMaker session);

int FetchFolder(const FetchJob& job);

}  // namespace tw::mail
