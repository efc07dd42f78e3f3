// A stiff pile standing free in linear soil springs against the statics of a rigid body on a
// uniform elastic bed.
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

// tests/models/soil_pile: a pile of L = 20 m from global z 0 to 20 (z down), m = 1000 kg/m,
// in tables linear in the deflection and independent of depth: lateral k = 1e6 N/m per m,
// axial k_a = 1e7 N/m per m, torsion k_r = 1e6 N m/rad per m. At mid-length it carries
// P = 1e5 N along x and T = 2e5 N m about its axis, and its weight m g per m with g = 9.81.
// Once the dashpots have settled it (0.05 s times the stiffness, at least 0.8 of critical):
//   lateral   u = P / (k L)   = 5 mm along x, the same at both ends (no tilt: the force acts
//             at the centre of the bed's stiffness);
//   twist     phi = T / (k_r L) = 0.01 rad;
//   settling  w = m g / k_a  = 0.981 mm, each metre carrying its own weight.
// The pile bends under the point load by about P L^3 / (48 E I) ~ 1e-5 m at EI = 2e13 N m^2,
// within the 1 % tolerance.
TEST(SoilPile, StaticDisplacementsUnderForceTorqueAndWeight) {
    const double L = 20.0, P = 1e5, T = 2e5, k = 1e6, ka = 1e7, kr = 1e6, m = 1000.0, g = 9.81;
    const double u = P / (k * L), phi = T / (kr * L), w = m * g / ka;
    ASSERT_NEAR(u, 5e-3, 1e-12);
    ASSERT_NEAR(phi, 0.01, 1e-12);
    ASSERT_NEAR(w, 0.981e-3, 1e-12);

    ModelRun run("soil_pile");
    const ResultFile r = run.run_and_read("pile.vrc", "res/pile");
    ASSERT_EQ(r.rows.size(), 100u);  // 1 s in steps of 0.01 s
    const int bottom = r.find("bottom"), middle = r.find("middle"), top = r.find("top");
    const int twist_bottom = r.find("tz Mbdy:pile E-nr:   1"), twist_top = r.find("tz Mbdy:pile E-nr:  20");
    ASSERT_TRUE(bottom > 0 && middle > 0 && top > 0 && twist_bottom > 0 && twist_top > 0);
    const auto last = [&](int channel) { return r.column(channel).back(); };
    const double deg = M_PI / 180.0;
    for (int node : {bottom, middle, top}) {
        EXPECT_NEAR(last(node), u, 0.01 * u);
        EXPECT_NEAR(last(node + 1), 0.0, 1e-4 * u);
    }
    EXPECT_NEAR(last(top), last(bottom), 1e-3 * u);  // no tilt
    EXPECT_NEAR(last(bottom + 2), w, 0.01 * w);  // the result files hold 6 digits: z at the foot only
    EXPECT_NEAR(last(twist_bottom) * deg, phi, 0.01 * phi);
    EXPECT_NEAR(last(twist_top) * deg, phi, 0.01 * phi);
    // settled: the last tenth of the run moves by less than 0.1 % of each displacement
    const auto settled = [&](int channel, double scale) {
        const auto x = r.column(channel);
        EXPECT_NEAR(x[90], x.back(), 1e-3 * scale) << "channel " << channel;
    };
    settled(middle, u);
    settled(bottom + 2, w);
    settled(twist_top, phi / deg);
}
