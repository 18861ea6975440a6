#include "platform/win32/SchannelTls.h"

#include <windows.h>

#define SECURITY_WIN32
// SCH_CREDENTIALS and TLS_PARAMETERS, the structures that can ask for TLS 1.3.
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>

#include "platform/TlsPolicy.h"
#include "util/NumberText.h"
#include "util/Text.h"

namespace tw {

static_assert(tls::kSecEOk == SEC_E_OK && tls::kSecIContinueNeeded == SEC_I_CONTINUE_NEEDED &&
              tls::kSecIIncompleteCredentials == SEC_I_INCOMPLETE_CREDENTIALS &&
              tls::kSecEIncompleteMessage == SEC_E_INCOMPLETE_MESSAGE);
static_assert(tls::kTrustIsNotTimeValid == CERT_TRUST_IS_NOT_TIME_VALID &&
              tls::kTrustIsRevoked == CERT_TRUST_IS_REVOKED &&
              tls::kTrustIsNotSignatureValid == CERT_TRUST_IS_NOT_SIGNATURE_VALID &&
              tls::kTrustIsNotValidForUsage == CERT_TRUST_IS_NOT_VALID_FOR_USAGE &&
              tls::kTrustIsUntrustedRoot == CERT_TRUST_IS_UNTRUSTED_ROOT &&
              tls::kTrustRevocationStatusUnknown == CERT_TRUST_REVOCATION_STATUS_UNKNOWN &&
              tls::kTrustCtlIsNotTimeValid == CERT_TRUST_CTL_IS_NOT_TIME_VALID &&
              tls::kTrustIsOfflineRevocation == CERT_TRUST_IS_OFFLINE_REVOCATION &&
              tls::kTrustIsPartialChain == CERT_TRUST_IS_PARTIAL_CHAIN);


namespace {

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_EXTENDED_ERROR | ISC_REQ_MANUAL_CRED_VALIDATION;

// The chain is built with revocation looked up in the system's cache only: a slow or filtered
// link never waits for a revocation list, and an unknown state is no refusal.
constexpr DWORD kChainFlags =
    CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | CERT_CHAIN_REVOCATION_CHECK_CACHE_ONLY;

// The version of the Windows we run on, as the system has it (GetVersionEx answers what the
// program's manifest claims to know instead).
void windowsVersion(unsigned& major, unsigned& minor, unsigned& build) {
    major = minor = build = 0;
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                           reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                     : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (get && get(&info) == 0) {
        major = info.dwMajorVersion;
        minor = info.dwMinorVersion;
        build = info.dwBuildNumber;
    }
}

// How long the close_notify may take to go out when closing.
constexpr int kShutdownTimeoutMs = 3000;

std::string hex32(unsigned long value) {
    return "0x" + HexDigits(value, 8);
}

// A short reason for a failed SChannel call.
std::string describeStatus(SECURITY_STATUS status) {
    static const struct {
        SECURITY_STATUS status;
        const char* text;
    } kReasons[] = {
        {SEC_E_ALGORITHM_MISMATCH,
         "no protocol version or cipher in common (TLS 1.2 or newer is needed)"},
        {SEC_E_ILLEGAL_MESSAGE, "the server sent a message that is not TLS or refused the handshake"},
        {SEC_E_INVALID_TOKEN, "the server sent an invalid TLS message"},
        {SEC_E_MESSAGE_ALTERED, "a TLS record was altered on the way"},
        {SEC_E_DECRYPT_FAILURE, "a TLS record could not be decrypted"},
        {SEC_E_UNSUPPORTED_FUNCTION, "the server asked for something TLS here does not support"},
        {SEC_E_INTERNAL_ERROR, "internal error of the TLS provider"},
        {SEC_E_NO_CREDENTIALS, "the TLS provider is not available"},
        {SEC_E_NO_AUTHENTICATING_AUTHORITY, "the TLS provider is not available"},
        {SEC_I_INCOMPLETE_CREDENTIALS, "the server asks for a client certificate"},
        {SEC_E_CERT_EXPIRED, "the certificate has expired"},
        {SEC_E_UNTRUSTED_ROOT, "the certificate is not trusted"},
        {SEC_E_WRONG_PRINCIPAL, "the certificate names another server"},
    };
    for (const auto& r : kReasons) {
        if (r.status == status) return r.text;
    }
    return "error " + hex32(static_cast<unsigned long>(status));
}

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Milliseconds left until a deadline taken from GetTickCount64; at least 1 while any are.
class Deadline {
public:
    explicit Deadline(int timeoutMs) : end_(GetTickCount64() + static_cast<ULONGLONG>(timeoutMs)) {}
    int left() const {
        ULONGLONG now = GetTickCount64();
        return now >= end_ ? 0 : static_cast<int>(end_ - now);
    }

private:
    ULONGLONG end_;
};

// SChannel and the certificate functions are bound when the first TLS connection opens, not
// at start: the resident program then carries neither library (nor what they load in turn)
// while it waits, which is nearly always. Loaded from the system folder by full path.
struct TlsLibrary {
    PSecurityFunctionTableA sspi = nullptr;
    decltype(&CertGetCertificateChain) getChain = nullptr;
    decltype(&CertVerifyCertificateChainPolicy) verifyPolicy = nullptr;
    decltype(&CertFreeCertificateChain) freeChain = nullptr;
    decltype(&CertFreeCertificateContext) freeContext = nullptr;
};

HMODULE loadSystemLibrary(const char* name) {
    char folder[MAX_PATH];
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    return LoadLibraryA((std::string(folder, n) + "\\" + name).c_str());
}

template <typename F>
void bind(HMODULE module, const char* name, F& f) {
    f = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

// The bound functions, or null when a library or function is missing.
const TlsLibrary* tlsLibrary() {
    static const TlsLibrary* library = [] {
        static TlsLibrary l;
        HMODULE secur32 = loadSystemLibrary("secur32.dll");
        HMODULE crypt32 = loadSystemLibrary("crypt32.dll");
        INIT_SECURITY_INTERFACE_A init = nullptr;
        bind(secur32, SECURITY_ENTRYPOINT_ANSIA, init);
        l.sspi = init ? init() : nullptr;
        bind(crypt32, "CertGetCertificateChain", l.getChain);
        bind(crypt32, "CertVerifyCertificateChainPolicy", l.verifyPolicy);
        bind(crypt32, "CertFreeCertificateChain", l.freeChain);
        bind(crypt32, "CertFreeCertificateContext", l.freeContext);
        const bool complete = l.sspi && l.getChain && l.verifyPolicy && l.freeChain && l.freeContext;
        return complete ? &l : nullptr;
    }();
    return library;
}

// The SChannel function table; only called once tlsLibrary() has answered.
PSecurityFunctionTableA sspi() { return tlsLibrary()->sspi; }

}  // namespace

struct SchannelTls::State {
    std::unique_ptr<Connection> plain;
    std::string host;
    CredHandle cred{};
    CtxtHandle ctx{};
    bool haveCred = false;
    unsigned long flags = kContextFlags;  // grows by "no client certificate" when asked for one
    bool haveCtx = false;
    bool open = false;
    SecPkgContext_StreamSizes sizes{};
    std::string encrypted;  // received bytes not yet decrypted
    std::string plaintext;  // decrypted bytes not yet given out

