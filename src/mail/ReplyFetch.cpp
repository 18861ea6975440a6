#include "mail/ReplyFetch.h"

#include <algorithm>
#include <stdexcept>

#include "mail/FetchSources.h"
#include "mail/FetchWire.h"
#include "platform/Connection.h"
#include "platform/Platform.h"
#include "util/SplitLines.h"

namespace tw::mail {

namespace {

// One key a line; keys hold no line breaks (they are built from server words and names).
std::vector<std::string> ReadKeys(const std::string& path) {
    std::vector<std::string> keys;
    std::string bytes;
    if (!readWholeFile(path, bytes)) return keys;
    for (auto& line : SplitLfLines(bytes))
        if (!line.empty()) keys.push_back(std::move(line));
    return keys;
}

}  // namespace

FetchedKeys::FetchedKeys(std::string path) : path_(std::move(path)), keys_(ReadKeys(path_)) {}

bool FetchedKeys::contains(const std::string& key) const {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void FetchedKeys::add(const std::string& key) {
    if (key.find_first_of("\r\n") != std::string::npos)
        throw std::runtime_error("A fetched reply's key holds a line break");
    if (contains(key)) return;
    keys_.push_back(key);
    std::string text;
    for (const auto& k : keys_) text.append(k).append("\r\n");
    std::string why;
    if (!replaceFileContents(path_, text, &why)) {
        keys_.pop_back();
        throw std::runtime_error("Cannot write " + path_ + ": " + why);
    }
}

void FetchJob::deliver(const std::string& key, const std::string& path) const {
    if (onReply) onReply(FetchedReply{key, path});
    fetched.add(key);
}

SpoolFile::SpoolFile(const std::string& spool, const std::string& name)
    : part_(joinInFolder(spool, name + ".part")), path_(joinInFolder(spool, name)), writer_(part_) {}

SpoolFile::~SpoolFile() {
    if (!done_) {
        writer_.close();
        deleteFile(part_);
    }
}

void SpoolFile::write(std::string_view bytes) {
    writer_.write(bytes);
}

std::string SpoolFile::commit() {
    done_ = true;
    if (!writer_.close()) {
        const std::string why = lastErrorText();
        deleteFile(part_);
        throw std::runtime_error("Cannot write " + part_ + ": " + why);
    }
    if (!replaceFile(part_, path_)) {
        const std::string why = lastErrorText();
        deleteFile(part_);
        throw std::runtime_error("Cannot rename " + part_ + ": " + why);
    }
    return path_;
}

void CheckSignInAllowed(const std::string& protocol, const FetchSettings& settings,
                        const std::string& password) {
    if (settings.host.empty()) throw NetError("No " + protocol + " server is set for replies");
    if (settings.port <= 0 || settings.port > 65535)
        throw NetError("The " + protocol + " server " + settings.host + " has no valid port");
    if (settings.security == ReplySecurity::None && !IsThisMachine(settings.host))
        throw NetError(protocol + " sign-in to " + settings.host +
                       " needs SSL/TLS or STARTTLS: the password is sent unencrypted only to a "
                       "server on this machine");
    if (settings.user.empty())
        throw NetError("No user name is set for the " + protocol + " server " + settings.host);
    if (password.empty())
        throw NetError("No password is stored for the " + protocol + " server " + settings.host +
                       ": type it on My Details");
    if (settings.user.find_first_of(std::string("\0\r\n", 3)) != std::string::npos ||
        password.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
        throw NetError(protocol + " sign-in to " + settings.host +
                       ": the user name or password holds a line break or NUL character");
}

double OldestArrival(int replyDays) {
    Platform& p = platform();
    const double nowUtc = p.now() - p.utcOffsetMinutes() / 1440.0;
    return nowUtc - std::max(0, replyDays);
}

int FetchReplies(Network& network, const FetchSettings& settings, const std::string& password,
                 FetchedKeys& fetched, const std::string& spool,
                 const std::function<void(const FetchedReply&)>& onReply,
                 const std::function<void(const std::string&)>& log) {
    const FetchJob job{network, settings, password, fetched, spool, onReply, log};
    if (settings.source != ReplySource::Off && !spool.empty() && !createFolder(spool))
        throw std::runtime_error("Cannot create the folder " + spool + ": " + lastErrorText());
    switch (settings.source) {
        case ReplySource::Imap:
            return FetchImap(job);
        case ReplySource::Pop3:
            return FetchPop3(job);
        case ReplySource::Folder:
            return FetchFolder(job);
        case ReplySource::Off:
            break;
    }
    return 0;
}

}  // namespace tw::mail
