// Wind drag on bluff members through the program: a clamped cylinder in a uniform wind against
// the quadratic drag law and beam statics, and the tower drag of the 5 MW example against the
// closed-form integrals of its public drag diameters.
#include <cmath>
#include <fstream>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// Mean of `y` over the rows whose time lies in [from, to].
double mean_between(const std::vector<double>& t, const std::vector<double>& y, double from, double to) {
    double sum = 0.0;
    int n = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] >= from - 1e-9 && t[i] <= to + 1e-9) {
            sum += y[i];
            ++n;
        }
    EXPECT_GT(n, 0);
    return n ? sum / n : NAN;
}

// The value of `y` at the row whose time is nearest to `at`.
double value_at(const std::vector<double>& t, const std::vector<double>& y, double at) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (std::abs(t[i] - at) < std::abs(t[best] - at)) best = i;
    return y.at(best);
}

}  // namespace

// tests/models/aerodrag/cylinder.vrc: 80 m, d = 4 m, cd = 0.6, in 10 m/s along global y with
// rho = 1.225. Drag per length q = 1/2 rho d cd U^2 = 147 N/m, base shear q L = 11 760 N, base
// moment q L^2 / 2 = 470 400 N m about global x, top deflection (Timoshenko cantilever)
// q L^4 / (8 E I) + q L^2 / (2 k G A) = 4.862 mm + 0.029 mm. At 7.5 s the start-up ramp
// sin^2(pi/4) gives half of each (the first mode, 0.64 Hz, is far above the ramp).
TEST(Aerodrag, ClampedCylinderInUniformWind) {
    const double rho = 1.225, d = 4.0, cd = 0.6, U = 10.0, L = 80.0;
    const double q = 0.5 * rho * d * cd * U * U;
    ASSERT_NEAR(q, 147.0, 1e-9);
    const double E = 2.1e11, G = E / 2.6, k = 2.6 / 4.9;
    const double di = d - 0.06, A = M_PI / 4 * (d * d - di * di), I = M_PI / 64 * (std::pow(d, 4) - std::pow(di, 4));
    const double top = q * std::pow(L, 4) / (8 * E * I) + q * L * L / (2 * k * G * A);

    ModelRun run("aerodrag");
    const ResultFile r = run.run_and_read("cylinder.vrc", "res/cylinder");
    const auto t = r.series("Time");
    const auto shear = r.series("Force  Fy Mbdy:tower"), moment = r.series("MomentMx Mbdy:tower");
    const auto y = r.series("State pos y");
    ASSERT_FALSE(shear.empty());
    // Sensors in kN and kN m; the base takes the drag along +y and its moment about +x.
    EXPECT_NEAR(1000.0 * value_at(t, shear, 30.0), q * L, 0.005 * q * L);
    EXPECT_NEAR(1000.0 * value_at(t, moment, 30.0), q * L * L / 2, 0.005 * q * L * L / 2);
    EXPECT_NEAR(value_at(t, y, 30.0), top, 0.005 * top);
    EXPECT_NEAR(1000.0 * value_at(t, shear, 7.5), 0.5 * q * L, 0.02 * 0.5 * q * L);
    EXPECT_NEAR(1000.0 * value_at(t, moment, 7.5), 0.25 * q * L * L, 0.02 * 0.25 * q * L * L);
    EXPECT_NEAR(value_at(t, shear, 4.9), 0.0, 1e-9);
}

// The same cylinder in thinner air (0.9 kg/m^3, a site high above the sea): the drag follows
// the wind block's density, q = 1/2 0.9 d cd U^2 = 108 N/m.
TEST(Aerodrag, DragFollowsTheAirDensity) {
    const double q = 0.5 * 0.9 * 4.0 * 0.6 * 10.0 * 10.0, L = 80.0;
    ModelRun run("aerodrag");
    run.replace("cylinder.vrc", "density 1.225;", "density 0.9;");
    const ResultFile r = run.run_and_read("cylinder.vrc", "res/cylinder");
    const auto t = r.series("Time");
    ASSERT_FALSE(t.empty());
    EXPECT_NEAR(1000.0 * value_at(t, r.series("Force  Fy Mbdy:tower"), 30.0), q * L, 0.005 * q * L);
}

// examples/nrel5mw/tower_drag.vrc (tower with nacelle and rigid rotor, no rotor aerodynamics,
// drag element of data/tower_drag.inc) in 11.4 m/s against the same model in still air, means
// over 30-40 s. With 1/2 rho U^2 = 79.6005 Pa and the public diameters (Cd 1, linear between
// the 12 stations from 0 to 87.6 m): int Cd d dz = 429.819 m^2, so the base shear along the
// wind rises by 34.21 kN (1 %); int Cd d z dz = 17 429.6 m^3, so the fore-aft base moment
// rises by 1.3874 MN m (3 %: the tower-top weight acting through the drag deflection adds
// about 1.5 %).
TEST(Aerodrag, TowerDragOfTheFiveMegawattTurbine) {
    const fs::path example = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples" / "nrel5mw";
    const double q = 0.5 * 1.225 * 11.4 * 11.4;
    const double shear_rise = q * 429.8186, moment_rise = q * 17429.598;
    double shear[2], moment[2];
    for (int still : {0, 1}) {
        ModelRun run(example, still ? "nrel5mw_tower_still" : "nrel5mw_tower_drag");
        std::string vrc = run.text("tower_drag.vrc");
        if (still) {
            const std::string wsp = "wsp 11.4;";
            ASSERT_NE(vrc.find(wsp), std::string::npos);
            vrc.replace(vrc.find(wsp), wsp.size(), "wsp 0.0;");
            std::ofstream(run.dir() / "tower_drag.vrc") << vrc;
        }
        const ResultFile r = run.run_and_read("tower_drag.vrc", "res/tower_drag");
        const auto t = r.series("Time");
        shear[still] = 1000.0 * mean_between(t, r.series("Force  Fy Mbdy:tower"), 30.0, 40.0);
        moment[still] = 1000.0 * mean_between(t, r.series("MomentMx Mbdy:tower"), 30.0, 40.0);
    }
    EXPECT_NEAR(shear[0] - shear[1], shear_rise, 0.01 * shear_rise);
    EXPECT_NEAR(moment[0] - moment[1], moment_rise, 0.03 * moment_rise);
}
