#include "mail/FetchWire.h"

#include <algorithm>
#include <chrono>

#include "mail/ReplyFetch.h"
#include "platform/Platform.h"
#include "util/SecureWipe.h"
#include "util/Text.h"

namespace tw::mail {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kCompact = 64 * 1024;  // read bytes dropped from the buffer at this size
constexpr int kStopSliceMs = 250;            // how long a wait runs before "stop?" is asked again

}  // namespace

// CR and LF are control bytes too, so a server's text cannot start a new line in the log. Bytes
// from 0x80 up pass unchanged.
std::string PrintableLine(std::string_view text) {
    std::string out(text.substr(0, 300));
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}

bool IsThisMachine(const std::string& host) {
    const std::string h = LowerAscii(host);
    return h == "127.0.0.1" || h == "::1" || h == "[::1]" || h == "localhost";
}

// A time-out of zero or less becomes 120 seconds, so a wait always has a limit.
FetchWire::FetchWire(Network& network, std::string protocol, std::string host, int port,
                     int timeoutSeconds, std::function<void(const std::string&)> log)
    : network_(network),
      protocol_(std::move(protocol)),
      host_(std::move(host)),
      port_(port),
      timeoutSeconds_(timeoutSeconds > 0 ? timeoutSeconds : 120),
      log_(std::move(log)) {}

FetchWire::~FetchWire() {
    close();
}

void FetchWire::setDeadline(int seconds) {
    deadlineSeconds_ = std::max(0, seconds);
    deadline_ = Clock::now() + std::chrono::seconds(deadlineSeconds_);
}

int FetchWire::timeoutMs() const {
    const int each = timeoutSeconds_ * 1000;
    if (deadlineSeconds_ <= 0) return each;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 1, each));
}

void FetchWire::outOfTime() {
    const std::string limit =
        deadlineSeconds_ % 60 == 0
            ? std::to_string(deadlineSeconds_ / 60) + " minutes"
            : std::to_string(deadlineSeconds_) + (deadlineSeconds_ == 1 ? " second" : " seconds");
    fail(Concat({"The check for replies was stopped after ", limit, " (CheckMinutes) during ", step_,
                 " with ", protocol_, " server ", host_}));
}

void FetchWire::stopIfAsked() {
    if (!stopAsked_ || !stopAsked_()) return;
    log(Concat({"--- Stopped by the user during ", step_}));
    throw CheckStopped();
}

void FetchWire::log(const std::string& line) {
    if (log_) log_(line);
}

void FetchWire::fail(std::string_view text) {
    log(Concat({"--- ", text}));
    ThrowNetError(std::string(text));
}

void FetchWire::unreadable(const std::string& what) {
    unreadable(std::string_view(what));
}

void FetchWire::unreadable(const char* what) { unreadable(std::string_view(what)); }

void FetchWire::unreadable(std::string_view what) {
    fail(Concat({protocol_, " server ", host_, " sent an unreadable ", what, " during ", step_}));
}

void FetchWire::connectionFailed(const char* what, const char* detail) {
    fail(Concat({protocol_, " connection to ", host_, what, step_, detail ? ": " : "",
                 detail ? detail : ""}));
}

void FetchWire::setStep(const char* step) { step_ = step; }

void FetchWire::open(bool tls) {
    const bool bracket = host_.find(':') != std::string::npos;
    log(Concat({"--- Connecting to ", bracket ? "[" : "", host_, bracket ? "]" : "", ":",
                std::to_string(port_)}));
    try {
        conn_ = counter_ ? network_.openCountedConnection(host_, port_, timeoutMs(), counter_)
                         : network_.openConnection(host_, port_, timeoutMs());
        if (tls) {
            setStep("the TLS start");
            conn_ = network_.startTls(std::move(conn_), host_, timeoutMs());
            log("--- TLS started");
        }
    } catch (const NetError& e) {
        conn_.reset();
        log(Concat({"--- ", e.what()}));
        throw;
    }
}

void FetchWire::startTls() {
    if (hasBuffered())
        fail(Concat({protocol_, " server ", host_,
                     " sent data before TLS started; the connection is dropped"}));
    try {
        conn_ = network_.startTls(std::move(conn_), host_, timeoutMs());
    } catch (const NetError& e) {
        conn_.reset();
        log(Concat({"--- ", e.what()}));
        throw;
    }
    log("--- TLS started");
}

