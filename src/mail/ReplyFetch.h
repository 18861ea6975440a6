// Fetching the robots' replies from where the user's mail arrives: an IMAP or POP3 mailbox,
// or a folder of mail files written by another mail program. Only the robots' mail is
// fetched; the user's other mail is never fetched whole, marked, moved or deleted.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tw {
class Network;
}

namespace tw::mail {

enum class ReplySource { Off = 0, Imap = 1, Pop3 = 2, Folder = 3 };
enum class ReplySecurity { None = 0, StartTls = 1, Tls = 2 };

struct FetchSettings {
    ReplySource source = ReplySource::Off;
    std::string host;  // without the port
    int port = 0;
    ReplySecurity security = ReplySecurity::Tls;
    std::string user;
    std::string folder;                      // ReplySource::Folder: where the mail files are
    bool remove = false;                     // POP3: delete fetched replies from the server
    bool markSeen = false;                   // IMAP: let fetching mark replies as seen
    int replyDays = 14;                      // only mail received within these days
    std::vector<std::string> fromAddresses;  // the robots' addresses and reply addresses
    int timeoutSeconds = 120;
};

// One reply fetched whole into the spool folder.
struct FetchedReply {
    std::string key;   // what marks it as fetched: "imap:<host>:<user>:<uidvalidity>:<uid>",
                       // "pop3:<host>:<user>:<uidl>" or "file:<name>"
    std::string path;  // the .eml file in the spool folder
};

// The keys of replies fetched before, kept in a file written whole each time (a new file
// replaces the old one only once it is complete).
class FetchedKeys {
public:
    explicit FetchedKeys(std::string path);
    bool contains(const std::string& key) const;
    // Adds the key and writes the file; throws std::runtime_error when it cannot be written.
    void add(const std::string& key);

private:
    std::string path_;
    std::vector<std::string> keys_;
};

// Fetches every robot reply not in `fetched` into `spool` (each file appears there only once
// it is whole), hands each to `onReply`, and records its key only when onReply returns: a
// connection lost half-way records nothing and fetches that reply again next time.
// `password` is wiped by the caller; `log` gets the dialogue with passwords as "****".
// Throws NetError (or std::runtime_error) with one clear line when the check fails.
int FetchReplies(Network& network, const FetchSettings& settings, const std::string& password,
                 FetchedKeys& fetched, const std::string& spool,
                 const std::function<void(const FetchedReply&)>& onReply,
                 const std::function<void(const std::string&)>& log);

}  // namespace tw::mail
