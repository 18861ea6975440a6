// The SMTP server as typed on the "My Details" page: "host" or "host:port".
#include <gtest/gtest.h>

#include "mail/SmtpAddress.h"

namespace tw {
namespace {

// Checks how the typed server text is split into host and port, and which texts give no result at
// all. Without a port 25 is used, and blanks around the text are dropped. An IPv6 address needs
// brackets to carry a port; without them all its colons belong to the host.
TEST(SmtpAddress, HostAndPort) {
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"mail.example.net", "mail.example.net", 25},
        {"  mail.example.net  ", "mail.example.net", 25},
        {"mail.example.net:587", "mail.example.net", 587},
        {"127.0.0.1:2525", "127.0.0.1", 2525},
        {"[::1]:465", "::1", 465},
        {"[::1]", "::1", 25},
        {"::1", "::1", 25},
        {"h:65535", "h", 65535},
    };
    for (const auto& c : cases) {
        const auto a = ParseSmtpServer(c.text);
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->host, c.host) << c.text;
        EXPECT_EQ(a->port, c.port) << c.text;
    }
}

// Ports outside 1 to 65535 are refused, including one too large for an int, which must not wrap
// round to a valid number. Blanks or line breaks inside the text could otherwise reach the SMTP
// dialogue.
TEST(SmtpAddress, RefusedTexts) {
    for (const char* text :
         {"", "   ", ":25", "host:", "host:0", "host:65536", "host:25x", "host:-1", "ho st",
          "host\r\nMAIL", "[::1", "[::1]x", "user@host", "host:99999999999"})
        EXPECT_FALSE(ParseSmtpServer(text)) << text;
}

}  // namespace
}  // namespace tw
