// The SMTP server as the user types it: "host" or "host:port" ("[v6 address]:port" for an
// IPv6 address), the port 25 when none is given.
#pragma once

#include <optional>
#include <string>

namespace tw {

struct SmtpServerAddress {
    std::string host;
    int port = 25;
};

// The host and port of `text` (blanks around it ignored); nothing when the host is empty or
// holds a blank or a control character, or the port is not a number from 1 to 65535.
std::optional<SmtpServerAddress> ParseSmtpServer(const std::string& text, int defaultPort = 25);

}  // namespace tw
