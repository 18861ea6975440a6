#include "mail/ReplyFetch.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "mail/FetchSources.h"
#include "mail/FetchWire.h"
#include "platform/Connection.h"
#include "platform/Platform.h"
#include "platform/SafeNames.h"
#include "util/Error.h"
#include "util/Text.h"
#include "util/SplitLines.h"

namespace tw::mail {

namespace {

constexpr char kMarkStart[] = "mark:";

bool IsMark(const std::string& key) {
    return key.rfind(kMarkStart, 0) == 0;
}

// Reads one of the spool's bookkeeping files whole: true with its bytes, or true and empty when
// it is not there yet; false (and why) when it is there but cannot be read.
bool ReadSpoolFile(const std::string& path, std::string& bytes, std::string& why) {
    if (readWholeFile(path, bytes)) return true;
    std::vector<std::string> inside;
    const bool folder = !fileExists(path) && listFiles(path, inside);
    bytes.clear();
    if (!fileExists(path) && !folder) return true;  // none yet
    why = Concat({"Cannot read ", path, ": ", folder ? "it is a folder" : lastErrorText()});
    return false;
}

// One entry a line, "key" or "key<TAB>value"; keys hold no line breaks (they are built from
// server words and names) and values no tabs. False when the file exists but cannot be read.
bool ReadEntries(const std::string& path, std::vector<std::pair<std::string, std::string>>& out,
                 std::string& why) {
    std::string bytes;
    if (!ReadSpoolFile(path, bytes, why)) return false;
    for (auto& line : SplitLfLines(bytes)) {
        if (line.empty()) continue;
        const std::size_t tab = line.rfind('\t');
        if (tab == std::string::npos)
            out.emplace_back(std::move(line), std::string());
        else
            out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return true;
}

void CheckKey(const std::string& key) {
    if (key.empty() || key.find_first_of("\r\n\t") != std::string::npos)
        ThrowError("A fetched reply's key is empty or holds a line break");
}

// Writes one of the spool's bookkeeping files whole; throws Error saying why it could not.
void WriteSpoolFile(const std::string& path, const std::string& text) {
    std::string why;
    if (!replaceFileContents(path, text, &why))
        ThrowError(Concat({"Cannot write ", path, ": ", why}));
}

std::string FolderOfFile(const std::string& path) {
    const std::size_t end = path.find_last_of("\\/");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

const char* ActionWord(WaitingAction a) {
    switch (a) {
        case WaitingAction::Fetch:
            return "fetch";
        case WaitingAction::Delete:
            return "delete";
        case WaitingAction::Wait:
            break;
    }
    return "wait";
}

// A field of a Waiting.Dat line: no tab and no line break inside it.
std::string Field(const std::string& text) {
    std::string out = text.substr(0, 300);
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return out;
}

// Waiting.Dat, one reply a line: key, size, action, sender, subject, when, tab-separated. A
// line that cannot be read is left out (the reply is then found again by the next check).
bool ReadWaiting(const std::string& path, std::vector<WaitingReply>& out, std::string& why) {
    std::string bytes;
    if (!ReadSpoolFile(path, bytes, why)) return false;
    for (const auto& line : SplitLfLines(bytes)) {
        std::vector<std::string> f;
        std::size_t at = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (f.size() < 3 || f[0].empty() || f[1].empty() || f[1].size() > 15 ||
            f[1].find_first_not_of("0123456789") != std::string::npos)
            continue;
        WaitingReply w;
        w.key = f[0];
        w.size = std::stoull(f[1]);
        if (f[2] == "fetch")
            w.action = WaitingAction::Fetch;
        else if (f[2] == "delete")
            w.action = WaitingAction::Delete;
        else if (f[2] != "wait")
            continue;
        if (f.size() > 3) w.from = f[3];
        if (f.size() > 4) w.subject = f[4];
        if (f.size() > 5) w.when = f[5];
        out.push_back(std::move(w));
    }
    return true;
}

}  // namespace

FetchedKeys::FetchedKeys(std::string path, std::string notRepliesPath, std::string waitingPath)
    : path_(std::move(path)),
      notRepliesPath_(std::move(notRepliesPath)),
      waitingPath_(std::move(waitingPath)) {
    if (notRepliesPath_.empty()) notRepliesPath_ = Concat({FolderOfFile(path_), "NotReplies.Dat"});
    if (waitingPath_.empty()) waitingPath_ = Concat({FolderOfFile(path_), "Waiting.Dat"});
    if (!ReadEntries(path_, entries_, unreadable_)) {
        entries_.clear();
        return;
    }
    std::vector<std::pair<std::string, std::string>> others;
    if (!ReadEntries(notRepliesPath_, others, unreadable_)) {
        entries_.clear();
        return;
    }
    for (auto& e : others) notReplies_.push_back(std::move(e.first));
    if (!ReadWaiting(waitingPath_, waiting_, unreadable_)) {
        entries_.clear();
        notReplies_.clear();
        waiting_.clear();
    }
}

const WaitingReply* FetchedKeys::waitingOf(const std::string& key) const {
    for (const auto& w : waiting_)
        if (w.key == key) return &w;
    return nullptr;
}

void FetchedKeys::writeWaiting(const std::vector<WaitingReply>& next) {
    if (!unreadable_.empty()) ThrowError(unreadable_);
    std::string text;
    for (const auto& w : next) {
        text.append(w.key).append("\t").append(std::to_string(w.size)).append("\t");
        text.append(ActionWord(w.action)).append("\t").append(Field(w.from)).append("\t");
        text.append(Field(w.subject)).append("\t").append(Field(w.when)).append("\r\n");
    }
    WriteSpoolFile(waitingPath_, text);
    waiting_ = next;
}

void FetchedKeys::setWaiting(const WaitingReply& reply) {
    CheckKey(reply.key);
    std::vector<WaitingReply> next = waiting_;
    bool replaced = false;
    for (auto& w : next) {
        if (w.key != reply.key) continue;
        w = reply;
        replaced = true;
    }
    if (!replaced) next.push_back(reply);
    writeWaiting(next);
}

void FetchedKeys::dropWaiting(const std::string& key) {
    if (!waitingOf(key)) return;
    std::vector<WaitingReply> next;
    for (const auto& w : waiting_)
        if (w.key != key) next.push_back(w);
    writeWaiting(next);
}

bool FetchedKeys::contains(const std::string& key) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&key](const auto& e) { return e.first == key; });
}

