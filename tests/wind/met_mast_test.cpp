/*
 * Drives the met mast wind model from a generated command file through to the wind at a point. The
 * fixture writes a wind block with no mean wind, so what comes back is the mast's contribution
 * alone. Each test reads the block, calls init() where wind values or stored rows are wanted, and
 * then samples or inspects the shared wind state. That state and the collected messages outlive a
 * single read, so they are reset between cases within a test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/command_file_fixture.hpp"
#include "wind/met_mast.hpp"
#include "wind/wind_fixture.hpp"
#include "wind/wind_input.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::WindTest;

class MetMast : public WindTest {
protected:
    void SetUp() override {
        WindTest::SetUp();
        // From here on bare names such as w.vrc and mast.txt refer to the scratch directory, which
        // the reader, init() and std::remove below rely on.
        in_dir_ = std::make_unique<InDir>(dir_.dir());
    }
    void TearDown() override {
        in_dir_.reset();
        WindTest::TearDown();
    }
    // A wind block without mean wind and the met-mast sub-block `sub` (empty: none).
    void read(const std::string& sub, const std::string& file = "mast.txt") {
        // `sub` must end each of its lines with a newline, since it is pasted straight in front of
        // the end line. Only the commands are read here; the data file is not opened until init(),
        // so it may be written after this call.
        dir_.write("w.vrc", "begin wind;\n density 1.225;\n wsp 10;\n tint 0;\n horizontal_input 0;\n"
                            " windfield_rotations 0 0 0;\n center_pos0 0 0 -50;\n turb_format 0;\n shear_format 0 0;\n"
                            " tower_shadow_method 0;\n met_mast_wind " + file + ";\n" +
                                (sub.empty() ? "" : " begin met_mast_wind;\n" + sub + " end met_mast_wind;\n") +
                                "end wind;\nexit;\n");
        OpenCommandFile f("w.vrc");
        f.next();
        WINDINPUT(f.mf);
    }
    // The added wind (u along the wind = global y, v lateral = global x) at height z, time t.
    Vec3 wind_at(double t, double z) {
        set_time(t);
        const Vec3 g = at(Vec3(3, 7, z));
        // Swaps the horizontal axes and flips z, because global z points down: heights above
        // ground are negative and an upward wind comes out positive.
        return Vec3(g[1], g[0], -g[2]);
    }
    ScratchDir dir_;
    std::unique_ptr<InDir> in_dir_;
};

namespace {
// Levels run upward, so z falls from -10 to -80. With deltat 1 and the first row at t = 0, row k
// belongs to t = k - 1.
const std::string kLevels = "  deltat 1;\n  components 2;\n  nlevels 3;\n  level 1 -10;\n  level 2 -40;\n  level 3 -80;\n";
// Rows k = 1 .. 5; level l holds u = 10 k + l, v = k + 0.1 l.
std::string mast_rows() {
    std::string s = "# mast data\n   # u v per level\n";
    for (int k = 1; k <= 5; ++k) {
        // Commas and blanks are mixed as separators within a row; row 3 starts "31, 3.1 32, 3.2"
        // up to the number of decimals.
        for (int l = 1; l <= 3; ++l) s += std::to_string(10 * k + l) + ", " + std::to_string(k + 0.1 * l) + " ";
        s += "\n";
    }
    return s;
}
}  // namespace

TEST_F(MetMast, InterpolatesInTimeAndHeightAndHoldsTheEdges) {
    dir_.write("mast.txt", mast_rows());
    read(kLevels);
    EXPECT_TRUE(messages.has("Met_mast_wind commands read with succes"));
    EXPECT_TRUE(messages.has("Wind commands read with succes"));
    init();
    EXPECT_TRUE(messages.has("Succes opening mast.txt"));
    // The two header lines, one of them indented, do not count as rows.
    EXPECT_EQ(wind().MMWD->nrows, 5);
    // At a row time and a level height: the stored values (row 3 at t = 2, level 2).
    Vec3 v = wind_at(2.0, -40);
    EXPECT_NEAR(v[0], 32.0, 1e-5);
    EXPECT_NEAR(v[1], 3.2, 1e-5);
    EXPECT_NEAR(v[2], 0.0, 1e-12);
    // Half-way in time and height: the mean of the four corners.
    EXPECT_NEAR(wind_at(2.5, -25)[0], (31 + 32 + 41 + 42) / 4.0, 1e-5);
    // t = 2.5 lies between rows 3 and 4, and z = -25 midway between levels 1 and 2, giving 3.65
    // here and 36.5 for u.
    EXPECT_NEAR(wind_at(2.5, -25)[1], (3.1 + 3.2 + 4.1 + 4.2) / 4.0, 1e-5);
    // Before the first row, after the last, below the lowest level and above the highest.
    EXPECT_NEAR(wind_at(-1.0, -40)[0], 12.0, 1e-5);
    EXPECT_NEAR(wind_at(100.0, -40)[0], 52.0, 1e-5);
    EXPECT_NEAR(wind_at(2.0, 0.0)[0], 31.0, 1e-5);
    EXPECT_NEAR(wind_at(2.0, -200.0)[0], 33.0, 1e-5);
    // Row 4 holds 43 at t = 3 and row 5 holds 53 at t = 4, so a quarter of the step adds 2.5.
    EXPECT_NEAR(wind_at(3.25, -200.0)[0], 43.0 + 2.5, 1e-5);  // one level: linear in time

    // One component: only u changes.
    reset_wind_state();
    // Read while mast.txt still has the old three-level rows; the new content only has to be there
    // before init().
    read("  deltat 1;\n  components 1;\n  nlevels 1;\n  level 1 -10;\n");
    dir_.write("mast.txt", "5\n6\n");
    init();
    v = wind_at(0.5, -10);
    EXPECT_NEAR(v[0], 5.5, 1e-5);
    EXPECT_NEAR(v[1], 0.0, 1e-12);
}

TEST_F(MetMast, DataFileRowsAndTheExampleRow) {
    // Three comment lines and 600 rows.
    std::string text = "# a\n#b\n  # c\n";
    for (int k = 0; k < 600; ++k) text += "8.1, 0.2, 9.0, 0.3, 9.6, 0.1\n";
    dir_.write("mast.txt", text);
    read(kLevels);
    init();
    const met_mast_type& m = *wind().MMWD;
    EXPECT_EQ(m.nrows, 600);
    // Indexed by level, then row, both from 0. The third component stays 0 because kLevels asks
    // for two.
    EXPECT_EQ(m.LEVEL[0][599], (std::array<float, 3>{8.1f, 0.2f, 0.0f}));
    EXPECT_EQ(m.LEVEL[1][0], (std::array<float, 3>{9.0f, 0.3f, 0.0f}));
    EXPECT_EQ(m.LEVEL[2][17], (std::array<float, 3>{9.6f, 0.1f, 0.0f}));
}

TEST_F(MetMast, SubBlockChecks) {
    struct Case {
        std::string sub;
        // Expected number of four-star error lines. One level out of upward order gives three of
        // them plus a single "in command line" error, yet the sub-block still closes with its
        // success line.
        int height_lines;
        const char* closing;  // the final line, or "" when none comes
    };
    const Case cases[] = {
        {"  deltat 1;\n  components 1;\n  nlevels 3;\n  level 1 -10;\n  level 2 -40;\n  level 3 -30;\n", 3,
         "Met_mast_wind commands read with succes"},
        {"  deltat 1;\n  components 1;\n  nlevels 3;\n  level 1 -40;\n  level 2 -10;\n  level 3 -80;\n", 3,
         "Met_mast_wind commands read with succes"},
        {"  deltat 1;\n  components 1;\n  nlevels 1;\n  level 1 5;\n", 0, ""},
        {"  components 1;\n  nlevels 1;\n  level 1 -5;\n", 0, "*** ERROR *** Not all needed met_mast_wind commands present - error"},
    };
    for (const Case& c : cases) {
        messages.lines.clear();
        reset_wind_state();
        read(c.sub);
        EXPECT_EQ(messages.count("*** ERROR **** "), c.height_lines) << c.sub;
        EXPECT_EQ(messages.count("*** ERROR ***  in command line "), c.height_lines ? 1 : 0) << c.sub;
        // An empty closing text also marks the case with a level at positive z, which draws a sign
        // warning instead.
        if (*c.closing) {
            EXPECT_TRUE(messages.has(c.closing)) << c.sub;
        } else {
            EXPECT_TRUE(messages.has("*** WARNING *** Z postion in met mast wind input >0.0 - Check sign conventions!"));
            EXPECT_FALSE(messages.has("met_mast_wind commands")) << c.sub;
        }
        EXPECT_TRUE(messages.has("Wind commands read with succes")) << c.sub;
    }
    // Level data before nlevels, and more levels than announced: the rest is passed over.
    for (const char* sub : {"  level 1 -10;\n  nlevels 1;\n", "  nlevels 1;\n  level 1 -10;\n  level 2 -20;\n"}) {
        messages.lines.clear();
        reset_wind_state();
        read(sub);
        // The first block gives a level before the count is known, the second gives level 2 when
        // only one was announced.
        EXPECT_TRUE(messages.has("*** ERROR ***  in met_mast_wind input - ")) << sub;
        EXPECT_FALSE(messages.has("met_mast_wind commands")) << sub;
        EXPECT_TRUE(messages.has("Wind commands read with succes")) << sub;
    }
}

TEST_F(MetMast, ModelsThatCannotContributeSaySoAndAddNothing) {
    struct Case {
        std::string sub;
        const char* file;  // content, or null for no file
        const char* message;
    };
    // In order: no file, no rows, fewer level lines than nlevels, a zero time step, and no
    // sub-block at all, since read() leaves it out for an empty string.
    const Case cases[] = {
        {kLevels, nullptr, "*** ERROR ***  opening met_mast_wind data file mast.txt - ERROR"},
        {kLevels, "# only a header\n", "has no data rows"},
        {"  deltat 1;\n  components 1;\n  nlevels 2;\n  level 1 -10;\n", "1 2\n", "1 level lines were given for 2 levels"},
        {"  deltat 0;\n  components 1;\n  nlevels 1;\n  level 1 -10;\n", "1\n", "deltat is not above zero"},
        {"", "1\n", "its sub-block is incomplete or missing"},
    };
    for (const Case& c : cases) {
        messages.lines.clear();
        reset_wind_state();
        // Removes the previous case's file, so that a null `file` means a missing one wherever it
        // stands in the table.
        std::remove("mast.txt");
        if (c.file) dir_.write("mast.txt", c.file);
        read(c.sub);
        init();
        EXPECT_TRUE(messages.has(c.message)) << c.sub << ::testing::PrintToString(messages.lines);
        EXPECT_EQ(messages.count("*** WARNING *** Met mast wind is not applied"), 1) << c.sub;
        // Exactly zero can be asked for, as the block has no mean wind and a mast that is not
        // applied adds nothing.
        EXPECT_EQ(wind_at(1.0, -20).norm(), 0.0) << c.sub;
    }
}
