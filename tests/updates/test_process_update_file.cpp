// Update files copied to the clipboard: the markers, the text around them, CR CR line ends,
// the files written into the program folder, the restart, the files an update may never
// write, and the same text not applied twice across a restart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/Diagnostics.h"
#include "app/Globals.h"
#include "app/Startup.h"
#include "app/props.h"
#include "platform/FileSystem.h"
#include "request/ClipboardWatcher.h"
#include "support/AppFixture.h"
#include "updates/ProcessUpdateFileF.h"
#include "uudecoder/uu_test_support.h"

namespace tw::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const char* const kRestartText = "Tarnwick will restart with fresh data";

std::string Update(const std::string& payload) {
    return "From: maker@tarnwick.example\r\nSubject: Fresh server list\r\n\r\n"
           "Copy this whole mail; Tarnwick will begin using the new files at once.\r\n"
           "---Begin Tarnwick Update File---\r\n" +
           payload + "---End Tarnwick Update File---\r\n-- \r\nThe maker\r\n";
}

// CR LF line ends turned into CR CR LF.
std::string ReplaceCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += '\r';
        out += c;
    }
    return out;
}

class UpdateFileTest : public AppFixture {
protected:
    // The start-up hooks the watcher to this test's main window; unhook it with the window.
    ~UpdateFileTest() override {
        OnClipboardText = nullptr;
        OnAddress = nullptr;
    }
    std::string ProgramFile(const std::string& name) const {
        return ReadFile(programFolder.withSeparator() + name);
    }
    bool Restarted() const { return !plat.startedPrograms.empty() && plat.processEnded; }
    void Apply(const std::string& text) {
        runEvent("TfrmProps", [&] { ProcessUpdateFile(form, text); });
    }
    // What a fresh copy of the program sees: the state of this process is gone.
    void NewCopy() {
        plat.startedPrograms.clear();
        plat.processEnded = false;
        plat.shown.clear();
    }

    TfrmProps form;
};

TEST_F(UpdateFileTest, TextsWithoutBothMarkersInOrderAreLeftAlone) {
    const std::string payload = UuEncode("tips.dat", "new tips");
    const std::string texts[] = {
        "http://www.example.com/",
        "---Begin Tarnwick Update File---\r\n" + payload,
        payload + "---End Tarnwick Update File---\r\n",
        "---End Tarnwick Update File---\r\n---Begin Tarnwick Update File---\r\n" + payload +
            "---End Tarnwick Update File---\r\n",
        "---begin tarnwick update file---\r\n" + payload + "---end tarnwick update file---\r\n",
    };
    PutProgramFile("tips.dat", "old tips");
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        PutProgramFile("uudecoder.tmp", "stale");
        Apply(text);
        EXPECT_EQ(ProgramFile("tips.dat"), "old tips");
        EXPECT_FALSE(fileExists(ProgramFolder + "uudecoder.tmp"));
    }
    EXPECT_TRUE(plat.shown.empty());
    EXPECT_FALSE(Restarted());
}

TEST_F(UpdateFileTest, AWholeMailReplacesItsFilesAndRestartsOnce) {
    PutProgramFile("tips.dat", "old tips");
    const std::string servers = "[robot@example.org]\r\nType=320\r\n";
    std::string text = Update(UuEncode("tips.dat", "0,fresh tip\r\n") + "Between the files\r\n" +
                              UuEncode("\"C:\\Program Files\\Tarnwick\\uservers.da2\"", servers));
    // Line ends as some mail programs copy them.
    text = ReplaceCrLf(text);
    Apply(text);
    EXPECT_EQ(ProgramFile("tips.dat"), "0,fresh tip\r\n");
    EXPECT_EQ(ProgramFile("uservers.da2"), servers);
    EXPECT_FALSE(fileExists(ProgramFolder + "uudecoder.tmp"));
    ASSERT_EQ(plat.shown.size(), 1u);
    EXPECT_EQ(plat.shown[0].text, kRestartText);
    EXPECT_EQ(plat.shown[0].type, MsgDlgType::Information);
    EXPECT_EQ(plat.shown[0].buttons, unsigned{mbOK});
    EXPECT_EQ(plat.startedPrograms.size(), 1u);
    EXPECT_TRUE(plat.processEnded);
    EXPECT_TRUE(form.msMessage1.attachments.empty());
}