// May be called repeatedly, and runs from the destructor, so errors of the closing connection are
// swallowed. Unread bytes are dropped.
void FetchWire::close() {
    if (conn_) {
        try {
            conn_->close();
        } catch (const std::exception&) {
        }
        conn_.reset();
        log("--- Closed");
    }
    inbox_.clear();
    pos_ = 0;
}

void FetchWire::sendRaw(const std::string& bytes, std::string_view logged) {
    if (!conn_) connectionFailed(" is closed during ", nullptr);
    log(Concat({"C: ", logged}));
    try {
        conn_->send(bytes, timeoutMs());
    } catch (const NetError& e) {
        connectionFailed(" lost during ", e.what());
    }
}

void FetchWire::sendLine(std::string_view line, std::string_view logged) {
    sendRaw(Concat({line, "\r\n"}), logged.empty() ? line : logged);
}

void FetchWire::sendSecretLine(std::string& line, std::string_view logged) {
    // Built in a buffer large enough from the start: a buffer that grows leaves a copy behind.
    std::string wire;
    wire.reserve(line.size() + 2);
    wire.append(line).append("\r\n");
    SecureWipe(line);
    try {
        sendRaw(wire, logged);
    } catch (...) {
        SecureWipe(wire);
        throw;
    }
    SecureWipe(wire);
}

void FetchWire::fill() {
    if (!conn_) connectionFailed(" is closed during ", nullptr);
    if (pos_ >= kCompact || pos_ == inbox_.size()) {
        inbox_.erase(0, pos_);
        pos_ = 0;
    }
    if (deadlineSeconds_ > 0 && Clock::now() >= deadline_) outOfTime();
    stopIfAsked();
    const auto start = Clock::now();
    const int wait = timeoutMs();
    // With a stop to ask about, the wait runs in slices: a slice that ends without bytes is no
    // failure until the whole wait is over; one that ends early is the link's own.
    for (;;) {
        const auto before = Clock::now();
        const int waited = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(before - start).count());
        const int left = std::max(1, wait - waited);
        const int slice = stopAsked_ ? std::min(kStopSliceMs, left) : left;
        try {
            inbox_ += conn_->receive(slice);
            return;
        } catch (const NetError& e) {
            const auto now = Clock::now();
            stopIfAsked();
            if (deadlineSeconds_ > 0 && now >= deadline_) outOfTime();
            const bool sliceOver = now - before >= std::chrono::milliseconds(slice);
            if (sliceOver && now - start >= std::chrono::milliseconds(wait))
                fail(Concat({"No answer from ", protocol_, " server ", host_, " within ",
                             std::to_string(timeoutSeconds_), " seconds during ", step_}));
            if (!sliceOver) connectionFailed(" lost during ", e.what());
        }
    }
}

std::string FetchWire::readLine(std::size_t maxLength) {
    std::size_t scanned = pos_;
    for (;;) {
        const std::size_t end = inbox_.find('\n', scanned);
        if (end != std::string::npos) {
            if (end - pos_ > maxLength + 1) break;
            std::string line = inbox_.substr(pos_, end - pos_);
            pos_ = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (inbox_.size() - pos_ > maxLength + 1) break;
        const std::size_t seen = inbox_.size() - pos_;
        fill();  // may move the buffer's start
        scanned = pos_ + seen;
    }
    fail(Concat({protocol_, " server ", host_, " sent a line longer than ", std::to_string(maxLength),
                 " bytes during ", step_}));
}

char FetchWire::peek() {
    while (pos_ >= inbox_.size()) fill();
    return inbox_[pos_];
}

char FetchWire::get() {
    const char c = peek();
    ++pos_;
    return c;
}

// The view points into inbox_ and holds only until the next fill() or close().
std::string_view FetchWire::buffered(std::size_t atLeast) {
    while (inbox_.size() - pos_ < atLeast) fill();
    return std::string_view(inbox_).substr(pos_);
}

// Stopping at the buffer's end keeps size() - pos_ from wrapping round.
void FetchWire::consume(std::size_t n) {
    pos_ = std::min(inbox_.size(), pos_ + n);
}

void FetchWire::readExact(std::uint64_t n, CallRef<void(std::string_view)> sink) {
    while (n > 0) {
        const std::string_view have = buffered();
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, have.size()));
        sink(have.substr(0, take));
        consume(take);
        n -= take;
    }
}

}  // namespace tw::mail
