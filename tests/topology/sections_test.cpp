// Beam-section sets: the two file layouts, set and subset search, and the file errors that
// stop the run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"
#include "topology/timoschenko.hpp"

using namespace ardvane;
using namespace ardvane::topology;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

const std::string kSections = std::string(ARDVANE_TEST_MODELS) + "/topology_sections/sections.st";

// Takes station and column counted from 1, as the checks below name them, and shifts both to the
// zero-based row storage: col(t, 2, 1) reads ROW[1][0]. A station outside the table throws through
// at(); the column has no such check here, so keep it within the row.
double col(const timoschenko_input_type& t, int station, int column) {
    return t.ROW.at(station - 1)[column - 1];
}

// Reads a timoschenko_input sub-block given as text, in a scratch folder that holds a copy
// of the section file as "sections.st" (the input cuts names at blanks and folds them to
// lower case, so the models' own path, inside the clone, is not spelled in it).
timoschenko_input_type read_block(const std::string& body) {
    ScratchDir dir;
    std::filesystem::copy_file(kSections, dir.dir() / "sections.st");
    // The relative names in the block resolve against the scratch folder only while this object
    // lives, so it has to stand before TIMOSCHENKO_INPUT opens the section file.
    ardvane::testing::InDir in(dir.dir());
    // The helper closes the sub-block itself, so callers pass only its commands. The extra "after"
    // line is a probe: if the reader stops short of "end" or reads past it, the next line fetched
    // is not "after" and the check below fails, for refused blocks too.
    const std::string vrc = dir.write("t.vrc", body + "end ;\nafter ;\n");
    OpenCommandFile cf(vrc);
    timoschenko_input_type t;
    TIMOSCHENKO_INPUT(cf.mf, t);
    EXPECT_EQ(cf.next().word[1], "after");
    return t;
}

}  // namespace

TEST(BeamSections, IsotropicSubsetOfFirstSet) {
    core::GLOBAL_VARS_INIT();
    CapturedMessages messages;
    // set 1 2.9 truncates to main set 1, subset 2: the two stations with z in mm.
    const auto t = read_block("filename sections.st ;\nset 1 2.9 ;\n");
    EXPECT_EQ(t.SET, 1);
    EXPECT_EQ(t.SUBSET, 2);
    ASSERT_EQ(t.NSEC, 2);
    // ZMAX keeps the length that column 1 was divided by, so the stations run from 0 to 1 whatever
    // unit the file uses.
    EXPECT_DOUBLE_EQ(t.ZMAX, 86.4);
    EXPECT_DOUBLE_EQ(col(t, 1, 1), 0.0);
    EXPECT_DOUBLE_EQ(col(t, 2, 1), 1.0);
    EXPECT_DOUBLE_EQ(col(t, 1, 2), 200.0);
    EXPECT_DOUBLE_EQ(col(t, 2, 2), 220.0);
    EXPECT_DOUBLE_EQ(col(t, 1, 9), 2.1e11);
    // Column 17 is held in radians.
    EXPECT_NEAR(col(t, 1, 17), std::numbers::pi / 2, 1e-15);
    EXPECT_NEAR(col(t, 2, 17), std::numbers::pi / 4, 1e-15);
    // This layout has no values for the columns from 20 on, and they must read as zero rather than
    // as leftovers.
    for (int c = 20; c <= 46; ++c) EXPECT_EQ(col(t, 2, c), 0.0) << c;
    EXPECT_TRUE(messages.has("timoschenko input commands read with succes"));
}

TEST(BeamSections, FullyPopulatedLayoutWithSplitAndCommentedRows) {
    core::GLOBAL_VARS_INIT();
    // Both keywords have to select the same layout, so each is run through the same checks.
    for (const char* keyword : {"fpm", "quibel"}) {
        CapturedMessages messages;
        const auto t = read_block(std::string("filename sections.st ;\nset 2 1 ;\n") + keyword + " 1 ;\n");
        EXPECT_EQ(t.FPM, 1);
        ASSERT_EQ(t.NSEC, 2);
        EXPECT_DOUBLE_EQ(col(t, 2, 1), 1.0);
        EXPECT_DOUBLE_EQ(col(t, 1, 2), 50.0);
        EXPECT_NEAR(col(t, 1, 17), 10.0 * std::numbers::pi / 180, 1e-15);
        EXPECT_DOUBLE_EQ(col(t, 1, 18), 0.01);
        EXPECT_DOUBLE_EQ(col(t, 2, 19), 0.04);
        // Columns 7 to 16 have no source in this layout. They stay zero, while the pitch, the
        // elastic centre and the 21 stiffness terms go to columns 17 to 40.
        for (int c = 7; c <= 16; ++c) EXPECT_EQ(col(t, 1, c), 0.0) << c;
        for (int k = 1; k <= 21; ++k) {
            // Term k lands in column 19 + k, so the last one, k = 21, is in column 40 with 21 at
            // station 1 and 42 at station 2. Since the values differ by term and by station, a
            // shifted column or a swapped row shows up.
            EXPECT_DOUBLE_EQ(col(t, 1, 19 + k), k) << k;
            EXPECT_DOUBLE_EQ(col(t, 2, 19 + k), 2.0 * k) << k;
        }
    }
}

