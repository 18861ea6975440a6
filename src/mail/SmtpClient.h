// Our own SMTP client: sends the one mail message to the user's server (RFC 5321), raising
// its events on the UI thread while the message pump keeps running. Plain SMTP by default;
// STARTTLS or implicit TLS and sign-in (AUTH PLAIN or LOGIN, only over TLS) when asked.
// Failures are thrown: NetError for the connection, SmtpError for a refused step.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Connection.h"

namespace tw {

class MailMessage;
class Network;

// How the connection is secured.
enum class SmtpSecurity {
    None,      // plain SMTP
    StartTls,  // plain connect, then STARTTLS before anything else
    Tls,       // TLS from the first byte (usually port 465)
};

// A step the server refused, or a reply that could not be read. what() names the server,
// the step and the server's reply line.
class SmtpError : public NetError {
public:
    SmtpError(const std::string& text, int code, std::string reply)
        : NetError(text), code_(code), reply_(std::move(reply)) {}
    // The reply code (0 when the reply could not be read) and the server's last reply line.
    int code() const { return code_; }
    const std::string& reply() const { return reply_; }

private:
    int code_;
    std::string reply_;
};

// Gives the message what each mail gets as its send begins: its own Date and Message-ID
// (spam filters mark mail without them) and the charset of the code page its 8-bit text is in.
void StampMessage(MailMessage& message);

class SmtpClient {
public:
    SmtpClient() = default;
    // Closes a connection still open (without events) and writes the dialogue log.
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // --- Properties ---
    std::string host;
    int port = 25;
    int timeout = 120;  // seconds, for each wait on the server
    MailMessage* message = nullptr;
    // The dialogue log ("SMTP.LOG"): empty for none.
    std::string logFile;
    SmtpSecurity security = SmtpSecurity::None;
    // Where connections come from: the platform's network when none is given.
    Network* network = nullptr;
    // When set, every byte of each connection is added to it, counted at the socket (TLS
    // records included): what the send cost on the link.
    std::shared_ptr<LinkCounter> counter;
    // Sign-in; with an empty user there is none. The client keeps no password: it asks
    // `hasPassword` before connecting (without one nothing is opened: "No password is stored
    // for <host>: type it on My Details"), asks `readPassword` only while signing in, and
    // wipes every copy it made once the sign-in is over.
    std::string user;
    std::function<bool()> hasPassword;
    std::function<std::optional<std::string>()> readPassword;

    // --- Events (raised on the calling thread; each may let window messages run) ---
    std::function<void()> onOpen;         // the connection is being opened
    std::function<void()> onPrepare;      // the message is being prepared
    std::function<void()> onSending;      // the envelope is being sent
    std::function<void(int)> onProgress;  // the message text is going out: percent sent
    std::function<void()> onMailSent;     // the server has taken the mail
    std::function<void()> onClosing;      // the connection is being closed after a send
    std::function<void()> onClosed;       // the connection is closed

    // Opens the connection unless it is open, reads the greeting and introduces the client
    // (HELO; EHLO, TLS and sign-in when security or a user is set). On failure the
    // connection is closed again and the error thrown.
    void connect();
    // Sends `message`, connecting when needed, then says QUIT and closes the connection.
    // On failure QUIT is still sent where the connection allows, the connection is closed
    // without the closing events, and the error thrown.
    void send();
    // Says QUIT and closes an open connection, with the closing events.
    void disconnect();
    bool connected() const { return conn_ != nullptr; }
    // True while connect, send or disconnect runs (a nested call is refused).
    bool busy() const { return busy_; }

    // The dialogue of this run so far: "C: " lines sent, "S: " lines received, "--- " notes.
    const std::vector<std::string>& dialogue() const { return dialogue_; }

private:
    struct Reply {
        int code = 0;
        std::vector<std::string> lines;  // without CR LF
        const std::string& last() const { return lines.back(); }
    };

    int timeoutMs() const;
    Network& net() const;
    std::string serverName() const;
    std::string noPasswordText() const;
    void open();
    void greet();
    // EHLO (falling back to HELO when the server knows no EHLO) or HELO alone.
    void hello(bool extended);
    void startTls();
    void signIn();
    void transfer(const std::string& text);
    Reply readReply();
    std::string readLine(long long deadlineMs, std::size_t& replyBytes);
    void sendLine(std::string_view line, std::string_view logged = {});
    // Sends a line that holds a secret, logged as `logged`; wipes its copies afterwards.
    void sendSecretLine(std::string& line, std::string_view logged);
    Reply command(std::string_view line, std::string_view step, int expected,
                  std::string_view logged = {});
    // "<before><server><after>" as an SmtpError with no reply.
    [[noreturn]] void refuse(const char* before, std::string_view after) const;
    [[noreturn]] void refused(std::string_view step, const Reply& reply);
    void quitQuietly();
    void closeConnection();
    void log(const std::string& line);
    void writeLog();

    std::unique_ptr<Connection> conn_;
    std::string inbox_;  // received bytes not yet read as lines
    bool busy_ = false;
    bool secure_ = false;
    bool inData_ = false;                    // between DATA's 354 and the closing "."
    std::vector<std::string> capabilities_;  // EHLO keywords, upper case, with their values
    std::vector<std::string> dialogue_;
    std::size_t dialogueBytes_ = 0;
};

}  // namespace tw