std::string FetchedKeys::messageIdOf(const std::string& key) const {
    for (const auto& e : entries_)
        if (e.first == key) return e.second;
    return {};
}

bool FetchedKeys::containsMessageId(const std::string& messageId) const {
    if (messageId.empty()) return false;
    return std::any_of(entries_.begin(), entries_.end(), [&messageId](const auto& e) {
        return e.second == messageId && !IsMark(e.first);
    });
}

void FetchedKeys::write() {
    if (!unreadable_.empty()) ThrowError(unreadable_);
    std::string text;
    for (const auto& [k, v] : entries_) {
        text.append(k);
        if (!v.empty()) text.append("\t").append(v);
        text.append("\r\n");
    }
    WriteSpoolFile(path_, text);
}

void FetchedKeys::save() {
    write();
}

void FetchedKeys::add(const std::string& key, const std::string& messageId) {
    CheckKey(key);
    const std::string id = messageId.find_first_of("\r\n\t") == std::string::npos ? messageId : "";
    for (auto& e : entries_) {
        if (e.first != key) continue;
        if (e.second == id || id.empty()) return;
        const std::string before = e.second;
        e.second = id;  // a key the server gave again to a new reply
        try {
            write();
        } catch (...) {
            e.second = before;
            throw;
        }
        return;
    }
    entries_.emplace_back(key, id);
    try {
        write();
    } catch (...) {
        entries_.pop_back();
        throw;
    }
}

std::string FetchedKeys::mark(const std::string& name) const {
    return messageIdOf(Concat({kMarkStart, name}));
}

