// The build's own TCP socket: POSIX sockets natively, Winsock on Windows. Every wait runs in
// short slices with the platform's message pump running between them, never on a thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Connection.h"

namespace tw {

// Connects to host:port within timeoutMs (the name lookup included); throws NetError naming
// the server and the reason. With a counter, every byte the socket writes or reads is added to
// it as it goes, so a send that fails half-way counts the part that went out.
std::unique_ptr<Connection> OpenSocketConnection(const std::string& host, int port, int timeoutMs,
                                                 std::shared_ptr<LinkCounter> counter = nullptr);

// The machine's host name for the SMTP greeting; "localhost" when the system gives none.
std::string SocketLocalHostName();

// What both sockets say and count the same way.
namespace socket_detail {
using Clock = std::chrono::steady_clock;
// "host:port", an IPv6 address in brackets.
std::string ServerName(const std::string& host, int port);
// Milliseconds left until the deadline, 0 when it has passed.
int RemainingMs(Clock::time_point deadline);
// "120 seconds", "1 second" or "250 ms".
std::string TimeoutText(int timeoutMs);

// Throw NetError "<what><who><how>" and the detail, or the time-out as TimeoutText words it.
[[noreturn]] void ThrowNetFailure(const char* what, const std::string& who, const char* how,
                                  std::string_view detail = {});
[[noreturn]] void ThrowNetTimeout(const char* what, const std::string& who, const char* how,
                                  int timeoutMs);

// How one connection attempt ended.
enum class Attempt { Connected, Failed, TimedOut };
// One attempt on address `index`, to end by `attemptDeadline`; on failure it sets `error`. It
// refers to the caller's callable (a lambda), which outlives the connecting.
class AttemptFn {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, AttemptFn>>>
    AttemptFn(const F& f)
        : self_(&f), call_([](const void* self, std::size_t index, Clock::time_point until,
                              std::string& error) {
              return (*static_cast<const F*>(self))(index, until, error);
          }) {}
    Attempt operator()(std::size_t index, Clock::time_point attemptDeadline,
                       std::string& error) const {
        return call_(self_, index, attemptDeadline, error);
    }

private:
    const void* self_;
    Attempt (*call_)(const void*, std::size_t, Clock::time_point, std::string&);
};
// Tries the `count` addresses of a name in turn until one connects, and gives its index. Each
// attempt gets an equal share of the time still left (the last one all of it), so an address
// that never answers (an IPv6 address without an IPv6 route) leaves time for the next one.
// Throws NetError when none connects: "Connecting to <server> timed out after ..." when the
// last attempt ran out of time, else "Cannot connect to <server>: " and the last error.
std::size_t ConnectInTurn(std::size_t count, Clock::time_point deadline, const AttemptFn& attempt,
                          const std::string& server, int timeoutMs);
}  // namespace socket_detail

}  // namespace tw
