// What the profile tests share: a fresh folder per test, raw file access, and the runner that
// plays one case of the profile table against a Profile.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "platform/Profile.h"
#include "platform/ProfileCases.h"
#include "support/TempFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tw::test {

using ProfileTempFolder = tw::test::TempFolder;

inline std::optional<std::string> fileBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

inline void putFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

// Sets or clears what the system knows as a read-only file.
inline void setReadOnly(const std::string& path, bool readOnly) {
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesA(path.c_str(),
                                   readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
#else
    ASSERT_EQ(chmod(path.c_str(), readOnly ? 0444 : 0644), 0);
#endif
}

inline std::string describe(const ProfileOp& op) {
    return std::string(op.isWrite ? "write" : "read") + " [" + op.section + "] " + op.key;
}

// Plays the case in `folder` through `profile`.
inline void runProfileCase(Profile& profile, const ProfileCase& c,
                           const ProfileTempFolder& folder) {
    const std::string path = c.missingFolder
                                 ? folder.file(std::string("missing") + kSep + "case.ini")
                                 : folder.file("case.ini");
    if (c.initial) {
        ASSERT_NO_FATAL_FAILURE(putFile(path, *c.initial));
    }
    if (c.readOnly) {
        ASSERT_NO_FATAL_FAILURE(setReadOnly(path, true));
    }
    for (std::size_t i = 0; i < c.ops.size(); ++i) {
        const ProfileOp& op = c.ops[i];
        SCOPED_TRACE("operation " + std::to_string(i + 1) + ": " + describe(op));
        if (op.isWrite) {
            EXPECT_EQ(profile.writeString(path, op.section, op.key, op.value), op.accepted);
        } else {
            EXPECT_EQ(profile.readString(path, op.section, op.key, op.value), op.expected);
        }
    }
    if (c.final) {
        EXPECT_EQ(fileBytes(path), c.final);
    }
    if (c.absentAfter) {
        EXPECT_EQ(fileBytes(path), std::nullopt);
    }
    if (c.readOnly) setReadOnly(path, false);
    // Nothing else, such as a temporary file or the missing folder, is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().filename().string(), "case.ini");
    }
}

// Failure messages name the case rather than dump its bytes.
inline void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string caseName(const ::testing::TestParamInfo<ProfileCase>& info) {
    return info.param.name;
}

}  // namespace tw::test
