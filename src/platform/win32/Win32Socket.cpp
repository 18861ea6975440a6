// The TCP connection on Windows: a non-blocking Winsock socket tied to an event object
// (WSAEventSelect). Waits use MsgWaitForMultipleObjects in short slices and let the platform's
// message pump run, so windows stay alive while the SMTP client waits; no threads.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>

#include "platform/Platform.h"
#include "platform/SocketConnection.h"
#include "platform/win32/Win32Platform.h"

namespace tw {

namespace {

using namespace socket_detail;

// How long one wait lasts before the message pump runs again.
constexpr int kSliceMs = 50;

void EnsureWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw NetError("Windows sockets are not available");
}

std::string ErrorText(int code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    while (!out.empty() &&
           (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    if (out.empty()) out = "error " + std::to_string(code);
    return out;
}

// Waits until the socket's event is signalled, running the message pump before each slice;
// false when the deadline passes first. The caller reads and resets the event.
bool WaitEvent(WSAEVENT event, Clock::time_point deadline) {
    for (;;) {
        platform().processMessages();
        const DWORD slice = static_cast<DWORD>(std::min(kSliceMs, RemainingMs(deadline)));
        const DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, slice, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return true;  // a failure shows next
        if (Clock::now() >= deadline) return false;
    }
}

class WinsockConnection : public Connection {
public:
    WinsockConnection(SOCKET s, WSAEVENT event, std::string server)
        : s_(s), event_(event), server_(std::move(server)) {}
    ~WinsockConnection() override { close(); }

    void send(const std::string& bytes, int timeoutMs) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t done = 0;
        while (done < bytes.size()) {
            if (s_ == INVALID_SOCKET) throw NetError("The connection to " + server_ + " is closed");
            const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 65536));
            const int n = ::send(s_, bytes.data() + done, chunk, 0);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            const int err = WSAGetLastError();
            if (n == SOCKET_ERROR && err == WSAEWOULDBLOCK) {
                if (!waitAndReset(deadline))
                    throw NetError("Sending to " + server_ + " timed out after " +
                                   TimeoutText(timeoutMs));
                continue;
            }
            throw NetError("Sending to " + server_ + " failed: " + ErrorText(err));
        }
    }

    std::string receive(int timeoutMs) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[4096];
        for (;;) {
            if (s_ == INVALID_SOCKET) throw NetError("The connection to " + server_ + " is closed");
            const int n = ::recv(s_, buf, sizeof buf, 0);
            if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
            if (n == 0) throw NetError("The server " + server_ + " closed the connection");
            const int err = WSAGetLastError();
            if (err == WSAEWOULDBLOCK) {
                if (!waitAndReset(deadline))
                    throw NetError("No answer from " + server_ + " within " +
                                   TimeoutText(timeoutMs));
                continue;
            }
            throw NetError("Receiving from " + server_ + " failed: " + ErrorText(err));
        }
    }

    void close() override {
        if (s_ != INVALID_SOCKET) {
            closesocket(s_);
            s_ = INVALID_SOCKET;
        }
        if (event_ != WSA_INVALID_EVENT) {
            WSACloseEvent(event_);
            event_ = WSA_INVALID_EVENT;
        }
    }

private:
    bool waitAndReset(Clock::time_point deadline) {
        if (!WaitEvent(event_, deadline)) return false;
        WSANETWORKEVENTS happened;
        WSAEnumNetworkEvents(s_, event_, &happened);
        return true;
    }

    SOCKET s_;
    WSAEVENT event_;
    std::string server_;
};

}  // namespace

std::unique_ptr<Connection> OpenSocketConnection(const std::string& host, int port, int timeoutMs) {
    EnsureWinsock();
    const std::string server = ServerName(host, port);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int gai = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (gai != 0) throw NetError("Cannot find the mail server " + host + ": " + ErrorText(gai));

    std::string lastError = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            lastError = ErrorText(WSAGetLastError());
            continue;
        }
        WSAEVENT event = WSACreateEvent();
        // Also makes the socket non-blocking.
        if (event == WSA_INVALID_EVENT ||
            WSAEventSelect(s, event, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0) {
            lastError = ErrorText(WSAGetLastError());
            if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
            closesocket(s);
            continue;
        }
        int err = 0;
        if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == SOCKET_ERROR) {
            err = WSAGetLastError();
            if (err == WSAEWOULDBLOCK) {
                for (;;) {
                    if (!WaitEvent(event, deadline)) {
                        WSACloseEvent(event);
                        closesocket(s);
                        freeaddrinfo(found);
                        throw NetError("Connecting to " + server + " timed out after " +
                                       TimeoutText(timeoutMs));
                    }
                    WSANETWORKEVENTS happened{};
                    if (WSAEnumNetworkEvents(s, event, &happened) != 0) {
                        err = WSAGetLastError();
                        break;
                    }
                    if (happened.lNetworkEvents & FD_CONNECT) {
                        err = happened.iErrorCode[FD_CONNECT_BIT];
                        break;
                    }
                }
            }
        }
        if (err == 0) {
            freeaddrinfo(found);
            return std::make_unique<WinsockConnection>(s, event, server);
        }
        lastError = ErrorText(err);
        WSACloseEvent(event);
        closesocket(s);
    }
    freeaddrinfo(found);
    throw NetError("Cannot connect to " + server + ": " + lastError);
}

std::string SocketLocalHostName() {
    // Looked up once: the name changes only with a restart of Windows, and the look-up of the
    // full name costs a millisecond or more on every mail.
    static const std::string cached = [] {
        char name[256] = {};
        DWORD size = sizeof name;
        if (GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size) && name[0])
            return std::string(name);
        size = sizeof name;
        if (GetComputerNameExA(ComputerNameDnsHostname, name, &size) && name[0])
            return std::string(name);
        return std::string("localhost");
    }();
    return cached;
}

std::unique_ptr<Connection> Win32Platform::openConnection(const std::string& host, int port,
                                                          int timeoutMs) {
    return OpenSocketConnection(host, port, timeoutMs);
}

std::string Win32Platform::localHostName() {
    return SocketLocalHostName();
}

}  // namespace tw
