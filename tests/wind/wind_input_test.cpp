/*
 * Writes small command files, runs the wind block reader on them and checks what lands in the
 * shared wind state and in the captured messages. Block text comes from one builder that holds a
 * complete set of commands; a test swaps the turbulence or tower shadow line, or adds lines before
 * the end. After reading, the helper returns the next command in the file, which shows whether the
 * reader stopped exactly at the end of its block. State and messages outlive a read, so a test
 * that reads several independent blocks must reset them in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/command_file_fixture.hpp"
#include "wind/wind_fixture.hpp"
#include "wind/wind_input.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::WindTest;

namespace {

// The spelling is part of the text that is compared, so it has to agree letter for letter with
// what the reader writes.
constexpr const char* kSuccess = "Wind commands read with succes";
constexpr const char* kFailure = "*** ERROR *** Not all needed wind commands present - error";

// Every needed command, with the settings a test adds in `extra` before the block's end.
std::string wind_block(const std::string& extra, const std::string& turb = "turb_format 0;",
                       const std::string& shadow = "tower_shadow_method 0;") {
    return "begin wind;\n density 1.225;\n wsp 10;\n tint 0.1;\n horizontal_input 0;\n"
           " windfield_rotations 0 0 0;\n center_pos0 0 0 -90;\n shear_format 1 0;\n " +
           turb + "\n " + shadow + "\n" + extra + "end wind;\n";
}

}  // namespace

class WindInput : public WindTest {
protected:
    // Reads the block at the start of `text`; returns the first command after it.
    std::string read(const std::string& text) {
        const std::string name = dir_.write("wind.vrc", text + "next_command;\nexit;\n");
        OpenCommandFile f(name);
        // The opening line is consumed here, so WINDINPUT starts with the first command inside the
        // block.
        f.next();  // begin wind
        WINDINPUT(f.mf);
        // Words count from 1, so this is the command name. `next_command` means that the block's
        // end was consumed and nothing after it.
        return f.next().word[1];
    }
    ScratchDir dir_;
};

TEST_F(WindInput, CompleteBlockFillsTheState) {
    EXPECT_EQ(read(wind_block(" scale_time_start 5;\n wind_ramp_abs 0 10 0 2;\n iec_gust ecg 3 10 20 5;\n"
                              " user_defined_shear ./Shear.txt;\n")),
              "next_command");
    EXPECT_TRUE(messages.has(kSuccess));
    const wind_type& w = wind();
    EXPECT_EQ(w.density, 1.225);
    EXPECT_EQ(w.wsp, 10.0);
    EXPECT_EQ(w.center_pos0, Vec3(0, 0, -90));
    EXPECT_EQ(w.scale_time_start, 5.0);
    EXPECT_EQ(w.shear_format, SHEAR_CONSTANT);
    ASSERT_EQ(w.WIND_RAMP.size(), 1u);
    EXPECT_EQ(w.WIND_RAMP[0].type, "absolute");
    // The four ramp numbers are stored as t0, t1, f0, f1, so `0 10 0 2` ends at 2.
    EXPECT_EQ(w.WIND_RAMP[0].f1, 2.0);
    EXPECT_EQ(w.gust_type, "ecg");
    // The second gust number is given in degrees but stored in radians: 10 becomes about 0.1745.
    EXPECT_NEAR(w.gust_values[1], 10 * core::global_vars().DEG2RAD, 1e-15);
    EXPECT_TRUE(w.user_shear.declared);
    EXPECT_EQ(w.user_shear.filename, "./shear.txt");  // the line reader folds case
}

TEST_F(WindInput, ReaderTable) {
    struct Case {
        std::string extra, turb, shadow;
        const char* closing;
        const char* message;  // a line expected besides the closing one, or ""
    };
    // Each row checks one message, so an input that gives two messages appears twice. A model
    // switched on without its sub-block closes with the failure line; an unknown command, a
    // doubtful value or a doubled table name is reported, yet the block still closes as a success.
    const Case cases[] = {
        {"", "turb_format 1;", "tower_shadow_method 0;", kSuccess,
         "*** ERROR *** Turbulence model on, but turbulence intensity less or equal to zero - ERROR!"},
        {"", "turb_format 1;", "tower_shadow_method 0;", kSuccess, "Turbulence will be neglected!"},
        {"", "turb_format 0;", "tower_shadow_method 1;", kFailure,
         "*** ERROR *** Tower shadow potential input not defined - error"},
        {"", "turb_format 0;", "tower_shadow_method 4;", kFailure,
         "*** ERROR *** Tower shadow jet2 input not defined - error"},
        {" wind_ramp_factor 0 10 0 1;\n", "turb_format 0;", "tower_shadow_method 0;", kSuccess,
         "In windturb, scalefactor abs(f0)<1E-7 - might cause trouble!"},
        {" met_mast_wind mast.dat;\n", "turb_format 0;", "tower_shadow_method 0;", kSuccess,
         "*** ERROR *** Met mast wind data is on, but no data is defined - error"},
        {" nonsense 3;\n", "turb_format 0;", "tower_shadow_method 0;", kSuccess,
         "*** ERROR ***  in command line 11 Masterfile name: "},
        {"", "turb_format 2;", "tower_shadow_method 0;", kFailure,
         "*** ERROR *** Vexa turbulence input not defined - error"},
        {"", "turb_format 0;", "tower_shadow_method 2;", kFailure,
         "*** ERROR *** Tower shadow jet input not defined - error"},
        {"", "turb_format 0;", "tower_shadow_method 3;", kFailure,
         "*** ERROR *** Tower shadow potential_2 input not defined - error"},
        {" user_defined_shear a.txt;\n user_defined_shear b.txt;\n", "turb_format 0;", "tower_shadow_method 0;",
         kSuccess, "*** ERROR *** User defined shear declared more than once"},
        {" user_defined_shear_turbulence a.txt;\n user_defined_shear_turbulence b.txt;\n", "turb_format 0;",
         "tower_shadow_method 0;", kSuccess, "*** ERROR *** User defined shear turbulence declared more than once"},
        {" user_defined_shear a.txt;\n user_defined_shear b.txt;\n", "turb_format 0;", "tower_shadow_method 0;",
         kSuccess, "*** ERROR *** Only last defined shear used"},
        {" user_defined_shear_turbulence a.txt;\n user_defined_shear_turbulence b.txt;\n", "turb_format 0;",
         "tower_shadow_method 0;", kSuccess, "*** ERROR *** Only last defined turbulence shear used"},
    };
    for (const Case& c : cases) {
        messages.lines.clear();
        // A second block merges into the existing state, so without this reset ramps and table
        // names would carry over from row to row.
        reset_wind_state();
        std::string text = wind_block(c.extra, c.turb, c.shadow);
        // With the default intensity of 0.1, `turb_format 1` would stay on and the missing Mann
        // sub-block would give the failure line instead. The 8 is the length of `tint 0.1`.
        if (c.turb == "turb_format 1;") text.replace(text.find("tint 0.1"), 8, "tint 0");
        EXPECT_EQ(read(text), "next_command") << c.message;
        EXPECT_TRUE(messages.has(c.closing)) << c.message << ::testing::PrintToString(messages.lines);
        EXPECT_TRUE(messages.has(c.message)) << c.message << ::testing::PrintToString(messages.lines);
    }
    // Turbulence switched off; the factor ramp kept in spite of its warning; the later of two
    // table names stands.
    EXPECT_EQ(messages.count(kSuccess), 1);
    // The messages are cleared for each row, so the count above and this name come from the last
    // row alone.
    EXPECT_EQ(wind().user_shear_turb.filename, "b.txt");
}

TEST_F(WindInput, StoredForms) {
    struct Case {
        std::string command;
        int horizontal_input, shear_format;
        const char* gust;
    };
    // Each command follows the default one in the block and replaces its value. Reals given for
    // integers are cut towards zero, so -1.7 is stored as -1 and 3.9 as 3. The gust word keeps
    // three characters, hence `eogx` becomes `eog`, and with no gust it is three blanks rather
    // than an empty string.
    const Case cases[] = {
        {" horizontal_input 1;\n", 1, 1, "   "},
        {" horizontal_input -1;\n", -1, 1, "   "},
        {" horizontal_input -1.7;\n", -1, 1, "   "},
        {" shear_format 3.9 0.2;\n", 0, 3, "   "},
        {" iec_gust eogx 1 0 10 5;\n", 0, 1, "eog"},
    };
    for (const Case& c : cases) {
        reset_wind_state();
        read(wind_block(c.command));
        EXPECT_EQ(wind().horizontal_input, c.horizontal_input) << c.command;
        EXPECT_EQ(wind().shear_format, c.shear_format) << c.command;
        EXPECT_EQ(wind().gust_type, c.gust) << c.command;
    }
    // The factor ramp with f0 = 0 stays in the list.
    reset_wind_state();
    read(wind_block(" wind_ramp_factor 0 10 0 1;\n wind_ramp_factor 5 6 2 3;\n"));
    // Ramps are appended in file order and do not replace each other, so the second command is
    // entry 1 with t0 = 5.
    ASSERT_EQ(wind().WIND_RAMP.size(), 2u);
    EXPECT_EQ(wind().WIND_RAMP[0].f0, 0.0);
    EXPECT_EQ(wind().WIND_RAMP[1].t0, 5.0);
}

TEST_F(WindInput, UnreadableNumbersEndTheBlockWithoutLeavingItsLinesToTheTopLevel) {
    // `density` without a number, then a sub-block: the block is passed over to its own end.
    EXPECT_EQ(read("begin wind;\n density;\n wsp 12;\n begin mann;\n end mann;\n end wind;\n"), "next_command");
    EXPECT_TRUE(messages.has("*** ERROR *** Not correct number of parameters in command line"));
    EXPECT_FALSE(messages.has(kSuccess));
    // Neither closing line appears, because the reader gives up at `density` and skips the rest;
    // `wsp 12` is therefore not stored either.
    EXPECT_FALSE(messages.has(kFailure));
    EXPECT_EQ(wind().wsp, 0.0);

    // A `density` with two numbers uses the first.
    messages.lines.clear();
    reset_wind_state();
    read(wind_block(" density 1.1 7;\n"));
    // The block holds `density 1.225` as well; the later line wins, and its surplus 7 is dropped.
    EXPECT_EQ(wind().density, 1.1);
}

TEST_F(WindInput, SubBlocksAreSkippedToTheirEnd) {
    // An unknown sub-block, and met-mast data before the command that switches it on, are
    // input errors. Nested blocks inside them do not close the wind block. The wakes
    // sub-block makes the wake record.
    EXPECT_EQ(read(wind_block(" begin met_mast_wind;\n  x 1;\n end met_mast_wind;\n"
                              " begin strange;\n  begin inner;\n  end inner;\n end strange;\n"
                              " begin wakes;\n  nsource 2;\n end wakes;\n",
                              "turb_format 1;")),
              "next_command");
    // One report for `met_mast_wind` and one for `strange`; the nested `inner` block adds none.
    EXPECT_EQ(messages.count("*** ERROR ***  in command line "), 2);
    EXPECT_TRUE(messages.has("Dynamic wake meandering model is on"));
    // An assertion rather than an expectation, because the next line dereferences the record.
    ASSERT_TRUE(wind().WA);
    EXPECT_EQ(wind().WA->nsource(), 2);
    EXPECT_TRUE(messages.has("*** ERROR *** Not all needed Wake commands present - error"));
    // Here the intensity stays at 0.1, so turbulence remains on and its sub-block is required.
    EXPECT_TRUE(messages.has("*** ERROR *** Mann turbulence input not defined - error"));
    EXPECT_TRUE(messages.has(kFailure));
}

TEST_F(WindInput, SecondBlockMergesIntoTheSameState) {
    read(wind_block(" wind_ramp_abs 0 1 0 1;\n"));
    read("begin wind;\n wsp 14;\n wind_ramp_abs 2 3 0 1;\nend wind;\n");
    EXPECT_EQ(wind().wsp, 14.0);
    // The second block gives no density, so the value of the first one stands, while `wsp` is
    // overwritten and the ramp list grows from one to two.
    EXPECT_EQ(wind().density, 1.225);
    EXPECT_EQ(wind().WIND_RAMP.size(), 2u);
    // The first block was complete, so this line can only come from the second: needed commands
    // are counted per block, not over the merged state.
    EXPECT_TRUE(messages.has(kFailure));  // the second block alone is not complete
}
