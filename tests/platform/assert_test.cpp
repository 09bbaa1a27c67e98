// A failed assertion names its module, line and expression, and aborts in
// every build type.
#define QL_ASSERT_SOURCE "diff"
#include "ql_assert.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <string>

namespace {

constexpr int ASSERT_LINE = __LINE__ + 3;
void check(const char *f)
{
    QL_ASSERT(f != NULL);
}

TEST(Assert, AFailureNamesModuleLineAndExpressionAndAborts)
{
    check("ok");
    EXPECT_EXIT(check(nullptr), testing::KilledBySignal(SIGABRT),
                "^diff:" + std::to_string(ASSERT_LINE) + ": failed assertion `f != NULL'\n$");
}

} // namespace
