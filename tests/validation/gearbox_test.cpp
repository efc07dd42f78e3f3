// A free planetary stage of the drivetrain library (trandel.so, found beside the program by the
// name trandel.dll) turning inside the program's time loop.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "results/hdf5_reader.hpp"
#include "validation_support.hpp"

using namespace ardvane::validation;

// With no load and the sun at G times the carrier speed, the mesh stays undeflected
// (e = q7 - q9/G = 0) and the ring spring unloaded, so every rate stays as it started: carrier
// 2 rad/s, ring 0, sun 8 rad/s (esys channels 10-12). The frame neither moves nor turns: AMAT
// (channels 16-24, by columns) stays the rotation by 30 deg about x. Channels 7 and 9 grow
// linearly, which the scheme integrates exactly.
TEST(Gearbox, FreeStageKeepsItsSpeedsAndFrame) {
    ModelRun run("gearbox");
    ASSERT_EQ(run.run("gearbox.vrc"), 0) << run.output();
    ardvane::testing::H5Reader r((run.dir() / "res/gearbox.hdf5").string());
    ASSERT_TRUE(r.ok());
    const std::vector<hsize_t> d = r.dims("block0000/data");
    ASSERT_EQ(d[1], 24u);  // the gearbox's channels
    ASSERT_EQ(d[0], 1000u);
    const double t0 = r.attr_double("block0000", "time_start"), dt = r.attr_double("block0000", "time_step");
    EXPECT_DOUBLE_EQ(t0, 0.01);
    EXPECT_DOUBLE_EQ(dt, 0.01);
    const std::vector<double> v = r.doubles("block0000/data");
    auto channel = [&](hsize_t row, int k) { return v[row * d[1] + static_cast<hsize_t>(k - 1)]; };
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    const double frame[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    for (hsize_t i = 0; i < d[0]; ++i) {
        const double t = t0 + static_cast<double>(i) * dt;
        ASSERT_NEAR(channel(i, 10), 2.0, 2e-9) << t;
        ASSERT_NEAR(channel(i, 11), 0.0, 1e-9) << t;
        ASSERT_NEAR(channel(i, 12), 8.0, 8e-9) << t;
        ASSERT_NEAR(channel(i, 7), 2.0 * t, 1e-9 * 2.0 * t) << t;
        ASSERT_NEAR(channel(i, 9), 8.0 * t, 1e-9 * 8.0 * t) << t;
        for (int k : {1, 2, 3, 4, 5, 6, 8}) ASSERT_EQ(channel(i, k), 0.0) << t << " channel " << k;
        for (int k = 0; k < 9; ++k) ASSERT_NEAR(channel(i, 16 + k), frame[k], 1e-12) << t << " channel " << 16 + k;
    }
}
