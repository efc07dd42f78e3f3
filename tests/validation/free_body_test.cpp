// A free body in space against Newton and Euler: no gravity, no constraint.
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

// A tube of l = 2 m starts turning about its end with omega = 3 rad/s along (1, 0, 0.5)/|.|:
// the part across the tube is 3 * 2/sqrt(5) = 2.68328 rad/s, the part along it 1.34164 rad/s.
// Free of loads, its centre moves in a straight line at a constant velocity, the initial
// omega x r_c = (0, -2.68328, 0) m/s up to the start of the integration, which begins with
// zero accelerations and so misses half a step of the centripetal acceleration (about
// omega_across^2 l/2 dt/2 = 0.04 m/s); and a body symmetric about its axis keeps the rate of
// turn across its axis, |v_end - v_start| / l. The mean of the two ends' velocities stands for
// the centre's: the elastic vibration of the tube moves it by about 1 mm/s.
TEST(FreeBody, TumblingRodKeepsItsMomentumAndRateOfTurn) {
    const double l = 2.0, across = 3.0 * 2.0 / std::sqrt(5.0);
    ModelRun run("validation_bearings");
    const ResultFile r = run.run_and_read("free_rod.vrc", "res/free_rod");
    ASSERT_EQ(r.rows.size(), 500u);
    const int v1 = r.find("vel-x"), v2 = v1 + 3;  // velocities of the two ends, x y z each
    ASSERT_EQ(r.channels.at(static_cast<std::size_t>(v2 - 1)).name, "vel-x");
    auto centre = [&](std::size_t i, int k) { return 0.5 * (r.rows[i][v1 - 1 + k] + r.rows[i][v2 - 1 + k]); };
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = r.rows[i][v2 - 1 + k] - r.rows[i][v1 - 1 + k];
            d2 += d * d;
            EXPECT_NEAR(centre(i, k), centre(0, k), 3e-3) << "t = " << r.rows[i][0];
        }
        EXPECT_NEAR(std::sqrt(d2) / l, across, 1e-4 * across) << "t = " << r.rows[i][0];
    }
    EXPECT_NEAR(centre(0, 1), -across * l / 2.0, 0.05);
    EXPECT_NEAR(std::hypot(centre(0, 0), centre(0, 2)), 0.0, 0.05);
}
