// The portable profile reader and writer: the shared table of cases, and what only it does.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "platform/Profile.h"
#include "platform/ProfileCases.h"
#include "platform/test_profile_support.h"

namespace tw::test {
namespace {

class IniProfileCases : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(IniProfileCases, BehavesAsTheWindowsFunctions) {
    ProfileTempFolder folder;
    auto profile = makeIniProfile(folder.path());
    runProfileCase(*profile, GetParam(), folder);
}

INSTANTIATE_TEST_SUITE_P(Table, IniProfileCases, ::testing::ValuesIn(profileCases()), caseName);

TEST(IniProfile, BareFileNameLandsInDefaultFolder) {
    ProfileTempFolder defaults;
    ProfileTempFolder elsewhere;
    auto profile = makeIniProfile(defaults.path());
    ASSERT_TRUE(profile->writeString("bare.ini", "S", "k", "v"));
    EXPECT_EQ(fileBytes(defaults.file("bare.ini")), "[S]\r\nk=v\r\n");
    EXPECT_EQ(profile->readString("bare.ini", "S", "k", ""), "v");

    // A name with a folder is used as it stands.
    ASSERT_TRUE(profile->writeString(elsewhere.file("full.ini"), "S", "k", "w"));
    EXPECT_EQ(fileBytes(elsewhere.file("full.ini")), "[S]\r\nk=w\r\n");
    EXPECT_FALSE(std::filesystem::exists(defaults.file("full.ini")));
}

// Wine rewrites the whole file when it writes a key; Windows, and this writer, leave the lines
// they do not change as they stand: blank lines, blanks, the spelling of section heads.
TEST(IniProfile, KeepsUntouchedLinesAsTheyStand) {
    ProfileTempFolder folder;
    const std::string path = folder.file("keep.ini");
    putFile(path, "; settings\r\n\r\n[ My Sec ]\r\n  a = 1\r\nk=1\r\n\r\n[T]\r\n\tx = 2\r\n\r\n");
    auto profile = makeIniProfile(folder.path());
    ASSERT_TRUE(profile->writeString(path, "My Sec", "j", "2"));
    ASSERT_TRUE(profile->writeString(path, "T", "x", "3"));
    EXPECT_EQ(fileBytes(path),
              "; settings\r\n\r\n[ My Sec ]\r\n  a = 1\r\nk=1\r\nj=2\r\n\r\n[T]\r\nx=3\r\n\r\n");
}

// Each call goes to the file: a change made by someone else shows at the next read.
TEST(IniProfile, ReadsTheFileAtEveryCall) {
    ProfileTempFolder folder;
    const std::string path = folder.file("live.ini");
    auto profile = makeIniProfile(folder.path());
    ASSERT_TRUE(profile->writeString(path, "S", "k", "1"));
    putFile(path, "[S]\r\nk=2\r\n");
    EXPECT_EQ(profile->readString(path, "S", "k", ""), "2");
}

TEST(ProfileAccessor, ThrowsUntilOneIsSet) {
    Profile* before = nullptr;
    try {
        before = &profile();
    } catch (const std::logic_error&) {
    }
    setProfile(nullptr);
    EXPECT_THROW(profile(), std::logic_error);
    auto p = makeIniProfile("");
    setProfile(p.get());
    EXPECT_EQ(&profile(), p.get());
    setProfile(before);
}

}  // namespace
}  // namespace tw::test
