/*
 * Checks the stored command that starts the program at sign-in, first as decisions on plain
 * strings and then through the settings page. The string tests build a command, take the program
 * out of one, and classify a stored value against this copy's path. The page tests load the form,
 * tick or untick the box, click Ok or Cancel and look at plat.runAtSignIn, which plays the
 * system's store. One rule joins both halves: unticking removes a value only if it starts this
 * very copy.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/Settings.h"
#include "app/StartAtSignIn.h"
#include "app/props.h"
#include "support/AppFixture.h"

namespace tw::test {
namespace {

const std::string kExe = "C:\\Users\\me\\AppData\\Local\\Programs\\Tarnwick\\Tarnwick.Exe";
// Built from kExe, so it has to stay below it: constants of one source file are set up from top to
// bottom.
const std::string kOurs = "\"" + kExe + "\" /s";

TEST(StartAtSignIn, CommandQuotesThePathAndStartsQuietly) {
    EXPECT_EQ(RunAtSignInCommand("C:\\My Programs\\Tarnwick.Exe"),
              "\"C:\\My Programs\\Tarnwick.Exe\" /s");
}

TEST(StartAtSignIn, ProgramOfCommandLines) {
    struct Case {
        const char* commandLine;
        const char* program;
    };
    // A quoted path ends at the closing quote, or at the end of the text if there is none. Without
    // quotes it runs through ".exe" in any letter case, so blanks inside it are kept; if there is
    // no ".exe", it ends at the first blank.
    const Case cases[] = {
        {"\"C:\\My Programs\\Tarnwick.Exe\" /s", "C:\\My Programs\\Tarnwick.Exe"},
        {"  \"C:\\T\\Tarnwick.Exe\"", "C:\\T\\Tarnwick.Exe"},
        {"\"C:\\unclosed\\Tarnwick.Exe", "C:\\unclosed\\Tarnwick.Exe"},
        {"C:\\My Programs\\Tarnwick.exe /s", "C:\\My Programs\\Tarnwick.exe"},
        {"C:\\T\\Tarnwick /s", "C:\\T\\Tarnwick"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramOfCommand(c.commandLine), c.program) << c.commandLine;
    }
}

// The value as it stands, the box, and what "&Ok" does with it.
TEST(StartAtSignIn, DecisionForEachStoredValue) {
    struct Case {
        std::optional<std::string> value;
        RunValueState state;
        RunValueChange ticked;
        RunValueChange unticked;
    };
    // Ticked writes unless the value is already exactly the wanted command, so the third row is
    // ours and yet written again to gain its switch. Unticked removes only what is ours.
    const Case cases[] = {
        {std::nullopt, RunValueState::Missing, RunValueChange::Write, RunValueChange::None},
        {kOurs, RunValueState::Ours, RunValueChange::None, RunValueChange::Remove},
        // Another spelling of our path (letter case, slashes, no switch) is still ours.
        {"\"c:/users/ME/AppData/Local/Programs/Tarnwick/tarnwick.exe\"", RunValueState::Ours,
         RunValueChange::Write, RunValueChange::Remove},
        // Another copy's value: shown unticked, replaced when ticked, left alone otherwise.
        {"\"D:\\Stick\\Tarnwick\\Tarnwick.Exe\" /s", RunValueState::OtherCopy,
         RunValueChange::Write, RunValueChange::None},
        {"", RunValueState::OtherCopy, RunValueChange::Write, RunValueChange::None},
    };
    for (const Case& c : cases) {
        const std::string label = c.value ? *c.value : "(missing)";
        EXPECT_EQ(ClassifyRunValue(c.value, kExe), c.state) << label;
        EXPECT_EQ(DecideRunValueChange(c.value, kExe, true), c.ticked) << label;
        EXPECT_EQ(DecideRunValueChange(c.value, kExe, false), c.unticked) << label;
    }
}

class StartAtSignInBox : public AppFixture {
protected:
    StartAtSignInBox() {
        // The stored values are compared with this path, so it is set before any test loads the
        // page.
        plat.exePath = kExe;
        PutSetting("General", "Email", "me@example.org");
        PutSetting("Servers", "SMTP", "smtp.example.org");
    }
    TfrmProps form;
};

TEST_F(StartAtSignInBox, ShowsWhetherTheValueStartsThisCopy) {
    LoadSettings(form);
    EXPECT_FALSE(form.chkStartAtSignIn.checked());
    plat.runAtSignIn[kRunAtSignInName] = "\"D:\\Stick\\Tarnwick\\Tarnwick.Exe\" /s";
    LoadSettings(form);
    EXPECT_FALSE(form.chkStartAtSignIn.checked());
    plat.runAtSignIn[kRunAtSignInName] = kOurs;
    LoadSettings(form);
    EXPECT_TRUE(form.chkStartAtSignIn.checked());
}

TEST_F(StartAtSignInBox, OkAddsReplacesAndRemovesTheValue) {
    plat.runAtSignIn[kRunAtSignInName] = "\"D:\\Stick\\Tarnwick\\Tarnwick.Exe\" /s";
    LoadSettings(form);
    form.show();
    form.chkStartAtSignIn.setChecked(true);
    form.btnOk.click();
    EXPECT_EQ(plat.runAtSignIn[kRunAtSignInName], kOurs);

    // Goes on from the value just written. It is now ours, so unticking may remove it; the other
    // copy's value would have stayed.
    form.show();
    form.chkStartAtSignIn.setChecked(false);
    form.btnOk.click();
    EXPECT_EQ(plat.runAtSignIn.count(kRunAtSignInName), 0u);
}

TEST_F(StartAtSignInBox, CancelLeavesTheValueAndShowsItAgain) {
    LoadSettings(form);
    form.show();
    form.chkStartAtSignIn.setChecked(true);
    form.btnCancel.click();
    // The number of writes is checked because the box alone could not show a value written and
    // taken back.
    EXPECT_EQ(plat.runAtSignInWrites, 0);
    EXPECT_FALSE(form.chkStartAtSignIn.checked());
}

TEST_F(StartAtSignInBox, RefusedChangeIsReportedAndTheBoxShowsWhatIsStored) {
    LoadSettings(form);
    // Set after the load, so that only the change made by Ok is refused.
    plat.runAtSignInRefusal = "Unable to add \"Tarnwick\": Access denied";
    form.show();
    form.chkStartAtSignIn.setChecked(true);
    form.btnOk.click();
    // An assertion that ends the test, as the next lines read the first entry.
    ASSERT_EQ(plat.shown.size(), 1u);
    EXPECT_EQ(plat.shown[0].text, "Unable to add \"Tarnwick\": Access denied");
    EXPECT_EQ(plat.shown[0].type, MsgDlgType::Error);
    // The box goes back to unticked because the store still has no value, not because of what the
    // user chose.
    EXPECT_FALSE(form.chkStartAtSignIn.checked());
    EXPECT_EQ(plat.runAtSignIn.count(kRunAtSignInName), 0u);
}

}  // namespace
}  // namespace tw::test
