// The Tip of the Day window driven as a user drives it: which tip an opening shows, stepping
// with Next and Previous, the Help button, the two "show tips" boxes, the tray icon, and a
// missing or broken tips.dat.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ProgramState.h"
#include "extras/tips_test_support.h"

namespace tw::test {
namespace {

// Three tips without help topics, to follow which line shows.
const char* const kThreeTips = "0,zero\r\n0,one\r\n0,two\r\n";

// --- Which tip an opening shows ---

struct OpeningCase {
    const char* name;
    int stored;
    const char* shown;
    int newNumber;
};

TEST_F(TipsTest, EachOpeningMovesOnOneTipAndSavesTheNumber) {
    const OpeningCase cases[] = {
        {"fresh installation: line 1 comes first", 0, "one", 1},
        {"middle line", 1, "two", 2},
        {"after the last line comes line 0", 2, "zero", 0},
        {"stored number beyond a shorter file", 7, "zero", 0},
        {"negative stored number", -4, "zero", 0},
    };
    writeTips(kThreeTips);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.settings.TipNumber = c.stored;
        // Closed with Esc, without reading further: the new number stays.
        EXPECT_EQ(openingTip(), c.shown);
        EXPECT_EQ(state.settings.TipNumber, c.newNumber);
        EXPECT_EQ(storedSetting("TipNumber"), std::to_string(c.newNumber));
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(TipsTest, OpensWithOkFocusedAndEnterOrEscClosesAsOk) {
    writeTips(kThreeTips);
    for (unsigned key : {13u, 27u}) {
        SCOPED_TRACE(key);
        showTip([&](TfrmTips& tips) {
            EXPECT_TRUE(tips.btnOk.focused());
            tips.userKeyDown(key, 0);
            EXPECT_EQ(tips.modalResult, mrOk);
        });
    }
    EXPECT_EQ(ui.modalForms.size(), 2u);
}

TEST_F(TipsTest, ReadsTheFileAfreshAtEachOpening) {
    writeTips(kThreeTips);
    EXPECT_EQ(openingTip(), "one");
    writeTips("0,first\n0,second\n0,third\n");
    EXPECT_EQ(openingTip(), "third");
}

// --- Stepping ---

struct Step {
    char button;  // 'N'ext or 'P'revious
    const char* shown;
    int number;
};

struct SteppingCase {
    const char* name;
    const char* file;
    int stored;
    std::vector<Step> steps;
};

TEST_F(TipsTest, NextAndPreviousStepThroughTheFileAndWrapAround) {
    const SteppingCase cases[] = {
        {"Next on the last line shows line 0", kThreeTips, 1, {{'N', "zero", 0}, {'N', "one", 1}}},
        {"Previous on line 0 shows the last line",
         kThreeTips,
         2,
         {{'P', "two", 2}, {'P', "one", 1}, {'P', "zero", 0}}},
        {"Previous undoes Next", kThreeTips, 0, {{'N', "two", 2}, {'P', "one", 1}}},
        {"a single tip stays put", "5,only", 0, {{'N', "only", 0}, {'P', "only", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTips(c.file);
        state.settings.TipNumber = c.stored;
        showTip([&](TfrmTips& tips) {
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const Step& step = c.steps[i];
                SCOPED_TRACE("step " + std::to_string(i + 1));
                (step.button == 'N' ? tips.btnNext : tips.btnPrevious).click();
                EXPECT_EQ(tips.StaticText1.text(), step.shown);
                EXPECT_EQ(state.settings.TipNumber, step.number);
                EXPECT_EQ(storedSetting("TipNumber"), std::to_string(step.number));
            }
        });
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(TipsTest, PreviousFromANumberBeyondTheListShowsTheLastLine) {
    writeTips(kThreeTips);
    showTip([&](TfrmTips& tips) {
        state.settings.TipNumber = 40;  // as a number stored for a longer file would be
        tips.btnPrevious.click();
        EXPECT_EQ(tips.StaticText1.text(), "two");
        EXPECT_EQ(state.settings.TipNumber, 2);
    });
}

// --- The file's format ---

struct FormatCase {
    const char* name;
    const char* file;
    std::vector<const char*> texts;  // the tips in file order
};

TEST_F(TipsTest, SplitsLinesAtCrLfCrOrLfAndTheFirstComma) {
    const FormatCase cases[] = {
        {"CR LF", "1,a\r\n2,b\r\n", {"a", "b"}},
        {"CR", "1,a\r2,b\r", {"a", "b"}},
        {"LF, last line unended", "1,a\n2,b", {"a", "b"}},
        {"mixed", "1,a\r\n2,b\r3,c\n4,d", {"a", "b", "c", "d"}},
        {"commas inside the text", "1,one, two,three\n0,", {"one, two,three", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTips(c.file);
        state.settings.TipNumber = 1000;  // beyond the end: the opening shows line 0
        std::vector<std::string> shown;
        showTip([&](TfrmTips& tips) {
            // One more than there are lines: the last Next must come back to line 0.
            for (size_t i = 0; i <= c.texts.size(); ++i) {
                shown.push_back(tips.StaticText1.text());
                tips.btnNext.click();
            }
        });
        std::vector<std::string> expected(c.texts.begin(), c.texts.end());
        expected.push_back(c.texts.front());
        EXPECT_EQ(shown, expected);
    }
    EXPECT_TRUE(reports.empty());
}

// --- Help ---

struct HelpCase {
    const char* line;
    bool helpEnabled;
    std::vector<int> opened;  // help topics opened by pressing Help
};

TEST_F(TipsTest, HelpOpensTheTipsTopicAndClosesTheWindow) {
    const HelpCase cases[] = {
        {"22,text", true, {22}},
        {" 5003 ,blanks around the number", true, {5003}},
        {"0,no topic", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        writeTips(c.line);
        ui.helpContexts.clear();
        showTip([&](TfrmTips& tips) {
            EXPECT_EQ(tips.btnHelp.enabled(), c.helpEnabled);
            tips.btnHelp.click();
            EXPECT_EQ(tips.modalResult, c.helpEnabled ? mrOk : mrNone);
        });
        EXPECT_EQ(ui.helpContexts, c.opened);
    }
    EXPECT_TRUE(reports.empty());
}

struct BadTopicCase {
    const char* name;
    const char* file;  // line 0 shows first, Next moves onto line 1
    const char* shown;
    const char* quoted;  // what the report names
    bool helpEnabled;
    std::vector<int> opened;
};

TEST_F(TipsTest, ATopicThatIsNoNumberIsReportedAfterTheTextShowsAndHelpKeepsItsState) {
    const BadTopicCase cases[] = {
        {"after a tip with a topic", "22,good\nabc,bad, tip", "bad, tip", "'abc'", true, {22}},
        {"after a tip without one", "0,good\nx,bad", "bad", "'x'", false, {}},
        {"a line without a comma",
         "22,good\nno comma here",
         "no comma here",
         "'no comma here'",
         true,
         {22}},
        {"hexadecimal", "0,good\n$16,hex", "hex", "'$16'", false, {}},
        {"an empty line", "22,good\n\n0,last", "", "''", true, {22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTips(c.file);
        state.settings.TipNumber = 1000;
        reports.clear();
        ui.helpContexts.clear();
        showTip([&](TfrmTips& tips) {
            ASSERT_TRUE(reports.empty());
            tips.btnNext.click();
            EXPECT_EQ(tips.StaticText1.text(), c.shown);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].where, "TfrmTips");
            EXPECT_NE(reports[0].message.find(c.quoted), std::string::npos) << reports[0].message;
            EXPECT_EQ(tips.btnHelp.enabled(), c.helpEnabled);
            tips.btnHelp.click();
        });
        EXPECT_EQ(ui.helpContexts, c.opened);
        // The move onto the bad line counts all the same.
        EXPECT_EQ(storedSetting("TipNumber"), "1");
    }
}

TEST_F(TipsTest, ABadFirstTipOpensWithHelpOff) {
    writeTips("0,zero\nnot a number,text");
    showTip([&](TfrmTips& tips) {
        EXPECT_EQ(tips.StaticText1.text(), "text");
        EXPECT_FALSE(tips.btnHelp.enabled());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].where, "TfrmTips");
    });
}

// --- Tray icon and the one-window rule ---

TEST_F(TipsTest, TheTrayIconIsGoneWhileTheWindowIsOpen) {
    writeTips(kThreeTips);
    showTip([&](TfrmTips&) { EXPECT_FALSE(main().TaskIcon1.active()); });
    EXPECT_TRUE(main().TaskIcon1.active());
    EXPECT_FALSE(state.app.TipShowing);
}

TEST_F(TipsTest, ASecondTipWindowNeverOpens) {
    writeTips(kThreeTips);
    bool inFirstWindow = false;
    showTip([&](TfrmTips&) {
        if (inFirstWindow) return;  // a second window, wrongly opened: let it close
        inFirstWindow = true;
        // The daily timer, or "Now", while the window is open.
        ShowTip(main());
        main().btnNow.click();
        EXPECT_EQ(ui.modalForms.size(), 1u);
        EXPECT_EQ(state.settings.TipNumber, 1);
        EXPECT_FALSE(main().TaskIcon1.active());
    });
    EXPECT_EQ(ui.modalForms.size(), 1u);
    EXPECT_EQ(openingTip(), "two");
    EXPECT_EQ(ui.modalForms.size(), 2u);
}

// --- The two boxes ---

struct BoxCase {
    const char* name;
    bool enabledBefore;
};

TEST_F(TipsTest, NowShowsATipWhateverTheSettingAndTheBoxesFollowEachOther) {
    const BoxCase cases[] = {
        {"tips disabled: Now still shows one, ticking enables them", false},
        {"tips enabled: unticking disables them", true},
    };
    writeTips(kThreeTips);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setTipsEnabled(c.enabledBefore);
        const size_t shownBefore = ui.modalForms.size();

        ui.duringModal = [&](Form& form) {
            auto& tips = dynamic_cast<TfrmTips&>(form);
            EXPECT_EQ(tips.chkShowTips.checked(), c.enabledBefore);
            tips.chkShowTips.click();
            EXPECT_EQ(state.settings.TipEnabled, !c.enabledBefore);
            EXPECT_EQ(main().chkShowTips.checked(), !c.enabledBefore);
            EXPECT_EQ(storedSetting("TipEnabled"), c.enabledBefore ? "0" : "1");
            tips.btnOk.click();
        };
        main().btnNow.click();
        ui.duringModal = nullptr;
        EXPECT_EQ(ui.modalForms.size(), shownBefore + 1);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(TipsTest, OpeningLeavesTheSettingAsItIs) {
    writeTips(kThreeTips);
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        setTipsEnabled(enabled);
        showTip();
        EXPECT_EQ(state.settings.TipEnabled, enabled);
        EXPECT_EQ(main().chkShowTips.checked(), enabled);
        EXPECT_EQ(storedSetting("TipEnabled"), enabled ? "1" : "0");
    }
}

// --- A missing or broken file ---

struct BrokenFileCase {
    const char* name;
    std::function<void()> prepare;
    bool reported;
};

TEST_F(TipsTest, WithoutUsableTipsTheWindowOpensEmptyAndNothingOutsideTheListIsRead) {
    const BrokenFileCase cases[] = {
        {"missing", [] {}, true},
        {"a folder in its place",
         [this] { std::filesystem::create_directory(programFolder_.file("tips.dat")); }, true},
        {"empty", [this] { writeTips(""); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(programFolder_.file("tips.dat"));
        c.prepare();
        reports.clear();
        state.settings.TipNumber = 5;
        bool opened = false;
        showTip([&](TfrmTips& tips) {
            opened = true;
            for (Button* b : {&tips.btnNext, &tips.btnPrevious, &tips.btnNext}) {
                EXPECT_EQ(tips.StaticText1.text(), "");
                EXPECT_FALSE(tips.btnHelp.enabled());
                b->click();
            }
        });
        EXPECT_TRUE(opened);
        EXPECT_EQ(state.settings.TipNumber, 5);
        if (c.reported) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].where, "TfrmTips");
            EXPECT_NE(reports[0].message.find("tips.dat"), std::string::npos);
        } else {
            EXPECT_TRUE(reports.empty());
        }
        EXPECT_TRUE(main().TaskIcon1.active());
    }
}

}  // namespace
}  // namespace tw::test
