// Where the settings file lives, and that the program then reads and writes that one file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Globals.h"
#include "app/Settings.h"
#include "app/SettingsLocation.h"
#include "app/Startup.h"
#include "platform/FileSystem.h"
#include "support/AppFixture.h"

namespace tw::test {
namespace {

using ::testing::HasSubstr;

// Three temporary folders in the roles of program, application data and Windows folder. The paths
// have the form the function under test receives: the program folder with its separator at the
// end, the other two without.
class SettingsLocationTest : public ::testing::Test {
protected:
    std::string Program() const { return program.withSeparator(); }
    std::string AppData() const { return appData.path(); }  // as the system gives it: no separator
    std::string Windows() const { return windows.path(); }
    std::string PerUser() const {
        return appData.withSeparator() + "Tarnwick" + kSep + "TARNWICK.INI";
    }

    TempFolder program;
    TempFolder appData;
    TempFolder windows;
};

// Choosing is more than working out a path: it may create the per-user folder and copy a file into
// it. The checks therefore look at the disk as well as at the returned name.
TEST_F(SettingsLocationTest, ChoosesTheProgramFolderThenThePerUserFile) {
    // The first three flags say which files exist before the call, expectProgram which of the two
    // possible paths must come back.
    struct Case {
        const char* what;
        bool inProgram, perUser, inWindows;
        bool expectProgram;
        const char* perUserAfter;  // content of the per-user file afterwards (nullptr: none)
    };
    // Each row takes away the file that decided the row before, so the next place in line has to
    // answer. In the second row the per-user file must still read "user", which shows that the
    // Windows copy does not replace an existing one.
    const Case cases[] = {
        {"portable copy wins", true, true, true, true, "user"},
        {"per-user file", false, true, true, false, "user"},
        {"copied from the Windows folder", false, false, true, false, "windows"},
        {"new user", false, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New folders for each row, or a file copied in one row would decide the next.
        TempFolder p, a, w;
        const std::string perUser = a.withSeparator() + "Tarnwick" + kSep + "TARNWICK.INI";
        // Each file holds the name of its place, so its content later tells where a copy came
        // from.
        if (c.inProgram) WriteFile(p.withSeparator() + "TARNWICK.INI", "program");
        if (c.perUser) {
            std::filesystem::create_directory(a.withSeparator() + "Tarnwick");
            WriteFile(perUser, "user");
        }
        if (c.inWindows) WriteFile(w.withSeparator() + "TARNWICK.INI", "windows");

        const std::string chosen = ChooseSettingsFile(p.withSeparator(), a.path(), w.path());
        EXPECT_EQ(chosen, c.expectProgram ? p.withSeparator() + "TARNWICK.INI" : perUser);
        // The per-user folder is there to be written, even when nothing was copied into it.
        if (!c.expectProgram) {
            EXPECT_TRUE(std::filesystem::is_directory(a.withSeparator() + "Tarnwick"));
        }
        if (c.perUserAfter) {
            EXPECT_EQ(ReadFile(perUser), c.perUserAfter);
        } else {
            EXPECT_FALSE(std::filesystem::exists(perUser));
        }
        // The Windows folder's copy is read, never changed or removed.
        if (c.inWindows) {
            EXPECT_EQ(ReadFile(w.withSeparator() + "TARNWICK.INI"), "windows");
        }
    }
}

TEST_F(SettingsLocationTest, WithoutAnApplicationDataFolderTheProgramFolderServes) {
    // None of the folders holds a file here, and a path still comes back: the result says where
    // settings belong, not that a file is there.
    EXPECT_EQ(ChooseSettingsFile(Program(), "", Windows()), Program() + "TARNWICK.INI");
}

class SettingsLocationStartTest : public AppFixture {};

TEST_F(SettingsLocationStartTest, TheStartUsesTheChosenFileForEveryReadAndWrite) {
    TempFolder appData, windows;
    plat.appData = appData.path();
    plat.windowsDir = windows.path();
    // Only the Windows folder has a file, so the address read further down must have come through
    // the copy made at the start.
    WriteFile(windows.withSeparator() + "TARNWICK.INI",
              "[General]\r\nEmail=me@example.org\r\n[Servers]\r\nSMTP=mail.example.org\r\n");
    ASSERT_TRUE(StartProcess());
    const std::string perUser = appData.withSeparator() + "Tarnwick" + kSep + "TARNWICK.INI";
    EXPECT_EQ(state.app.SettingsFile, perUser);
    EXPECT_EQ(ReadSettingString("General", "Email", ""), "me@example.org");
    // Writing one key must keep the copied ones, so SMTP is looked for next to the new LocalRoot.
    WriteSettingString("General", "LocalRoot", state.app.ProgramFolder);
    const std::string text = ReadFile(perUser);
    EXPECT_THAT(text, HasSubstr("SMTP=mail.example.org"));
    EXPECT_THAT(text, HasSubstr("LocalRoot=" + state.app.ProgramFolder));
    EXPECT_THAT(ReadFile(windows.withSeparator() + "TARNWICK.INI"),
                ::testing::Not(HasSubstr("LocalRoot")));
}

TEST_F(SettingsLocationStartTest, AnUnwritableLocationIsNamedInTheError) {
    TempFolder appData;
    plat.appData = appData.path();
    // A file where the settings folder should be: the folder cannot be made.
    WriteFile(appData.withSeparator() + "Tarnwick", "");
    // The start succeeds even though the folder could not be made; the error comes with the first
    // write.
    ASSERT_TRUE(StartProcess());
    try {
        WriteSettingString("General", "LocalRoot", state.app.ProgramFolder);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to write to TARNWICK.INI (" + state.app.SettingsFile + ")");
    }
}

TEST(WriteWholeFile, WritesExactlyAndReportsFailure) {
    TempFolder tmp;
    const std::string path = tmp.file("list.tmp");
    // The old content is longer than the new, so a write that did not cut the file would leave its
    // tail behind.
    WriteFile(path, "an older and longer content");
    // The length of 5 is given because the string constructor would otherwise stop at the zero
    // byte and keep only "a".
    ASSERT_TRUE(writeWholeFile(path, std::string("a\0b\r\n", 5)));
    EXPECT_EQ(ReadFile(path), std::string("a\0b\r\n", 5));
    // A missing folder is not created; the call returns false.
    EXPECT_FALSE(writeWholeFile(tmp.file("missing") + kSep + "x.tmp", "x"));
}

// Pieces smaller than, around and larger than the writer's buffer, mixed, arrive in order.
TEST(FileWriter, KeepsEveryPieceInOrderAndReportsFailure) {
    TempFolder tmp;
    const std::string path = tmp.file("pseudo.msg");
    std::string expected;
    {
        FileWriter out(path);
        // The sizes add up around 65536: 5 + 65530 is 65535, one short of it, and the 7 that
        // follow cross it. The later 1 + 65535 make exactly 65536.
        for (size_t size : {0u, 5u, 65530u, 7u, 65536u, 200000u, 1u, 65535u, 3u}) {
            std::string piece(size, '\0');
            // The letter depends on the position in the whole file, not in the piece. The third
            // piece, for example, starts at offset 5 and so with 'f', which makes swapped pieces
            // visible.
            for (size_t i = 0; i < size; ++i)
                piece[i] = static_cast<char>('a' + (expected.size() + i) % 26);
            out.write(piece);
            expected += piece;
        }
        // Checked before reading back, since close is where the writer tells whether all of it was
        // written.
        ASSERT_TRUE(out.close());
    }
    std::string read;
    ASSERT_TRUE(readWholeFile(path, read));
    EXPECT_EQ(read, expected);

    // Neither opening in a missing folder nor writing to it throws; the failure is kept until
    // close returns false.
    FileWriter nowhere(tmp.file("missing") + kSep + "x.msg");
    nowhere.write("x");
    EXPECT_FALSE(nowhere.close());
    // The variable still holds the long text from above, so finding it empty shows that a failed
    // read clears its output.
    EXPECT_FALSE(readWholeFile(tmp.file("missing") + kSep + "x.msg", read));
    EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace tw::test
