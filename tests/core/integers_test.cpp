// Whole numbers given as reals on command lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"

using namespace ardvane;

TEST(Integers, TruncateAndRoundWithinAndBeyondTheIntRange) {
    constexpr int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    struct Case {
        double x;
        int trunc, round;
    } cases[] = {
        {2.9, 2, 3},     {-2.9, -2, -3},         {2.5, 2, 3},          {-2.5, -2, -3},
        {0.49, 0, 0},    {3e9, big, big},        {-3e9, small, small}, {1e300, big, big},
        {std::nan(""), 0, 0}, {2147483646.7, 2147483646, big},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::trunc_int(c.x), c.trunc) << c.x;
        EXPECT_EQ(core::round_int(c.x), c.round) << c.x;
    }
}

// Counts from the input may size arrays up to 1 GiB; beyond it, or not a number, the run stops
// with the command's name and the count.
TEST(Integers, InputCountsAreLimitedToOneGibibytePerArray) {
    constexpr double gib = 1024.0 * 1024.0 * 1024.0;
    EXPECT_NO_THROW(core::check_input_count(0, 8, "n"));
    EXPECT_NO_THROW(core::check_input_count(-5, 8, "n"));  // negative counts are the caller's
    EXPECT_NO_THROW(core::check_input_count(gib / 8, 8, "n"));
    for (const double count : {gib / 8 + 1, 1e308, std::numeric_limits<double>::infinity(), std::nan("")}) {
        try {
            core::check_input_count(count, 8, "arraysizes_init");
            ADD_FAILURE() << count;
        } catch (const StopRun& s) {
            EXPECT_EQ(s.code, 1);
            EXPECT_EQ(s.message.rfind("*** ERROR *** arraysizes_init " + core::cat(count) + ": ", 0), 0u) << s.message;
            EXPECT_NE(s.message.find("the limit of 1 GiB"), std::string::npos) << s.message;
        }
    }
}
