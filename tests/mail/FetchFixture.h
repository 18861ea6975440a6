// The reply fetchers' common test bench: a fixed clock, settings for one server, a spool
// folder, the fetched keys, and Check() running a whole fetch against a scripted server and
// keeping what it handed on and logged. The IMAP and POP3 tests each name their server.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "mail/ReplyFetch.h"
#include "platform/Connection.h"
#include "platform/DateTime.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/ScriptedServer.h"
#include "support/TempFolder.h"

namespace tw::test {

// The server a fixture talks to: what the settings name and what it greets with.
struct FetchServer {
    mail::ReplySource source;
    std::string host;
    int port;
    std::string greeting;
    std::string password;  // what Check() signs in with unless told otherwise
};

class FetchFixture : public ::testing::Test {
protected:
    explicit FetchFixture(FetchServer s) : password_(std::move(s.password)) {
        DateTimeParts p;
        p.year = 2026;
        p.month = 12;
        p.day = 15;
        p.hour = 12;
        plat.clock = EncodeDateTime(p);
        settings.source = s.source;
        settings.host = s.host;
        settings.port = s.port;
        settings.security = mail::ReplySecurity::Tls;
        settings.user = "traveller@example.org";
        settings.fromAddresses = {"query-reply@saildocs.com"};
        settings.timeoutSeconds = 5;
        server.greeting = s.greeting;
        server.install(plat);
        std::filesystem::create_directory(spool());
    }

    std::string spool() const { return folder.file("spool"); }

    // Runs a check; gives the error text, empty when it went through.
    std::string Check() { return Check(password_); }
    std::string Check(const std::string& password) {
        try {
            mail::FetchReplies(
                plat, settings, password, keys, spool(),
                [this](const mail::FetchedReply& r) {
                    replies.push_back(r);
                    contents.push_back(ReadFile(r.path));
                },
                [this](const std::string& line) { log.push_back(line); });
        } catch (const NetError& e) {
            return e.what();
        }
        return {};
    }

    std::vector<std::string> SpoolFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(spool()))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::string LogText() const {
        std::string text;
        for (const auto& l : log) text += l + "\n";
        return text;
    }

    // A server that says no: it greets with `greeting` (the usual one when empty), plays the
    // first `keep` steps of the full check and answers the last of them with `lastReply`;
    // `error` is the line the check ends with.
    struct Refusal {
        std::string greeting;
        std::size_t keep;  // steps kept from the full check
        std::string lastReply;
        std::string error;
    };

    // Installs a server playing `refusal` in place of `server`; it lives as long as the test.
    ScriptedServer& InstallRefusal(const std::vector<ScriptedServer::Step>& full,
                                   const Refusal& refusal) {
        ScriptedServer& s = others_.emplace_back();
        s.greeting = refusal.greeting.empty() ? server.greeting : refusal.greeting;
        s.steps.assign(full.begin(), full.begin() + static_cast<long>(refusal.keep));
        if (refusal.keep > 0) s.steps.back().reply = refusal.lastReply;
        s.install(plat);
        return s;
    }

    // A server playing `full` that hangs up at each of its first `steps` steps, once before
    // the step's reply and once `partBytes` bytes into it: every check ends in one line naming
    // the server and the step, and leaves no reply, no spool file and no recorded `key`.
    void ExpectHangUpsLeaveNothing(const std::vector<ScriptedServer::Step>& full, std::size_t steps,
                                   std::size_t partBytes, const std::string& key) {
        for (std::size_t step = 0; step < steps; ++step) {
            for (std::size_t bytes : {std::size_t{0}, partBytes}) {
                SCOPED_TRACE("step " + std::to_string(step) + ", " + std::to_string(bytes) +
                             " bytes");
                ScriptedServer s;
                s.greeting = server.greeting;
                s.steps = full;
                s.dropAt = step;
                s.dropBytes = bytes;
                s.install(plat);
                const std::string error = Check();
                EXPECT_NE(error.find(settings.host), std::string::npos) << error;
                EXPECT_NE(error.find(" during "), std::string::npos) << error;
                EXPECT_TRUE(replies.empty());
                EXPECT_TRUE(SpoolFiles().empty());
                EXPECT_FALSE(keys.contains(key));
            }
        }
    }

    HeadlessPlatform plat;
    TempFolder folder;
    mail::FetchSettings settings;
    ScriptedServer server;
    mail::FetchedKeys keys{folder.file("Fetched.Dat")};
    std::vector<mail::FetchedReply> replies;
    std::vector<std::string> contents;
    std::vector<std::string> log;

private:
    std::string password_;
    std::deque<ScriptedServer> others_;
};

}  // namespace tw::test
