// A mail server played from a script, for the reply fetchers' tests: it says its greeting,
// then answers each line the client sends with the next step's reply once the line is the
// one the step expects. It can hang up at any step (before its reply, or part-way through
// it), hand its bytes over a few at a time, and records everything the client said.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/Connection.h"
#include "platform/headless/HeadlessPlatform.h"

namespace tw::test {

struct ScriptedServer {
    struct Step {
        std::string expect;  // the client's line without CR LF; a final '*' matches any ending
        std::string reply;
    };
    std::string greeting;
    std::vector<Step> steps;
    // Hang up at this step (0 = instead of the greeting, k = in place of step k's reply),
    // after `dropBytes` bytes of that reply.
    std::size_t dropAt = static_cast<std::size_t>(-1);
    std::size_t dropBytes = 0;
    std::size_t piece = 0;  // at most this many bytes per receive (0: all there is)

    // What happened.
    std::string received;            // every byte the client sent
    std::vector<std::string> lines;  // ... as lines
    std::size_t answered = 0;        // steps matched
    std::string mismatch;            // the first line that was not the one expected
    int connections = 0;
    bool tls = false;
    std::string plainReceived;  // bytes sent before TLS began

    bool finished() const { return answered == steps.size() && mismatch.empty(); }

    // Installs the server as the platform's network, with a pass-through TLS layer.
    void install(HeadlessPlatform& plat) {
        plat.connector = [this](const std::string&, int, int) -> std::unique_ptr<Connection> {
            ++connections;
            return std::make_unique<Link>(*this);
        };
        plat.tlsLayer = [this](std::unique_ptr<Connection> plain, const std::string&, int) {
            tls = true;
            return plain;
        };
    }

private:
    class Link : public Connection {
    public:
        explicit Link(ScriptedServer& s) : s_(s) { say(s_.greeting, 0); }
        void send(const std::string& bytes, int) override {
            if (closed_) throw NetError("The connection is closed");
            s_.received += bytes;
            if (!s_.tls) s_.plainReceived += bytes;
            partial_ += bytes;
            for (std::size_t nl; !closed_ && (nl = partial_.find("\r\n")) != std::string::npos;) {
                const std::string line = partial_.substr(0, nl);
                partial_.erase(0, nl + 2);
                s_.lines.push_back(line);
                if (s_.answered >= s_.steps.size()) {
                    closed_ = true;
                    break;
                }
                const std::string& want = s_.steps[s_.answered].expect;
                const bool match =
                    want == line || (!want.empty() && want.back() == '*' &&
                                     line.rfind(want.substr(0, want.size() - 1), 0) == 0);
                if (!match) {
                    if (s_.mismatch.empty()) s_.mismatch = line + "  (expected " + want + ")";
                    closed_ = true;
                    break;
                }
                const std::size_t k = ++s_.answered;
                say(s_.steps[k - 1].reply, k);
            }
        }
        std::string receive(int) override {
            if (out_.empty()) {
                closed_ = true;
                throw NetError("The server closed the connection");
            }
            const std::size_t n = s_.piece ? std::min(s_.piece, out_.size()) : out_.size();
            std::string bytes = out_.substr(0, n);
            out_.erase(0, n);
            return bytes;
        }
        void close() override { closed_ = true; }

    private:
        void say(const std::string& reply, std::size_t step) {
            if (step == s_.dropAt) {
                out_ += reply.substr(0, s_.dropBytes);
                closed_ = true;
            } else if (step < s_.dropAt) {
                out_ += reply;
            }
        }
        ScriptedServer& s_;
        std::string partial_;
        std::string out_;
        bool closed_ = false;
    };
};

}  // namespace tw::test
