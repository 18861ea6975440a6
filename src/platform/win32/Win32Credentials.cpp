// Passwords in the Windows Credential Manager: one generic credential per service and server,
// target "Tarnwick:<service>:" + the server's name (e.g. "Tarnwick:SMTP:mail.example.com",
// "Tarnwick:IMAP:..."), user name the account's, the password as UTF-16LE (what
// `cmdkey /generic:Tarnwick:SMTP:host /user:name /pass:secret` writes), kept for the user on
// this machine.
#include <windows.h>

#include <wincred.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/win32/Win32Platform.h"
#include "util/Error.h"
#include "util/Text.h"

namespace tw {

namespace {

std::string targetFor(std::string_view service, std::string_view host) {
    return Concat({"Tarnwick:", service, ":", host});
}

// Every service the program stores a password for.
constexpr const char* kServices[] = {"SMTP", "IMAP", "POP3"};

// Overwrites a buffer that held a secret before it is freed.
template <typename Text>
void wipe(Text& text) {
    // SecureZeroMemory is used because the compiler may drop an ordinary memset on a buffer about
    // to be freed. It has to come before clear(), which sets the size to 0. The size is in bytes,
    // so wide text counts two per character.
    if (!text.empty()) SecureZeroMemory(text.data(), text.size() * sizeof(text[0]));
    text.clear();
}


// The stored blob as a text of the ANSI code page: UTF-16LE as written by us and by cmdkey;
// a blob of odd length cannot be UTF-16 and is taken as it is.
std::string blobText(const BYTE* blob, DWORD size) {
    if (size == 0) return {};
    if (size % 2 != 0) return std::string(reinterpret_cast<const char*>(blob), size);
    // The system's own buffer, aligned for UTF-16; the caller wipes it.
    const auto* wide = reinterpret_cast<const wchar_t*>(blob);
    const int wideLen = static_cast<int>(size / 2);
    int n = WideCharToMultiByte(CP_ACP, 0, wide, wideLen, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, wideLen, text.data(), n, nullptr, nullptr);
    return text;
}

}  // namespace

// Falls back to "error " and the number when the system has no text for the code.
std::string SystemErrorText(unsigned long code) {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `buffer`, hence
    // the cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
    // arguments are passed for them.
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = n && buffer ? std::string(buffer, n) : "error " + std::to_string(code);
    if (buffer) LocalFree(buffer);
    // System messages end in a full stop and a line break; "Access is denied.\r\n" becomes "Access
    // is denied", which fits inside a longer message.
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

// nullopt means there is no password for this user: nothing stored, a failed read, or a credential
// of another account. A stored empty password comes back as an empty string instead.
std::optional<std::string> Win32Platform::readPassword(const std::string& service,
                                                       const std::string& host,
                                                       const std::string& user) {
    if (host.empty() || user.empty()) return std::nullopt;
    PCREDENTIALA cred = nullptr;
    if (!CredReadA(targetFor(service, host).c_str(), CRED_TYPE_GENERIC, 0, &cred)) return std::nullopt;
    std::optional<std::string> password;
    // The target names only service and server, so the account is compared here, ignoring case.
    if (cred->UserName && lstrcmpiA(cred->UserName, user.c_str()) == 0) {
        password = blobText(cred->CredentialBlob, cred->CredentialBlobSize);
    }
    // The system's copy holds the password too, so it is overwritten before CredFree releases it,
    // whether or not the user matched.
    if (cred->CredentialBlob && cred->CredentialBlobSize) {
        SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    }
    CredFree(cred);
    return password;
}

void Win32Platform::writePassword(const std::string& service, const std::string& host,
                                  const std::string& user, const std::string& password) {
    std::wstring wide;
    if (!password.empty()) {
        const int len = static_cast<int>(password.size());
        int n = MultiByteToWideChar(CP_ACP, 0, password.data(), len, nullptr, 0);
        wide.assign(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_ACP, 0, password.data(), len, wide.data(), n);
    }
    std::string target = targetFor(service, host);
    CREDENTIALA cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.UserName = const_cast<char*>(user.c_str());  // only read
    cred.CredentialBlobSize = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    cred.CredentialBlob = reinterpret_cast<BYTE*>(wide.data());
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const BOOL written = CredWriteA(&cred, 0);
    const DWORD error = GetLastError();
    wipe(wide);
    if (!written) {
        ThrowError(
            Concat({"Unable to store the password for ", host, ": ", SystemErrorText(error)}));
    }
}

int Win32Platform::removeAllPasswords() {
    int removed = 0;
    std::string failures;
    for (const char* service : kServices) {
        DWORD count = 0;
        PCREDENTIALA* creds = nullptr;
        if (!CredEnumerateA(targetFor(service, "*").c_str(), 0, &count, &creds)) {
            const DWORD error = GetLastError();
            if (error == ERROR_NOT_FOUND) continue;
            ThrowError("Unable to list the stored passwords: " + SystemErrorText(error));
        }
        for (DWORD i = 0; i < count; ++i) {
            if (creds[i]->Type != CRED_TYPE_GENERIC || !creds[i]->TargetName) continue;
            if (CredDeleteA(creds[i]->TargetName, CRED_TYPE_GENERIC, 0)) {
                ++removed;
            } else {
                const std::string why = SystemErrorText(GetLastError());
                if (!failures.empty()) failures += "; ";
                failures += creds[i]->TargetName;
                failures += ": ";
                failures += why;
            }
        }
        CredFree(creds);
    }
    if (!failures.empty())
        ThrowError(Concat({"Unable to remove the stored passwords (", failures, ")"}));
    return removed;
}

}  // namespace tw