    ~State() { release(); }

    void release() {
        if (haveCtx) sspi()->DeleteSecurityContext(&ctx);
        if (haveCred) sspi()->FreeCredentialsHandle(&cred);
        haveCtx = haveCred = false;
    }

    [[noreturn]] void fail(const std::string& text) {
        release();
        open = false;
        if (plain) plain->close();
        ThrowNetError(text);
    }

    [[noreturn]] void handshakeFailed(const std::string& why) {
        fail(Concat({"TLS handshake failed with ", host, ": ", why}));
    }

    // Certificates are checked here, after the handshake, against the trusted roots and the
    // host name, so that the reason can be told; no client certificate is ever offered.
    static constexpr DWORD kCredFlags =
        SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;

    SECURITY_STATUS acquire(void* authData) {
        TimeStamp expiry;
        return sspi()->AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A),
                                                 SECPKG_CRED_OUTBOUND, nullptr, authData, nullptr,
                                                 nullptr, &cred, &expiry);
    }

    void acquireCredentials() {
        unsigned major, minor, build;
        windowsVersion(major, minor, build);
        SECURITY_STATUS status = SEC_E_INTERNAL_ERROR;
        if (tls::FirstCredentials(major, minor, build) == tls::Credentials::TlsParameters) {
            // TLS 1.3 and 1.2: only this structure can ask for 1.3. Everything older is off.
            TLS_PARAMETERS parameters{};
            parameters.grbitDisabledProtocols = SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT |
                                                SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
            SCH_CREDENTIALS sc{};
            sc.dwVersion = SCH_CREDENTIALS_VERSION;
            sc.dwFlags = kCredFlags;
            sc.cTlsParameters = 1;
            sc.pTlsParameters = &parameters;
            status = acquire(&sc);
            if (status == SEC_E_OK) {
                haveCred = true;
                return;
            }
            // A system that reports a new version but does not know the structure (wine):
            // the older one below.
        }
        SCHANNEL_CRED sc{};
        sc.dwVersion = SCHANNEL_CRED_VERSION;
        sc.dwFlags = kCredFlags;
        sc.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        status = acquire(&sc);
        if (status == SEC_E_OK) {
            haveCred = true;
            return;
        }
        handshakeFailed(describeStatus(status));
    }

