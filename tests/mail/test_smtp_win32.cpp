// The SMTP client on the real win32 backend: Winsock connections, the machine's name in HELO,
// and window messages that keep running while the client waits for the server.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "mail/MailMessage.h"
#include "mail/SmtpClient.h"
#include "platform/win32/Win32Platform.h"
#include "support/SmtpTestServer.h"

namespace tw {
namespace {

using test::SmtpTestServer;

int ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) {
    ++ticks;
}

class SmtpWin32Test : public ::testing::Test {
protected:
    SmtpWin32Test() {
        message.senderAddress = "user@example.org";
        message.recipients.push_back({"robot@example.net", ""});
        message.body = {"SEND http://example.com/"};
        smtp.message = &message;
        smtp.host = "127.0.0.1";
        smtp.timeout = 5;
    }
    Win32Platform win32;
    MailMessage message;
    SmtpClient smtp;
};

TEST_F(SmtpWin32Test, SendsOverWinsockWithTheMachineNameInHelo) {
    SmtpTestServer server;
    smtp.port = server.port();
    smtp.connect();
    smtp.send();
    server.finish();
    ASSERT_FALSE(server.commands.empty());
    EXPECT_EQ(server.commands[0], "HELO " + win32.localHostName());
    EXPECT_NE(win32.localHostName(), "");
    EXPECT_EQ(server.commands.back(), "QUIT");
    EXPECT_EQ(server.data, message.buildText());
    EXPECT_EQ(server.closedByClient, 1);
}

TEST_F(SmtpWin32Test, WindowMessagesRunWhileTheClientWaits) {
    SmtpTestServer server({{"GREETING", {SmtpTestServer::silent()}}});
    smtp.port = server.port();
    smtp.timeout = 1;
    ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &CountTick);
    EXPECT_THROW(smtp.connect(), NetError);
    KillTimer(nullptr, timer);
    server.finish();
    EXPECT_GE(ticks, 5);  // about 50 in the one second of waiting
    EXPECT_EQ(server.closedByClient, 1);
}

}  // namespace
}  // namespace tw

#endif
