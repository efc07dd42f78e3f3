/*
 * Checks when output blocks are written: the step window, the interval between rows, the opening
 * and closing of files, and the values handed to controller blocks. Blocks are appended to the
 * global output list and given their settings and sensors. `init_output` turns times into step
 * numbers, and stepping then writes the rows that are due. Tests that write files work inside a
 * scratch directory and read the rows back. The lists, the clock and the captured messages are
 * shared state, so loops over cases clear what the previous case left.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/stop.hpp"
#include "sim/output_support.hpp"

using namespace ardvane::core;
using namespace ardvane::testing;

TEST(OutputDriver, WindowFromTimeRequest) {
    OutputRun run;
    struct Case {
        double T, dt;
        bool time_given;
        double t1, t2;
        int istart, istop;
        const char* message;  // part of the expected message, or none
    };
    const char* equal = "In output, time stop equals time start - time stop set to simulation length!";
    // A window starts at the step after its start time and ends with the step at its stop time:
    // with dt = 0.02, times 10 and 20 give 10 / 0.02 + 1 = 501 and 20 / 0.02 = 1000. A stop time
    // of 500 is cut to the end of the run, 100 / 0.02 = 5000.
    const Case cases[] = {
        {100.0, 0.02, false, 0, 0, 1, 5000, nullptr},
        {100.0, 0.02, true, 10, 20, 501, 1000, nullptr},
        {100.0, 0.02, true, 10, 500, 501, 5000, nullptr},
        {100.0, 0.02, true, 10, 10, 501, 5000, equal},
        // T / dt just below 3: the whole run is rounded, a stop beyond T is truncated.
        {0.3, 0.1, false, 0, 0, 1, 3, nullptr},
        {0.3, 0.1, true, 0, 1, 1, 2, nullptr},
        // A window cannot start before the first step, nor end before it starts.
        {1.0, 0.1, true, -0.5, 0.5, 1, 5, nullptr},
        {1.0, 0.1, true, 0.8, 0.2, 9, 10, "time stop 0.2 is before time start 0.8 - time stop set to simulation length!"},
    };
    for (const Case& c : cases) {
        // The message count below is per case, so lines of the previous case must go.
        run.lines.clear();
        output_type b;
        b.time_given = c.time_given;
        b.time_start = c.t1;
        b.time_end = c.t2;
        fix_output_window(b, c.T, c.dt);
        EXPECT_EQ(b.ISTART, c.istart) << c.t1 << " " << c.t2;
        EXPECT_EQ(b.ISTOP, c.istop) << c.t1 << " " << c.t2;
        EXPECT_EQ(run.lines.size(), c.message ? 1u : 0u) << c.t1 << " " << c.t2;
        if (c.message) {
            EXPECT_TRUE(run.has(c.message)) << run.lines.front();
        }
    }
}

TEST(OutputDriver, IntervalInSteps) {
    OutputRun run;
    struct Case {
        double deltat;
        int nstep, istart;
        bool warning;
    };
    // The interval is rounded to whole steps: 0.05 / 0.02 = 2.5 gives 3. An interval of 0 means
    // every step and is no error, while 0.009 / 0.02 = 0.45 would round to 0 and is raised to 1
    // with a warning. For a window over the whole run the first output step equals the interval.
    const Case cases[] = {{0.0, 1, 1, false}, {0.1, 5, 5, false}, {0.05, 3, 3, false}, {0.009, 1, 1, true}};
    for (const Case& c : cases) {
        // `init_output` works on the global list and `front()` is read below, so the block of the
        // previous case must be removed first.
        reset_output_lists();
        run.lines.clear();
        INC_OUTPUTS(output_lists().OUTPUT).DELTAT = c.deltat;
        init_output(100.0, 0.02);
        const output_type& b = output_lists().OUTPUT.front();
        EXPECT_EQ(b.NSTEP, c.nstep) << c.deltat;
        EXPECT_EQ(b.ISTART, c.istart) << c.deltat;
        EXPECT_EQ(run.has("*** WARNING *** Output interval"), c.warning);
    }
}

// Output every 5 steps and always at the last step; the first row is the first step of the
// window; rows are the values of that step.
TEST(OutputDriver, DueStepsAndLastStep) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.FILENAME = "res/every5";
    b.DELTAT = 0.1;
    add_sensor(b, "general time");
    // 0.46 / 0.02 is 23 steps. Steps 5, 10, 15 and 20 are due by the interval, and step 23 is
    // added as the last one, which makes five rows.
    EXPECT_EQ(simulate(0.46, 0.02), 23);
    run_shutdown();
    const std::vector<std::string> rows = read_lines("res/every5.dat");
    ASSERT_EQ(rows.size(), 5u);
    const double expected[] = {0.1, 0.2, 0.3, 0.4, 0.46};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(numbers(rows[k])[0], expected[k], 1e-6);
}

TEST(OutputDriver, TimeWindowOpensEarlyAndClosesAtItsEnd) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.FILENAME = "window";
    b.time_given = true;
    b.time_start = 0.3;
    b.time_end = 0.6;
    add_sensor(b, "general time");
    // `DO_OUTPUT` is called by hand for a single step, so the step size, the window and the clock
    // have to be set by hand before it.
    global_vars().GLOBAL_DELTAT = 0.1;
    init_output(1.0, 0.1);
    global_vars().GLOBAL_TIME = 0.1;
    DO_OUTPUT();
    EXPECT_FALSE(b.FIRST);  // opened at the first due step, before the window
    EXPECT_TRUE(std::filesystem::exists("window.sel"));
    simulate(1.0, 0.1);
    const std::vector<std::string> rows = read_lines("window.dat");
    // The start time itself is outside the window and the end time inside, so 0.3 to 0.6 gives the
    // rows 0.4, 0.5 and 0.6.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(numbers(rows[0])[0], 0.4, 1e-6);
    EXPECT_NEAR(numbers(rows[2])[0], 0.6, 1e-6);
}

TEST(OutputDriver, ControllerBlockGetsValuesAtItsSlots) {
    OutputRun run;
    init_output(1.0, 0.25);
    output_type b;
    b.DATA_FORMAT = "type2_dll";
    add_sensor(b, "general constant 3");
    add_sensor(b, "general time");
    b.OV.resize(2);
    // The old value in the slot shows that the evaluation overwrites it.
    b.OV[0].VALUE = -7.0;
    global_vars().GLOBAL_TIME = 0.5;
    MAKE_OUTPUT(b, false);
    EXPECT_EQ(b.OV[0].VALUE, 3.0);
    EXPECT_EQ(b.OV[1].VALUE, 0.5);
    EXPECT_EQ(b.OV[1].NAME, "Time");
    EXPECT_TRUE(run.lines.empty());

    // A vector shorter than the channels: the extra channel is reported and dropped.
    output_type shorter;
    shorter.DATA_FORMAT = "ardvane_dll";
    add_sensor(shorter, "general constant 3");
    add_sensor(shorter, "general time");
    shorter.OV.resize(1);
    MAKE_OUTPUT(shorter, false);
    EXPECT_EQ(run.count("More sensors in output than defined for output format: ardvane_dll"), 1);
}

TEST(OutputDriver, BlockWithoutSensorsOrWithUnknownFormatWritesNothing) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    INC_OUTPUTS(output_lists().OUTPUT).FILENAME = "empty";
    output_type& unknown = INC_OUTPUTS(output_lists().OUTPUT);
    unknown.FILENAME = "unknown";
    unknown.DATA_FORMAT = "csv";
    add_sensor(unknown, "general time");
    // 0.5 / 0.25 is two steps, and the counts below are built on that number.
    simulate(0.5, 0.25);
    // These reports come from the block without sensors: it kept the default format named in the
    // message, while the other block is set to `csv`. It reports twice in each of the two steps.
    EXPECT_EQ(run.count("More sensors in output than defined for output format: ardvane_ascii"), 2 * 2);
    // open + (newstep + one value) per step + close
    EXPECT_EQ(run.count("*** ERROR *** Unknown data format for output - ignoring"), 1 + 2 * 2 + 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir()));
}

TEST(OutputDriver, StartBeyondTheEndStops) {
    OutputRun run;
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.time_given = true;
    b.time_start = 5.0;
    b.time_end = 6.0;
    b.FILENAME = "late";
    add_sensor(b, "general time");
    // The stop arrives as a thrown `StopRun` that carries the exit code and the message. The
    // message names the block by its `FILENAME`.
    try {
        simulate(1.0, 0.25);
        FAIL() << "no stop";
    } catch (const ardvane::StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_EQ(stop.message, "*** ERROR *** Start time for output late exceeds simulation stop time");
    }
}

// A run stopped early: open blocks get the values of the stop step and are closed; a
// block whose window ended before is left alone.
TEST(OutputDriver, EarlyEndClosesOpenBlocks) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& whole = INC_OUTPUTS(output_lists().OUTPUT);
    whole.FILENAME = "whole";
    add_sensor(whole, "general status");
    // `whole` is used again after this append, which relies on the list not moving its existing
    // records.
    output_type& early = INC_OUTPUTS(output_lists().OUTPUT);
    early.FILENAME = "early";
    early.time_given = true;
    early.time_start = 0.0;
    early.time_end = 0.5;
    add_sensor(early, "general time");
    // The run is planned for 100 steps but stepping ends after 36. The clock is then moved to step
    // 37 by hand, and `END_OUTPUT` writes that step as the last row.
    simulate(10.0, 0.1, 36);
    global_vars().GLOBAL_TIME = 37 * 0.1;
    END_OUTPUT();
    EXPECT_EQ(whole.ISTOP, 37);
    // The window of `early` ended at 0.5 / 0.1 = 5, so the early end changes neither its stop step
    // nor its five rows.
    EXPECT_EQ(early.ISTOP, 5);
    const std::vector<std::string> rows = read_lines("whole.dat");
    ASSERT_EQ(rows.size(), 37u);
    EXPECT_EQ(numbers(rows[36])[0], 1.0);  // status is -1 only at the stop time itself
    EXPECT_EQ(read_lines("early.dat").size(), 5u);
}
