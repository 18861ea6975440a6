// The build's own TCP socket: POSIX sockets natively, Winsock on Windows. Every wait runs in
// short slices with the platform's message pump running between them, never on a thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/Connection.h"

namespace tw {

// Connects to host:port within timeoutMs (the name lookup included); throws NetError naming
// the server and the reason.
std::unique_ptr<Connection> OpenSocketConnection(const std::string& host, int port, int timeoutMs);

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
}  // namespace socket_detail

}  // namespace tw