void FetchedKeys::setMark(const std::string& name, const std::string& value) {
    const std::string key = Concat({kMarkStart, name});
    CheckKey(key);
    if (value.find_first_of("\r\n\t") != std::string::npos) ThrowError("A mark holds a line break");
    add(key, value);
}

bool FetchedKeys::isNotReply(const std::string& key) const {
    return std::find(notReplies_.begin(), notReplies_.end(), key) != notReplies_.end();
}

void FetchedKeys::setNotReplies(const std::string& prefix, const std::vector<std::string>& keys) {
    if (!unreadable_.empty()) ThrowError(unreadable_);
    std::vector<std::string> next;
    for (const auto& k : notReplies_)
        if (k.rfind(prefix, 0) != 0) next.push_back(k);
    for (const auto& k : keys) {
        CheckKey(k);
        if (k.rfind(prefix, 0) == 0) next.push_back(k);
    }
    std::vector<std::string> a = next, b = notReplies_;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    if (a == b) return;  // nothing new: the file stays as it is
    std::string text;
    for (const auto& k : a) text.append(k).append("\r\n");
    WriteSpoolFile(notRepliesPath_, text);
    notReplies_ = std::move(a);
}

namespace {

// A field's value, unfolded, as far as the head goes; empty when the head has none.
std::string FieldOf(std::string_view head, const std::string& lowerName) {
    const std::string start = Concat({lowerName, ":"});
    std::size_t at = 0;
    while (at < head.size()) {
        std::size_t end = head.find('\n', at);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;
        at = end + 1;
        if (line.size() < start.size() ||
            LowerAscii(std::string(line.substr(0, start.size()))) != start)
            continue;
        std::string value(line.substr(start.size()));
        while (at < head.size() && IsBlank(head[at])) {
            std::size_t next = head.find('\n', at);
            if (next == std::string_view::npos) next = head.size();
            std::string_view more = head.substr(at, next - at);
            if (!more.empty() && more.back() == '\r') more.remove_suffix(1);
            value.append(more);
            at = next + 1;
        }
        return value;
    }
    return {};
}

}  // namespace

