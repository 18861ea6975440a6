// The scope guards: what they set or run happens on every way out of the scope.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "util/ScopeFlag.h"

namespace tw {
namespace {

TEST(ScopeFlag, PutsBackTheValueItHadOnReturnAndOnException) {
    bool busy = false;
    {
        ScopeFlag guard(busy);
        EXPECT_TRUE(busy);
    }
    EXPECT_FALSE(busy);

    std::string* current = nullptr;
    std::string outer, inner;
    try {
        ScopeFlag<std::string*> first(current, &outer);
        {
            ScopeFlag<std::string*> nested(current, &inner);
            EXPECT_EQ(current, &inner);
        }
        EXPECT_EQ(current, &outer);  // the nested scope gives back the outer value, not null
        throw std::runtime_error("way out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(current, nullptr);
}

TEST(ScopeExit, RunsOnceOnReturnAndOnException) {
    int runs = 0;
    {
        ScopeExit done([&] { ++runs; });
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);
    try {
        ScopeExit done([&] { ++runs; });
        throw std::runtime_error("way out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace tw
