// TLS over any plain connection through SChannel, Windows' own TLS: the client handshake
// (TLS 1.2 and newer), the server's certificate checked against the trusted roots and the
// host name, records encrypted and decrypted on the way, and a close_notify when closing.
#pragma once

#include <memory>
#include <string>

#include "platform/Connection.h"

namespace tw {

class SchannelTls : public Connection {
public:
    // Runs the handshake over `plain` and checks the certificate for `host`; throws NetError
    // ("TLS handshake failed with ...", "Certificate not trusted for ...", "Certificate name
    // does not match ...") and closes the connection when either fails.
    SchannelTls(std::unique_ptr<Connection> plain, const std::string& host, int timeoutMs);
    ~SchannelTls() override;
    SchannelTls(const SchannelTls&) = delete;
    SchannelTls& operator=(const SchannelTls&) = delete;

    void send(const std::string& bytes, int timeoutMs) override;
    std::string receive(int timeoutMs) override;
    void close() override;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace tw
