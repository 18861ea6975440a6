// The build's own TCP socket: POSIX sockets natively, Winsock on Windows. Every wait runs in
// short slices with the platform's message pump running between them, never on a thread.
#pragma once

#include <memory>
#include <string>

#include "platform/Connection.h"

namespace tw {

// Connects to host:port within timeoutMs (the name lookup included); throws NetError naming
// the server and the reason.
std::unique_ptr<Connection> OpenSocketConnection(const std::string& host, int port, int timeoutMs);

// The machine's host name for the SMTP greeting; "localhost" when the system gives none.
std::string SocketLocalHostName();

}  // namespace tw