TEST(BeamSections, MarkersMustBeWholeWords) {
    core::GLOBAL_VARS_INIT();
    CapturedMessages messages;
    ScratchDir dir;
    // Eighteen numbers; with the z written in front of it a station has the 19 that the reader
    // expects.
    const std::string row = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    // The only $1 stands after the true "#1" line. Taking one of the three lookalikes for set 1
    // would meet another # line before any subset.
    const std::string file = dir.write("s.st", "#01 not set 1\n# 1 neither\n#1a nor this\n#1 this one\n$1 2\n0" + row +
                                                   "1" + row);
    timoschenko_input_type t;
    t.FILENAME = file;
    t.SET = 1;
    t.SUBSET = 1;
    READ_TIMOSCHENKO_DATA(t);
    EXPECT_EQ(t.NSEC, 2);
}

TEST(BeamSections, FileNameFoldedToLowerCaseFindsItsFile) {
    core::GLOBAL_VARS_INIT();
    CapturedMessages messages;
    ScratchDir dir;
    const std::string row = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    dir.write("Blade_Sections.ST", "#1\n$1 2\n0" + row + "1" + row);
    ardvane::testing::InDir in(dir.dir());
    OpenCommandFile cf(dir.write("t.vrc", "filename ./Blade_Sections.ST ;\nset 1 1 ;\nend ;\n"));
    timoschenko_input_type t;
    TIMOSCHENKO_INPUT(cf.mf, t);
    // The stored name stays folded although the file on disk has capitals, so on a case-sensitive
    // file system opening it needs a search that ignores case.
    EXPECT_EQ(t.FILENAME, "./blade_sections.st");
    EXPECT_EQ(t.NSEC, 2);
}

TEST(BeamSections, FileErrorsStopTheRun) {
    core::GLOBAL_VARS_INIT();
    // The 18 numbers after z, so each case below chooses its own z: "0" twice shows that equal
    // stations are refused as well as falling ones, and "-2" then "0" rises but ends at a z that
    // cannot serve as the scaling length.
    const std::string row = " 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    struct Case {
        std::string content;  // empty: use the shared fixture
        int set, subset;
        std::string message;
    } cases[] = {
        {"", 2, 3, "End-of-file before set #2 $3 was found"},
        {"", 3, 1, "End-of-file before main set #3 was found"},
        {"", 1, 5, "New main set (#) found before subset is found (#1 $5 - error!"},
        {"#1\n$1 2\n0" + row + "0" + row, 1, 1, "Z not continously increasing in datafile"},
        {"#1\n$1 2\n0" + row + "-1" + row, 1, 1, "Z not continously increasing in datafile"},
        {"#1\n$1 2\n-2" + row + "0" + row, 1, 1, "is not above zero"},
        {"#1\n$1 2\n0" + row + "1 1 x 0\n", 1, 1, "\"x\" is not a number"},
        {"#1\n$1 2\n0" + row + "1 1 1\n", 1, 1, "end of file after 3 of 19 numbers"},
        {"#1\n$1 1\n0" + row, 1, 1, "fewer than two stations"},
        {"#1\n$1 two\n", 1, 1, "Error in reading of file: "},
    };
    for (const Case& c : cases) {
        CapturedMessages messages;
        ScratchDir dir;
        timoschenko_input_type t;
        t.FILENAME = c.content.empty() ? kSections : dir.write("s.st", c.content);
        t.SET = c.set;
        t.SUBSET = c.subset;
        try {
            READ_TIMOSCHENKO_DATA(t);
            // Reached only when the read returns normally. It records a failure without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << "no stop for " << c.message;
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_NE(stop.message.find(c.message), std::string::npos) << stop.message;
        }
    }
}

