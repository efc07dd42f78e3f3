/*
 * Feeds short command files to READ_INPUTFILE and checks what it leaves behind: captured messages,
 * simulation and Newmark settings, output records and superelements. Most tests go through
 * read_input, which writes the text to a scratch directory, reads it and hands back the messages.
 * The results live in state that outlasts a read, so a test has to reset what it inspects before
 * reading. Stops arrive as StopRun exceptions, which the last two tests catch.
 */
#include "sim/input_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "body/newmark.hpp"
#include "core/command_file_fixture.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "sim/simulation_input.hpp"
#include "superelement/superelement.hpp"

using namespace ardvane;
using namespace ardvane::core;
using ardvane::testing::CapturedMessages;
using ardvane::testing::ScratchDir;

namespace {

const std::string kUnknown = "*** ERROR *** Command unknown and ignored. Line number: ";
// A complete block of six lines without an exit. Placed after another block, it shows that the top
// level still reads on from there.
const std::string kSimulation = "begin simulation;\ntime_stop 1;\nbegin newmark;\ndeltat 0.01;\nend newmark;\nend simulation;\n";

// Reads `content` as a main command file; returns the messages.
std::vector<std::string> read_input(const std::string& content) {
    // Settings from an earlier read would otherwise satisfy a later check. Output lists and
    // superelements are not reset here, so tests that count those do it themselves.
    reset_simulation_settings();
    body::reset_newmark_state();
    ScratchDir dir;
    CapturedMessages messages;
    READ_INPUTFILE(dir.write("main.vrc", content));
    return messages.lines;
}

// Counts the lines that contain the text, so a line holding it twice still counts once.
int count(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
    }));
}

}  // namespace

TEST(InputFile, TopLevelLines) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<int> unknown_lines;  // line numbers that draw the unknown-command message
        int block_errors;                // "Error in command line" messages
    };
    // The UTF-8 byte order mark. It is joined at run time because in one literal the hex escape
    // would run on into the "be" of "begin".
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"CommentsBlanksAndEmptyBegin", "; comment\n   ;\nbegin ;\nexit;\n", {}, 0},
        {"UnknownCommandReadOn", "time_stop 1;\nfoo;\nexit;\n", {1, 2}, 0},
        {"NothingAfterExitIsRead", "exit;\nfoo;\nbegin bar;\n", {}, 0},
        {"UnknownBlockWordLinesMetOneByOne", "begin bar;\nx 1;\nend bar;\nexit;\n", {2, 3}, 1},
        {"MarkAloneIsPassedOver", bom + " begin simulation;\ntime_stop 1;\nend simulation;\nexit;\n", {2, 3}, 0},
        {"MarkBeforeCommentIsPassedOver", bom + "; comment\nexit;\n", {}, 0},
        {"MarkGluedToWordIsUnknown", bom + "begin simulation;\nexit;\n", {1}, 0},
        {"SimulationBlockIsRead", kSimulation + "exit;\n", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = read_input(c.content);
        EXPECT_EQ(count(lines, kUnknown), static_cast<int>(c.unknown_lines.size())) << ::testing::PrintToString(lines);
        for (int n : c.unknown_lines) EXPECT_EQ(count(lines, kUnknown + std::to_string(n) + " "), 1) << n;
        EXPECT_EQ(count(lines, "*** ERROR *** Error in command line "), c.block_errors);
    }
}

TEST(InputFile, RefusedBlocksLeaveTheirLinesToTheTopLevel) {
    const auto blade = read_input("begin blade_c2_def;\nsec 1 0 0 0 0;\nend blade_c2_def;\n" + kSimulation);
    EXPECT_EQ(count(blade, "*** ERROR *** blade_c2_input requested without prior information of blade numbers - error"), 1);
    // The "sec" line and the "end" line; the begin line drew the refusal instead.
    EXPECT_EQ(count(blade, kUnknown), 2);
    EXPECT_EQ(count(blade, "Simulation commands read with succes"), 1);

    const auto old = read_input("begin old_vrc_structure;\nend old_vrc_structure;\nexit;\n");
    EXPECT_EQ(count(old, "*** ERROR *** Old_vrc_structure formate no longer valid"), 1);
    EXPECT_EQ(count(old, kUnknown), 1);
}