    // Sends a token SChannel made and frees it.
    void sendToken(SecBuffer& token, int timeoutMs) {
        if (!token.pvBuffer) return;
        std::string bytes(static_cast<const char*>(token.pvBuffer), token.cbBuffer);
        sspi()->FreeContextBuffer(token.pvBuffer);
        token.pvBuffer = nullptr;
        if (!bytes.empty()) plain->send(bytes, timeoutMs > 0 ? timeoutMs : 1);
    }

    // Runs the handshake until the context is complete; `encrypted` holds what the server
    // has sent so far. On return `encrypted` holds the bytes that followed the handshake.
    void handshake(const Deadline& deadline, bool first) {
        // SChannel only reads the name it is given as a non-const string.
        char* target = host.data();
        // After the handshake (first false) the messages are already in `encrypted`.
        bool needInput = false;
        if (first) {
            SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
            unsigned long attrs = 0;
            SECURITY_STATUS status =
                sspi()->InitializeSecurityContextA(&cred, nullptr, target, flags, 0, 0,
                                           nullptr, 0, &ctx, &outDesc, &attrs, nullptr);
            if (status != SEC_I_CONTINUE_NEEDED) {
                if (out.pvBuffer) sspi()->FreeContextBuffer(out.pvBuffer);
                handshakeFailed(describeStatus(status));
            }
            haveCtx = true;
            sendToken(out, deadline.left());
            needInput = true;
        }
        bool declinedCertificate = false;
        for (;;) {
            if (needInput) {
                int left = deadline.left();
                if (left <= 0) handshakeFailed("no answer in time");
                encrypted += plain->receive(left);
            }
            SecBuffer in[2] = {
                {static_cast<unsigned long>(encrypted.size()), SECBUFFER_TOKEN, encrypted.data()},
                {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
            SecBuffer out[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_ALERT, nullptr}};
            SecBufferDesc outDesc{SECBUFFER_VERSION, 2, out};
            unsigned long attrs = 0;
            SECURITY_STATUS status =
                sspi()->InitializeSecurityContextA(&cred, &ctx, target, flags, 0, 0, &inDesc,
                                           0, nullptr, &outDesc, &attrs, nullptr);
            const tls::Step step = tls::NextStep(status, declinedCertificate);
            if (step == tls::Step::ReadMore || step == tls::Step::RetryWithoutCertificate) {
                for (SecBuffer& b : out) {
                    if (b.pvBuffer) sspi()->FreeContextBuffer(b.pvBuffer);
                }
                if (step == tls::Step::RetryWithoutCertificate) {
                    // The server asks for a client certificate; we have none to give and say
                    // so by calling again with the same input (as mail programs do). A server
                    // that needs one refuses the handshake then.
                    declinedCertificate = true;
                    flags |= ISC_REQ_USE_SUPPLIED_CREDS;
                    needInput = false;
                } else {
                    needInput = true;
                }
                continue;
            }
            // A token goes out also with a failure: it is the alert that tells the server.
            try {
                sendToken(out[0], deadline.left());
            } catch (const NetError&) {
                if (out[1].pvBuffer) sspi()->FreeContextBuffer(out[1].pvBuffer);
                if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) throw;
            }
            if (out[1].pvBuffer) sspi()->FreeContextBuffer(out[1].pvBuffer);
            if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
                handshakeFailed(describeStatus(status));
            }
            if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0) {
                encrypted.erase(0, encrypted.size() - in[1].cbBuffer);
            } else {
                encrypted.clear();
            }
            if (status == SEC_E_OK) return;
            needInput = encrypted.empty();
        }
    }

    void checkCertificate() {
        PCCERT_CONTEXT cert = nullptr;
        SECURITY_STATUS status =
            sspi()->QueryContextAttributesA(&ctx, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert);
        if (status != SEC_E_OK || !cert) {
            fail(untrusted(": the server sent no certificate"));
        }

        char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
        LPSTR usages[] = {serverAuth};
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof para;
        para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
        para.RequestedUsage.Usage.cUsageIdentifier = 1;
        para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        // The certificates the server sent along (intermediates) are in the context's store.
        BOOL built = tlsLibrary()->getChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0,
                                             nullptr, &chain);
        if (!built || !chain) {
            tlsLibrary()->freeContext(cert);
            fail(untrusted(": its chain could not be built (", GetLastError(), ")"));
        }
        std::string problem = chainProblem(chain);
        if (problem.empty()) problem = policyProblem(chain);
        tlsLibrary()->freeChain(chain);

        // Revocation on a chain of its own, so that an unknown state cannot hide another
        // problem from the SSL policy (wine's policy stops at it). Only "revoked" counts.
        if (problem.empty()) {
            PCCERT_CHAIN_CONTEXT checked = nullptr;
            if (tlsLibrary()->getChain(nullptr, cert, nullptr, cert->hCertStore, &para,
                                       kChainFlags, nullptr, &checked) &&
                checked) {
                if (checked->TrustStatus.dwErrorStatus & CERT_TRUST_IS_REVOKED)
                    problem = tls::ChainProblem(CERT_TRUST_IS_REVOKED, false, host);
                tlsLibrary()->freeChain(checked);
            }
        }
        tlsLibrary()->freeContext(cert);
        if (!problem.empty()) fail(problem);
    }

    // The chain's own verdict. Both it and the SSL policy are consulted: some implementations'
    // policy lets a chain that ends at an unknown authority pass.
    std::string chainProblem(PCCERT_CHAIN_CONTEXT chain) {
        const CERT_SIMPLE_CHAIN* simple = chain->cChain > 0 ? chain->rgpChain[0] : nullptr;
        const bool selfSigned =
            simple && simple->cElement == 1 &&
            (simple->rgpElement[0]->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED);
        return tls::ChainProblem(chain->TrustStatus.dwErrorStatus, selfSigned, host);
    }

    std::string policyProblem(PCCERT_CHAIN_CONTEXT chain) {
        std::wstring name = widen(host);
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = name.data();
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS result{};
        result.cbSize = sizeof result;
        if (!tlsLibrary()->verifyPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &result))
            return untrusted(": the check could not run (", GetLastError(), ")");
        switch (static_cast<HRESULT>(result.dwError)) {
            case S_OK:
                return {};
            case CERT_E_CN_NO_MATCH:
                return "Certificate name does not match " + host;
            case CERT_E_UNTRUSTEDROOT:
            case CERT_E_CHAINING:
                return untrusted(": it is issued by an unknown authority");
            case CERT_E_EXPIRED:
                return untrusted(": the certificate has expired or is not yet valid");
            case CRYPT_E_REVOKED:
                return untrusted(": the certificate is revoked");
            case CERT_E_WRONG_USAGE:
                return untrusted(": the certificate is not meant for servers");
            default:
                return untrusted(": policy error ", result.dwError);
        }
    }

    // "Certificate not trusted for <host>" and the reason, with a code in hex when given.
    std::string untrusted(const char* reason, DWORD code = 0, const char* after = nullptr) {
        std::string text = Concat({"Certificate not trusted for ", host, reason});
        if (after) {
            text += hex32(code);
            text += after;
        } else if (code) {
            text += hex32(code);
        }
        return text;
    }

    // Decrypts what it can of `encrypted` into `plaintext`. False when more bytes are needed.
    bool decrypt(int timeoutMs) {
        SecBuffer buffers[4] = {
            {static_cast<unsigned long>(encrypted.size()), SECBUFFER_DATA, encrypted.data()},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
        SECURITY_STATUS status = sspi()->DecryptMessage(&ctx, &desc, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) return false;
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) {
            fail(Concat({"TLS error with ", host, ": ", describeStatus(status)}));
        }
        // The record is decrypted in place; what follows it (the next record's start) is the
        // one extra buffer, kept in `encrypted` for the next call.
        const SecBuffer* extra = nullptr;
        for (const SecBuffer& b : buffers) {
            if (b.BufferType == SECBUFFER_DATA && b.pvBuffer) {
                plaintext.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
            } else if (b.BufferType == SECBUFFER_EXTRA && b.pvBuffer) {
                extra = &b;
            }
        }
        if (extra) {
            encrypted.assign(static_cast<const char*>(extra->pvBuffer), extra->cbBuffer);
        } else {
            encrypted.clear();
        }
        if (status == SEC_I_CONTEXT_EXPIRED) {
            // The server's close_notify: nothing more will come.
            if (!plaintext.empty()) return true;
            fail("Connection closed by " + host);
        }
        if (status == SEC_I_RENEGOTIATE) {
            // Handshake messages after the handshake (TLS 1.3 session tickets, key updates, a
            // renegotiation): they go back through the handshake call, and the server's
            // certificate, which a renegotiation may change, is checked again.
            handshake(Deadline(timeoutMs), false);
            checkCertificate();
        }
        return true;
    }
};

