#include "mail/SmtpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "mail/MailMessage.h"
#include "mail/MailText.h"
#include "platform/Platform.h"
#include "util/Error.h"
#include "util/ScopeFlag.h"
#include "util/SecureWipe.h"
#include "util/Text.h"

namespace tw {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxReplyLine = 8192;       // RFC 5321 allows 512; be lenient
constexpr std::size_t kMaxReply = 64 * 1024;      // all lines of one reply together
constexpr std::size_t kMaxDialogue = 256 * 1024;  // dialogue kept for the log file
constexpr std::size_t kChunk = 8192;              // message text sent per progress step
constexpr int kQuitReplyMs = 2000;                // waiting for the answer to a closing QUIT

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// A server's text made fit for a message: control bytes shown as "?", cut to 512 bytes.
std::string Printable(const std::string& text) {
    std::string out = text.substr(0, 512);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}

std::string SecondsText(int seconds) {
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// The local host name as a HELO argument: letters, digits, '-', '_' and '.' only.
std::string HeloName(const std::string& name) {
    if (name.empty() || name.size() > 255) return "localhost";
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') return "localhost";
    return name;
}

// One place that raises an SmtpError: each failure costs a call, not the throw inline.
[[noreturn, gnu::noinline]] void ThrowSmtpError(const std::string& text, int code,
                                                const std::string& reply) {
    throw SmtpError(text, code, reply);
}

// A second mail while one is under way is refused.
void RefuseWhenBusy(bool busy) {
    if (busy) ThrowError("The SMTP client is busy with another mail");
}

}  // namespace

SmtpClient::~SmtpClient() {
    if (conn_) {
        log("--- Closed with the program");
        closeConnection();
    } else {
        writeLog();
    }
}

int SmtpClient::timeoutMs() const {
    return (timeout > 0 ? timeout : 120) * 1000;
}

std::string SmtpClient::noPasswordText() const {
    return Concat({"No password is stored for ", host, ": type it on My Details"});
}

std::string SmtpClient::serverName() const {
    const bool v6 = host.find(':') != std::string::npos;
    return Concat({v6 ? "[" : "", host, v6 ? "]:" : ":", std::to_string(port)});
}

// --- Connecting ---

void SmtpClient::connect() {
    RefuseWhenBusy(busy_);
    ScopeFlag guard(busy_);
    if (!conn_) open();
}

void SmtpClient::open() {
    if (host.empty()) ThrowNetError("No SMTP server is set");
    CheckMailAddress("SMTP server name", host);
    // Checked before anything goes out: a password never travels in clear.
    if (!user.empty() && security == SmtpSecurity::None)
        refuse("Signing in to ", " needs TLS or STARTTLS: the password is never sent unencrypted");
    if (user.find('\0') != std::string::npos)
        refuse("Signing in to ", ": the user name holds a NUL character");
    // Signing in with an empty password would only earn the server's refusal.
    if (!user.empty() && !(hasPassword && hasPassword())) ThrowSmtpError(noPasswordText(), 0, {});

    if (onOpen) onOpen();
    log(Concat({"--- Connecting to ", serverName()}));
    inbox_.clear();
    capabilities_.clear();
    secure_ = false;
    inData_ = false;
    try {
        conn_ = counter ? net().openCountedConnection(host, port, timeoutMs(), counter)
                        : net().openConnection(host, port, timeoutMs());
    } catch (const std::exception& e) {
        log(Concat({"--- ", e.what()}));
        writeLog();
        throw;
    }
    try {
        if (security == SmtpSecurity::Tls) {
            conn_ = net().startTls(std::move(conn_), host, timeoutMs());
            secure_ = true;
            log("--- TLS started");
        }
        const Reply greeting = readReply();
        if (greeting.code / 100 != 2)
            refused("the connection", greeting);
        greet();
    } catch (const std::exception& e) {
        log(Concat({"--- ", e.what()}));
        quitQuietly();
        throw;
    }
}

void SmtpClient::greet() {
    const bool extended = security != SmtpSecurity::None || !user.empty();
    if (!extended) {
        hello(false);
        return;
    }
    hello(true);
    if (security == SmtpSecurity::StartTls) {
        startTls();
        hello(true);
    }
    if (!user.empty()) signIn();
}

void SmtpClient::hello(bool extended) {
    const std::string name = HeloName(net().localHostName());
    capabilities_.clear();
    if (extended) {
        sendLine(Concat({"EHLO ", name}));
        const Reply r = readReply();
        if (r.code / 100 == 2) {
            for (std::size_t i = 1; i < r.lines.size(); ++i)
                capabilities_.push_back(UpperAscii(r.lines[i].size() > 4 ? r.lines[i].substr(4) : ""));
            return;
        }
        // A server that knows no EHLO is still greeted the old way.
    }
    sendLine(Concat({"HELO ", name}));
    Reply r = readReply();
    if (r.code / 100 == 2) return;
    sendLine("HELO");
    r = readReply();
    if (r.code / 100 == 2) return;
    refused("HELO", r);
}

void SmtpClient::startTls() {
    const bool offered = std::any_of(capabilities_.begin(), capabilities_.end(),
                                     [](const std::string& c) { return c == "STARTTLS"; });
    if (!offered)
        refuse("The mail server ", " does not offer STARTTLS; the mail is not sent unencrypted");
    command("STARTTLS", "STARTTLS", 2);
    // Bytes sent before the handshake would otherwise pass as if they came over TLS.
    if (!inbox_.empty())
        refuse("The mail server ", " sent data before TLS started; the connection is dropped");
    conn_ = net().startTls(std::move(conn_), host, timeoutMs());
    secure_ = true;
    log("--- TLS started");
}

void SmtpClient::signIn() {
    if (!secure_)
        refuse("Signing in to ",
               " refused: the connection is not encrypted, so the password is not sent");
    bool plain = false;
    bool login = false;
    for (const auto& c : capabilities_) {
        if (c.rfind("AUTH", 0) != 0 || c.size() < 5 || (c[4] != ' ' && c[4] != '=')) continue;
        std::string mechanisms(1, ' ');
        mechanisms.append(c, 5, std::string::npos);
        mechanisms += ' ';
        plain = plain || mechanisms.find(" PLAIN ") != std::string::npos;
        login = login || mechanisms.find(" LOGIN ") != std::string::npos;
    }
    const auto failed = [this](const Reply& r) {
        ThrowSmtpError(Concat({"Signing in to ", serverName(), " failed: ", Printable(r.last())}),
                       r.code, r.last());
    };
    if (!plain && !login) {
        refuse("Signing in to ",
               " is not possible: the server offers neither AUTH PLAIN nor AUTH LOGIN");
    }
    // The password lives from here to the end of this function; every copy is wiped.
    std::optional<std::string> password = readPassword ? readPassword() : std::nullopt;
    if (!password || password->empty()) {
        SecureWipe(password);
        ThrowSmtpError(noPasswordText(), 0, {});
    }
    try {
        if (plain) {
            std::string credentials;
            credentials.reserve(user.size() + password->size() + 2);
            credentials.append(1, '\0').append(user).append(1, '\0').append(*password);
            std::string encoded = Base64(credentials);
            SecureWipe(credentials);
            std::string line;
            line.reserve(encoded.size() + 16);
            line.append("AUTH PLAIN ").append(encoded);
            SecureWipe(encoded);
            sendSecretLine(line, "AUTH PLAIN ****");
            const Reply r = readReply();
            if (r.code / 100 != 2) failed(r);
        } else {
            sendLine("AUTH LOGIN");
            Reply r = readReply();
            if (r.code != 334) failed(r);
            sendLine(Base64(user), "****");
            r = readReply();
            if (r.code != 334) failed(r);
            std::string line = Base64(*password);
            sendSecretLine(line, "****");
            r = readReply();
            if (r.code / 100 != 2) failed(r);
        }
    } catch (...) {
        SecureWipe(password);
        throw;
    }
    SecureWipe(password);
}

// --- Sending ---

void StampMessage(MailMessage& message) {
    Platform& p = platform();
    message.date = MailDate(p.now(), p.utcOffsetMinutes());
    message.messageId = NewMessageId(message.senderAddress, HeloName(p.localHostName()));
    message.charset = CharsetForCodePage(p.ansiCodePage());
}

Network& SmtpClient::net() const { return network ? *network : platform(); }

void SmtpClient::send() {
    RefuseWhenBusy(busy_);
    ScopeFlag guard(busy_);
    if (!message) ThrowError("The SMTP client has no message to send");
    if (!conn_) open();
    try {
        if (onPrepare) onPrepare();
        // Everything from the message is checked before the envelope goes out.
        std::vector<std::string> envelope;
        const auto add = [&envelope](const std::vector<MailAddress>& list, const char* what) {
            for (const auto& a : list) {
                if (a.address.empty()) continue;
                CheckMailAddress(what, a.address);
                envelope.push_back(a.address);
            }
        };
        add(message->recipients, "recipient address");
        add(message->ccRecipients, "copy recipient address");
        add(message->bccRecipients, "blind copy recipient address");
        if (envelope.empty()) ThrowError("The message has no recipient address");
        CheckMailAddress("sender address", message->senderAddress);
        StampMessage(*message);
        const std::string text = DotStuff(message->buildText());

        if (onSending) onSending();
        if (!message->senderAddress.empty())
            command(Concat({"MAIL FROM:<", message->senderAddress, ">"}),
                    Concat({"the sender <", message->senderAddress, ">"}), 2);
        for (const auto& to : envelope)
            command(Concat({"RCPT TO:<", to, ">"}), Concat({"the recipient <", to, ">"}), 2);
        command("DATA", "DATA", 354);
        transfer(text);
        const Reply taken = readReply();
        if (taken.code / 100 != 2) refused("the message", taken);
        if (onMailSent) onMailSent();
    } catch (const std::exception& e) {
        log(Concat({"--- ", e.what()}));
        quitQuietly();
        throw;
    }
    if (onClosing) onClosing();
    quitQuietly();
    if (onClosed) onClosed();
}

void SmtpClient::transfer(const std::string& text) {
    log("Suppressing the message body");
    inData_ = true;
    // The end mark goes out with the last piece, before its progress event: the handler may
    // repaint windows, and the server should not wait for that to see the mail's end.
    for (std::size_t done = 0; done < text.size();) {
        const std::size_t n = std::min(kChunk, text.size() - done);
        const bool last = done + n == text.size();
        std::string piece = text.substr(done, n);
        if (last) piece.append(".\r\n");
        conn_->send(piece, timeoutMs());
        done += n;
        if (onProgress) onProgress(static_cast<int>(done * 100 / text.size()));
    }
    if (text.empty()) conn_->send(".\r\n", timeoutMs());
    inData_ = false;
    log("C: .");
}

void SmtpClient::disconnect() {
    RefuseWhenBusy(busy_);
    ScopeFlag guard(busy_);
    if (!conn_) return;
    if (onClosing) onClosing();
    quitQuietly();
    if (onClosed) onClosed();
}

// --- Lines and replies ---

void SmtpClient::sendLine(std::string_view line, std::string_view logged) {
    std::string entry = "C: ";
    log(entry.append(logged.empty() ? line : logged));
    std::string wire;
    wire.reserve(line.size() + 2);
    conn_->send(wire.append(line).append("\r\n"), timeoutMs());
}

void SmtpClient::sendSecretLine(std::string& line, std::string_view logged) {
    std::string entry = "C: ";
    log(entry.append(logged));
    // Built in a buffer large enough from the start: a buffer that grows leaves a copy behind.
    std::string wire;
    wire.reserve(line.size() + 2);
    wire.append(line).append("\r\n");
    SecureWipe(line);
    try {
        conn_->send(wire, timeoutMs());
    } catch (...) {
        SecureWipe(wire);
        throw;
    }
    SecureWipe(wire);
}

SmtpClient::Reply SmtpClient::command(std::string_view line, std::string_view step, int expected,
                                      std::string_view logged) {
    sendLine(line, logged);
    Reply r = readReply();
    const bool ok = expected == 2 ? r.code / 100 == 2 : r.code == expected;
    if (!ok) refused(step, r);
    return r;
}

void SmtpClient::refuse(const char* before, std::string_view after) const {
    ThrowSmtpError(Concat({before, serverName(), after}), 0, {});
}

void SmtpClient::refused(std::string_view step, const Reply& reply) {
    ThrowSmtpError(Concat({"The mail server ", serverName(), " refused ", step, ": ",
                           Printable(reply.last())}),
                   reply.code, reply.last());
}

SmtpClient::Reply SmtpClient::readReply() {
    const long long deadline = NowMs() + timeoutMs();
    std::size_t bytes = 0;
    Reply r;
    for (;;) {
        std::string line = readLine(deadline, bytes);
        log(Concat({"S: ", Printable(line)}));
        const bool digits = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                            std::isdigit(static_cast<unsigned char>(line[1])) &&
                            std::isdigit(static_cast<unsigned char>(line[2]));
        if (!digits || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
            ThrowSmtpError(Concat({"The mail server ", serverName(),
                                   " sent an unreadable reply: ", Printable(line)}),
                           0, line);
        const bool more = line.size() > 3 && line[3] == '-';  // more lines follow
        const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        r.lines.push_back(std::move(line));
        if (more) continue;
        r.code = code;
        return r;
    }
}

std::string SmtpClient::readLine(long long deadline, std::size_t& replyBytes) {
    for (;;) {
        const std::size_t end = inbox_.find('\n');
        if (end != std::string::npos) {
            if (end > kMaxReplyLine) break;
            std::string line = inbox_.substr(0, end);
            inbox_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            replyBytes += end + 1;
            if (replyBytes > kMaxReply)
                refuse("The mail server ",
                       Concat({" sent a reply longer than ", std::to_string(kMaxReply), " bytes"}));
            return line;
        }
        if (inbox_.size() > kMaxReplyLine) break;
        const long long left = deadline - NowMs();
        if (left <= 0)
            ThrowNetError(Concat(
                {"No answer from ", serverName(), " within ", SecondsText(timeoutMs() / 1000)}));
        try {
            inbox_ += conn_->receive(static_cast<int>(left));
        } catch (const NetError&) {
            if (NowMs() < deadline) throw;
            ThrowNetError(Concat(
                {"No answer from ", serverName(), " within ", SecondsText(timeoutMs() / 1000)}));
        }
    }
    inbox_.clear();
    refuse("The mail server ",
           Concat({" sent a reply line longer than ", std::to_string(kMaxReplyLine), " bytes"}));
}

// --- Closing ---

void SmtpClient::quitQuietly() {
    if (!conn_) return;
    // In the middle of the message text a QUIT would only become part of it: just close,
    // and the server drops the unfinished mail.
    if (!inData_) {
        try {
            sendLine("QUIT");
            const long long deadline = NowMs() + std::min(timeoutMs(), kQuitReplyMs);
            std::size_t bytes = 0;
            const std::string line = readLine(deadline, bytes);
            log(Concat({"S: ", Printable(line)}));
        } catch (const std::exception&) {
            // The connection closes either way.
        }
    }
    closeConnection();
}

void SmtpClient::closeConnection() {
    if (conn_) {
        try {
            conn_->close();
        } catch (const std::exception&) {
        }
        conn_.reset();
    }
    inbox_.clear();
    inData_ = false;
    secure_ = false;
    log("--- Closed");
    writeLog();
}

// --- Dialogue log ---

void SmtpClient::log(const std::string& line) {
    dialogue_.push_back(line);
    dialogueBytes_ += line.size() + 2;
    if (dialogueBytes_ > kMaxDialogue) {
        // Keep the newer three quarters.
        std::size_t drop = 0;
        std::size_t freed = 0;
        while (drop < dialogue_.size() && freed < kMaxDialogue / 4)
            freed += dialogue_[drop++].size() + 2;
        dialogue_.erase(dialogue_.begin(), dialogue_.begin() + static_cast<long>(drop));
        dialogueBytes_ -= freed;
    }
}

void SmtpClient::writeLog() {
    if (logFile.empty()) return;
    // The file holds this run's dialogue; a failing write must not disturb the send.
    std::string text;
    text.reserve(dialogueBytes_);
    for (const auto& line : dialogue_) text.append(line).append("\r\n");
    writeFileBytes(logFile, text);
}

}  // namespace tw
