#include <gtest/gtest.h>

#include <regex>

#include "results/ardvane_ascii.hpp"
#include "sim/output_support.hpp"

using namespace ardvane::core;
using namespace ardvane::testing;

namespace {

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
const std::string underscores(120, '_');

}  // namespace

// The description file, line by line, as the format describes it.
TEST(AsciiResults, DescriptionFile) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    global_vars().VERSION_ID = "Ardvane2MB 12.4" + blanks(49);
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.FILENAME = "out/gen";
    b.DELTAT = 0.5;
    add_sensor(b, "general time");
    add_sensor(b, "general harmonic 1 0.1 0");
    simulate(10.0, 0.25);
    const std::vector<std::string> sel = read_lines("out/gen.sel");
    ASSERT_EQ(sel.size(), 15u);
    EXPECT_EQ(sel[0], underscores);
    EXPECT_EQ(sel[1], "  Version ID : Ardvane2MB 12.4");
    EXPECT_TRUE(std::regex_match(sel[2], std::regex(blanks(60) + "Time : \\d\\d:\\d\\d:\\d\\d"))) << sel[2];
    EXPECT_TRUE(std::regex_match(sel[3], std::regex(blanks(60) + "Date : \\d\\d:\\d\\d\\.\\d{4}"))) << sel[3];
    EXPECT_EQ(sel[4], underscores);
    EXPECT_EQ(sel[5], "  Result file : out/gen.dat");
    EXPECT_EQ(sel[6], underscores);
    EXPECT_EQ(sel[7], "   Scans    Channels    Time [sec]        Format");
    // F = 2, L = 40, K = 2: S = 38 / 2 + 1 = 20 scans, T = (40 - 2 + 2) x 0.25 = 10 s.
    EXPECT_EQ(sel[8], "   " + blanks(6) + "20" + blanks(4) + "   2" + blanks(7) + "    10.000" + blanks(7) + "ASCII");
    EXPECT_EQ(sel[9], "");
    EXPECT_EQ(sel[10], "  Channel   Variable Description               ");
    EXPECT_EQ(sel[11], "");
    EXPECT_EQ(sel[12], "  " + blanks(4) + "1" + blanks(6) + "Time" + blanks(26) + " " + "s" + blanks(9) + " Time");
    EXPECT_EQ(sel[13], "  " + blanks(4) + "2" + blanks(6) + "Harmonic" + blanks(22) + " " + "-" + blanks(9) +
                           " Harmonic sinus function");
    EXPECT_EQ(sel[14], underscores);

    const std::vector<std::string> dat = read_lines("out/gen.dat");
    ASSERT_EQ(dat.size(), 20u);
    EXPECT_EQ(dat[0].size(), 26u);
    EXPECT_EQ(dat[0].substr(0, 13), "  5.00000E-01");
    EXPECT_EQ(dat[19].substr(0, 13), "  1.00000E+01");
}

TEST(AsciiResults, ValueLayout) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    add_sensor(b, "general constant 123.456789");
    add_sensor(b, "general constant -0.045");
    add_sensor(b, "general constant 0");
    simulate(0.25, 0.25);
    const std::vector<std::string> dat = read_lines("default.dat");
    ASSERT_EQ(dat.size(), 1u);
    EXPECT_EQ(dat[0], "  1.23457E+02 -4.50000E-02  0.00000E+00");
}

// Rows reach the file in blocks of the buffer size, in time order.
TEST(AsciiResults, SmallBufferKeepsTimeOrder) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& b = INC_OUTPUTS(output_lists().OUTPUT);
    b.AF = std::make_shared<ardvane::results::ascii_writer_type>();
    b.AF->buffer = 3;
    add_sensor(b, "general time");
    simulate(2.0, 0.25);
    const std::vector<std::string> dat = read_lines("default.dat");
    ASSERT_EQ(dat.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(numbers(dat[k])[0], 0.25 * (k + 1));
}

// A window of one output step still gets its channel lines; a stop in the middle of a run
// (the closers of a fatal stop) writes the rows held so far.
TEST(AsciiResults, SingleStepWindowAndFatalStopAreCompleted) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    output_type& one = INC_OUTPUTS(output_lists().OUTPUT);
    one.FILENAME = "one";
    add_sensor(one, "general time");
    simulate(0.25, 0.25);
    std::vector<std::string> sel = read_lines("one.sel");
    ASSERT_EQ(sel.size(), 14u);
    EXPECT_EQ(sel[12].substr(0, 17), "      1      Time");
    EXPECT_EQ(sel[13], underscores);

    OutputRun::clear();
    output_type& cut = INC_OUTPUTS(output_lists().OUTPUT);
    cut.FILENAME = "cut";
    add_sensor(cut, "general time");
    simulate(100.0, 0.25, 7);
    run_shutdown();
    EXPECT_EQ(read_lines("cut.dat").size(), 7u);
    sel = read_lines("cut.sel");
    ASSERT_EQ(sel.size(), 14u);
    // The scans line tells what the .dat file holds: 7 scans of 0.25 s instead of the 400 planned.
    EXPECT_EQ(sel[8], "          7       1            1.750       ASCII");
    EXPECT_EQ(sel[7], "   Scans    Channels    Time [sec]        Format");
}
