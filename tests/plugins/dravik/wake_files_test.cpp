// A whole run through files: the parameter and initial-deficit files as the program writes
// them, the numbered profile files, the step files, the table's reading rules, and the
// parameter sets that are refused before any result file is created.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dravik_fixture.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/dravik/wake_files.hpp"

using namespace ardvane;
using namespace ardvane::dravik;
using dravik_test::numbers;
using dravik_test::Parameters;

namespace {

class WakeFilesTest : public ::testing::Test {
protected:
    plugin_test::ScratchDir dir;
    plugin_test::InDir in{dir.dir()};
    plugin_test::CapturedConsole console;

    // Writes the two input files and runs.
    void run(const Parameters& p, const std::string& deficit) {
        dir.write(PARAMETER_FILE, dravik_test::parameter_text(p));
        dir.write(p.deficit_file, deficit);
        DRAVIK_WAKE_MAIN();
    }
    std::string text(const std::string& name) const { return plugin_test::file_text(dir.path(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir.path(name)); }
    // Removes every file of the folder (the test runs inside it).
    void empty() const {
        for (const auto& f : std::filesystem::directory_iterator(dir.dir())) std::filesystem::remove_all(f.path());
    }
    // The profile of group i (numbered file i), without its header.
    std::vector<std::vector<double>> group(int i) const {
        auto rows = numbers(text(std::string(RESULT_FILE) + std::to_string(i)));
        rows.erase(rows.begin());
        return rows;
    }
};

std::string gaussian_deficit() { return dravik_test::deficit_text(dravik_test::gaussian_radii(), dravik_test::gaussian); }

}  // namespace

// Ten positions or a hundred: the numbered files end in 1, 10 and 100, each a header of "#"
// and the point count in 10 columns and one row per radial point; the step files one line
// per step.
TEST_F(WakeFilesTest, NumberedFilesAndStepFiles) {
    Parameters p;
    p.xmax = 0.2;
    p.positions.clear();
    for (int k = 1; k <= 100; ++k) p.positions.push_back(0.001 * k);
    p.channels = {1};
    run(p, gaussian_deficit());
    for (int i : {1, 10, 100}) {
        const std::string name = std::string(RESULT_FILE) + std::to_string(i);
        ASSERT_TRUE(exists(name)) << name;
        EXPECT_EQ(text(name).substr(0, 12), "#       500\n");
        EXPECT_EQ(group(i).size(), 500u);
    }
    EXPECT_FALSE(exists(std::string(RESULT_FILE) + "101"));
    const auto all = numbers(text(RESULT_FILE));
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all[0].size(), 100u);
    const auto steps = numbers(text(STEP_FILE)), averages = numbers(text(AVERAGE_FILE));
    ASSERT_EQ(steps.size(), 41u);  // x = 0, 0.005, ..., 0.2
    ASSERT_EQ(averages.size(), 41u);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        ASSERT_EQ(steps[k].size(), 17u);
        EXPECT_EQ(averages[k], (std::vector<double>{steps[k][0], steps[k][16], steps[k][14], steps[k][15]}));
    }
    ASSERT_EQ(console.lines.size(), 43u);  // the rows of the table, echoed, and the close
    EXPECT_EQ(console.lines.back(), "All wake files closed in DLL");
}

// Capture happens at the first step whose x lies beyond a position (strictly): a position at
// a visited x (0.01 = 2 dx) is taken one step later; groups follow the order in which the
// positions are passed, so descending positions fill them in reverse; a position never
// passed leaves zeros.
TEST_F(WakeFilesTest, PositionsAreCapturedWhenPassed) {
    Parameters p;
    p.xmax = 0.2;
    p.positions = {0.1, 0.01, 1.0};
    p.channels = {6};
    run(p, gaussian_deficit());
    // x is summed step by step: 2 dx is exactly 0.01, and 20 dx lands just above 0.1.
    auto passed = [](double pos) {
        double x = 0.0;
        while (!(x > pos)) x += 0.005;
        return x;
    };
    EXPECT_EQ(0.005 + 0.005, 0.01);
    EXPECT_EQ(group(1)[0][0], 0.015);
    EXPECT_EQ(passed(0.01), 0.015);
    EXPECT_EQ(group(2)[7][0], passed(0.1));
    EXPECT_EQ(group(3)[250][0], 0.0);
    EXPECT_EQ(numbers(text(RESULT_FILE))[0].size(), 2u);
}

// With xmax <= 0 the march makes its one step at x = 0; nothing captured leaves every row of
// "u-deriv-r.dat" empty.
TEST_F(WakeFilesTest, OneStepWhenXmaxIsNotPositive) {
    Parameters p;
    p.xmax = -1.0;
    run(p, gaussian_deficit());
    EXPECT_EQ(numbers(text(STEP_FILE)).size(), 1u);
    EXPECT_EQ(text(RESULT_FILE), std::string(500, '\n'));
}

