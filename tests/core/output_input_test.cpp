/*
 * Reads output blocks from a command file and checks the resulting records and messages.
 * `read_block` writes a small command file, steps over its `begin` line and lets `MASTEROUTPUT`
 * consume commands up to the `end` line. Settings, sensor lines and bad lines may be mixed, and a
 * bad line costs only itself. Times are kept as read, and step numbers follow later from
 * `init_output`.
 */
#include <gtest/gtest.h>

#include "results/ardvane_ascii.hpp"
#include "core/output_input.hpp"
#include "sim/output_support.hpp"

using namespace ardvane::core;
using namespace ardvane::testing;

namespace {

// Reads one output block (its `begin` line already consumed) from the given lines.
output_type read_block(const ScratchDir& dir, const std::string& body) {
    OpenCommandFile file(dir.write("model.vrc", "begin output ;\n" + body));
    file.next();
    output_type b;
    MASTEROUTPUT(file.mf, b);
    return b;
}

}  // namespace

TEST(OutputInput, CommandsOfTheBlock) {
    ScratchDir dir;
    OutputRun run;
    output_type b = read_block(dir,
                               "  filename ./res/Turbine ;\n"
                               "  data_format ardvane_binary ;\n"
                               "  deltat 0.1 ;\n"
                               "  time 10 20 ;\n"
                               "  buffer 250.5 ;\n"
                               "  ; a comment line\n"
                               "  general time ;\n"
                               "  general constant 2 ;\n"
                               "end output ;\n");
    // The file name is stored in lower case, while the leading `./` is kept.
    EXPECT_EQ(b.FILENAME, "./res/turbine");
    EXPECT_EQ(b.DATA_FORMAT, "ardvane_binary");
    EXPECT_EQ(b.DELTAT, 0.1);
    EXPECT_TRUE(b.time_given);
    EXPECT_EQ(b.time_start, 10.0);
    EXPECT_EQ(b.time_end, 20.0);
    ASSERT_TRUE(b.AF);
    // The buffer is a whole number of steps, and a half is rounded up: 250.5 gives 251.
    EXPECT_EQ(b.AF->buffer, 251);
    // The line that starts with a semicolon is skipped and does not become a sensor.
    ASSERT_EQ(b.NSENSOR(), 2);
    EXPECT_EQ(b.SENSOR[1].PARAMS[1], 2.0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"output commands read with succes", "Output commands read"}));
}

TEST(OutputInput, BufferIsRoundedAndKeepsOneWriterState) {
    ScratchDir dir;
    OutputRun run;
    // The later `buffer` command replaces the earlier one, and 250.4 rounds down to 250.
    output_type b = read_block(dir, "buffer 100 ;\nbuffer 250.4 ;\nend ;\n");
    ASSERT_TRUE(b.AF);
    EXPECT_EQ(b.AF->buffer, 250);
    output_type z = read_block(dir, "buffer 0 ;\nend ;\n");
    // A size of 0 is reported and raised to 1, so reading can go on with a usable buffer.
    EXPECT_EQ(z.AF->buffer, 1);
    EXPECT_TRUE(run.has("*** ERROR *** Output buffer must hold at least one output step"));
}

// An owner word whose subsystem is not built yet ("" once all are).
std::string absent_owner() {
    for (const sensor_owner_type& o : sensor_owners()) {
        // A null `define` marks an owner as absent, and the first such entry in the table is
        // taken.
        if (!o.define) return std::string(o.word);
    }
    return "";
}

// Bad lines are reported; reading goes on to the block's end and keeps the sensors. A line of
// an owner whose subsystem is not built yet is among them while there is such an owner.
TEST(OutputInput, BadLinesAreReportedAndReadingGoesOn) {
    const std::string absent = absent_owner();
    ScratchDir dir;
    OutputRun run;
    output_type b = read_block(dir,
                               "general time ;\n"
                               "deltat ;\n"
                               "time 1 x ;\n"
                               "frobnicate 3 ;\n" +
                                   (absent.empty() ? std::string() : absent + " something 1 2 ;\n") +
                                   "general constant 4 ;\n"
                                   "end ;\n");
    ASSERT_EQ(b.NSENSOR(), 2);
    EXPECT_EQ(b.SENSOR[1].WORDS[2], "constant");
    // Rejected commands leave the defaults in place. `time 1 x` has a valid first number, yet the
    // window still counts as not given.
    EXPECT_EQ(b.DELTAT, 0.0);
    EXPECT_FALSE(b.time_given);
    EXPECT_TRUE(run.has("*** ERROR *** Error in command line 3 Masterfile name: "));
    EXPECT_TRUE(run.has("*** ERROR *** Error in command line 4 Masterfile name: "));
    EXPECT_TRUE(run.has("*** ERROR *** Error in command line 5 Masterfile name: "));
    if (!absent.empty()) {
        EXPECT_TRUE(run.has("*** ERROR *** Error in command line 6 Masterfile name: "));
        EXPECT_TRUE(run.has("*** ERROR *** Output sensors of type " + absent + " are not available in this build"));
    }
    // Only the line with a known but absent owner is counted as a neglected sensor. The unknown
    // word `frobnicate` gets the command line error without this message.
    EXPECT_EQ(run.count("Output sensor neglected"), absent.empty() ? 0 : 1);
    // The closing message appears even when lines were rejected, so it is no sign that the whole
    // block was accepted.
    EXPECT_TRUE(run.has("output commands read with succes"));
}

// A block read before the simulation settings are known gets its window from the final ones.
TEST(OutputInput, WindowIsFixedFromTheFinalSettings) {
    ScratchDir dir;
    OutputRun run;
    output_lists().OUTPUT.push_back(read_block(dir, "filename a ;\nend ;\n"));
    output_lists().OUTPUT.push_back(read_block(dir, "time 10 20 ;\ndeltat 0.1 ;\nend ;\n"));
    init_output(100.0, 0.02);
    const output_type& a = output_lists().OUTPUT[0];
    const output_type& w = output_lists().OUTPUT[1];
    EXPECT_EQ(a.ISTART, 1);
    EXPECT_EQ(a.ISTOP, 5000);
    EXPECT_EQ(a.DATA_FORMAT, "ardvane_ascii");
    EXPECT_EQ(w.NSTEP, 5);
    // The window opens at step 10 / 0.02 + 1 = 501, but with output every 5 steps the first one
    // due is step 505.
    EXPECT_EQ(w.ISTART, 505);
    EXPECT_EQ(w.ISTOP, 1000);
}
