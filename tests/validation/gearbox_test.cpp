// Planetary stages of the drivetrain library (trandel.so, found beside the program by the name
// trandel.dll) turning inside the program's time loop: alone, and chained in a drivetrain of
// its gear constraints.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "results/hdf5_reader.hpp"
#include "validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The channels of a gtsdf64 result file: rows x channels, and the time of each row.
struct Series {
    std::vector<hsize_t> dims;
    std::vector<double> values;
    double t0 = 0.0, dt = 0.0;
    explicit Series(const std::filesystem::path& file) {
        ardvane::testing::H5Reader r(file.string());
        EXPECT_TRUE(r.ok()) << file;
        if (!r.ok()) return;
        dims = r.dims("block0000/data");
        values = r.doubles("block0000/data");
        t0 = r.attr_double("block0000", "time_start");
        dt = r.attr_double("block0000", "time_step");
    }
    hsize_t rows() const { return dims.empty() ? 0 : dims[0]; }
    double time(hsize_t row) const { return t0 + static_cast<double>(row) * dt; }
    double channel(hsize_t row, int k) const { return values[row * dims[1] + static_cast<hsize_t>(k - 1)]; }
};

}  // namespace

// With no load and the sun at G times the carrier speed, the mesh stays undeflected
// (e = q7 - q9/G = 0) and the ring spring unloaded, so every rate stays as it started: carrier
// 2 rad/s, ring 0, sun 8 rad/s (esys channels 10-12). The frame neither moves nor turns: AMAT
// (channels 16-24, by columns) stays the rotation by 30 deg about x. Channels 7 and 9 grow
// linearly, which the scheme integrates exactly.
TEST(Gearbox, FreeStageKeepsItsSpeedsAndFrame) {
    ModelRun run("gearbox");
    ASSERT_EQ(run.run("gearbox.vrc"), 0) << run.output();
    const Series r(run.dir() / "res/gearbox.hdf5");
    ASSERT_EQ(r.dims, (std::vector<hsize_t>{1000, 24}));  // the gearbox's channels
    EXPECT_DOUBLE_EQ(r.t0, 0.01);
    EXPECT_DOUBLE_EQ(r.dt, 0.01);
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    const double frame[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    auto channel = [&](hsize_t row, int k) { return r.channel(row, k); };
    for (hsize_t i = 0; i < r.rows(); ++i) {
        const double t = r.time(i);
        ASSERT_NEAR(channel(i, 10), 2.0, 2e-9) << t;
        ASSERT_NEAR(channel(i, 11), 0.0, 1e-9) << t;
        ASSERT_NEAR(channel(i, 12), 8.0, 8e-9) << t;
        ASSERT_NEAR(channel(i, 7), 2.0 * t, 1e-9 * 2.0 * t) << t;
        ASSERT_NEAR(channel(i, 9), 8.0 * t, 1e-9 * 8.0 * t) << t;
        for (int k : {1, 2, 3, 4, 5, 6, 8}) ASSERT_EQ(channel(i, k), 0.0) << t << " channel " << k;
        for (int k = 0; k < 9; ++k) ASSERT_NEAR(channel(i, 16 + k), frame[k], 1e-12) << t << " channel " << 16 + k;
    }
}

// Data the stage cannot run with stop the program with code 1 and the library's line.
TEST(Gearbox, RefusedDataStopsTheRun) {
    const struct {
        const char* from;
        const char* to;
        const char* line;
    } cases[] = {
        {"data 4;         G", "data 0;         G", "*** ERROR *** trandel: the gear ratio (data line 2) must not be 0"},
        {"ndata 11;", "ndata 10;", "*** ERROR *** trandel: 11 data lines are needed (ndata 11), 10 given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ModelRun run("gearbox");
        run.replace("gearbox.vrc", c.from, c.to);
        EXPECT_EQ(run.run("gearbox.vrc"), 1);
        EXPECT_NE(run.output().find(c.line), std::string::npos) << run.output();
        EXPECT_FALSE(std::filesystem::exists(run.dir() / "res/gearbox.hdf5"));
    }
}

// Stage A (ratio 5) has its carrier turned at 1 rad/s by a crank on a bearing3 through a
// constraint96, stage B (ratio 5) has A's sun as its carrier (esysesys96); both frames are
// held on a clamped post (constraint94 and a constraint96 on the frame). The gears start at
// rest; once the start has rung out, without load on B's sun the meshes carry no torque and
// the rings are at rest, so sun = G carrier: A's sun turns at 5 rad/s and B's at 25 rad/s
// (esys channels 10-12 of each stage).
TEST(Gearbox, TwoStagesChainedByGearConstraints) {
    ModelRun run("drivetrain");
    ASSERT_EQ(run.run("drivetrain.vrc"), 0) << run.output();
    const Series r(run.dir() / "res/drivetrain.hdf5");
    ASSERT_EQ(r.dims, (std::vector<hsize_t>{400, 50}));  // stage A, stage B, the crank's angle and speed
    int checked = 0;
    for (hsize_t i = 0; i < r.rows(); ++i) {
        const double t = r.time(i);
        if (t < 2.0 - 1e-9) continue;
        ++checked;
        ASSERT_NEAR(r.channel(i, 50), 1.0, 1e-9) << t;        // the crank
        ASSERT_NEAR(r.channel(i, 10), 1.0, 1e-4) << t;        // A's carrier
        ASSERT_NEAR(r.channel(i, 12), 5.0, 5.0 * 1e-4) << t;  // A's sun
        ASSERT_NEAR(r.channel(i, 24 + 10), 5.0, 5.0 * 1e-4) << t;    // B's carrier: A's sun
        ASSERT_NEAR(r.channel(i, 24 + 12), 25.0, 25.0 * 1e-4) << t;  // B's sun
        ASSERT_LT(std::abs(r.channel(i, 11)), 1e-4) << t;      // the shared ring
        ASSERT_LT(std::abs(r.channel(i, 24 + 11)), 1e-4) << t;
    }
    EXPECT_EQ(checked, 201);
}

// The drivetrain with stage A's frame held by its constraint96 to the crank instead of the
// post: the frame turns with the crank at w = 1 rad/s about its shaft axis (global y), from
// rest, so the first steps ring in. The library integrates the frame's Euler parameters from
// the frame rate the program hands it (the rates of states 4-6), the program integrates the
// same rate into state 5: both follow the crank's angle w t. AMAT (channels 16-24, by
// columns) is the rotation R_y(w t) within 2.5e-4 from the start and 2e-5 once the start has
// rung out (t >= 1 s); state 5 is w t within 1e-3 and 1e-4. The frame turns about y alone.
TEST(Gearbox, FrameTurnedByTheCrank) {
    ModelRun run("drivetrain");
    run.replace("drivetrain.vrc", "mbdy_node post last;\n      esys_node stage_a 0;\n      user 0 1 0;",
                "mbdy_node crank 1;\n      esys_node stage_a 0;\n      user 0 1 0;");
    ASSERT_EQ(run.run("drivetrain.vrc"), 0) << run.output();
    const Series r(run.dir() / "res/drivetrain.hdf5");
    ASSERT_EQ(r.rows(), 400u);
    for (hsize_t i = 0; i < r.rows(); ++i) {
        const double t = r.time(i), c = std::cos(t), s = std::sin(t);
        const bool ringing = t < 1.0 - 1e-9;
        const double frame[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
        const bool turned[9] = {true, false, true, false, false, false, true, false, true};
        for (int k = 0; k < 9; ++k) {
            const double tolerance = !turned[k] ? 1e-12 : ringing ? 2.5e-4 : 2e-5;
            ASSERT_NEAR(r.channel(i, 16 + k), frame[k], tolerance) << t << " channel " << 16 + k;
        }
        ASSERT_NEAR(r.channel(i, 5), t, ringing ? 1e-3 : 1e-4) << t;
        ASSERT_EQ(r.channel(i, 4), 0.0) << t;
        ASSERT_EQ(r.channel(i, 6), 0.0) << t;
    }
}