TEST_F(UpdateFileTest, FourDigitModesGiveNumberedNamesAndNoBlockMeansNoRestart) {
    Apply(Update(UuEncode("a.dat", "one", "0600") + UuEncode("b.dat", "two", "0600")));
    EXPECT_EQ(ProgramFile("att.0"), "one");
    EXPECT_EQ(ProgramFile("att.1"), "two");
    EXPECT_TRUE(Restarted());

    NewCopy();
    Apply(Update("Nothing encoded here, begin nothing\r\n"));
    EXPECT_TRUE(plat.shown.empty());
    EXPECT_FALSE(Restarted());
}

TEST_F(UpdateFileTest, AnUndecodableBlockIsWrittenAsOriginalEmlAndRestarts) {
    Apply(Update(UuEncode("good.dat", "good") + "begin 600 bad.dat\r\n#0v%t\r\nend\r\n"));
    EXPECT_EQ(ProgramFile("good.dat"), "good");
    EXPECT_THAT(ProgramFile("original.eml"), HasSubstr("begin 600 bad.dat"));
    EXPECT_TRUE(Restarted());
}

TEST_F(UpdateFileTest, NeverWritesCodeTheProgramItselfOrItsSettingsAndSaysWhy) {
    plat.exePath = programFolder.withSeparator() + "Tarnwick.Exe";
    PutProgramFile("Tarnwick.Exe", "the program");
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case refused[] = {
        {"Tarnwick.Exe", "the program's own executable"},
        {"\"tarnwick.exe. \"", "the program's own executable"},
        {"..\\TARNWICK.EXE", "the program's own executable"},
        {"evil.dll", "a file Windows would run or load as code"},
        {"Evil.DLL.", "a file Windows would run or load as code"},
        {"\"run.bat \"", "a file Windows would run or load as code"},
        {"x.CMD", "a file Windows would run or load as code"},
        {"s.ps1", "a file Windows would run or load as code"},
        {"s.vbs", "a file Windows would run or load as code"},
        {"Tarnwick.Exe.manifest", "a file Windows would run or load as code"},
        {"link.lnk", "a file Windows would run or load as code"},
        {"h.hta", "a file Windows would run or load as code"},
        {"keys.reg", "a file Windows would run or load as code"},
        {"TARNWICK.INI", "the user's settings file"},
        {"Installer.Flg", "the installer's marker file"},
        {"TARNWI~1.DAT", "a short name that may stand for another file"},
    };
    std::string payload;
    for (const auto& c : refused) payload += UuEncode(c.name, "MZ code");
    payload += UuEncode("tips.dat", "applied") + UuEncode("con", "device") +
               UuEncode("..\\..\\outside.dat", "inside");
    Apply(Update(payload));

    EXPECT_EQ(ProgramFile("Tarnwick.Exe"), "the program");
    EXPECT_EQ(ProgramFile("tips.dat"), "applied");
    EXPECT_EQ(ProgramFile("_con"), "device");
    EXPECT_EQ(ProgramFile("outside.dat"), "inside");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(programFolder.path())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(files, Not(Contains(HasSubstr(".dll"))));
    EXPECT_THAT(files, Not(Contains("TARNWICK.INI")));
    EXPECT_FALSE(fileExists(programFolder.path() + kSep + ".." + kSep + "outside.dat"));

    const auto log = LogMessages();
    for (const auto& c : refused) {
        std::string name = c.name;
        if (name.front() == '"') name = name.substr(1, name.size() - 2);
        EXPECT_THAT(log, Contains("Update file: skipped \"" + name + "\", " + c.reason));
    }
    EXPECT_THAT(log, Contains("Update file: \"con\" is not a safe file name, written as _con"));
    EXPECT_TRUE(Restarted());

    // An update with nothing but refused files changes nothing and does not restart.
    NewCopy();
    Apply(Update(UuEncode("Tarnwick.Exe", "MZ") + UuEncode("helper.dll", "MZ")));
    EXPECT_EQ(ProgramFile("Tarnwick.Exe"), "the program");
    EXPECT_TRUE(plat.shown.empty());
    EXPECT_FALSE(Restarted());
    EXPECT_THAT(LogMessages(), Contains("Update file: nothing written, no restart"));
}

