// Line types from line-characteristics files: finding the wanted characteristic, the rows that
// belong to it, and the pull of the line on its fairlead.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/brennic/mooringlinetype_mimosa.hpp"

using namespace ardvane;
using namespace ardvane::brennic;

namespace {

// Three characteristics, numbered 1, 30 and 2; the rows of number 2 are the three lines after
// its headings (one of seven numbers) up to the line of four numbers.
constexpr const char* CHARACTERISTICS = R"(Mooring line characteristics
Line characteristics number:  1
 Horizontal    Line      Horizontal   Vertical   Line
 distance      tension   force        force      length
 [m]           [kN]      [kN]         [kN]       [m]
 ------------------------------------------------------
   80.0        100.0      90.0        1.0        2.0
  120.0        200.0     150.0        1.0        2.0

Line characteristics number:     30  (a spare)
h
h
h
h
   10 1 1 0 0
Line characteristics number: 2
h
h
h
h
   60, 300, 200, 7, 8
  100  500  300  9 10 11 12
  140  700  400  1  1
  160  800  500  1
  180  900  600  1  1
)";

class LineTypeTest : public ::testing::Test {
protected:
    plugin_test::ScratchDir dir;
    plugin_test::InDir in{dir.dir()};
    plugin_test::CapturedConsole console;
    void SetUp() override {
        reset_mooringlinetype_state();
        dir.write("chars.txt", CHARACTERISTICS);
    }
    mooringlinetype_mimosa_type& load(const std::string& file, const std::string& number) {
        mooringlinetype_mimosa_type& lt = MOORINGLINETYPE_MIMOSA_ADD();
        const std::string words[4] = {"LINETYPE_MIMOSA", "MIMOSA", file, number};
        MOORINGLINETYPE_MIMOSA_INTERPRET_LINE(lt, words);
        return lt;
    }
};

const std::vector<std::string> READ_ERROR = {"Error while interpreting line",
                                             "Subroutine MOORINGLINETYPE_MIMOSA_INTERPRET_LINE"};

}  // namespace

TEST_F(LineTypeTest, TheWantedCharacteristicAndOnlyItsRows) {
    const struct {
        const char* number;
        std::vector<std::vector<double>> rows;
    } cases[] = {
        {"2", {{60, 300, 200, 7, 8}, {100, 500, 300, 9, 10}, {140, 700, 400, 1, 1}}},
        {"1", {{80, 100, 90, 1, 2}, {120, 200, 150, 1, 2}}},
        {"30", {{10, 1, 1, 0, 0}}},
        {"3", {}},  // "30" is not 3: no table, and no message
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const mooringlinetype_mimosa_type& lt = load("chars.txt", c.number);
        ASSERT_EQ(lt.table.nrows, static_cast<int>(c.rows.size()));
        if (!c.rows.empty()) {
            EXPECT_EQ(lt.table.ncols, 5);
        }
        for (int r = 1; r <= lt.table.nrows; ++r)
            for (int col = 1; col <= 5; ++col)
                EXPECT_EQ(lt.table.at(r, col), c.rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(col - 1)]);
    }
    EXPECT_TRUE(console.lines.empty());
    // Each line type keeps its own table.
    EXPECT_EQ(mooringlinetype_state().types.front().table.at(3, 2), 700.0);
}

// Tension T and horizontal force H [kN] give the pull (-1000 H, -1000 sqrt(T^2 - H^2), 0) N; the
// end rows hold outside the distances of the table.
TEST_F(LineTypeTest, PullOnTheFairlead) {
    mooringlinetype_mimosa_type& lt = load("chars.txt", "2");
    const struct {
        double x, T, H;
    } cases[] = {{100.0, 500, 300}, {20.0, 300, 200}, {80.0, 400, 250}, {1000.0, 700, 400}};
    for (const auto& c : cases) {
        double f[3] = {1, 1, 1};
        MOORINGLINETYPE_MIMOSA_GETFRC(lt, c.x, f);
        EXPECT_DOUBLE_EQ(f[0], -1000.0 * c.H) << c.x;
        EXPECT_DOUBLE_EQ(f[1], -1000.0 * std::sqrt(c.T * c.T - c.H * c.H)) << c.x;
        EXPECT_EQ(f[2], 0.0);
        EXPECT_DOUBLE_EQ(lt.last_tension, c.T);
    }
    double f[3];
    MOORINGLINETYPE_MIMOSA_GETFRC(lt, 100.0, f);
    EXPECT_DOUBLE_EQ(f[0], -300000.0);
    EXPECT_DOUBLE_EQ(f[1], -400000.0);
}