SchannelTls::SchannelTls(std::unique_ptr<Connection> plain, const std::string& host, int timeoutMs)
    : s_(std::make_unique<State>()) {
    s_->plain = std::move(plain);
    s_->host = host;
    Deadline deadline(timeoutMs);
    if (!tlsLibrary()) s_->handshakeFailed(describeStatus(SEC_E_NO_CREDENTIALS));
    s_->acquireCredentials();
    try {
        s_->handshake(deadline, true);
    } catch (const NetError& e) {
        static const char kPrefix[] = "TLS handshake failed with ";
        if (std::strncmp(e.what(), kPrefix, sizeof kPrefix - 1) == 0) throw;
        s_->handshakeFailed(e.what());
    }
    s_->checkCertificate();
    if (sspi()->QueryContextAttributesA(&s_->ctx, SECPKG_ATTR_STREAM_SIZES, &s_->sizes) != SEC_E_OK) {
        s_->handshakeFailed("the record sizes are not known");
    }
    s_->open = true;
}

SchannelTls::~SchannelTls() {
    try {
        close();
    } catch (...) {
    }
}

void SchannelTls::send(const std::string& bytes, int timeoutMs) {
    if (!s_->open) ThrowNetError(Concat({"Connection to ", s_->host, " is closed"}));
    Deadline deadline(timeoutMs);
    const size_t most = s_->sizes.cbMaximumMessage;
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(most, bytes.size() - at);
        std::string record(s_->sizes.cbHeader + n + s_->sizes.cbTrailer, '\0');
        std::memcpy(record.data() + s_->sizes.cbHeader, bytes.data() + at, n);
        SecBuffer buffers[4] = {
            {s_->sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
            {static_cast<unsigned long>(n), SECBUFFER_DATA, record.data() + s_->sizes.cbHeader},
            {s_->sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + s_->sizes.cbHeader + n},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
        SECURITY_STATUS status = sspi()->EncryptMessage(&s_->ctx, 0, &desc, 0);
        if (status != SEC_E_OK)
            s_->fail(Concat({"TLS error with ", s_->host, ": ", describeStatus(status)}));
        const size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
        const int left = deadline.left();
        if (left <= 0) s_->fail("Time-out sending to " + s_->host);
        record.resize(total);
        s_->plain->send(record, left);
        at += n;
    }
}

std::string SchannelTls::receive(int timeoutMs) {
    if (!s_->open && s_->plaintext.empty()) {
        ThrowNetError(Concat({"Connection to ", s_->host, " is closed"}));
    }
    Deadline deadline(timeoutMs);
    while (s_->plaintext.empty()) {
        if (s_->encrypted.empty() || !s_->decrypt(deadline.left())) {
            const int left = deadline.left();
            if (left <= 0) ThrowNetError("Time-out waiting for " + s_->host);
            s_->encrypted += s_->plain->receive(left);
        }
    }
    std::string out;
    out.swap(s_->plaintext);
    return out;
}

void SchannelTls::close() {
    if (!s_ || !s_->plain) return;
    if (s_->open && s_->haveCtx) {
        s_->open = false;
        // Tell the server the session ends (close_notify); a failure here changes nothing.
        DWORD type = SCHANNEL_SHUTDOWN;
        SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
        SecBufferDesc tokenDesc{SECBUFFER_VERSION, 1, &token};
        if (sspi()->ApplyControlToken(&s_->ctx, &tokenDesc) == SEC_E_OK) {
            SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
            unsigned long attrs = 0;
            SECURITY_STATUS status =
                sspi()->InitializeSecurityContextA(&s_->cred, &s_->ctx, s_->host.data(), s_->flags, 0, 0,
                                           nullptr, 0, nullptr, &outDesc, &attrs, nullptr);
            if (status == SEC_E_OK && out.pvBuffer && out.cbBuffer > 0) {
                try {
                    s_->plain->send(
                        std::string(static_cast<const char*>(out.pvBuffer), out.cbBuffer),
                        kShutdownTimeoutMs);
                } catch (const NetError&) {
                }
            }
            if (out.pvBuffer) sspi()->FreeContextBuffer(out.pvBuffer);
        }
    }
    s_->open = false;
    s_->release();
    s_->plain->close();
}

}  // namespace tw
