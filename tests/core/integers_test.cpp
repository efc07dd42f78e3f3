// Whole numbers given as reals on command lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/integers.hpp"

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