TEST(InputFile, BothSuperelementWordsOpenASuperelementBlock) {
    // Both ends of this part reset the list, so the count of two comes from this read alone and
    // nothing is left for later tests.
    superelement::reset_superelement_state();
    const auto lines = read_input(
        "begin superelement;\ninit_at 2;\nend superelement;\nbegin super_element;\nend super_element;\n" + kSimulation);
    EXPECT_EQ(count(lines, kUnknown), 0);
    EXPECT_EQ(count(lines, "Simulation commands read with succes"), 1);
    EXPECT_EQ(simulation_settings().time_stop, 1.0);
    const auto& list = superelement::superelement_state().SUPERELEMENTS;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].init_at, 2.0);
    superelement::reset_superelement_state();

    // Every top-level block word is known to the dispatcher.
    for (const char* word : {"old_vrc_structure", "new_vrc_structure", "hydro", "soil", "force", "simulation",
                             "aerodrag", "blade_c2_def", "aero", "wind", "dll", "output", "output_at_time",
                             "super_element", "superelement"}) {
        const auto& table = block_table();
        EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const block_entry& e) { return e.word == word; }))
            << word;
    }
}

TEST(InputFile, EachOutputBlockAddsOneRecordInFileOrder) {
    reset_output_lists();
    read_input("begin output;\nfilename first;\nend output;\n" + kSimulation +
               "begin output;\nfilename second;\nend output;\nexit;\n");
    const auto& outputs = output_lists().OUTPUT;
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].FILENAME, "first");
    EXPECT_EQ(outputs[1].FILENAME, "second");
    reset_output_lists();
}

TEST(InputFile, BlocksMayComeFromChainedFiles) {
    reset_simulation_settings();
    body::reset_newmark_state();
    ScratchDir dir;
    // The chained files are named without a directory, so the scratch directory must be the
    // working directory.
    ardvane::testing::InDir here(dir.dir());
    dir.write("main.vrc", "continue_in_file sim.vrc;\nexit;\n");
    dir.write("sim.vrc", "begin simulation;\ntime_stop 3;\ncontinue_in_file nm.vrc;\nend simulation;\n");
    dir.write("nm.vrc", "begin newmark;\ndeltat 0.1;\nend newmark;\nexit;\n");
    CapturedMessages messages;
    READ_INPUTFILE("main.vrc");
    EXPECT_EQ(simulation_settings().time_stop, 3.0);
    EXPECT_EQ(body::newmark_state().NEWMARK.deltat, 0.1);
    EXPECT_TRUE(messages.has("Simulation commands read with succes"));
    EXPECT_EQ(messages.count("*** INFO *** End of file reached. Line number 4 Masterfile name: sim.vrc"), 1);
    EXPECT_EQ(messages.count("*** INFO *** End of file reached."), 1);
}

TEST(InputFile, FileWithoutExitEndsAfterTheEndOfFileMessage) {
    const auto lines = read_input(kSimulation);
    ASSERT_FALSE(lines.empty());
    // Compares the beginning only, since the file name that follows depends on the scratch
    // directory.
    EXPECT_EQ(lines.back().rfind("*** INFO *** End of file reached. Line number 6 Masterfile name: ", 0), 0u);
}

TEST(InputFile, MissingMainFileStops) {
    ScratchDir dir;
    CapturedMessages messages;
    try {
        READ_INPUTFILE(dir.path("missing.vrc"));
        // Leaves the test as failed if the read returns normally.
        FAIL() << "no stop";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
    }
    EXPECT_EQ(messages.out, (std::vector<std::string>{"Error opening file: " + dir.path("missing.vrc")}));
}

TEST(InputFile, EndOfFileInsideABlockStops) {
    reset_simulation_settings();
    ScratchDir dir;
    CapturedMessages messages;
    const std::string name = dir.write("main.vrc", "begin simulation;\ntime_stop 1;\n");
    try {
        READ_INPUTFILE(name);
        FAIL() << "no stop";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        // The stop has to name both the unclosed block and the file.
        EXPECT_NE(stop.message.find("simulation"), std::string::npos);
        EXPECT_NE(stop.message.find(name), std::string::npos);
    }
}
