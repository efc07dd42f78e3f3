// The stop rule of the plug-ins: no exception leaves an exported procedure.
#include <gtest/gtest.h>

#include <new>

#include "plugin_test_support.hpp"
#include "plugins/common/stop_rule.hpp"

using namespace ardvane;

// An error in an external system's init is one console line and nR = -1, whatever was thrown.
TEST(StopRule, InitReturnsMinusOne) {
    plugin_test::CapturedConsole console;
    std::int32_t nr = 0;
    plugins::guard_init(&nr, [] { plugins::fail("*** ERROR *** buoyesys: 6 data lines are needed"); });
    EXPECT_EQ(nr, -1);
    plugins::guard_init(&nr, [] { throw std::bad_alloc(); });
    plugins::guard_init(&nr, [] { throw 42; });
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[0], "*** ERROR *** buoyesys: 6 data lines are needed");
    EXPECT_EQ(console.lines[1], "*** ERROR *** Out of memory in a plug-in library");
    EXPECT_EQ(console.lines[2], "*** ERROR *** Unknown error in a plug-in library");

    nr = 0;
    plugins::guard_init(&nr, [&] { nr = 3; });
    EXPECT_EQ(nr, 3);
}

// Anywhere else the process ends with code 1 after the line.
TEST(StopRuleDeathTest, OtherCallsEndTheProcess) {
    EXPECT_EXIT(plugins::guard_call([] { plugins::fail("*** ERROR *** Tethrin_init.dat, group 1"); }),
                ::testing::ExitedWithCode(1), "");
    int calls = 0;
    plugins::guard_call([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}
