// The TCP connection on Windows: a non-blocking Winsock socket tied to an event object
// (WSAEventSelect). Waits use MsgWaitForMultipleObjects in short slices and let the platform's
// message pump run, so windows stay alive while the SMTP client waits; no threads.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/Platform.h"
#include "platform/SocketConnection.h"
#include "platform/win32/Win32Platform.h"
#include "util/Text.h"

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
    if (!started) ThrowNetError("Windows sockets are not available");
}

std::string ErrorText(int code) {
    std::string out = SystemErrorText(static_cast<unsigned long>(code));
    if (out.empty()) out = "error " + std::to_string(code);
    return out;
}

// Throws NetError "<what><who><how>" and the system's text for the error code.
[[noreturn]] void ThrowNetCode(const char* what, const std::string& who, const char* how,
                               int code) {
    ThrowNetFailure(what, who, how, ErrorText(code));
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
    WinsockConnection(SOCKET s, WSAEVENT event, std::string server,
                      std::shared_ptr<LinkCounter> counter)
        : s_(s), event_(event), server_(std::move(server)), counter_(std::move(counter)) {}
    ~WinsockConnection() override { close(); }

    void send(const std::string& bytes, int timeoutMs) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t done = 0;
        while (done < bytes.size()) {
            if (s_ == INVALID_SOCKET)
                ThrowNetFailure("The connection to ", server_, " is closed");
            const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 65536));
            const int n = ::send(s_, bytes.data() + done, chunk, 0);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                if (counter_) counter_->sent += static_cast<std::uint64_t>(n);
                continue;
            }
            const int err = WSAGetLastError();
            if (n == SOCKET_ERROR && err == WSAEWOULDBLOCK) {
                if (!waitAndReset(deadline))
                    ThrowNetTimeout("Sending to ", server_, " timed out after ", timeoutMs);
                continue;
            }
            ThrowNetCode("Sending to ", server_, " failed: ", err);
        }
    }

    std::string receive(int timeoutMs) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // A block of 4 KB, read into the string returned (nothing large on the stack).
        std::string buf(4096, '\0');
        for (;;) {
            if (s_ == INVALID_SOCKET)
                ThrowNetFailure("The connection to ", server_, " is closed");
            const int n = ::recv(s_, buf.data(), static_cast<int>(buf.size()), 0);
            if (n > 0) {
                if (counter_) counter_->received += static_cast<std::uint64_t>(n);
                buf.resize(static_cast<std::size_t>(n));
                return buf;
            }
            if (n == 0) ThrowNetFailure("The server ", server_, " closed the connection");
            const int err = WSAGetLastError();
            if (err == WSAEWOULDBLOCK) {
                if (!waitAndReset(deadline))
                    ThrowNetTimeout("No answer from ", server_, " within ", timeoutMs);
                continue;
            }
            ThrowNetCode("Receiving from ", server_, " failed: ", err);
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
    std::shared_ptr<LinkCounter> counter_;
};

// One resolved address of the server.
struct Endpoint {
    int family = 0;
    int socktype = 0;
    int protocol = 0;
    sockaddr_storage address{};
    int length = 0;
};

template <typename Info>
std::vector<Endpoint> Endpoints(const Info* list) {
    // (mingw's header names the link's type with other letter case: hence the cast.)
    const auto next = [](const Info* a) { return reinterpret_cast<const Info*>(a->ai_next); };
    const auto usable = [](const Info* a) {
        return a->ai_addr && a->ai_addrlen <= sizeof(sockaddr_storage);
    };
    std::size_t count = 0;
    for (const Info* a = list; a; a = next(a)) count += usable(a);
    std::vector<Endpoint> out(count);
    Endpoint* e = out.data();
    for (const Info* a = list; a; a = next(a)) {
        if (!usable(a)) continue;
        e->family = a->ai_family;
        e->socktype = a->ai_socktype;
        e->protocol = a->ai_protocol;
        std::memcpy(&e->address, a->ai_addr, a->ai_addrlen);
        e->length = static_cast<int>(a->ai_addrlen);
        ++e;
    }
    return out;
}

// A look-up that goes on in the system while the message pump runs (Windows 8 and later).
// It lives on the heap: when the look-up is given up, the system may still write its answer,
// so the memory is only freed once it has finished.
struct AsyncLookup {
    OVERLAPPED overlapped{};
    ADDRINFOEXW* result = nullptr;
    HANDLE cancel = nullptr;
};

using GetAddrInfoExWFn = INT(WSAAPI*)(PCWSTR, PCWSTR, DWORD, LPGUID, const ADDRINFOEXW*,
                                      PADDRINFOEXW*, timeval*, LPOVERLAPPED,
                                      LPLOOKUPSERVICE_COMPLETION_ROUTINE, LPHANDLE);
using OverlappedResultFn = INT(WSAAPI*)(LPOVERLAPPED);
using CancelFn = INT(WSAAPI*)(LPHANDLE);
using FreeAddrInfoExWFn = void(WSAAPI*)(PADDRINFOEXW);

template <typename F>
F Ws2Function(const char* name) {
    HMODULE ws2 = GetModuleHandleA("ws2_32.dll");
    return ws2 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(ws2, name))) : nullptr;
}

