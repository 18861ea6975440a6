// The real Windows private profile functions against the shared table of profile cases: the
// reference the portable reader and writer follows.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/ProfileCases.h"
#include "platform/test_profile_support.h"
#include "platform/win32/Win32Profile.h"

namespace tw::test {
namespace {

// Whether the system refuses to open a read-only file for writing. Wine running as root cannot:
// the file's mode does not stop the superuser, so a read-only file is written like any other.
bool readOnlyIsEnforced() {
    static const bool enforced = [] {
        ProfileTempFolder folder;
        const std::string path = folder.file("probe.ini");
        putFile(path, "x");
        setReadOnly(path, true);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool refused = h == INVALID_HANDLE_VALUE;
        if (!refused) CloseHandle(h);
        setReadOnly(path, false);
        return refused;
    }();
    return enforced;
}

class Win32ProfileCases : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(Win32ProfileCases, BehavesAsTheWindowsFunctions) {
    if (GetParam().readOnly && !readOnlyIsEnforced())
        GTEST_SKIP() << "this system does not refuse writes to a read-only file (wine as root)";
    ProfileTempFolder folder;
    auto profile = makeWin32Profile();
    runProfileCase(*profile, GetParam(), folder);
}

INSTANTIATE_TEST_SUITE_P(Table, Win32ProfileCases, ::testing::ValuesIn(profileCases()), caseName);

TEST(Win32Profile, BareFileNameLandsInWindowsFolder) {
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    const std::string name = "tarnwick-profile-" + std::to_string(GetCurrentProcessId()) + ".ini";
    const std::string path = std::string(windows) + "\\" + name;
    auto profile = makeWin32Profile();
    ASSERT_TRUE(profile->writeString(name, "S", "k", "v"));
    EXPECT_EQ(fileBytes(path), "[S]\r\nk=v\r\n");
    EXPECT_EQ(profile->readString(name, "S", "k", ""), "v");
    DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace tw::test
