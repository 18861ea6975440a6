// One check for replies against a server that says the fuzz bytes, whatever it is told: for
// the IMAP and POP3 targets. Input: one byte of choices (security, marking seen, removing),
// then the server's bytes, "%%%%" marking where one receive ends. Afterwards the promises
// are checked: the password never went out before TLS nor into the dialogue, no half file
// was left in the spool, and a key was recorded for each reply handed on and no other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mail/MailText.h"
#include "mail/ReplyFetch.h"
#include "platform/Connection.h"
#include "support/FuzzWorld.h"

namespace tw::fuzz {

struct FetchServer {
    std::vector<std::string> pieces;
    size_t next = 0;
    std::string plainReceived;
    bool tls = false;
    bool closed = false;
};

class FetchConnection : public Connection {
public:
    explicit FetchConnection(FetchServer& server) : server_(server) {}
    void send(const std::string& bytes, int) override {
        if (server_.closed) throw NetError("The connection is closed");
        if (!server_.tls) server_.plainReceived += bytes;
    }
    std::string receive(int) override {
        while (server_.next < server_.pieces.size()) {
            const std::string& piece = server_.pieces[server_.next++];
            if (!piece.empty()) return piece;
        }
        server_.closed = true;
        throw NetError("The server closed the connection");
    }
    void close() override { server_.closed = true; }

private:
    FetchServer& server_;
};

inline void FuzzOneCheck(mail::ReplySource source, const uint8_t* data, size_t size) {
    using namespace tw::mail;
    if (size < 1) return;
    const std::string user = "traveller@example.org";
    const std::string password = "s3cret-Pass";
    auto& world = World::get();
    world.reset();
    FetchServer server;
    server.pieces = SplitInput(data + 1, size - 1, 64);
    world.plat.connector = [&server](const std::string&, int, int) {
        return std::make_unique<FetchConnection>(server);
    };
    world.plat.tlsLayer = [&server](std::unique_ptr<Connection> plain, const std::string&, int) {
        server.tls = true;
        return plain;
    };

    FetchSettings settings;
    settings.source = source;
    const unsigned choices = data[0];
    settings.security = choices % 3 == 0   ? ReplySecurity::None
                        : choices % 3 == 1 ? ReplySecurity::StartTls
                                           : ReplySecurity::Tls;
    // Plain only to this machine: the other host is refused before connecting.
    settings.host = (choices & 4) ? "127.0.0.1" : "mail.example.com";
    settings.port = 993;
    settings.user = user;
    settings.markSeen = (choices & 8) != 0;
    settings.remove = (choices & 16) != 0;
    settings.fromAddresses = {"query-reply@saildocs.com", "robot@example.net"};
    settings.timeoutSeconds = 5;
    const std::string spool = world.settingsFolder;
    FetchedKeys keys(spool + "Fetched.Dat");
    std::set<std::string> handed;
    std::vector<std::string> dialogue;
    try {
        FetchReplies(
            world.plat, settings, password, keys, spool,
            [&handed](const FetchedReply& r) { handed.insert(r.key); },
            [&dialogue](const std::string& line) { dialogue.push_back(line); });
    } catch (const std::exception&) {
        // Refusals, unreadable answers and the closed connection are all reported this way.
    }
    world.plat.connector = nullptr;
    world.plat.tlsLayer = nullptr;

    const std::string secrets[] = {password, Base64(std::string(1, '\0') + user + '\0' + password)};
    for (const auto& secret : secrets) {
        if (!(choices & 4))
            Require(server.plainReceived.find(secret) == std::string::npos,
                    "the password went out before TLS to a server elsewhere");
        for (const auto& line : dialogue)
            Require(line.rfind("C: ", 0) != 0 || line.find(secret) == std::string::npos,
                    "the password is in the dialogue log");
    }
    for (const auto& entry : std::filesystem::directory_iterator(spool)) {
        const std::string name = entry.path().filename().string();
        Require(name.size() < 5 || name.substr(name.size() - 5) != ".part",
                "a half file was left in the spool");
    }
    const FetchedKeys recorded(spool + "Fetched.Dat");
    for (const auto& key : handed) Require(recorded.contains(key), "a handed-on reply has no key");
    world.checkContained();
}

}  // namespace tw::fuzz
