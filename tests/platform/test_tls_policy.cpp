// The TLS layer's decisions, checked on every build: the credential structure for the Windows
// version, the handshake's answer to each status (a server's request for a client certificate
// above all), and the chain states that refuse a server. The Windows calls themselves run in
// the TLS end-to-end tests under wine, which cannot make SChannel ask for a client certificate
// or run an old Windows.
#include <gtest/gtest.h>

#include "platform/TlsPolicy.h"

namespace tw::tls {
namespace {

TEST(TlsPolicy, Tls13CredentialsFromWindows10Version2004On) {
    const struct {
        unsigned major, minor, build;
        Credentials first;
    } cases[] = {
        {6, 1, 7601, Credentials::Legacy},           // Windows 7
        {6, 3, 9600, Credentials::Legacy},           // 8.1
        {10, 0, 17763, Credentials::Legacy},         // 10 1809
        {10, 0, 18363, Credentials::Legacy},         // 10 1909
        {10, 0, 19041, Credentials::TlsParameters},  // 10 2004
        {10, 0, 22631, Credentials::TlsParameters},  // 11
        {0, 0, 0, Credentials::Legacy},              // unknown
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstCredentials(c.major, c.minor, c.build), c.first)
            << c.major << "." << c.minor << "." << c.build;
}

TEST(TlsPolicy, AClientCertificateRequestIsAnsweredOnceWithoutOne) {
    const struct {
        std::int32_t status;
        bool declined;
        Step step;
    } cases[] = {
        {kSecEOk, false, Step::Done},
        {kSecIContinueNeeded, false, Step::SendAndContinue},
        {kSecEIncompleteMessage, false, Step::ReadMore},
        {kSecIIncompleteCredentials, false, Step::RetryWithoutCertificate},
        {kSecIIncompleteCredentials, true, Step::Fail},
        {static_cast<std::int32_t>(0x80090326u), false, Step::Fail},  // illegal message
        {static_cast<std::int32_t>(0x80090331u), false, Step::Fail},  // algorithm mismatch
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextStep(c.status, c.declined), c.step) << std::hex << c.status;
}

TEST(TlsPolicy, RevocationUnknownOrOfflineIsNoRefusalRevokedIs) {
    const std::string host = "smtp.example.com";
    const std::string untrusted = "Certificate not trusted for smtp.example.com";
    const struct {
        std::uint32_t status;
        bool selfSigned;
        std::string problem;
    } cases[] = {
        {0, false, ""},
        {kTrustRevocationStatusUnknown, false, ""},
        {kTrustRevocationStatusUnknown | kTrustIsOfflineRevocation, false, ""},
        {kTrustIsRevoked | kTrustRevocationStatusUnknown, false,
         untrusted + ": the certificate is revoked"},
        {kTrustIsUntrustedRoot, true, untrusted + ": the certificate is self-signed"},
        {kTrustIsPartialChain, false, untrusted + ": it is issued by an unknown authority"},
        {kTrustIsNotTimeValid | kTrustIsOfflineRevocation, false,
         untrusted + ": the certificate has expired or is not yet valid"},
        {kTrustIsNotValidForUsage, false, untrusted + ": the certificate is not meant for servers"},
        {kTrustIsNotSignatureValid, false, untrusted + ": a signature in its chain is not valid"},
        {0x00000200, false, untrusted + ": chain status 0x00000200"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChainProblem(c.status, c.selfSigned, host), c.problem) << std::hex << c.status;
}

}  // namespace
}  // namespace tw::tls
