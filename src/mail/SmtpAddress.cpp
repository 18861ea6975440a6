/*
 * Turns the typed server text into a host and a port. The blanks around it go first, then brackets
 * or the number of colons decide where the host ends, and both parts are checked last. Any part
 * that fails gives nullopt, not a half-filled address.
 */
#include "mail/SmtpAddress.h"

namespace tw {

namespace {

bool ParsePort(const std::string& digits, int& port) {
    // Five digits keep value at 99999 or less, so the int cannot overflow before the range check.
    if (digits.empty() || digits.size() > 5) return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

bool ValidHost(const std::string& host) {
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7F || c == '/' || c == '@') return false;
    return true;
}

}  // namespace

std::optional<SmtpServerAddress> ParseSmtpServer(const std::string& text, int defaultPort) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    const std::string s = text.substr(first, last - first + 1);

    SmtpServerAddress out;
    out.port = defaultPort;
    std::string portText;
    bool hasPort = false;
    if (s.front() == '[') {
        const auto close = s.find(']');
        if (close == std::string::npos) return std::nullopt;
        out.host = s.substr(1, close - 1);
        const std::string rest = s.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            portText = rest.substr(1);
            hasPort = true;
        }
    } else {
        const auto colon = s.find(':');
        // "mail:2525" gives "mail" and 2525, while the second colon in "fe80::1" keeps the whole
        // text as the host.
        if (colon != std::string::npos && s.find(':', colon + 1) != std::string::npos) {
            out.host = s;  // a bare IPv6 address: no port can follow it
        } else if (colon != std::string::npos) {
            out.host = s.substr(0, colon);
            portText = s.substr(colon + 1);
            // Set even when no digits follow, so "mail:" is refused instead of quietly taking the
            // default port.
            hasPort = true;
        } else {
            out.host = s;
        }
    }
    if (!ValidHost(out.host)) return std::nullopt;
    if (hasPort && !ParsePort(portText, out.port)) return std::nullopt;
    return out;
}

}  // namespace tw
