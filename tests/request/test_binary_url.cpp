#include <gtest/gtest.h>

#include "request/BinaryUrl.h"
#include "support/AppFixture.h"

namespace tw::test {
namespace {

struct BinaryCase {
    std::string address;
    bool binary;
};

class BinaryUrlTest : public AppFixture, public ::testing::WithParamInterface<BinaryCase> {};

TEST_P(BinaryUrlTest, ExtensionsListedAsPagesAreNotBinary) {
    PutProgramFile("nbinary.ext", "htm\r\nhtml\r\nasp\r\n");
    EXPECT_EQ(IsBinaryAddress(GetParam().address), GetParam().binary) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Addresses, BinaryUrlTest,
                         ::testing::Values(BinaryCase{"http://example.com/index.html", false},
                                           BinaryCase{"http://example.com/files/tool.zip", true},
                                           BinaryCase{"http://example.com/FILES/TOOL.ZIP", true},
                                           BinaryCase{"http://example.com/INDEX.HTM", false},
                                           BinaryCase{"http://example.com/docs/", false},
                                           BinaryCase{"http://example.com/docs", false},
                                           BinaryCase{"http://example.com/page.asp?id=5", false},
                                           BinaryCase{"http://example.com/get.cgi?file=a.zip",
                                                      true},
                                           BinaryCase{"http://example.com/a.h", false},
                                           BinaryCase{"http://example.com", true},
                                           BinaryCase{"news:comp.lang.c/", false},
                                           BinaryCase{"gopher://example", false}));

class BinaryListsTest : public AppFixture {};

TEST_F(BinaryListsTest, BothListsCountAndMissingListsMakeEveryProperExtensionBinary) {
    EXPECT_TRUE(IsBinaryAddress("http://example.com/index.html"));
    EXPECT_FALSE(IsBinaryAddress("http://example.com/docs/"));
    PutProgramFile("unbinary.txt",
                   "php\nHTML\n");  // a bare LF ends a line; upper case never matches
    EXPECT_FALSE(IsBinaryAddress("http://example.com/index.php"));
    EXPECT_TRUE(IsBinaryAddress("http://example.com/index.html"));
    PutProgramFile("nbinary.ext", "zip");  // no line end after the last line
    EXPECT_FALSE(IsBinaryAddress("http://example.com/index.php"));
    EXPECT_FALSE(IsBinaryAddress("http://example.com/a.zip"));
}

}  // namespace
}  // namespace tw::test
