// Dispatch and admission against a scripted SMTP server on loopback: what a send records, what
// a failure reports and queues, and what happens to an address copied during a send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Diagnostics.h"
#include "app/Globals.h"
#include "app/Settings.h"
#include "app/props.h"
#include "extras/PlainMail.h"
#include "request/Admission.h"
#include "request/Dispatch.h"
#include "request/RequestFixture.h"
#include "servers/ServerDefinitions.h"
#include "support/AppFixture.h"
#include "support/SmtpTestServer.h"
#include "util/prgress.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Script = SmtpTestServer::Script;

const char* const kPages = kPagesRobot;

class DispatchTest : public RequestFixture {
protected:
    DispatchTest() : RequestFixture(5) {}
    // The sending steps the debug log shows, in order.
    std::vector<std::string> Operations() const {
        static const std::vector<std::string> names = {
            "Openning", "Connection Open", "Preparing", "Sending", "Progress",
            "Sent",     "Closing",         "Close"};
        std::vector<std::string> out;
        for (const auto& m : LogMessages())
            if (std::find(names.begin(), names.end(), m) != names.end() &&
                (out.empty() || out.back() != m))
                out.push_back(m);
        return out;
    }
};

TEST_F(DispatchTest, ASentRequestIsRecordedCountedAndMovesThroughItsSteps) {
    SmtpTestServer server;
    UseServer(server.port());
    ASSERT_TRUE(SendRequest(form, "http://example.com/docs/index.html"));
    server.finish();
    EXPECT_THAT(server.data, HasSubstr("\r\n\r\nsend http://example.com/docs/index.html"));
    ASSERT_EQ(form.lstHistory.count(), 1);
    EXPECT_THAT(form.lstHistory.item(0),
                ::testing::StartsWith("http://example.com/docs/index.html via " +
                                      std::string(kPages) + " on "));
    EXPECT_EQ(RequestCount, 1);
    EXPECT_EQ(frmProgress, nullptr);
    EXPECT_FALSE(SendingBusy);
    EXPECT_THAT(Operations(), ElementsAre("Openning", "Connection Open", "Preparing", "Sending",
                                          "Progress", "Sent", "Closing", "Close"));
    EXPECT_THAT(Warnings(), IsEmpty());
}

