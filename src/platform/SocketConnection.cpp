#include "platform/SocketConnection.h"
#include "util/Text.h"

namespace tw::socket_detail {

std::string ServerName(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return Concat({(v6 ? "[" + host + "]" : host), ":", std::to_string(port)});
}

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string TimeoutText(int timeoutMs) {
    if (timeoutMs % 1000 == 0) {
        const int s = timeoutMs / 1000;
        return std::to_string(s) + (s == 1 ? " second" : " seconds");
    }
    return std::to_string(timeoutMs) + " ms";
}

void ThrowNetFailure(const char* what, const std::string& who, const char* how,
                     std::string_view detail) {
    ThrowNetError(Concat({what, who, how, detail}));
}

void ThrowNetTimeout(const char* what, const std::string& who, const char* how, int timeoutMs) {
    ThrowNetFailure(what, who, how, TimeoutText(timeoutMs));
}

std::size_t ConnectInTurn(std::size_t count, Clock::time_point deadline, const AttemptFn& attempt,
                          const std::string& server, int timeoutMs) {
    std::string lastError = "no address";
    bool timedOut = false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto now = Clock::now();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        const auto share = (deadline - now) / static_cast<long>(count - i);
        std::string error;
        switch (attempt(i, now + share, error)) {
            case Attempt::Connected:
                return i;
            case Attempt::TimedOut:
                timedOut = true;
                lastError = error;
                break;
            case Attempt::Failed:
                timedOut = false;
                lastError = error.empty() ? "failed" : error;
                break;
        }
    }
    if (timedOut) ThrowNetTimeout("Connecting to ", server, " timed out after ", timeoutMs);
    ThrowNetFailure("Cannot connect to ", server, ": ", lastError);
}

}  // namespace tw::socket_detail
