// Added mass of the water through the program: a submerged cantilever swings slower by the
// ratio of its own mass to its mass with the water's.
#include <cmath>
#include <fstream>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

// tests/models/addedmass/cantilever.vrc: a steel tube of D 2 m, wall 0.02 m (m = 976.60 kg/m),
// 40 m long, clamped at its top, set swinging by a constant tip force. Under water (mean water
// level -1, the tube from 0 to 40) every length of it carries rho Ca Aref = 1025 pi =
// 3220.13 kg/m more across its axis, so its bending frequencies drop by
// sqrt(m / (m + ma)) = 0.48239. Dry, with the water level below the tube's end, it keeps the
// Euler-Bernoulli frequency 1.875104^2 / (2 pi L^2) sqrt(EI / m) = 1.2664 Hz less a little
// for shear (EI = 2.1e11 * 0.0609719 N m^2).
TEST(AddedMass, SubmergedCantileverSwingsSlower) {
    const double m = 7850.0 * M_PI * (1.0 - 0.98 * 0.98), ma = 1025.0 * M_PI;
    ASSERT_NEAR(m, 976.60, 0.005);
    const double ratio = std::sqrt(m / (m + ma));
    ASSERT_NEAR(ratio, 0.48239, 1e-5);
    const double euler = std::pow(1.875104, 2) / (2.0 * M_PI * 1600.0) * std::sqrt(2.1e11 * 0.06097190456 / m);
    ASSERT_NEAR(euler, 1.2664, 1e-4);

    double f[2];
    for (int wet : {0, 1}) {
        SCOPED_TRACE(wet ? "wet" : "dry");
        ModelRun run("addedmass");
        std::string vrc = run.text("cantilever.vrc");
        if (!wet) vrc.replace(vrc.find("mwl -1;"), 7, "mwl 50;");
        std::ofstream(run.dir() / "cantilever.vrc") << vrc;
        const ResultFile r = run.run_and_read("cantilever.vrc", "res/cantilever");
        const auto x = r.series("State pos x");
        ASSERT_GT(x.size(), 1000u);
        const auto modes = main_oscillations(components(x, 0.01, 12), 0.05);
        ASSERT_FALSE(modes.empty()) << describe(components(x, 0.01, 12));
        f[wet] = modes.front().frequency;
    }
    EXPECT_NEAR(f[0], euler, 0.03 * euler);
    EXPECT_NEAR(f[1] / f[0], ratio, 0.01 * ratio);
}
