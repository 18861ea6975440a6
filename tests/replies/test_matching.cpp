// Which request a reply answers: a table of real-world reply shapes against a small history.
#include <gtest/gtest.h>

#include "replies/Matching.h"

namespace tw::replies {
namespace {

const std::vector<SentRequest> kHistory = {
    // newest first
    {"http://example.com/news/today.html", "query@saildocs.com", ""},
    {"http://example.com/news", "query@saildocs.com", ""},
    {"ftp://ftp.example.org/pub/tool.zip", "ftpmail@example.net", ""},
    {"http://example.com/news", "www4mail@example.net", ""},
    {"news:comp.lang.c", "agora@example.net", ""},
    {"http://weather.example/fc", "query@saildocs.com", "send http://weather.example/fc"},
};

struct Case {
    const char* what;
    const char* subject;
    const char* firstLines;
    const char* robot;
    int expected;
};

TEST(ReplyMatching, FindsTheRequestARepliesQuotes) {
    const Case cases[] = {
        {"address in the subject", "Re: http://example.com/news/today.html", "", "query@saildocs.com", 0},
        {"letter case of the address ignored", "HTTP://EXAMPLE.COM/NEWS/TODAY.HTML", "", "", 0},
        {"address in the first lines", "Your request", "Page: http://example.com/news\r\n", "query@saildocs.com", 1},
        {"a shorter address is not found inside a longer one's prefix", "http://example.com/newsletter", "", "", -1},
        {"longest address wins", "x", "http://example.com/news/today.html and http://example.com/news", "", 0},
        {"trailing slash still ends the address", "http://example.com/news/ done", "", "query@saildocs.com", 1},
        {"address quoted without its scheme", "saildocs: example.com/news/today.html", "", "", 0},
        {"same address to two robots: the sender's robot", "http://example.com/news", "", "www4mail@example.net", 3},
        {"same address, unknown sender: the newest", "http://example.com/news.", "", "", 1},
        {"ftp address", "ftpmail job", "Fetching ftp://ftp.example.org/pub/tool.zip\r\n", "ftpmail@example.net", 2},
        {"news address", "news:comp.lang.c", "", "", 4},
        {"the mail's first command", "Saildocs reply", "send http://weather.example/fc\r\n", "", 5},
        {"nothing matches: unmatched", "Welcome to the list", "Hello", "", -1},
        {"empty reply", "", "", "", -1},
    };
    for (const Case& c : cases) {
        mail::ReplyHead head;
        head.subject = c.subject;
        head.firstLines = c.firstLines;
        EXPECT_EQ(MatchReply(head, c.robot, kHistory), c.expected) << c.what;
    }
}

TEST(ReplyMatching, SenderIsKnownByTheRobotsAddressOrItsReplyAddress) {
    const std::vector<RobotAddresses> robots = {
        {"query@saildocs.com", "Saildocs", {"query@saildocs.com", "query-reply@saildocs.com"}},
        {"www4mail@example.net", "www4mail", {"www4mail@example.net"}},
    };
    struct {
        const char* from;
        const char* robot;
    } cases[] = {
        {"query-reply@saildocs.com", "query@saildocs.com"},
        {"Query-Reply@SailDocs.com", "query@saildocs.com"},
        {"www4mail@example.net", "www4mail@example.net"},
        {"friend@example.org", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const RobotAddresses* r = RobotOfSender(c.from, robots);
        if (c.robot) {
            ASSERT_NE(r, nullptr) << c.from;
            EXPECT_EQ(r->robot, c.robot) << c.from;
        } else {
            EXPECT_EQ(r, nullptr) << c.from;
        }
    }
}

TEST(ReplyMatching, HistoryEntriesGiveAddressAndRobot) {
    const SentRequest r =
        RequestOfHistoryEntry("http://example.com/a via query@saildocs.com on 1/1/2026 10:00:00");
    EXPECT_EQ(r.address, "http://example.com/a");
    EXPECT_EQ(r.robot, "query@saildocs.com");
    EXPECT_EQ(RequestOfHistoryEntry("http://example.com/b").address, "http://example.com/b");
}

}  // namespace
}  // namespace tw::replies
