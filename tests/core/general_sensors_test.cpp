/*
 * Evaluates `general` sensor lines one at a time and compares channel values, texts and error
 * messages with results worked out by hand. Each test creates an `OutputRun`, usually calls
 * `init_output` for the stop time and step, and builds a block with `make_block`. `value_at` then
 * sets the global clock and runs the block through `GEN_CALC_OUTPUT`. The clock and the settings
 * are global, so they must be set before evaluation, and sensors with memory, such as the stairs,
 * also depend on the order of calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/general_sensors.hpp"
#include "sim/output_support.hpp"

using namespace ardvane::core;
using ardvane::testing::add_sensor;
using ardvane::testing::OutputRun;

namespace {

// A controller-style block (values land in OV) holding the given sensor lines.
output_type make_block(const std::vector<std::string>& lines) {
    output_type b;
    b.DATA_FORMAT = "ardvane_dll";
    for (const std::string& l : lines) add_sensor(b, l);
    UPDATE_OUTPUT_NUMBERS(b);
    // `NCHANNEL` is counted by `UPDATE_OUTPUT_NUMBERS`, so the value vector can only be sized
    // after that call.
    b.OV.resize(static_cast<std::size_t>(b.NCHANNEL));
    return b;
}

// Returns the first channel only, so the block needs at least one sensor. Each call is one
// evaluation and moves a sensor with memory one step on.
double value_at(output_type& b, double t, bool first_iteration = false) {
    global_vars().GLOBAL_TIME = t;
    GEN_CALC_OUTPUT(output_mode::later, b, first_iteration);
    return b.OV[0].VALUE;
}

}  // namespace

TEST(GeneralSensors, SignalsOnQuarterSecondSteps) {
    OutputRun run;
    init_output(30.0, 0.25);
    struct Case {
        const char* line;
        std::vector<std::pair<double, double>> samples;  // (t, expected value)
        double tol;
    };
    // Start times are exclusive: the impulse from 1.0 lasting 0.5 is 0 at 1.0 and still 7 at 1.5.
    // The ramps pass 5 halfway between 1 and 2. The harmonic at t = 0.5 is 2 sin(2 pi 0.5 0.5) + 1
    // = 3. Zero tolerance marks values that must come out exact.
    const Case cases[] = {
        {"general constant 4.5", {{0.25, 4.5}, {7.0, 4.5}}, 0.0},
        {"general impulse 1.0 0.5 7", {{1.0, 0.0}, {1.25, 7.0}, {1.5, 7.0}, {1.75, 0.0}}, 0.0},
        {"general step 2 0 10", {{2.0, 0.0}, {2.25, 10.0}}, 0.0},
        {"general step2 1 2 0 10", {{1.0, 0.0}, {1.5, 5.0}, {2.0, 10.0}, {3.0, 10.0}}, 1e-12},
        {"general step3 1 2 0 10", {{0.75, 0.0}, {1.5, 5.0}, {2.0, 10.0}, {2.5, 10.0}}, 1e-6},
        {"general time extra-word", {{1.25, 1.25}}, 0.0},
        {"general deltat", {{1.25, 0.25}}, 0.0},
        {"general harmonic 2 0.5 1", {{0.5, 2.0 * std::sin(0.5 * M_PI) + 1.0}, {1.0, 1.0}}, 1e-6},
        {"general harmonic2 1 1 0 2 3", {{1.75, 0.0}, {2.0, 0.0}, {2.25, 1.0}, {3.25, 0.0}}, 1e-6},
    };
    for (const Case& c : cases) {
        // A fresh block per case keeps the memory of one sensor out of the next.
        output_type b = make_block({c.line});
        ASSERT_EQ(b.NSENSOR(), 1) << c.line;
        for (const auto& [t, expected] : c.samples) EXPECT_NEAR(value_at(b, t), expected, c.tol) << c.line << " t=" << t;
    }
    EXPECT_TRUE(run.lines.empty());
}

TEST(GeneralSensors, StairsClimbOneStairPerEvaluation) {
    OutputRun run;
    init_output(30.0, 0.25);
    output_type b = make_block({"general stairs 10 0 1 5 3"});
    // Every step from 0.25 to 25 is visited in order, because the sensor climbs at most one stair
    // per evaluation and a jump in time would leave it behind the expected value.
    for (int n = 1; n <= 100; ++n) {
        const double t = n * 0.25;
        const double expected = t <= 10.0 ? 0.0 : t <= 15.0 ? 1.0 : t <= 20.0 ? 2.0 : 3.0;
        ASSERT_EQ(value_at(b, t), expected) << "t=" << t;
    }
}

TEST(GeneralSensors, RandomFollowsTheMinimalStandardSequence) {
    OutputRun run;
    init_output(30.0, 0.25);
    output_type b = make_block({"general random -1 3 12345"});
    std::int64_t x = 12345;
    for (int k = 0; k < 1000; ++k) {
        // 48271 times a number below 2^31 stays below 2^47, so the product fits in 64 bits and
        // needs no splitting.
        x = (48271 * x) % 2147483647;  // direct form of the same generator
        // The narrowing to float is part of the expected value: the comparison below is exact, and
        // a quotient kept in double would differ in its last digits.
        const double r = static_cast<double>(static_cast<float>(static_cast<double>(x) / 2147483648.0));
        // The limits -1 and 3 give the offset -1 and the width 4.
        ASSERT_EQ(value_at(b, 0.25 * (k + 1)), -1.0 + 4.0 * r) << k;
    }
    // Seeds 0 and 1 give one value for ever.
    output_type zero = make_block({"general random 0 1 0"});
    // The quotient is 1 - 2^-31, closer to 1 than a float can resolve, so `r0` is exactly 1.
    const double r0 = static_cast<double>(static_cast<float>(2147483647.0 / 2147483648.0));
    EXPECT_EQ(value_at(zero, 0.25), r0);
    EXPECT_EQ(value_at(zero, 0.5), r0);
}

TEST(GeneralSensors, StatusFlag) {
    OutputRun run;
    init_output(1.0, 0.25);
    output_type b = make_block({"general status"});
    // Time 0.25 is evaluated twice with only the first-iteration flag changed, so the flag and not
    // the clock decides between 0 and 1. At the stop time 1.0 the value turns to -1.
    EXPECT_EQ(value_at(b, 0.25, true), 0.0);
    EXPECT_EQ(value_at(b, 0.25, false), 1.0);
    EXPECT_EQ(value_at(b, 0.5), 1.0);
    EXPECT_EQ(value_at(b, 1.0), -1.0);
}

TEST(GeneralSensors, ChannelTexts) {
    OutputRun run;
    init_output(1.0, 0.25);
    output_type b = make_block({"general impulse 0 1 1", "general harmonic2 1 1 0 0 1", "general time"});
    global_vars().GLOBAL_TIME = 0.5;
    GEN_CALC_OUTPUT(output_mode::later, b, false);
    EXPECT_EQ(b.OV[0].NAME, "impulse");
    EXPECT_EQ(b.OV[0].DESCRIPTION, "Impulse value");
    EXPECT_EQ(b.OV[1].NAME, "Harmonic");
    EXPECT_EQ(b.OV[1].DESCRIPTION, "Harmonic2 sinus function");
    EXPECT_EQ(b.OV[2].UNIT, "s");
}

TEST(GeneralSensors, BadLinesAreNeglected) {
    OutputRun run;
    output_type b = make_block({"general time", "general foo 1", "general step 1 2"});
    ASSERT_EQ(b.NSENSOR(), 1);
    // Words are counted from 1: `general` is word 1 and the sensor's name is word 2.
    EXPECT_EQ(b.SENSOR[0].WORDS[2], "time");
    // Both bad lines give the command line error and the neglect message. Only `step 1 2`, which
    // has two numbers where a step takes three, adds the message about the parameter count.
    EXPECT_EQ(run.count("*** ERROR *** Error in command line 7 Masterfile name: model.vrc"), 2);
    EXPECT_EQ(run.count("Output sensor neglected"), 2);
    EXPECT_EQ(run.count("*** ERROR *** Not correct number of parameters in command line"), 1);
}
