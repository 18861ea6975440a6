// A small Windows console tool for the end-to-end tests of TLS and of the stored password:
//   tls_probe tls HOST PORT SIZE     TLS through SChannel to an echo server: SIZE bytes out
//                                    and back; prints "OK" or "ERROR: " and the error's text
//   tls_probe store HOST USER PASS   stores a password the way `cmdkey /generic:` does
//   tls_probe show HOST              prints the stored credential: user name and the blob
//                                    in hexadecimal
// Exit code 0 on success, 1 on a refused connection or missing credential, 2 on bad usage.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <wincred.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/win32/SchannelTls.h"

namespace {

// A plain blocking TCP connection with receive time-outs: the layer under the TLS.
class BlockingSocket : public tw::Connection {
public:
    BlockingSocket(const std::string& host, int port) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
            throw tw::NetError("Cannot find " + host);
        }
        s_ = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        const int rc = ::connect(s_, found->ai_addr, static_cast<int>(found->ai_addrlen));
        freeaddrinfo(found);
        if (s_ == INVALID_SOCKET || rc != 0) throw tw::NetError("Cannot connect to " + host);
    }
    ~BlockingSocket() override { close(); }
    void send(const std::string& bytes, int) override {
        for (size_t at = 0; at < bytes.size();) {
            int n = ::send(s_, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
            if (n <= 0) throw tw::NetError("Sending failed");
            at += static_cast<size_t>(n);
        }
    }
    std::string receive(int timeoutMs) override {
        DWORD t = static_cast<DWORD>(timeoutMs);
        setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&t), sizeof t);
        std::string buffer(16384, '\0');
        int n = recv(s_, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (n == 0) throw tw::NetError("Connection closed by the server");
        if (n < 0)
            throw tw::NetError("Receiving failed (" + std::to_string(WSAGetLastError()) + ")");
        buffer.resize(static_cast<size_t>(n));
        return buffer;
    }
    void close() override {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        s_ = INVALID_SOCKET;
    }

private:
    SOCKET s_ = INVALID_SOCKET;
};

std::wstring widen(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(n));
    return wide;
}

int runTls(const std::string& host, int port, size_t size) {
    try {
        auto plain = std::make_unique<BlockingSocket>(host, port);
        tw::SchannelTls tls(std::move(plain), host, 10000);
        std::string out(size, '\0');
        for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>('A' + i % 26);
        tls.send(out, 10000);
        std::string back;
        while (back.size() < out.size()) back += tls.receive(10000);
        tls.close();
        if (back != out) {
            std::printf("ERROR: the echo differs (%zu bytes back)\n", back.size());
            return 1;
        }
        std::printf("OK\n");
        return 0;
    } catch (const std::exception& e) {
        std::printf("ERROR: %s\n", e.what());
        return 1;
    }
}

// As cmdkey stores a generic credential: the Unicode API, the password as UTF-16LE.
int store(const std::string& host, const std::string& user, const std::string& password) {
    std::wstring target = widen("Tarnwick:SMTP:" + host);
    std::wstring wuser = widen(user);
    std::wstring wpass = widen(password);
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.UserName = wuser.data();
    cred.CredentialBlobSize = static_cast<DWORD>(wpass.size() * sizeof(wchar_t));
    cred.CredentialBlob = reinterpret_cast<BYTE*>(wpass.data());
    cred.Persist = CRED_PERSIST_ENTERPRISE;
    if (!CredWriteW(&cred, 0)) {
        std::printf("ERROR: CredWriteW failed (%lu)\n", GetLastError());
        return 1;
    }
    std::printf("OK\n");
    return 0;
}

int show(const std::string& host) {
    std::wstring target = widen("Tarnwick:SMTP:" + host);
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
        std::printf("ERROR: no credential (%lu)\n", GetLastError());
        return 1;
    }
    char user[512] = {};
    if (cred->UserName) {
        WideCharToMultiByte(CP_ACP, 0, cred->UserName, -1, user, sizeof user - 1, nullptr, nullptr);
    }
    std::printf("user=%s\nblob=", user);
    for (DWORD i = 0; i < cred->CredentialBlobSize; ++i)
        std::printf("%02x", cred->CredentialBlob[i]);
    std::printf("\npersist=%lu\n", cred->Persist);
    CredFree(cred);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "tls" && argc == 5)
        return runTls(argv[2], std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 10));
    if (command == "store" && argc == 5) return store(argv[2], argv[3], argv[4]);
    if (command == "show" && argc == 3) return show(argv[2]);
    std::fprintf(stderr,
                 "usage: tls_probe tls HOST PORT SIZE | store HOST USER PASS | show HOST\n");
    return 2;
}
