// The decisions of the TLS layer that do not depend on Windows itself, kept portable so that
// they can be checked on any build: which credential structure to ask SChannel for, what to do
// with each answer of the handshake call, and which certificate chain states refuse a server.
// The status and trust values are Windows' own numbers (SchannelTls.cpp checks them against
// the system headers).
#pragma once

#include <cstdint>
#include <string>

namespace tw::tls {

// --- Credentials ---
enum class Credentials {
    TlsParameters,  // SCH_CREDENTIALS: TLS 1.3 and 1.2 (Windows 10 2004, build 19041, and later)
    Legacy,         // SCHANNEL_CRED: TLS 1.2 only (every older Windows, and wine)
};
// The structure to ask for first on a Windows of this version; when AcquireCredentialsHandle
// refuses the newer one (an older system, wine), the caller falls back to Legacy.
Credentials FirstCredentials(unsigned major, unsigned minor, unsigned build);

// --- Handshake ---
constexpr std::int32_t kSecEOk = 0;
constexpr std::int32_t kSecIContinueNeeded = 0x00090312;
constexpr std::int32_t kSecIIncompleteCredentials = 0x00090320;
constexpr std::int32_t kSecEIncompleteMessage = static_cast<std::int32_t>(0x80090318u);

enum class Step {
    Done,                // the handshake is complete
    SendAndContinue,     // send SChannel's token, go on with the server's answer
    ReadMore,            // the server's message is not complete yet: read, call again
    RetryWithoutCertificate,  // the server asked for a client certificate: call again at
                              // once, with the same input, saying that none is sent
    Fail,                // anything else ends the handshake
};
// What to do with a status of InitializeSecurityContext during the handshake. A server's
// request for a client certificate is answered once without one (it may not need one); a
// second request in the same handshake is a failure.
Step NextStep(std::int32_t status, bool alreadyDeclinedCertificate);

// --- Certificate chain ---
// The CERT_TRUST_* error bits of a chain that matter here.
constexpr std::uint32_t kTrustIsNotTimeValid = 0x00000001;
constexpr std::uint32_t kTrustIsRevoked = 0x00000004;
constexpr std::uint32_t kTrustIsNotSignatureValid = 0x00000008;
constexpr std::uint32_t kTrustIsNotValidForUsage = 0x00000010;
constexpr std::uint32_t kTrustIsUntrustedRoot = 0x00000020;
constexpr std::uint32_t kTrustRevocationStatusUnknown = 0x00000040;
constexpr std::uint32_t kTrustCtlIsNotTimeValid = 0x00020000;
constexpr std::uint32_t kTrustIsOfflineRevocation = 0x01000000;
constexpr std::uint32_t kTrustIsPartialChain = 0x00010000;

// Why a chain with these error bits refuses `host` ("Certificate not trusted for <host>: ..."),
// empty when it does not. Revocation is looked up in the system's cache only (no network
// wait on a slow link): an unknown or offline revocation state is no refusal, a revoked
// certificate is.
std::string ChainProblem(std::uint32_t errorStatus, bool selfSigned, const std::string& host);

}  // namespace tw::tls