// A negative first value drops the rows before it and restarts the numbering; at the end of
// the file it leaves the table as it was. Only 600 rows are read. A name is cut to 50
// characters.
TEST_F(WakeFilesTest, InitialTableRules) {
    const struct {
        std::string rows;
        int nrows;
        double first_r, last_r;
    } cases[] = {
        {"-1 9 9\n1 0.0 0.7\n2 1.0 0.8\n3 2.0 1.0\n", 3, 0.0, 2.0},
        {"1 0.0 0.1\n2 0.5 0.2\n-1 9 9\n1 0.0 0.7\n2 3.0 1.0\n", 2, 0.0, 3.0},
        {"1 0.0 0.7\n2 1.0 0.8\n3 2.0 1.0\n-5 0 0\n", 3, 0.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        Parameters p;
        p.xmax = 0.0;
        run(p, c.rows);
        const DravikState& s = dravik_state();
        EXPECT_EQ(s.nrows, c.nrows);
        EXPECT_EQ(s.table_r[0], c.first_r);
        EXPECT_EQ(s.table_r[static_cast<std::size_t>(c.nrows - 1)], c.last_r);
        EXPECT_EQ(s.table_u[0], 0.7);
    }
    std::string many;
    for (int i = 1; i <= 700; ++i) many += std::to_string(i) + " " + std::to_string(0.01 * i) + " 0.9\n";
    Parameters p;
    p.xmax = 0.0;
    p.deficit_file = std::string(50, 'd') + "_and_beyond.dat";
    dir.write(PARAMETER_FILE, dravik_test::parameter_text(p));
    dir.write(std::string(50, 'd'), many);
    DRAVIK_WAKE_MAIN();
    EXPECT_EQ(dravik_state().nrows, 600);
    EXPECT_EQ(dravik_state().params.deficit_file, std::string(50, 'd'));
}

// Parameter sets that cannot run stop with a message before any result file exists (and
// without creating the initial-deficit file).
TEST_F(WakeFilesTest, RefusalsComeBeforeAnyResultFile) {
    const std::string deficit = gaussian_deficit();
    auto with = [](auto change) {
        Parameters p;
        change(p);
        return p;
    };
    const std::string head = "*** ERROR *** ";
    const struct {
        Parameters p;
        std::string text;  // the file's text in place of the parameters, when not empty
        bool deficit;      // the initial-deficit file is written
        std::string error;
    } cases[] = {
        {with([](Parameters& p) { p.dr = 0.008; }), "", true, "dr too small - increase to e.g.0.01"},
        {with([](Parameters& p) { p.dr = 2.0; }), "", true,
         head + "Wake deficit: dr = 2 leaves fewer than 5 radial points within 5 radii"},
        {with([](Parameters& p) { p.dx = 0.0; }), "", true, head + "Wake deficit: dx = 0 must be positive"},
        {with([](Parameters& p) { p.positions.assign(201, 1.0); }), "", true,
         head + "wake-vel-inparam.dat, line 10: the number of positions 201 is not within 0 to 200"},
        {with([](Parameters& p) { p.channels.assign(201, 1); }), "", true,
         head + "wake-vel-inparam.dat, line 12: the number of channels 201 is not within 0 to 200"},
        {with([](Parameters& p) { p.channels = {7, 11}; }), "", true,
         head + "wake-vel-inparam.dat, line 14: channel 11 is not within 1 to 10"},
        {with([](Parameters& p) {
             p.positions.assign(200, 1.0);
             p.channels.assign(6, 1);
         }),
         "", true, head + "Wake deficit: 200 positions of 6 channels make more than 1000 profiles"},
        {with([](Parameters& p) { p.radius_column = 4; }), "", true,
         head + "wake-vel-inparam.dat, line 7: the radius column 4 and the deficit column 3 must lie within 1 to 20, "
                "the radius column not behind the deficit column"},
        {Parameters{}, "deficit.dat\n abc\n", true,
         head + "wake-vel-inparam.dat, line 2: k2: cannot read 'abc' as the value asked for"},
        {Parameters{}, "deficit.dat\n 0.01\n", true, head + "wake-vel-inparam.dat, line 2: k1: a value is missing"},
        {Parameters{}, "", false, head + "Wake deficit: the initial-deficit file deficit.dat does not exist"},
        {Parameters{}, "-", true, "error in opening FILE = wake-vel-inparam.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        empty();
        if (c.text != "-") dir.write(PARAMETER_FILE, c.text.empty() ? dravik_test::parameter_text(c.p) : c.text);
        if (c.deficit) dir.write("deficit.dat", deficit);
        try {
            DRAVIK_WAKE_MAIN();
            ADD_FAILURE() << "no refusal";
        } catch (const plugins::plugin_error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
        EXPECT_FALSE(exists(RESULT_FILE));
        EXPECT_FALSE(exists(STEP_FILE));
        EXPECT_EQ(exists("deficit.dat"), c.deficit);
    }
    // A table of negative rows only has no profile.
    empty();
    dir.write(PARAMETER_FILE, dravik_test::parameter_text(Parameters{}));
    dir.write("deficit.dat", "-1 0 0\n-2 0 0\n");
    EXPECT_THROW(DRAVIK_WAKE_MAIN(), plugins::plugin_error);
    EXPECT_FALSE(exists(RESULT_FILE));
}
