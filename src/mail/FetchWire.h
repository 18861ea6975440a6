// The link the reply fetchers talk over: a connection read through one buffer, by lines or by
// a counted number of bytes, every wait ending at the time-out; the dialogue logged with
// secrets shown as "****"; every failure one NetError naming the protocol, the server and
// the step it happened in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mail/CallRef.h"
#include "platform/Connection.h"

namespace tw {
class Network;
}

namespace tw::mail {

class FetchWire {
public:
    FetchWire(Network& network, std::string protocol, std::string host, int port,
              int timeoutSeconds, std::function<void(const std::string&)> log);
    ~FetchWire();
    FetchWire(const FetchWire&) = delete;
    FetchWire& operator=(const FetchWire&) = delete;

    // The whole check ends `seconds` from now, however the server trickles its bytes
    // (0: no end but the time-out of each wait).
    void setDeadline(int seconds);
    // Asked before each wait for bytes and every quarter second while it lasts: once it says
    // yes, the wait ends at once with CheckStopped.
    void setStop(std::function<bool()> stopAsked) { stopAsked_ = std::move(stopAsked); }

    // Counts every byte of the connections opened from now on into `counter` (at the socket,
    // TLS records included); null counts nothing.
    void countInto(std::shared_ptr<LinkCounter> counter) { counter_ = std::move(counter); }
    // Opens the connection (TLS from the first byte when `tls`).
    void open(bool tls);
    // Layers TLS over the open connection; refuses when the server already sent more.
    void startTls();
    void close();

    // What the fetcher is doing now, named in errors ("sign-in", "fetching message 4").
    void setStep(std::string step) { step_ = std::move(step); }
    // The same for a fixed name; out of line, so that its callers build no string.
    void setStep(const char* step);
    const std::string& step() const { return step_; }
    const std::string& host() const { return host_; }
    const std::string& protocol() const { return protocol_; }

    // Sends the line with its CR LF, logged as `logged` (empty: as the line itself).
    void sendLine(std::string_view line, std::string_view logged = {});
    // Sends a line holding a secret, logged as `logged`; wipes its copies afterwards.
    void sendSecretLine(std::string& line, std::string_view logged);
    // Sends bytes as they are (an IMAP literal), logged as `logged`.
    void sendRaw(const std::string& bytes, std::string_view logged);

    // One line without its CR LF; a line longer than maxLength is a protocol error.
    std::string readLine(std::size_t maxLength = 64 * 1024);
    // The next byte without taking it; the one byte taken.
    char peek();
    char get();
    // Hands exactly n bytes to `sink` in pieces as they arrive (never all at once).
    void readExact(std::uint64_t n, CallRef<void(std::string_view)> sink);
    // Bytes received and not yet read (a server talking ahead of a TLS start).
    bool hasBuffered() const { return pos_ < inbox_.size(); }
    // Hands the buffered bytes straight to the caller (a streaming reader of many lines);
    // consume() then says how many of them it used. Waits for more when none is buffered.
    std::string_view buffered(std::size_t atLeast = 1);
    void consume(std::size_t n);

    void log(const std::string& line);
    // "<protocol> <what> <host>: <detail>" as a NetError, logged first.
    [[noreturn]] void fail(std::string_view text);
    // The server sent something that cannot be read at this step.
    [[noreturn]] void unreadable(const std::string& what);
    [[noreturn]] void unreadable(const char* what);
    [[noreturn]] void unreadable(std::string_view what);

private:
    // "<protocol> connection to <host><what><step>[: <detail>]" as a failure (no detail: null).
    [[noreturn]] void connectionFailed(const char* what, const char* detail);
    void fill();
    int timeoutMs() const;
    [[noreturn]] void outOfTime();
    void stopIfAsked();

    Network& network_;
    std::string protocol_;
    std::string host_;
    int port_;
    int timeoutSeconds_;
    std::function<void(const std::string&)> log_;
    std::shared_ptr<LinkCounter> counter_;
    std::unique_ptr<Connection> conn_;
    std::string inbox_;
    std::size_t pos_ = 0;
    std::string step_ = "connecting";
    int deadlineSeconds_ = 0;
    std::chrono::steady_clock::time_point deadline_{};
    std::function<bool()> stopAsked_;
};

// A server's text made fit for one line of a message: control bytes as "?", at most 300 bytes.
std::string PrintableLine(std::string_view text);

// True for the names that reach this machine without leaving it: 127.0.0.1, ::1 and
// "localhost", taken literally (no name is looked up).
bool IsThisMachine(const std::string& host);

}  // namespace tw::mail
