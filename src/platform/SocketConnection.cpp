#include "platform/SocketConnection.h"

namespace tw::socket_detail {

std::string ServerName(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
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

}  // namespace tw::socket_detail
