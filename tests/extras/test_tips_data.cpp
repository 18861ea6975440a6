// The tips and help pages that ship in data/: every tip reads cleanly in the real tip window,
// every help topic the program or a tip opens has its page, and the help's links all lead
// somewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "app/ProgramState.h"
#include "extras/tips_test_support.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// data/ of the source tree, found from this file's place in it.
fs::path DataFolder() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "data";
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// False where the source tree cannot be seen (a test program copied elsewhere).
bool DataReachable() {
    return fs::is_regular_file(DataFolder() / "tips.dat");
}

bool HelpPageExists(int topic) {
    return fs::is_regular_file(DataFolder() / "help" / (std::to_string(topic) + ".html"));
}

// Every help context number set on a control of the window, or on the window itself.
void CollectHelpContexts(const Component& c, std::set<int>& found) {
    if (c.isControl()) {
        if (int n = static_cast<const Control&>(c).helpContext; n != 0) found.insert(n);
    }
    for (const Component* child : c.children()) CollectHelpContexts(*child, found);
}

class ShippedTips : public TipsTest {
  protected:
    void SetUp() override {
        if (!DataReachable()) GTEST_SKIP() << "source tree not reachable from here";
        state.app.ProgramFolder = DataFolder().string() + kSep;
    }
};

TEST_F(ShippedTips, EveryTipShowsWithoutErrorAndItsHelpTopicExists) {
    state.settings.TipNumber = 1 << 20;  // beyond the end: the opening shows line 0
    showTip([&](TfrmTips& tips) {
        ASSERT_FALSE(tips.TipList.empty());
        for (size_t line = 0; line < tips.TipList.size(); ++line) {
            SCOPED_TRACE("line " + std::to_string(line) + ": " + tips.TipList[line]);
            ASSERT_EQ(state.settings.TipNumber, static_cast<int>(line));
            EXPECT_TRUE(reports.empty());
            const std::string& text = tips.StaticText1.text();
            EXPECT_FALSE(text.empty());
            // What the tip area holds at its size: about six lines of fifty characters.
            EXPECT_LE(text.size(), 300u);
            // The text goes to the window as it stands, in the ANSI code page: plain ASCII keeps
            // it the same on every system.
            for (char ch : text) EXPECT_TRUE(ch >= ' ' && ch <= '~') << text;
            if (tips.btnHelp.enabled()) {
                EXPECT_TRUE(HelpPageExists(tips.TipHelpTopic));
            }
            tips.btnNext.click();
        }
    });
    EXPECT_TRUE(reports.empty());
}

TEST(ShippedHelp, EveryTopicTheProgramOpensHasAPage) {
    if (!DataReachable()) GTEST_SKIP() << "source tree not reachable from here";
    HeadlessPlatform ui;
    TfrmProps main;
    std::set<int> topics;
    CollectHelpContexts(main, topics);
    // Opened from elsewhere: the history's Help command, the UUDecoder and its part number
    // warning, and the warning of a failed request.
    topics.insert({10, 21, 9005, 9002});
    for (int topic : topics) EXPECT_TRUE(HelpPageExists(topic)) << topic;
}

TEST(ShippedHelp, TheContentsListEveryPageAndEveryLinkLeadsToAFile) {
    const fs::path help = DataFolder() / "help";
    if (!DataReachable()) GTEST_SKIP() << "source tree not reachable from here";
    const std::regex link("href=\"([^\"#]+)\"");
    std::set<std::string> linkedFromContents;
    for (const auto& entry : fs::directory_iterator(help)) {
        if (entry.path().extension() != ".html") continue;
        const std::string page = entry.path().filename().string();
        const std::string text = FileText(entry.path());
        for (auto m = std::sregex_iterator(text.begin(), text.end(), link);
             m != std::sregex_iterator(); ++m) {
            const std::string target = (*m)[1];
            EXPECT_TRUE(fs::is_regular_file(help / target)) << page << " links to " << target;
            if (page == "index.html") linkedFromContents.insert(target);
        }
    }
    for (const auto& entry : fs::directory_iterator(help)) {
        const std::string page = entry.path().filename().string();
        if (entry.path().extension() == ".html" && page != "index.html") {
            EXPECT_TRUE(linkedFromContents.count(page)) << page << " is missing from the contents";
        }
    }
}

}  // namespace
}  // namespace tw::test
