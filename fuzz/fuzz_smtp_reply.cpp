// Fuzzes the SMTP client's reading of server replies: greetings, multi-line replies, the
// EHLO capability list (STARTTLS, AUTH mechanisms), sign-in answers and the replies to the
// envelope and the message, over an in-memory connection whose server side says the fuzz
// bytes and then closes. "TLS" is a pass-through layer that notes when it began: the password
// never goes out before it, and never into the dialogue log. Input: one byte of choices
// (security, sign-in), then the server's bytes, "%%%%" marking where one receive ends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Connection.h"
#include "mail/MailMessage.h"
#include "mail/MailText.h"
#include "mail/SmtpClient.h"
#include "support/FuzzWorld.h"

namespace {

const std::string kUser = "traveller";
const std::string kPassword = "s3cret-Pass";

// The server's side of one connection: what it says, in pieces, and what it was told.
struct Server {
    std::vector<std::string> pieces;
    size_t next = 0;
    std::string plainReceived;   // before TLS began
    std::string secureReceived;  // after
    bool tls = false;
    bool closed = false;
};

class ScriptedConnection : public tw::Connection {
public:
    explicit ScriptedConnection(Server& server) : server_(server) {}
    void send(const std::string& bytes, int) override {
        if (server_.closed) throw tw::NetError("The connection is closed");
        (server_.tls ? server_.secureReceived : server_.plainReceived) += bytes;
    }
    std::string receive(int) override {
        while (server_.next < server_.pieces.size()) {
            const std::string& piece = server_.pieces[server_.next++];
            if (!piece.empty()) return piece;
        }
        server_.closed = true;
        throw tw::NetError("The server closed the connection");
    }
    void close() override { server_.closed = true; }

private:
    Server& server_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw;
    if (size < 1) return 0;
    auto& world = fuzz::World::get();
    world.plat.localHost = "client.example";
    Server server;
    server.pieces = fuzz::SplitInput(data + 1, size - 1, 64);
    world.plat.connector = [&server](const std::string&, int, int) {
        return std::make_unique<ScriptedConnection>(server);
    };
    world.plat.tlsLayer = [&server](std::unique_ptr<Connection> plain, const std::string&, int) {
        server.tls = true;
        return plain;
    };

    MailMessage message;
    message.senderAddress = "traveller@example.com";
    message.recipients.push_back({"robot@example.org", ""});
    message.subject = "GET";
    message.body.push_back("SEND http://example.com/");
    SmtpClient smtp;
    smtp.message = &message;
    smtp.host = "mail.example.com";
    smtp.timeout = 5;
    const unsigned choices = data[0];
    smtp.security = choices % 3 == 0   ? SmtpSecurity::None
                    : choices % 3 == 1 ? SmtpSecurity::StartTls
                                       : SmtpSecurity::Tls;
    if (choices & 4) {
        smtp.user = kUser;
        smtp.hasPassword = [] { return true; };
        smtp.readPassword = [] { return std::optional<std::string>(kPassword); };
    }
    try {
        smtp.connect();
        smtp.send();
    } catch (const std::exception&) {
        // Refusals, unreadable replies and the closed connection are all reported this way.
    }
    world.plat.connector = nullptr;
    world.plat.tlsLayer = nullptr;

    const std::string secrets[] = {kPassword, Base64(kPassword),
                                   Base64(std::string(1, '\0') + kUser + '\0' + kPassword)};
    for (const auto& secret : secrets) {
        fuzz::Require(server.plainReceived.find(secret) == std::string::npos,
                      "the password went out before TLS");
        // The client's own lines; the server may say anything, the password too.
        for (const auto& line : smtp.dialogue()) {
            fuzz::Require(line.rfind("C: ", 0) != 0 || line.find(secret) == std::string::npos,
                          "the password is in the dialogue log");
        }
    }
    if (smtp.security != SmtpSecurity::None) {
        fuzz::Require(server.plainReceived.find("MAIL FROM") == std::string::npos,
                      "the mail went out unencrypted");
    }
    fuzz::Require(!smtp.connected() && !smtp.busy(), "the client was left connected");
    return 0;
}
