// The SMTP password in the real Credential Manager (under wine in the test prefix): the
// credential's form as cmdkey writes it, read back for the right user only.
#include <windows.h>

#include <wincred.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Win32Platform.h"

namespace tw {
namespace {

class Win32CredentialsTest : public ::testing::Test {
protected:
    // A server name of this run only, removed again afterwards.
    const std::string host = "cred-test-" + std::to_string(GetCurrentProcessId()) + ".example";
    const std::string target = "Tarnwick:SMTP:" + host;
    void TearDown() override { CredDeleteA(target.c_str(), CRED_TYPE_GENERIC, 0); }
};

TEST_F(Win32CredentialsTest, StoresAGenericCredentialAsCmdkeyDoes) {
    Win32Platform win32;
    EXPECT_FALSE(win32.readSmtpPassword(host, "me@example.com").has_value());
    win32.writeSmtpPassword(host, "me@example.com", "p\xE4ss w0rd");

    PCREDENTIALW cred = nullptr;
    const std::wstring wideTarget(target.begin(), target.end());
    ASSERT_TRUE(CredReadW(wideTarget.c_str(), CRED_TYPE_GENERIC, 0, &cred));
    EXPECT_EQ(std::wstring(cred->UserName), L"me@example.com");
    EXPECT_EQ(cred->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    // UTF-16LE, no terminator: the code page's a-umlaut is U+00E4.
    const std::wstring expected = L"p\u00E4ss w0rd";
    ASSERT_EQ(cred->CredentialBlobSize, expected.size() * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(cred->CredentialBlob), expected.size()),
              expected);
    CredFree(cred);

    EXPECT_EQ(win32.readSmtpPassword(host, "ME@example.com"), "p\xE4ss w0rd");
    EXPECT_FALSE(win32.readSmtpPassword(host, "other@example.com").has_value());

    // A second write replaces the first.
    win32.writeSmtpPassword(host, "me@example.com", "new");
    EXPECT_EQ(win32.readSmtpPassword(host, "me@example.com"), "new");
}

}  // namespace
}  // namespace tw