std::string MessageIdOf(std::string_view head) {
    const std::string value = FieldOf(head, "message-id");
    const std::size_t open = value.find('<');
    const std::size_t close = value.find('>', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return {};
    std::string id = value.substr(open, close - open + 1);
    if (id.size() < 3 || id.size() > 998) return {};
    for (unsigned char c : id)
        if (c <= 0x20 || c == 0x7F) return {};
    return id;
}

std::string SubjectOf(std::string_view head) {
    std::string value = PrintableLine(FieldOf(head, "subject"));
    const std::size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : value.substr(first, 120);
}

std::string SizeText(unsigned long long bytes) {
    return Concat({std::to_string((bytes + 1023) / 1024), " KB"});
}

void FetchJob::deliver(const std::string& key, const std::string& path,
                       const std::string& messageId) const {
    try {
        if (onReply) onReply(FetchedReply{key, path});
    } catch (const std::exception& e) {
        // This reply's fault alone: it is reported and recorded, the check goes on. Its mail,
        // when still in the spool, is kept there under a name no later reply takes.
        std::string where;
        try {
            const std::string folder = FolderOfFile(path);
            const std::string name = FreeFileName(
                folder, Concat({"unsaved ", std::string_view(path).substr(folder.size())}));
            const std::string moved = joinInFolder(folder, name);
            if (fileExists(path) && replaceFile(path, moved)) where = moved;
        } catch (const std::exception&) {
        }
        problem(Concat({"A reply could not be saved (", e.what(), ")",
                        where.empty() ? "" : "; its mail is in ", where}));
    }
    fetched.add(key, messageId);
}

unsigned long long OctetsOf(const std::string& okText) {
    std::size_t at = 0;
    while (at < okText.size() && okText[at] == ' ') ++at;
    unsigned long long n = 0;
    std::size_t digits = 0;
    for (; at < okText.size() && std::isdigit(static_cast<unsigned char>(okText[at])); ++at) {
        if (++digits > 15) return 0;
        n = n * 10 + static_cast<unsigned>(okText[at] - '0');
    }
    if (digits == 0 || !EqualNoCase(std::string_view(okText).substr(at, 7), " octets")) return 0;
    return n;
}

void FetchJob::progressStart(int reply, int replies, unsigned long long size) const {
    progressNow = FetchProgress{reply, replies, 0, size};
    progressShown = std::chrono::steady_clock::now();
    if (settings.progress) settings.progress(progressNow);
}

void FetchJob::progressSize(unsigned long long size) const {
    if (size > 0) progressNow.size = size;
}

void FetchJob::progressBytes(unsigned long long bytes) const {
    // POP3 counts the dots of its line ends too: never more than the size the server gave.
    progressNow.bytes = progressNow.size > 0 ? std::min(bytes, progressNow.size) : bytes;
    const auto now = std::chrono::steady_clock::now();
    if (now - progressShown < std::chrono::milliseconds(kProgressMs)) return;
    progressShown = now;
    if (settings.progress) settings.progress(progressNow);
}

void FetchJob::progressDone() const {
    if (progressNow.size > 0) progressNow.bytes = progressNow.size;
    if (settings.progress) settings.progress(progressNow);
}

void FetchJob::waitForUser(const std::string& key, const std::string& n, unsigned long long size,
                           const std::string& from, const std::string& subject) const {
    if (log)
        log(Concat(
            {"--- Message ", n, " (", SizeText(size), ") waits: it is larger than AskAboveKB"}));
    Platform& p = platform();
    const double now = p.now();
    fetched.setWaiting(WaitingReply{key, size, WaitingAction::Wait, from, subject,
                                    Concat({p.formatShortDate(now), " ", p.formatLongTime(now)})});
}

void FetchJob::fetchedBefore(const std::string& n, const std::string& key,
                             const std::string& messageId, bool record) const {
    if (log) log(Concat({"--- Message ", n, " was fetched before as ", messageId}));
    if (!record) return;
    fetched.add(key, messageId);
    fetched.dropWaiting(key);
}

std::string FetchJob::tooLargeText(const char* protocol, const std::string& n,
                                   unsigned long long size) const {
    return Concat({"Reply message ", n, " on ", protocol, " server ", settings.host, " is ",
                   SizeText(size), ", more than MaxReplyKB (", SizeText(settings.maxReplyBytes),
                   "); it is not fetched"});
}

std::string FetchJob::notFetchedText(const char* protocol, const std::string& n,
                                     std::string_view why) const {
    return Concat({"Reply message ", n, " could not be fetched from ", protocol, " server ",
                   settings.host, ": ", why});
}

void FetchJob::problem(const std::string& line) const {
    if (log) log(Concat({"--- ", line}));
    problems.push_back(line);
}

SpoolFile::SpoolFile(const std::string& spool, const std::string& name)
    : part_(joinInFolder(spool, Concat({name, ".part"}))),
      path_(joinInFolder(spool, name)),
      writer_(part_) {}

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
    const bool written = writer_.close();
    if (!written || !replaceFile(part_, path_)) {
        const std::string why = lastErrorText();
        deleteFile(part_);
        ThrowError(Concat({written ? "Cannot rename " : "Cannot write ", part_, ": ", why}));
    }
    return path_;
}

