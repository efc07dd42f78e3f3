#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/stop.hpp"
#include "wind/wind.hpp"
#include "wind/wind_fixture.hpp"
#include "wind/wind_shears.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::InDir;
using ardvane::testing::ScratchDir;
using ardvane::testing::WindTest;

namespace {
constexpr double deg = 3.141592653589793 / 180.0;
}

TEST_F(WindTest, WindFrameFollowsTheThreeAngles) {
    // Zero angles: wind x = global y, wind y = global x, wind z = -global z.
    mean_wind(10.0, SHEAR_CONSTANT, 0.0, Vec3(1, 2, 3));
    init();
    at(Vec3(1 + 4, 2 + 5, 3 + 6));
    EXPECT_FLOAT_EQ(wind_state().pos_w[0], 5.0f);
    EXPECT_FLOAT_EQ(wind_state().pos_w[1], 4.0f);
    EXPECT_FLOAT_EQ(wind_state().pos_w[2], -6.0f);
    const Vec3 v = at(Vec3(17, -3, -40));
    EXPECT_NEAR((v - Vec3(0, 10, 0)).norm(), 0.0, 1e-12);

    // The matrices are orthonormal and right-handed for any angles.
    Mat3 w2g, g2w;
    MAKE_TRANS_MATRICES(0.3, -0.2, 1.1, w2g, g2w);
    EXPECT_NEAR((g2w * w2g - Mat3::Identity()).norm(), 0.0, 1e-14);
    EXPECT_NEAR(g2w.determinant(), 1.0, 1e-14);
}

TEST_F(WindTest, FirstAngleTurnsTheWindAndSecondTiltsItWithHorizontalInput) {
    mean_wind(10.0, SHEAR_CONSTANT, 0.0);
    wind().windfield_rotations = Vec3(30 * deg, 0, 0);
    init();
    const Vec3 v = at(Vec3(3, 4, -5));
    // Turned from +y toward -x by 30 degrees.
    EXPECT_NEAR(v[0], -5.0, 1e-6);
    EXPECT_NEAR(v[1], 8.660254, 1e-6);
    EXPECT_NEAR(v[2], 0.0, 1e-12);

    reset_wind_state();
    mean_wind(10.0, SHEAR_CONSTANT, 0.0);
    wind().windfield_rotations = Vec3(0, 10 * deg, 0);
    wind().horizontal_input = -1;
    init();
    const Vec3 u = at(Vec3::Zero());
    EXPECT_NEAR(u.norm(), 10.0 / std::cos(10 * deg), 1e-5);  // 10.154266
    EXPECT_NEAR(std::hypot(u[0], u[1]), 10.0, 1e-5);
    EXPECT_LT(u[2], 0.0);  // a positive tilt blows upward (global z points down)

    // Horizontal input 1 is off: the given speed is the speed along the tilted wind.
    reset_wind_state();
    mean_wind(10.0, SHEAR_CONSTANT, 0.0);
    wind().windfield_rotations = Vec3(0, 10 * deg, 0);
    wind().horizontal_input = 1;
    init();
    EXPECT_NEAR(at(Vec3::Zero()).norm(), 10.0, 1e-5);
}