// The addresses of host:port, looked up without holding up the window where the system can
// (an unknown name may take the resolver many seconds); elsewhere the blocking way.
std::vector<Endpoint> Resolve(const std::string& host, int port, Clock::time_point deadline,
                              int timeoutMs) {
    static const auto getInfo = Ws2Function<GetAddrInfoExWFn>("GetAddrInfoExW");
    static const auto overlappedResult =
        Ws2Function<OverlappedResultFn>("GetAddrInfoExOverlappedResult");
    static const auto cancel = Ws2Function<CancelFn>("GetAddrInfoExCancel");
    static const auto freeInfo = Ws2Function<FreeAddrInfoExWFn>("FreeAddrInfoExW");
    const std::string service = std::to_string(port);

    if (getInfo && overlappedResult && freeInfo) {
        const int n = MultiByteToWideChar(CP_ACP, 0, host.c_str(), -1, nullptr, 0);
        std::wstring wideHost(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, host.c_str(), -1, wideHost.data(), n);
        wchar_t wideService[16] = {};
        for (std::size_t i = 0; i < service.size() && i + 1 < std::size(wideService); ++i)
            wideService[i] = static_cast<wchar_t>(service[i]);
        ADDRINFOEXW hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        auto* lookup = new AsyncLookup;
        lookup->overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        int rc = lookup->overlapped.hEvent
                     ? getInfo(wideHost.c_str(), wideService, NS_DNS, nullptr, &hints,
                               &lookup->result, nullptr, &lookup->overlapped, nullptr,
                               &lookup->cancel)
                     : WSAEINVAL;
        const bool pending = rc == WSA_IO_PENDING;
        if (pending) {
            if (!WaitEvent(lookup->overlapped.hEvent, deadline)) {
                if (cancel) cancel(&lookup->cancel);
                // Freed only when the system is done with it; else left behind (a few bytes).
                if (WaitForSingleObject(lookup->overlapped.hEvent, 1000) == WAIT_OBJECT_0) {
                    if (lookup->result) freeInfo(lookup->result);
                    CloseHandle(lookup->overlapped.hEvent);
                    delete lookup;
                }
                ThrowNetTimeout("Looking up the mail server ", host, " timed out after ",
                                timeoutMs);
            }
            rc = overlappedResult(&lookup->overlapped);
        }
        std::vector<Endpoint> found;
        if (rc == 0) found = Endpoints(lookup->result);
        if (lookup->result) freeInfo(lookup->result);
        if (lookup->overlapped.hEvent) CloseHandle(lookup->overlapped.hEvent);
        delete lookup;
        // Answered at once or after the wait; a look-up that failed at once (a system that
        // cannot look up without blocking, Windows 7) is left to the blocking way, which names
        // the failure.
        if (rc == 0) return found;
        if (pending)
            ThrowNetCode("Cannot find the mail server ", host, ": ", rc);
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (gai != 0)
        ThrowNetCode("Cannot find the mail server ", host, ": ", gai);
    std::vector<Endpoint> out = Endpoints(found);
    freeaddrinfo(found);
    return out;
}

}  // namespace

std::unique_ptr<Connection> OpenSocketConnection(const std::string& host, int port, int timeoutMs,
                                                 std::shared_ptr<LinkCounter> counter) {
    EnsureWinsock();
    const std::string server = ServerName(host, port);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    const std::vector<Endpoint> addresses = Resolve(host, port, deadline, timeoutMs);
    SOCKET connected = INVALID_SOCKET;
    WSAEVENT connectedEvent = WSA_INVALID_EVENT;
    const auto attempt = [&](std::size_t i, Clock::time_point until, std::string& error) {
        const Endpoint& a = addresses[i];
        SOCKET s = socket(a.family, a.socktype, a.protocol);
        if (s == INVALID_SOCKET) {
            error = ErrorText(WSAGetLastError());
            return Attempt::Failed;
        }
        WSAEVENT event = WSACreateEvent();
        // Also makes the socket non-blocking.
        if (event == WSA_INVALID_EVENT ||
            WSAEventSelect(s, event, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0) {
            error = ErrorText(WSAGetLastError());
            if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
            closesocket(s);
            return Attempt::Failed;
        }
        int err = 0;
        if (::connect(s, reinterpret_cast<const sockaddr*>(&a.address), a.length) ==
            SOCKET_ERROR) {
            err = WSAGetLastError();
            if (err == WSAEWOULDBLOCK) {
                for (;;) {
                    if (!WaitEvent(event, until)) {
                        WSACloseEvent(event);
                        closesocket(s);
                        error = "no answer";
                        return Attempt::TimedOut;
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
        if (err != 0) {
            error = ErrorText(err);
            WSACloseEvent(event);
            closesocket(s);
            return Attempt::Failed;
        }
        connected = s;
        connectedEvent = event;
        return Attempt::Connected;
    };
    ConnectInTurn(addresses.size(), deadline, attempt, server, timeoutMs);
    return std::make_unique<WinsockConnection>(connected, connectedEvent, server,
                                               std::move(counter));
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

std::unique_ptr<Connection> Win32Platform::openCountedConnection(
    const std::string& host, int port, int timeoutMs, std::shared_ptr<LinkCounter> counter) {
    return OpenSocketConnection(host, port, timeoutMs, std::move(counter));
}

std::string Win32Platform::localHostName() {
    return SocketLocalHostName();
}

}  // namespace tw
