#include "platform/Platform.h"

#include "platform/Connection.h"
#include "util/SecureWipe.h"

#include <functional>
#include <stdexcept>

namespace tw {

namespace {
Platform* current = nullptr;
}

Platform& platform() {
    if (!current) throw std::logic_error("No platform backend installed");
    return *current;
}

void setPlatform(Platform* p) { current = p; }

std::unique_ptr<Connection> Platform::openConnection(const std::string& host, int, int) {
    throw NetError("No network on this platform: cannot connect to " + host);
}

unsigned Platform::registerWindowMessage(const std::string& name) {
    return 0xC000 + static_cast<unsigned>(std::hash<std::string>{}(name) % 0x4000);
}

std::unique_ptr<Connection> Platform::startTls(std::unique_ptr<Connection>, const std::string& host,
                                               int) {
    throw NetError("TLS is not available for " + host);
}

std::optional<std::string> Platform::readSmtpPassword(const std::string&, const std::string&) {
    return std::nullopt;
}

bool Platform::hasSmtpPassword(const std::string& host, const std::string& user) {
    std::optional<std::string> password = readSmtpPassword(host, user);
    const bool has = password.has_value();
    SecureWipe(password);
    return has;
}

void Platform::writeSmtpPassword(const std::string& host, const std::string&,
                                 const std::string&) {
    throw std::runtime_error("No password store on this platform: cannot store the password for " +
                             host);
}

std::optional<std::string> Platform::readRunAtSignIn(const std::string&) { return std::nullopt; }

void Platform::writeRunAtSignIn(const std::string& name, const std::string&) {
    throw std::runtime_error("This platform starts no programs at sign-in: cannot add " + name);
}

void Platform::deleteRunAtSignIn(const std::string&) {}

}  // namespace tw
