// Output-at-time tables: when a block fires, the layout of its table file, and the reader of
// the block's begin line. A small table kind of the test stands in for the aerodynamic one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "results/output_at.hpp"
#include "sim/output_support.hpp"

using namespace ardvane::core;
using namespace ardvane::testing;
namespace results = ardvane::results;
using ardvane::MatX;

namespace {

// The blocks whose tables the test kind filled, in order.
std::vector<std::string>& filled() {
    static std::vector<std::string> names;
    return names;
}

// A one-column table named after the block: the block's time as its only value.
void test_table(output_type& block, output_at_table_type& table) {
    filled().push_back(block.FILENAME);
    table.FILENAME = block.FILENAME;
    table.STRING[0] = "at_time";
    table.DAT = MatX::Constant(1, 1, block.AT_TIME);
}

// Three sections of a radius and one entry, the third entry NaN.
void nan_table(output_type& block, output_at_table_type& table) {
    table.FILENAME = block.FILENAME;
    table.STRING = {"radius", "alfa"};
    table.DAT.resize(3, 2);
    table.DAT << 1.0, 0.1, 2.0, 0.2, 3.0, std::nan("");
}

void skip_lines(const words_type&, masterfile_type*& mf, output_type&) { skip_block(mf, "output_at_time"); }

void register_test_kind() {
    static const bool once = (results::register_output_at_kind({"test_table", skip_lines, test_table}),
                              results::register_output_at_kind({"nan_table", skip_lines, nan_table}), true);
    (void)once;
}

output_type& at_block(const std::string& name, double time, const std::string& kind = "test_table") {
    output_type& b = INC_OUTPUT_AT(output_lists().OUT);
    b.FILENAME = name;
    b.AT_TIME = time;
    b.AT_KIND = kind;
    return b;
}

// The number on the table's time line.
double table_time(const std::string& file) {
    const std::vector<std::string> lines = read_lines(file);
    EXPECT_GE(lines.size(), 2u);
    if (lines.size() < 2) return -1.0;
    EXPECT_EQ(lines[1].rfind(" # Radial output at time: ", 0), 0u);
    return std::stod(lines[1].substr(26));
}

}  // namespace

// With dt 0.1: a block at 0.25 s fires at 0.3 s, one at 0.3 s at 0.3 s, two at the same time
// both in input order, one beyond the stop time never; none fires twice, not even when the
// run ends early at the step of a table; a block of no known kind writes no file.
TEST(OutputAtTime, FiresOnceAtTheFirstStepAtOrAfterItsTime) {
    register_test_kind();
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    filled().clear();
    at_block("b", 0.3);
    at_block("a", 0.25);
    at_block("c", 0.3);
    at_block("late", 1.5);
    at_block("none", 0.2, "");
    at_block("zero", 0.0);
    simulate(1.0, 0.1, 3);
    END_OUTPUT();  // an orderly early stop at the same step
    simulate(1.0, 0.1);
    EXPECT_EQ(filled(), (std::vector<std::string>{"zero", "b", "a", "c"}));
    for (const char* f : {"a.dat", "b.dat", "c.dat"}) EXPECT_NEAR(table_time(f), 0.3, 1e-12) << f;
    EXPECT_NEAR(table_time("zero.dat"), 0.1, 1e-12);
    EXPECT_FALSE(std::filesystem::exists("late.dat"));
    EXPECT_FALSE(std::filesystem::exists("none.dat"));
    EXPECT_EQ(run.count("*** ERROR *** Command in output_at not understood"), 1);
}

// A table holding a NaN stops the run with code 1, naming its column, row and time, and its
// file is not written.
TEST(OutputAtTime, NonFiniteEntryStopsBeforeTheFileIsWritten) {
    register_test_kind();
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    at_block("spoilt", 0.2, "nan_table");
    try {
        simulate(1.0, 0.1);
        ADD_FAILURE() << "no stop";
    } catch (const ardvane::StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_NE(stop.message.find("*** ERROR *** Column 2 (alfa) of row 3 of the output_at_time table spoilt.dat "
                                    "is not finite (nan) at time 0.2"),
                  std::string::npos)
            << stop.message;
    }
    EXPECT_FALSE(std::filesystem::exists("spoilt.dat"));
}

// The file layout from a hand-filled table.
TEST(OutputAtTime, TableLayout) {
    ScratchDir dir;
    InDir in(dir.dir());
    OutputRun run;
    global_vars().VERSION_ID = "Ardvane2MB 12.4";
    output_at_table_type t;
    t.FILENAME = "tab/spanwise  ";
    t.NCOL = 1;
    t.STRING = {"radius", "alfa_deg_long_label"};
    t.DAT.resize(2, 2);
    t.DAT << 123.456789, -0.5, 0.0, 2.0e-3;
    results::WRITE_OUTPUT_AT(t, 0.3);
    std::vector<std::string> lines = read_lines("tab/spanwise.dat");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], " # Version ID :           Ardvane2MB 12.4");
    EXPECT_EQ(lines[1], " # Radial output at time:  0.3");
    EXPECT_EQ(lines[2], "# radius     # alfa_deg_lo");
    EXPECT_EQ(lines[3], "  1.23457E+02 -5.00000E-01");
    EXPECT_EQ(lines[4], "  0.00000E+00  2.00000E-03");

    // A rotor line when a rotor is named; 201 entries continue on a second line.
    t.ROTORNAME = "rotor1";
    t.NCOL = 200;
    t.STRING.assign(201, "x");
    t.DAT = MatX::Ones(1, 201);
    results::WRITE_OUTPUT_AT(t, 0.3);
    lines = read_lines("tab/spanwise.dat");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], " # Rotor name :           rotor1");
    EXPECT_EQ(lines[3].size(), 200u * 13);
    EXPECT_EQ(lines[4], "# x          ");
    EXPECT_EQ(lines[5].size(), 200u * 13);
    EXPECT_EQ(lines[6], "  1.00000E+00");
}

// The begin line's third word: an unknown word is an error in the command line and its block
// is passed over, so the next block is read normally; the "aero" kind reads its own block;
// "end" only reports.
TEST(OutputAtTime, BeginLineDispatch) {
    ScratchDir dir;
    OutputRun run;
    OpenCommandFile cf(dir.write("at.vrc",
                                 "begin output_at_time foo ;\n  time 0.3 ;\n  begin nested ;\n  end nested ;\n"
                                 "end output_at_time ;\n"
                                 "begin output_at_time aero ;\n  filename x ;\nend output_at_time ;\n"
                                 "begin output_at_time end ;\n"
                                 "begin output ;\n"));
    output_type block;
    for (int k = 0; k < 3; ++k) {
        const words_type begin = cf.next();
        ASSERT_EQ(begin.word[2], "output_at_time");
        results::MASTEROUTPUT_AT(cf.mf, begin, block);
    }
    const words_type next = cf.next();
    EXPECT_EQ(next.word[1], "begin");
    EXPECT_EQ(next.word[2], "output");
    EXPECT_TRUE(run.has("*** ERROR *** Error in command line 1 Masterfile name: "));
    EXPECT_TRUE(run.has("output_at read with succes"));
    EXPECT_TRUE(run.has("Output_at commands read"));
    EXPECT_EQ(block.AT_KIND, "aero");
    EXPECT_EQ(block.FILENAME, "x");
}
