// The SMTP client against a real SMTP server (aiosmtpd with the end-to-end tests' capture
// handler) on loopback: the server takes the mail and keeps exactly the text we built.
// Native only; skipped when /usr/bin/python3 has no aiosmtpd.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "mail/MailMessage.h"
#include "mail/SmtpClient.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/TempFolder.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Sends one mail through SmtpClient to a real server in a child process and compares the file that
// server stores with the text the message builds. A free port is found first, then RealServer
// starts Python on it and waits until Accepts can connect. The mail goes out, and the test waits
// for the server's files in the spool folder. Binding with the port left at zero makes the system
// choose one, which getsockname then reads back.
int FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// A connection that goes through proves the server is listening. It is closed at once without a
// word, so the server sees an empty session before the real one.
bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// aiosmtpd in a child process, ended by its process id.
class RealServer {
public:
    explicit RealServer(const std::string& spool) : port_(FreeLoopbackPort()) {
        // Two levels up from this source file and into e2e, where Python finds the capture module
        // through PYTHONPATH.
        const std::string handlers =
            (fs::path(__FILE__).parent_path().parent_path() / "e2e").string();
        const std::string listen = "127.0.0.1:" + std::to_string(port_);
        pid_ = ::fork();
        // In the child, execl returns only when it fails. _exit then ends the child without
        // running the exit handlers and buffers it copied from the test program.
        if (pid_ == 0) {
            ::setenv("TARNWICK_SMTP_SPOOL", spool.c_str(), 1);
            ::setenv("PYTHONPATH", handlers.c_str(), 1);
            ::execl("/usr/bin/python3", "python3", "-m", "aiosmtpd", "-n", "-l", listen.c_str(),
                    "-c", "smtp_capture.CaptureHandler", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Python needs a while to start. After 15 seconds the wait ends without an error here, and
        // the test fails when it tries to connect.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!Accepts(port_) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~RealServer() {
        // The check matters after a failed fork: pid_ is then -1, and kill with -1 signals every
        // process the user may signal. The waitpid keeps the ended child from staying behind as a
        // zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }

private:
    int port_;
    pid_t pid_ = -1;
};

bool HasAiosmtpd() {
    return std::system("/usr/bin/python3 -c 'import aiosmtpd' >/dev/null 2>&1") == 0;
}

TEST(SmtpClientRealServer, AiosmtpdKeepsExactlyTheTextWeBuilt) {
    // A test helper that is missing is a fault of the test set-up, not a reason to pass.
    ASSERT_TRUE(HasAiosmtpd()) << "aiosmtpd is not installed (scripts/install-deps installs it)";
    HeadlessPlatform plat;
    test::TempFolder spool;
    // Declared after the spool folder, so it is destroyed first and the server has ended before
    // its folder is removed.
    RealServer server(spool.path());

    MailMessage message;
    message.senderAddress = "user@example.org";
    message.recipients.push_back({"robot@example.net", ""});
    message.subject = "GET";
    // The lone dot would end the mail early if it were not doubled. The lines added below end in a
    // blank and hold an equals sign, which both change as soon as the body is re-encoded or
    // trimmed.
    std::string longEntry = ".leading dot\r\n.\r\n";
    while (longEntry.size() < 400) longEntry += "SEND http://example.com/a=b \r\n";
    message.body = {longEntry};

    SmtpClient smtp;
    smtp.host = "127.0.0.1";
    smtp.port = server.port();
    smtp.timeout = 10;
    smtp.message = &message;
    smtp.connect();
    smtp.send();

    // The server writes its files in its own process, so they may appear a little after send()
    // returns.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(spool.file("mail-0001.json")) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Equal texts show that the dots doubled for the wire were undone by the server and that
    // nothing else was touched.
    EXPECT_EQ(test::ReadFile(spool.file("mail-0001.eml")), message.buildText());
    const std::string meta = test::ReadFile(spool.file("mail-0001.json"));
    EXPECT_NE(meta.find("\"mail_from\": \"user@example.org\""), std::string::npos) << meta;
    EXPECT_NE(meta.find("\"rcpt_tos\": [\"robot@example.net\"]"), std::string::npos) << meta;
    EXPECT_NE(meta.find("\"helo\": \"localhost\""), std::string::npos) << meta;
}

}  // namespace
}  // namespace tw

#endif