TEST_F(DispatchTest, FailuresWarnWithTheLastStepReachedAndTheReason) {
    struct Case {
        const char* what;
        Script script;
        const char* step;
        const char* reason;
    };
    const Case cases[] = {
        {"recipient refused",
         {{"RCPT", {SmtpTestServer::reply("550 5.1.1 No such user")}}},
         "<Sending>",
         "550 5.1.1 No such user"},
        {"greeting refused",
         {{"GREETING", {SmtpTestServer::reply("554 Go away")}}},
         "<Openning>",
         "554 Go away"},
        {"data refused",
         {{"END", {SmtpTestServer::reply("552 Too much mail")}}},
         "<Progress>",
         "552 Too much mail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat.shown.clear();
        const int before = form.lstHistory.count();
        SmtpTestServer server(c.script);
        UseServer(server.port());
        EXPECT_FALSE(SendRequest(form, std::string("http://example.com/") + c.what));
        server.finish();
        ASSERT_EQ(Warnings().size(), 1u);
        EXPECT_THAT(Warnings()[0].text, HasSubstr("Error in Request Failed."));
        EXPECT_THAT(Warnings()[0].text,
                    HasSubstr("The last successful operation was " + std::string(c.step)));
        EXPECT_THAT(Warnings()[0].text, HasSubstr(c.reason));
        EXPECT_EQ(Warnings()[0].helpContext, 9002);
        EXPECT_EQ(form.lstHistory.count(), before);
        EXPECT_EQ(frmProgress, nullptr);
        EXPECT_FALSE(SendingBusy);
        EXPECT_EQ(server.closedByClient, 1);
    }
    EXPECT_EQ(RequestCount, 0);
}

TEST_F(DispatchTest, AnUnreachableServerIsAFailedRequestThatAdmissionQueues) {
    UseServer(1);  // nobody listens there
    RequestAddress(form, "http://example.com/down.html");
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_THAT(Warnings()[0].text,
                ::testing::AnyOf(HasSubstr("<Openning>"), HasSubstr("<Connection Open>")));
    EXPECT_THAT(form.lstQueue.items(), ElementsAre("http://example.com/down.html"));
}

TEST_F(DispatchTest, DontSendModeShowsTheRequestAndSendsNothing) {
    DontSendMode = true;
    form.txtSMTP.setText("127.0.0.1:1");
    EXPECT_TRUE(SendRequest(form, "http://example.com/shown.html"));
    ASSERT_EQ(plat.shown.size(), 1u);
    EXPECT_EQ(plat.shown[0].text,
              std::string(kPages) + "\r\n\r\nsend http://example.com/shown.html\r\n\r\n");
    EXPECT_EQ(form.lstHistory.count(), 0);
    EXPECT_EQ(RequestCount, 0);
    EXPECT_EQ(frmProgress, nullptr);
}

TEST_F(DispatchTest, TheProgressLabelShowsTheEndOfALongAddress) {
    SmtpTestServer server;
    UseServer(server.port());
    std::string label;
    form.msSMTP1.onSending = [&, inner = form.msSMTP1.onSending] {
        if (frmProgress) label = frmProgress->Label1.text();
        inner();
    };
    const std::string address = "http://example.com/a/very/long/path/x.htm";  // 41 characters
    ASSERT_TRUE(SendRequest(form, address));
    EXPECT_EQ(label, "..." + address.substr(address.size() - 29));
}

// One progress window serves every request: shown anew with its own label, and hidden once
// the request has gone.
TEST_F(DispatchTest, TheProgressWindowIsShownForEachRequestAndHiddenAfterIt) {
    SmtpTestServer server({}, 2);
    UseServer(server.port());
    struct Seen {
        TfrmProgress* window;
        bool visible;
        std::string label;
    };
    std::vector<Seen> seen;
    form.msSMTP1.onSending = [&, inner = form.msSMTP1.onSending] {
        if (frmProgress)
            seen.push_back({frmProgress, frmProgress->visible(), frmProgress->Label1.text()});
        inner();
    };
    ASSERT_TRUE(SendRequest(form, "http://example.com/1.html"));
    ASSERT_TRUE(SendRequest(form, "http://example.com/2.html"));
    server.finish();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].window, seen[1].window);
    EXPECT_TRUE(seen[0].visible);
    EXPECT_TRUE(seen[1].visible);
    EXPECT_EQ(seen[0].label, "...http://example.com/1.html");
    EXPECT_EQ(seen[1].label, "...http://example.com/2.html");
    EXPECT_EQ(frmProgress, nullptr);
    EXPECT_FALSE(seen[1].window->visible());
}

TEST_F(DispatchTest, APlainMailMovesNoBarAndAddsNoHistoryButTheNextRequestDoes) {
    SmtpTestServer server({}, 2);
    UseServer(server.port());
    form.txtFName.setText("Ann");
    form.txtFemail.setText("ann@example.org");
    form.txtMyName.setText("Carl");
    btnFSendClick(form);
    EXPECT_EQ(plat.shown.back().text, "Message sent.");
    EXPECT_EQ(form.lstHistory.count(), 0);
    EXPECT_THAT(Operations(), IsEmpty());
    ASSERT_TRUE(SendRequest(form, "http://example.com/after.html"));
    server.finish();
    EXPECT_EQ(form.lstHistory.count(), 1);
    // The bare LF of the friend mail goes out as a CR LF, as SMTP wants every line end.
    EXPECT_THAT(server.data, HasSubstr("From: Carl   To: Ann\r\n\r\n"));
}

TEST_F(DispatchTest, AnAddressCopiedDuringASendIsHeldAndSentAfterIt) {
    SmtpTestServer server({}, 2);
    UseServer(server.port());
    // Two copies arrive while the first request is on its way: the newest one is kept.
    bool copied = false;
    form.msSMTP1.onSending = [&, inner = form.msSMTP1.onSending] {
        inner();
        if (!copied) {
            copied = true;
            AdmitAddress(form, "http://example.com/dropped.html");
            AdmitAddress(form, "http://example.com/second.html");
        }
    };
    AdmitAddress(form, "http://example.com/first.html");
    server.finish();
    ASSERT_EQ(form.lstHistory.count(), 2);
    EXPECT_THAT(form.lstHistory.item(1), ::testing::StartsWith("http://example.com/first.html "));
    EXPECT_THAT(form.lstHistory.item(0), ::testing::StartsWith("http://example.com/second.html "));
    EXPECT_THAT(LogMessages(),
                ::testing::Contains("Held address replaced: http://example.com/dropped.html"));
}