TEST_F(UpdateFileTest, AFileThatCannotBeWrittenStopsTheRestButTheRestartFollows) {
    std::filesystem::create_directory(programFolder.withSeparator() + "busy.dat");
    Apply(Update(UuEncode("first.dat", "1") + UuEncode("busy.dat", "2") +
                 UuEncode("third.dat", "3")));
    EXPECT_EQ(ProgramFile("first.dat"), "1");
    EXPECT_FALSE(fileExists(ProgramFolder + "third.dat"));
    EXPECT_TRUE(Restarted());
    ASSERT_EQ(plat.shown.size(), 2u);
    EXPECT_EQ(plat.shown[0].text, kRestartText);
    EXPECT_THAT(plat.shown[1].text, HasSubstr("Error in TfrmProps."));
    EXPECT_FALSE(fileExists(ProgramFolder + "uudecoder.tmp"));
}

TEST_F(UpdateFileTest, TheSameTextRightAfterTheRestartIsNotAppliedAgainButLaterItIs) {
    const std::string text = Update(UuEncode("tips.dat", "fresh"));
    Apply(text);
    EXPECT_TRUE(Restarted());
    EXPECT_TRUE(fileExists(ProgramFolder + kUpdateRestartMarker));

    // The new copy is told of the clipboard that still holds the text.
    NewCopy();
    PutProgramFile("tips.dat", "changed since");
    plat.clock += 10.0 / (24 * 3600);
    Apply(text);
    EXPECT_EQ(ProgramFile("tips.dat"), "changed since");
    EXPECT_FALSE(Restarted());
    EXPECT_TRUE(plat.shown.empty());
    EXPECT_FALSE(fileExists(ProgramFolder + kUpdateRestartMarker));
    EXPECT_THAT(LogMessages(), Contains("Update file: applied just before the restart, not again"));

    // Copied again by the user: applied again.
    Apply(text);
    EXPECT_EQ(ProgramFile("tips.dat"), "fresh");
    EXPECT_TRUE(Restarted());

    // A marker from long ago, or for another text, does not hold an update back.
    for (double later : {1.0, 0.0}) {
        NewCopy();
        plat.clock += later;
        PutProgramFile("tips.dat", "changed");
        Apply(later > 0 ? text : Update(UuEncode("tips.dat", "other")));
        EXPECT_TRUE(Restarted());
    }
}

TEST_F(UpdateFileTest, TheClipboardWatcherHandsEveryTextToTheUpdateFirst) {
    PutProgramFile("uservers.da2", "[robot@example.org]\r\nType=320\r\n");
    PutSetting("General", "Email", "me@example.org");
    PutSetting("Servers", "SMTP", "smtp.example.org");
    PutSetting("General", "NewsLetterRequest", "1");
    PutSetting("General", "TipEnabled", "0");
    // What the clipboard holds at the start is not acted on.
    plat.clipboard = Update(UuEncode("tips.dat", "at start"));
    runEvent("TfrmProps", [&] { FormCreate(form); });
    ASSERT_TRUE(DetailsComplete);
    EXPECT_FALSE(fileExists(ProgramFolder + "tips.dat"));

    plat.clipboard = Update(UuEncode("tips.dat", "copied"));
    intptr_t result = 0;
    form.onMessage(kWmDrawClipboard, 0, 0, result);
    EXPECT_EQ(ProgramFile("tips.dat"), "copied");
    EXPECT_TRUE(Restarted());
}

}  // namespace
}  // namespace tw::test