TEST(BeamSections, MissingFileStopsAndIncompleteBlockReadsNothing) {
    core::GLOBAL_VARS_INIT();
    {
        CapturedMessages messages;
        try {
            // File name and set are both given, so the block is complete and the file is really
            // opened.
            read_block("filename no_such_file.st ;\nset 1 1 ;\n");
            ADD_FAILURE() << "no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.message, "*** ERROR ***  opening timoschenko data file no_such_file.st - ERROR");
        }
    }
    CapturedMessages messages;
    // Without a set line the block is incomplete, so the missing file is never opened: the result
    // is messages and an empty table, not a stop.
    const auto t = read_block("filename no_such_file.st ;\nunknown 3 ;\n");
    EXPECT_TRUE(messages.has("*** ERROR ***  in command line 2 Masterfile name: "));
    EXPECT_TRUE(messages.has("*** ERROR *** Not all needed timoschenko commands present - error"));
    EXPECT_TRUE(t.ROW.empty());
    // A set line with one value is refused and the rest of the sub-block passed over.
    CapturedMessages m2;
    read_block("set 1 ;\nfilename x ;\n");
    EXPECT_TRUE(m2.has("*** ERROR ***  in command line 1"));
    // A refused line ends the sub-block before the completeness check, so that message must not
    // appear. The separate capture matters, because the block before this one did produce it.
    EXPECT_FALSE(m2.has("Not all needed"));
}

TEST(DistributedDamping, TableIsScaledAndCheckedRowByRow) {
    struct Case {
        std::string body;
        bool complete;
        std::vector<std::string> messages;
    } cases[] = {
        {"nsec 3 ;\nsec 0 1 2 3 ;\nsec 5 4 5 6 ;\nsec 10 7 8 9 ;\n", true,
         {"damping_posdef_dist input commands read with succes"}},
        {"sec 0 1 2 3 ;\n", false,
         {"*** ERROR *** Error in damping_posdef_dist element data command - ndata not specifyed before data",
          "*** ERROR ***  in command line 1"}},
        {"nsec 1 ;\nsec 0 1 2 3 ;\nsec 1 1 2 3 ;\n", true,
         {"*** ERROR *** More input sections rows than specified in nsec", "*** ERROR ***  in command line 3"}},
        {"nsec 2 ;\nsec -1 1 2 3 ;\n", false, {"*** ERROR *** Z in damping_posdef_dist element section 1 <0.0 - Error"}},
        {"nsec 3 ;\nsec 0 1 2 3 ;\nsec 0 1 2 3 ;\nsec 1 1 2 3 ;\n", true,
         {"*** ERROR **** Z in damping_posdef_dist element section data not continously increasing - Error",
          "damping_posdef_dist input commands read with succes"}},
        {"nsec 3 ;\nsec 0 1 2 3 ;\n", false, {"*** ERROR *** Not all needed damping_posdef_dist commands present - error"}},
        {"nsec x ;\nsec 0 1 2 3 ;\n", false, {"*** ERROR ***  in command line 1"}},
        {"nsec 2 ;\nsec 0 1 2 3 ;\nsec 1 1 2 ;\n", false, {"*** ERROR ***  in command line 3"}},
    };
    // The complete flag means that the promised rows were read, not that they were free of errors:
    // one row too many, or two rows at the same z, gives an error message and still leaves it
    // true.
    for (const Case& c : cases) {
        CapturedMessages messages;
        ScratchDir dir;
        OpenCommandFile cf(dir.write("d.vrc", c.body + "end ;\nafter ;\n"));
        damping_input_type d;
        DAMPING_INPUT(cf.mf, d);
        EXPECT_EQ(cf.next().word[1], "after") << c.body;
        EXPECT_EQ(d.complete, c.complete) << c.body;
        // Looks only for the listed messages; further ones do not fail a case.
        for (const auto& m : c.messages) EXPECT_TRUE(messages.has(m)) << c.body << " -> " << m;
    }
    CapturedMessages messages;
    ScratchDir dir;
    // The first case is read again for its values: z of 0, 5 and 10 divided by the last one gives
    // 0, 0.5 and 1, while the damping columns are not scaled and the 9 stays 9.
    OpenCommandFile cf(dir.write("d.vrc", cases[0].body + "end ;\n"));
    damping_input_type d;
    DAMPING_INPUT(cf.mf, d);
    ASSERT_EQ(d.NSEC, 3);
    EXPECT_DOUBLE_EQ(d.SEC[1][0], 0.5);
    EXPECT_DOUBLE_EQ(d.SEC[2][0], 1.0);
    EXPECT_DOUBLE_EQ(d.SEC[2][3], 9.0);
}