TEST_F(DispatchTest, ALineBreakInAMailserverFormIsRefusedWarnedAndQueued) {
    // A queued or hot-list entry can hold what a copied text cannot: a carriage return.
    const std::string hostile =
        "mailserver:robot@example.org\rRCPT TO:<victim@example.com>\x9Fhelp\x9Fsend index";
    UseServer(1);
    RequestAddress(form, hostile);
    ASSERT_EQ(Warnings().size(), 1u);
    // Refused before any connection: the last step is none, and the reason is named.
    EXPECT_THAT(Warnings()[0].text, HasSubstr("holds a line break"));
    EXPECT_THAT(LogMessages(), ::testing::Not(::testing::Contains("Openning")));
    EXPECT_THAT(form.lstQueue.items(), ElementsAre(hostile));
    EXPECT_EQ(form.lstHistory.count(), 0);
}

class AdmissionTest : public DispatchTest {};

TEST_F(AdmissionTest, RepeatsAreRefusedOnlyWhenTheUserAskedForIt) {
    form.lstHistory.setItems({"HTTP://EXAMPLE.COM/old.html via x on 1/1/2000 00:00:00"});
    form.chkCheckHistory.setChecked(true);
    form.txtSMTP.setText("127.0.0.1:1");
    RequestAddress(form, "http://example.com/old.html");
    EXPECT_EQ(plat.beeps, 1);
    EXPECT_THAT(Warnings(), IsEmpty());  // stopped before sending
    form.lstQueue.setItems({"http://example.com/queued.html"});
    RequestAddress(form, "http://example.com/queued.html");
    EXPECT_EQ(plat.beeps, 2);
    EXPECT_THAT(Warnings(), IsEmpty());
}

TEST_F(AdmissionTest, EnabledNoQueuesOnlyWhenAskedAndConfirmsZipFiles) {
    form.optEnabled.setItemIndex(1);
    form.optConfirm.setItemIndex(1);
    RequestAddress(form, "http://example.com/a.htm");
    EXPECT_THAT(form.lstQueue.items(), IsEmpty());  // "When Enabled is set to No" not ticked

    form.chkNotEnabled.setChecked(true);
    plat.answers = {mrYes};
    RequestAddress(form, "http://example.com/b.zip");
    RequestAddress(form, "http://example.com/c.htm");
    ASSERT_EQ(plat.shown.size(), 1u) << ::testing::PrintToString(plat.shownTexts());
    EXPECT_EQ(plat.shown[0].text, "Queue request for http://example.com/b.zip by e-mail?");
    EXPECT_THAT(form.lstQueue.items(),
                ElementsAre("http://example.com/b.zip", "http://example.com/c.htm"));

    form.chkNever.setChecked(true);
    RequestAddress(form, "http://example.com/d.htm");
    EXPECT_EQ(form.lstQueue.count(), 2);
}

TEST_F(AdmissionTest, AddressesAreCompletedAndNormalisedBeforeTheyGoOut) {
    form.optEnabled.setItemIndex(1);
    form.chkNotEnabled.setChecked(true);
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.com", "http://example.com/"},
        {"http://example.com/page.htm#part2", "http://example.com/page.htm"},
        {"http://redirect.example.com/go?url=ftp://ftp.example.com/pub/a.zip",
         "ftp://ftp.example.com/pub/a.zip"},
        {"news:comp.lang.c", "news:comp.lang.c/"},
        {"https://example.com", "https://example.com/"},
        {"https://example.com/page.htm#part2", "https://example.com/page.htm"},
        {"https://r.example.com/go?to=https://t.example.com/a.htm", "https://t.example.com/a.htm"},
        {"https://r.example.com/go?to=ftp://ftp.example.com/a.zip", "ftp://ftp.example.com/a.zip"},
    };
    for (const auto& [given, queued] : cases) {
        form.lstQueue.clearItems();
        RequestAddress(form, given);
        EXPECT_THAT(form.lstQueue.items(), ElementsAre(queued)) << given;
    }
}

}  // namespace
}  // namespace tw::test
