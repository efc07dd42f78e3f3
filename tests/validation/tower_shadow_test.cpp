// Tower shadow of towers that follow a main body, from the command line: a clamped 100 m
// tower of radius 2 m in a 10 m/s wind along global +y, upright and turned to lie along
// global x, against the potential flow around a cylinder and the plane-jet wake.
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

constexpr double U = 10.0, R = 2.0;

// Potential flow past a cylinder: along-wind speed at distance `across` from the axis and
// `along` downwind of it, U (1 + R^2 (xi^2 - eta^2) / r^4) in the plane.
double potential(double across, double along) {
    const double r2 = across * across + along * along;
    return U * (1.0 + R * R * (across * across - along * along) / (r2 * r2));
}

// Plane-jet wake of a tower with drag coefficient 1 in air of 1.25 kg/m^3: half-width
// b = 5.844 R + |y|, momentum P = rho U^2 R / pi (16/(3 pi) + 1/8) C_D^2, deficit
// w = (1 - tanh^2(7.67 x / b)) sqrt(23.01 P / b) / 2.
double jet(double across, double along) {
    const double rho = 1.25, cd = 1.0;
    const double b = double(5.844f) * R + std::abs(along);
    const double P = rho * U * U * R / M_PI * (16.0 / (3.0 * M_PI) + 0.125) * cd * cd;
    const double t = std::tanh(7.67 * across / b);
    return U - 0.5 * (1.0 - t * t) * std::sqrt(23.01 * P / b);
}

}  // namespace

TEST(TowerShadow, TowersFollowTheirMainBody) {
    // The sensors (upright tower along global +z; the turned one along +x): the free wind
    // at 20 m downwind at mid-height, then the shadowed wind there, 20 m upwind, 5 m aside
    // 20 m downwind, 3 m aside, 4 m upwind, and 3 m aside 2 m beyond the top (cap).
    struct Point {
        double across, along;
    };
    const Point points[] = {{0, 20}, {0, -20}, {5, 20}, {3, 0}, {0, -4}};
    struct Case {
        const char* model;
        double (*law)(double, double);
        int towers;
    };
    const Case cases[] = {{"potential", potential, 1},  {"turned_potential", potential, 1},
                          {"jet", jet, 1},              {"turned_jet", jet, 1},
                          {"two_jets", jet, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ModelRun run("tower_shadow");
        const ResultFile r = run.run_and_read(std::string(c.model) + ".vrc", std::string("res/") + c.model);
        ASSERT_EQ(r.nchannels, 21);
        ASSERT_EQ(r.rows.size(), 2u);
        for (const auto& row : r.rows) {
            EXPECT_NEAR(row[1], U, 1e-5);  // without the shadow
            for (int k = 0; k < 5; ++k) {
                const double free = c.law(points[k].across, points[k].along);
                // Several towers multiply their factors: U (f1 / U) (f2 / U).
                const double expected = U * std::pow(free / U, c.towers);
                EXPECT_NEAR(row[static_cast<std::size_t>(4 + 3 * k)], expected, 2e-5 * U) << k;
                EXPECT_NEAR(row[static_cast<std::size_t>(3 + 3 * k)], 0.0, 1e-9) << k;
                EXPECT_NEAR(row[static_cast<std::size_t>(5 + 3 * k)], 0.0, 1e-9) << k;
            }
        }
        if (c.law == potential) {
            // Above the top the flow passes a spherical cap: xi = sqrt(3^2 + 2^2) / R.
            EXPECT_NEAR(r.rows.back()[19], U * (1.0 + 4.0 / 13.0), 2e-5 * U);
        }
    }
    // The two laws written out at 20 m downwind: 9.9 m/s and 4.868694 m/s.
    EXPECT_NEAR(potential(0, 20), 9.9, 1e-12);
    EXPECT_NEAR(jet(0, 20), 4.868694, 1e-6);
}