void CheckSignInAllowed(std::string_view protocol, const FetchSettings& settings,
                        const std::string& password) {
    // Each refusal as the words before the protocol, between it and the host, and after it.
    const std::string& host = settings.host;
    constexpr std::string_view kBreaks("\0\r\n", 3);
    const char* parts[3] = {};
    if (host.empty()) {
        ThrowNetError(Concat({"No ", protocol, " server is set for replies"}));
    } else if (settings.port <= 0 || settings.port > 65535) {
        parts[0] = "The ";
        parts[1] = " server ";
        parts[2] = " has no valid port";
    } else if (settings.security == ReplySecurity::None && !IsThisMachine(host)) {
        parts[1] = " sign-in to ";
        parts[2] =
            " needs SSL/TLS or STARTTLS: the password is sent unencrypted only to a server "
            "on this machine";
    } else if (settings.user.empty()) {
        parts[0] = "No user name is set for the ";
        parts[1] = " server ";
    } else if (password.empty()) {
        parts[0] = "No password is stored for the ";
        parts[1] = " server ";
        parts[2] = ": type it on My Details";
    } else if (settings.user.find_first_of(kBreaks) != std::string::npos ||
               password.find_first_of(kBreaks) != std::string::npos) {
        parts[1] = " sign-in to ";
        parts[2] = ": the user name or password holds a line break or NUL character";
    }
    if (parts[1])
        ThrowNetError(
            Concat({parts[0] ? parts[0] : "", protocol, parts[1], host, parts[2] ? parts[2] : ""}));
}

double OldestArrival(int replyDays) {
    Platform& p = platform();
    const double nowUtc = p.now() - p.utcOffsetMinutes() / 1440.0;
    return nowUtc - std::max(0, replyDays);
}

int FetchMailbox(const FetchJob& job, const char* protocol, MailboxSessionMaker session) {
    const FetchSettings& s = job.settings;
    CheckSignInAllowed(protocol, s, job.password);
    FetchWire wire(job.network, protocol, s.host, s.port, s.timeoutSeconds, job.log);
    wire.setDeadline(s.checkSeconds);
    wire.countInto(s.counter);
    wire.setStop(s.stopAsked);
    const std::unique_ptr<MailboxSession> mailbox = session(job, wire);

    wire.open(s.security == ReplySecurity::Tls);
    wire.setStep("the greeting");
    mailbox->greeting();
    mailbox->capabilities();
    if (s.security == ReplySecurity::StartTls) {
        const std::string command = mailbox->startTlsCommand();
        if (!mailbox->offers(command))
            wire.fail(Concat({protocol, " server ", s.host, " does not offer ", command,
                              "; the password is not sent unencrypted"}));
        wire.setStep(command);
        std::string refusal;
        if (!mailbox->askStartTls(refusal))
            wire.fail(Concat({protocol, " server ", s.host, " refused ", command, ": ",
                              PrintableLine(refusal)}));
        wire.startTls();
        mailbox->capabilities();
    }
    mailbox->signIn();
    mailbox->open();
    mailbox->search();
    const int count = mailbox->fetch();
    mailbox->signOut();
    wire.close();
    return count;
}

int FetchReplies(Network& network, const FetchSettings& settings, const std::string& password,
                 FetchedKeys& fetched, const std::string& spool,
                 const std::function<void(const FetchedReply&)>& onReply,
                 const std::function<void(const std::string&)>& log) {
    std::vector<std::string> problems;
    const FetchJob job{network, settings, password, fetched, spool, onReply, log, problems};
    if (settings.source == ReplySource::Off) return 0;
    // Without a record that can be read and written every reply would come again.
    if (!fetched.unreadable().empty())
        ThrowError(Concat({fetched.unreadable(), "; no replies are fetched until it can be read"}));
    try {
        fetched.save();
    } catch (const std::exception& e) {
        ThrowError(Concat({e.what(), "; no replies are fetched until it can be written"}));
    }
    if (!spool.empty() && !createFolder(spool))
        ThrowError(Concat({"Cannot create the folder ", spool, ": ", lastErrorText()}));
    int count = 0;
    switch (settings.source) {
        case ReplySource::Imap:
            count = FetchMailbox(job, "IMAP", NewImapSession);
            break;
        case ReplySource::Pop3:
            count = FetchMailbox(job, "POP3", NewPop3Session);
            break;
        case ReplySource::Folder:
            count = FetchFolder(job);
            break;
        case ReplySource::Off:
            break;
    }
    if (!problems.empty()) {
        std::string& line = problems.front();
        if (problems.size() > 1)
            line = Concat(
                {line, " (and ", std::to_string(problems.size() - 1), " more; see the log)"});
        ThrowNetError(std::move(line));
    }
    return count;
}

}  // namespace tw::mail