TEST_F(WindTest, MeanWindProfilesAgainstTheirLaws) {
    // Wind centre 100 m above the ground (global z points down), U = 8.
    const Vec3 centre(0, 0, -100);
    auto speed_at_height = [&](double h) { return at(Vec3(0, 0, -h))[1]; };
    struct Case {
        int shear;
        double param;
        double h;
        double expected;
    };
    const Case cases[] = {
        {SHEAR_POWERLAW, 0.14, 50, 7.260153},   // 8 (50/100)^0.14
        {SHEAR_POWERLAW, 0.14, 150, 8.467257},
        {SHEAR_POWERLAW, 0.14, 100, 8.0},
        {SHEAR_POWERLAW, 0.14, 0, 1.156352},    // ratio floored at 1e-6
        {SHEAR_POWERLAW, 0.14, -20, 1.156352},
        {SHEAR_LOGARITHMIC, 0.03, 50, 7.316400},  // 8 ln(50/0.03)/ln(100/0.03)
        {SHEAR_LOGARITHMIC, 0.03, 100, 8.0},
        {SHEAR_LINEAR, 0.1, 120, 10.0},         // 8 + 0.1 * 20
        {SHEAR_LINEAR, 0.1, 80, 6.0},
        {SHEAR_CONSTANT, 0.0, 3, 8.0},
        {SHEAR_NONE, 0.0, 50, 0.0},
    };
    for (const Case& c : cases) {
        reset_wind_state();
        mean_wind(8.0, c.shear, c.param, centre);
        init();
        EXPECT_NEAR(speed_at_height(c.h), c.expected, 2e-5) << "shear " << c.shear << " h " << c.h;
    }
    // The logarithmic law below the ground: ln(1e-6/z0) / ln(c_z/z0).
    reset_wind_state();
    mean_wind(8.0, SHEAR_LOGARITHMIC, 0.03, centre);
    init();
    EXPECT_NEAR(speed_at_height(-1), 8.0 * std::log(1e-6 / 0.03) / std::log(100 / 0.03), 1e-4);
}

TEST_F(WindTest, ScaleTimeStartBeyondTheRunStops) {
    wind().scale_time_start = 50.0;
    EXPECT_THROW(init(40.0), StopRun);
    EXPECT_TRUE(messages.has("*** ERROR *** Turbulence scale_time_start > simulation length"));
}

// ---- User tables ----------------------------------------------------------------------------

namespace {

// A table file of nv x nw points: the v, u and w tables (row k: vertical point k), then the
// lateral and vertical coordinates, each after a text line.
std::string table_file(const std::string& v, const std::string& u, const std::string& w, const std::string& lat,
                       const std::string& vert, const std::string& counts) {
    return "user table, comment line\n" + counts + "\nv table\n" + v + "u table\n" + u + "w table\n" + w +
           "lateral coordinates\n" + lat + "vertical coordinates\n" + vert;
}

}  // namespace

TEST_F(WindTest, UserShearTableInterpolatesAndExtrapolatesFromTheEdgeCell) {
    ScratchDir dir;
    InDir here(dir.dir());
    // One cell: lateral -10 .. 10, vertical 90 .. 110 (heights, the wind centre at 100 m);
    // u corners (y, z): (lo, lo) 1, (hi, lo) 2, (lo, hi) 3, (hi, hi) 4, so u = 2.5 + y/20 + z/10
    // with y, z measured from the cell centre. Rows may run over two lines and carry comments.
    dir.write("shear.txt", table_file("0 0\n0,0\n", "1 2   row 1\n3\n 4 row 2\n", "0 0\n0 0\n",
                                      "-10\n10  y\n", "90\n110\n", "2 2"));
    mean_wind(10.0, SHEAR_NONE, 0.0, Vec3(0, 0, -100));
    wind().user_shear.declared = true;
    wind().user_shear.filename = "shear.txt";
    init();
    EXPECT_TRUE(messages.has("Succes opening shear.txt"));
    auto u_at = [&](double lateral, double height) { return at(Vec3(lateral, 0, -height))[1]; };
    EXPECT_NEAR(u_at(0, 100), 25.0, 1e-5);  // 2.5 U at the centre
    EXPECT_NEAR(u_at(-10, 90), 10.0, 1e-5);
    EXPECT_NEAR(u_at(10, 110), 40.0, 1e-5);
    EXPECT_NEAR(u_at(5, 95), 10.0 * (2.5 + 0.25 - 0.5), 1e-5);
    EXPECT_EQ(messages.count("Out of limits"), 0);

    // 10 m beyond the last lateral point: linear from the edge cell, one message per lookup.
    EXPECT_NEAR(u_at(20, 100), 35.0, 1e-5);
    EXPECT_EQ(messages.count("*** ERROR *** Out of limits in user defined shear field - limit value used"), 1);
    EXPECT_NEAR(u_at(0, 130), 55.0, 1e-5);
    EXPECT_EQ(messages.count("Out of limits in user defined shear field"), 2);
}

