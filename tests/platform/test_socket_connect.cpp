// Connecting to a name with several addresses: each address is tried in turn with its share
// of the time-out, so one that never answers (an IPv6 address without a route) does not use up
// the time of the others. The sockets of both builds run this same logic; it is driven here
// with scripted attempts, since a host with an unreachable first address cannot be set up on
// this machine's loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SocketConnection.h"

namespace tw {
namespace {

using namespace socket_detail;
using namespace std::chrono_literals;

TEST(ConnectInTurn, EveryAddressIsTriedUntilOneConnects) {
    const struct {
        const char* name;
        std::vector<Attempt> outcomes;
        long connectedTo;   // -1: none
        std::string error;  // when none
    } cases[] = {
        {"first times out", {Attempt::TimedOut, Attempt::Connected}, 1, ""},
        {"first refused", {Attempt::Failed, Attempt::Connected}, 1, ""},
        {"first two time out", {Attempt::TimedOut, Attempt::TimedOut, Attempt::Connected}, 2, ""},
        {"first connects", {Attempt::Connected, Attempt::Connected}, 0, ""},
        {"all time out", {Attempt::TimedOut, Attempt::TimedOut}, -1,
         "Connecting to mail.example.com:25 timed out after 30 seconds"},
        {"all refused", {Attempt::TimedOut, Attempt::Failed}, -1,
         "Cannot connect to mail.example.com:25: error 2"},
        {"no address", {}, -1, "Cannot connect to mail.example.com:25: no address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> tried;
        const auto attempt = [&](std::size_t i, Clock::time_point, std::string& error) {
            tried.push_back(i);
            error = "error " + std::to_string(i + 1);
            return c.outcomes[i];
        };
        try {
            const std::size_t index = ConnectInTurn(c.outcomes.size(), Clock::now() + 30s,
                                                    attempt, "mail.example.com:25", 30000);
            EXPECT_EQ(static_cast<long>(index), c.connectedTo);
            EXPECT_EQ(tried.size(), index + 1);
        } catch (const NetError& e) {
            EXPECT_EQ(c.connectedTo, -1);
            EXPECT_EQ(e.what(), c.error);
            EXPECT_EQ(tried.size(), c.outcomes.size());
        }
    }
}

TEST(ConnectInTurn, EachAttemptGetsItsShareOfTheTimeLeft) {
    // Three addresses and 30 seconds: the first may take a third, the second half of what is
    // left, the last all the rest.
    const auto start = Clock::now();
    const auto deadline = start + 30s;
    std::vector<Clock::time_point> until;
    const auto attempt = [&](std::size_t, Clock::time_point end, std::string&) {
        until.push_back(end);
        return until.size() < 3 ? Attempt::TimedOut : Attempt::Connected;
    };
    ASSERT_EQ(ConnectInTurn(3, deadline, attempt, "h:25", 30000), 2u);
    ASSERT_EQ(until.size(), 3u);
    EXPECT_GT(until[0], start + 9s);
    EXPECT_LE(until[0], start + 10s + 100ms);
    EXPECT_GT(until[1], start + 14s);
    EXPECT_LE(until[1], start + 15s + 100ms);
    EXPECT_GT(until[2], start + 29s);
    EXPECT_LE(until[2], deadline);
}

}  // namespace
}  // namespace tw