// A file that cannot be opened or a number that is not an integer: two console lines, no rows,
// and the caller goes on.
TEST_F(LineTypeTest, UnreadableSourcesAreReported) {
    for (const auto& [file, number] : {std::pair{"missing.txt", "2"}, std::pair{"chars.txt", "two"}}) {
        console.lines.clear();
        EXPECT_EQ(load(file, number).table.nrows, 0);
        EXPECT_EQ(console.lines, READ_ERROR);
    }
}

// A row whose tension is below its horizontal force has no vertical component: refused.
TEST_F(LineTypeTest, TensionBelowHorizontalForceIsRefused) {
    dir.write("bad.txt", "Line characteristics number: 4\nh\nh\nh\nh\n 50 100 100 0 0\n 60 100 120 0 0\n");
    try {
        load("bad.txt", "4");
        FAIL() << "no error";
    } catch (const plugins::plugin_error& e) {
        EXPECT_STREQ(e.what(), "*** ERROR *** bad.txt, line 7: the tension is below its horizontal force (characteristic 4)");
    }
}

// Rows the lookup cannot use, and a table whose file ends inside a row, stop with the file and
// the line; a line that is not a row still ends the table, and a descending table is taken.
TEST_F(LineTypeTest, DamagedRowsAreRefused) {
    const std::string head = "Line characteristics number: 4\nh\nh\nh\nh\n 50 100 60 0 0\n";
    const struct {
        std::string rows;
        const char* message;  // nullptr: accepted
        int nrows;
    } cases[] = {
        {" 60 nan 70 0 0\n", "bad.txt, line 7: 'nan' is not a finite number", 0},
        {" 60 120 70 0 -INF\n", "bad.txt, line 7: '-INF' is not a finite number", 0},
        {" 60 1d999 70 0 0\n", "bad.txt, line 7: '1d999' is not a finite number", 0},
        {" 60 120 -5 0 0\n", "bad.txt, line 7: the horizontal force is negative", 0},
        {" 60 1e306 70 0 0\n", "bad.txt, line 7: the tension is too large: the pull in newtons is not a finite number", 0},
        {" 50 120 70 0 0\n", "bad.txt, line 7: the distances must increase, or decrease, strictly from row to row", 0},
        {" 60 120 70 0 0\n 55 130 80 0 0\n",
         "bad.txt, line 8: the distances must increase, or decrease, strictly from row to row", 0},
        {" 1e300 1e150 70 0 0\n",
         "bad.txt, line 7: the distance and forces lie too far from those of the row before: the interpolation "
         "between them is not a finite number",
         0},
        {" 60 120 70 0 0\n 70 140", "bad.txt, line 8: the file ends inside a row of five numbers: it is cut short", 0},
        // Not rows: the table ends there (a line of four numbers, a word, the end of the file).
        {" 60 120 70 0 0\n 70 140 80 0\n 80 160 90 0 0\n", nullptr, 2},
        {" 60 120 70 0 0\n end\n", nullptr, 2},
        {" 60 120 70 0 0", nullptr, 2},
        {" 40 120 70 0 0\n 30 140 80 0 0\n", nullptr, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        reset_mooringlinetype_state();
        dir.write("bad.txt", head + c.rows);
        try {
            EXPECT_EQ(load("bad.txt", "4").table.nrows, c.nrows);
            EXPECT_EQ(c.message, nullptr) << "accepted";
        } catch (const plugins::plugin_error& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), "*** ERROR *** " + std::string(c.message) + " (characteristic 4)");
        }
    }
    EXPECT_TRUE(console.lines.empty());
}