TEST_F(WindTest, UniformUserShearTableIsTheConstantProfile) {
    ScratchDir dir;
    InDir here(dir.dir());
    dir.write("ones.txt", table_file("0 0 0\n0 0 0\n", "1 1 1\n1 1 1\n", "0 0 0\n0 0 0\n", "-50\n0\n50\n",
                                     "0\n200\n", "3 2"));
    // Turbulence-intensity table: factors 0.5, 2, 3 everywhere.
    dir.write("ti.txt", table_file("2 2\n2 2\n", "0.5 0.5\n0.5 0.5\n", "3 3\n3 3\n", "-50\n50\n", "0\n200\n", "2 2"));
    mean_wind(9.0, SHEAR_NONE, 0.0, Vec3(0, 0, -100));
    wind().windfield_rotations = Vec3(20 * deg, 0, 0);
    declare(wind().user_shear, "ones.txt");
    declare(wind().user_shear_turb, "ti.txt");
    init();
    for (const Vec3& p : {Vec3(0, 0, -100), Vec3(30, 5, -10), Vec3(-40, 0, -190)}) {
        const Vec3 v = at(p);
        EXPECT_NEAR(v.norm(), 9.0, 1e-5);
        EXPECT_NEAR(v[0], -9.0 * std::sin(20 * deg), 1e-5);
    }
    EXPECT_EQ(wind_state().turb_factors, (std::array<float, 3>{0.5f, 2.0f, 3.0f}));
    EXPECT_EQ(messages.count("Out of limits"), 0);
    // Beyond both grids (200 m aside) each table says so at every lookup and extrapolates its
    // edge cell.
    for (int k = 1; k <= 2; ++k) {
        EXPECT_NEAR(at(Vec3(200, 0, -100)).norm(), 9.0, 1e-5);
        EXPECT_EQ(messages.count("*** ERROR *** Out of limits in user defined shear field - limit value used"), k);
        EXPECT_EQ(messages.count("Out of limits in user defined turbulence shear field - limit value used"), k);
    }
    EXPECT_EQ(wind_state().turb_factors, (std::array<float, 3>{0.5f, 2.0f, 3.0f}));
}

TEST_F(WindTest, UnusableUserTablesStopTheRunNamingTheFile) {
    ScratchDir dir;
    InDir here(dir.dir());
    struct Case {
        const char* name;
        std::string content;  // empty: no file
        const char* message;
    };
    const Case cases[] = {
        {"missing.txt", "", "*** ERROR ***  opening user defined shear file missing.txt"},
        {"narrow.txt", table_file("0 0\n", "1 1\n", "0 0\n", "-1\n1\n", "5\n", "2 1"), "narrow.txt"},
        {"short.txt", table_file("0 0\n0 0\n", "1 1\n1 1\n", "0 0\n0 0\n", "-1\n1\n", "5\n", "2 2"), "short.txt"},
        {"bad.txt", table_file("0 0\n0 0\n", "1 x\n1 1\n", "0 0\n0 0\n", "-1\n1\n", "5\n6\n", "2 2"), "line 7"},
        {"unsorted.txt", table_file("0 0\n0 0\n", "1 1\n1 1\n", "0 0\n0 0\n", "1\n-1\n", "5\n6\n", "2 2"),
         "coordinates must increase"},
    };
    for (const Case& c : cases) {
        messages.lines.clear();
        reset_wind_state();
        if (!c.content.empty()) dir.write(c.name, c.content);
        declare(wind().user_shear, c.name);
        EXPECT_THROW(init(), StopRun) << c.name;
        EXPECT_TRUE(messages.has(c.message)) << c.name << ::testing::PrintToString(messages.lines);
    }
    messages.lines.clear();
    reset_wind_state();
    declare(wind().user_shear_turb, "missing.txt");
    EXPECT_THROW(init(), StopRun);
    EXPECT_TRUE(messages.has("*** ERROR *** Error opening user defined turbulence shear file missing.txt"));
}
