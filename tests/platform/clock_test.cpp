/*
 * Checks the clock helpers on fixed inputs with exact expected results, and the live clock by
 * ranges only, since its values differ between runs.
 */
#include <gtest/gtest.h>

#include "platform/clock.hpp"

using namespace ardvane::platform;

TEST(Clock, TextsAndSecondsOfAGivenMoment) {
    date_time t;
    t.year = 2026;
    t.month = 3;
    t.day = 7;
    t.hour = 9;
    t.minute = 5;
    t.second = 4;
    t.millisecond = 250;
    EXPECT_EQ(time_text(t), "09:05:04");
    EXPECT_EQ(date_text(t), "07:03.2026");
    EXPECT_DOUBLE_EQ(seconds_since_midnight(t), 9 * 3600 + 5 * 60 + 4.25);
}

TEST(Clock, ElapsedWallTimeAcrossMidnight) {
    EXPECT_DOUBLE_EQ(elapsed_wall_seconds(100.0, 160.5), 60.5);
    // The end is smaller than the start, so one day is added: 10 - 86390 + 86400 = 20.
    EXPECT_DOUBLE_EQ(elapsed_wall_seconds(86390.0, 10.0), 20.0);
}

TEST(Clock, NowIsAValidMomentAndProcessorTimeAdvances) {
    const date_time t = now();
    EXPECT_GE(t.year, 2020);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour < 24);
    const double s = seconds_since_midnight();
    EXPECT_TRUE(s >= 0.0 && s < 86400.0);
    const double p0 = processor_time();
    // The volatile keeps the compiler from dropping the loop, whose work has to use up processor
    // time.
    volatile double x = 0;
    for (int i = 0; i < 3000000; ++i) x = x + 1e-3 * i;
    EXPECT_GT(processor_time(), p0);
}
