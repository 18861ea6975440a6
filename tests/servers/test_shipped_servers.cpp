// The server files that ship in data/: the program starts with them without a question, each
// role has a robot whose templates are there, and the requests read as the robot expects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Settings.h"
#include "app/Startup.h"
#include "app/props.h"
#include "request/BinaryUrl.h"
#include "request/Composer.h"
#include "servers/ServerDefinitions.h"
#include "support/AppFixture.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

fs::path DataFolder() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "data";
}

class ShippedServersTest : public AppFixture {
protected:
    ShippedServersTest() {
        if (!fs::is_regular_file(DataFolder() / "uservers.da2")) return;
        for (const char* name :
             {"uservers.da2", "Suggest.Ini", "DistInfo.Dat", "nbinary.ext", "unbinary.txt"}) {
            PutProgramFile(name, ReadFile((DataFolder() / name).string()));
        }
        PutSetting("General", "Email", "me@example.org");
        PutSetting("Servers", "SMTP", "127.0.0.1");
        PutSetting("General", "NewsLetterRequest", "1");
        PutSetting("General", "TipEnabled", "0");
    }
    TfrmProps form;
};

TEST_F(ShippedServersTest, StartWithoutAQuestionAndEveryRoleHasARobotWithItsTemplates) {
    if (!fs::is_regular_file(DataFolder() / "uservers.da2")) {
        GTEST_SKIP() << "source tree not reachable from here";
    }
    runEvent("TfrmProps", [&] { FormCreate(form); });
    EXPECT_THAT(plat.shown, IsEmpty());
    EXPECT_FALSE(DistributionTag.empty());
    for (ComboBox* list :
         {&form.cboHTTPServersPages, &form.cboHTTPServersBinary, &form.cboFTPservers}) {
        ASSERT_GE(list->itemIndex(), 0) << list->name();
        for (const std::string& server : list->items()) {
            EXPECT_NE(server.find('@'), std::string::npos) << server;
            EXPECT_EQ(server.find_first_of(" <>"), std::string::npos) << server;
            EXPECT_FALSE(ReadServerKey(server, "Info").empty()) << server;
            for (const char* key : {"filePagesHttp", "fileBinaryHttpU", "fileBinaryHttpM"}) {
                const std::string file = ReadServerKey(server, key);
                if (file.empty()) continue;
                EXPECT_TRUE(fs::is_regular_file(DataFolder() / file)) << server << " " << file;
                PutProgramFile(file, ReadFile((DataFolder() / file).string()));
            }
        }
    }

    // Saildocs: "send" and the address, then a line of dashes so that a mail footer is not
    // read as a request.
    ASSERT_EQ(form.cboHTTPServersPages.text(), "query@saildocs.com");
    ASSERT_TRUE(PrepareRequest(form, "http://www.example.com/index.php"));
    EXPECT_EQ(form.msMessage1.recipients.at(0).address, "query@saildocs.com");
    EXPECT_THAT(form.msMessage1.body,
                ElementsAre("send http://www.example.com/index.php\r\n-----\r\n"));
}

TEST_F(ShippedServersTest, TodaysPageExtensionsAreNotBinary) {
    if (!fs::is_regular_file(DataFolder() / "nbinary.ext")) {
        GTEST_SKIP() << "source tree not reachable from here";
    }
    for (const char* page :
         {"http://example.com/a.htm", "http://example.com/a.html", "http://example.com/a.shtml",
          "http://example.com/a.php", "http://example.com/a.asp", "http://example.com/a.aspx",
          "http://example.com/a.jsp", "http://example.com/cgi-bin/a.cgi",
          "http://example.com/a.xhtml", "http://example.com/notes.txt",
          "http://example.com/forum/viewtopic.php?t=12&start=40"}) {
        EXPECT_FALSE(IsBinaryAddress(page)) << page;
    }
    for (const char* file : {"http://example.com/a.zip", "http://example.com/a.exe",
                             "http://example.com/a.pdf", "http://example.com/a.jpg"}) {
        EXPECT_TRUE(IsBinaryAddress(file)) << file;
    }
}

}  // namespace
}  // namespace tw::test
