// A whole run with an aerodynamic blade: tests/models/aero_blade.
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

// A clamped 20 m blade in a uniform wind U = 8 m/s normal to its span, chord c = 2 m, constant
// cl = 0.8 and cd = 0.05, air density 1.225 kg/m^3, no induction. Per metre of span the lift
// is 0.5 rho U^2 c cl = 62.72 N across the wind and the drag 0.5 rho U^2 c cd = 3.92 N along
// it, so the root holds 1.2544 kN across and 0.0784 kN along the wind once the loads are
// fully faded in (t >= 10 s), nothing before 5 s and half at 7.5 s (sin^2 ramp).
TEST(AeroRun, RootForceOfAStraightBladeInUniformWind) {
    const double rho = 1.225, U = 8.0, c = 2.0, L = 20.0;
    const double lift = 0.5 * rho * U * U * c * 0.8 * L / 1000, drag = 0.5 * rho * U * U * c * 0.05 * L / 1000;
    ASSERT_NEAR(lift, 1.2544, 1e-12);
    ASSERT_NEAR(drag, 0.0784, 1e-12);

    ModelRun run("aero_blade");
    const ResultFile r = run.run_and_read("blade.vrc", "res/blade");
    const auto t = r.series("Time"), fx = r.series("Fx Mbdy:blade"), fy = r.series("Fy Mbdy:blade"),
               fz = r.series("Fz Mbdy:blade");
    ASSERT_EQ(t.size(), 550u);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] < 5.0 - 1e-9) {
            EXPECT_EQ(fx[i], 0.0) << t[i];
            EXPECT_EQ(fy[i], 0.0) << t[i];
        }
        if (std::abs(t[i] - 7.5) < 1e-9) {
            EXPECT_NEAR(fx[i], lift / 2, 0.01 * lift) << t[i];
            EXPECT_NEAR(fy[i], drag / 2, 0.01 * drag) << t[i];
        }
        if (t[i] >= 10.5 - 1e-9) {
            EXPECT_NEAR(fx[i], lift, 0.002 * lift) << t[i];
            EXPECT_NEAR(fy[i], drag, 0.002 * drag) << t[i];
            EXPECT_NEAR(fz[i], 0.0, 0.002 * lift) << t[i];
        }
    }
}
