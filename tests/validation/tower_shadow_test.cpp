// Tower shadow from the command line: a clamped 100 m tower of radius 2 m in a 10 m/s wind
// along global +y, following its main body upright and turned to lie along global x, and the
// same tower standing on the global z axis without a structure (shifted by its tower offset),
// against the potential flow around a cylinder and the plane-jet wake.
#include <cmath>
#include <regex>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;
using ardvane::Vec3;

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

TEST(TowerShadow, TowersFollowTheirMainBodyOrStandOnTheAxis) {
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
                          {"two_jets", jet, 2},         {"fixed_potential", potential, 1},
                          {"fixed_jet", jet, 1}};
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

// A wind turned 30 deg about the vertical has components along both horizontal axes, so that
// the cross-wind part of the disturbance shows in the channels: the shadowed wind at points
// around the upright tower is the free wind plus the disturbance of the law, with the along
// (s) and across (c) distances taken in the direction of the free wind read at the point.
// Potential flow: U [(1 + R^2 (c^2 - s^2) / r^4) e_s - 2 R^2 s c / r^4 e_c]; the jet wake: its
// deficit along e_s only.
TEST(TowerShadow, YawedWindKeepsTheCrossWindPart) {
    const Vec3 points[] = {Vec3(3, 3, 50), Vec3(-4, 1.5, 50), Vec3(2.5, -4, 50), Vec3(-3, -3.5, 50)};
    for (const char* model : {"potential", "jet"}) {
        SCOPED_TRACE(model);
        ModelRun run("tower_shadow");
        run.replace(std::string(model) + ".vrc", "windfield_rotations 0 0 0;", "windfield_rotations 30 0 0;");
        // Every point twice: the free wind, then the shadowed wind.
        std::string sensors;
        for (const Vec3& p : points)
            for (const char* kind : {"free_wind", "free_wind_shadow"})
                sensors += std::string("  wind ") + kind + " 1 " + std::to_string(p.x()) + " " + std::to_string(p.y()) +
                           " " + std::to_string(p.z()) + ";\n";
        std::string text = std::regex_replace(run.text(std::string(model) + ".vrc"),
                                              std::regex(R"(  wind free_wind[^\n]*\n)"), "");
        text.insert(text.find("end output;"), sensors);
        std::ofstream(run.dir() / (std::string(model) + ".vrc")) << text;
        const ResultFile r = run.run_and_read(std::string(model) + ".vrc", std::string("res/") + model);
        ASSERT_EQ(r.nchannels, 24);
        const auto& row = r.rows.back();
        for (int k = 0; k < 4; ++k) {
            const Vec3 free(row[6 * k], row[6 * k + 1], row[6 * k + 2]);
            const Vec3 shadow(row[6 * k + 3], row[6 * k + 4], row[6 * k + 5]);
            EXPECT_NEAR(free.norm(), U, 1e-5);
            EXPECT_GT(std::abs(free.x()), 0.4 * U);  // the wind is turned
            const Vec3 es = free.normalized(), ec = Vec3::UnitZ().cross(es);
            const double s = points[k].dot(es), c = points[k].dot(ec);
            Vec3 expected;
            if (std::string(model) == "potential") {
                const double r2 = s * s + c * c;
                expected = U * ((1.0 + R * R * (c * c - s * s) / (r2 * r2)) * es - 2.0 * R * R * s * c / (r2 * r2) * ec);
            } else {
                expected = jet(c, s) * es;
            }
            EXPECT_NEAR((shadow - expected).norm(), 0.0, 2e-5 * U) << k << " " << shadow.transpose() << " / "
                                                                  << expected.transpose();
        }
    }
}

// The tower on the global z axis in a wind turned 30 degrees from global +y (yawed_potential):
// the potential flow in the frame of the wind, U (1 - R^2 (a^2 - c^2) / r^4) along it and
// -2 U R^2 a c / r^4 across it at a along and c across, turned back into global axes, so that
// both global components carry the cross-wind part.
TEST(TowerShadow, TowerOnTheAxisInAYawedWind) {
    ModelRun run("tower_shadow");
    const ResultFile r = run.run_and_read("yawed_potential.vrc", "res/yawed_potential");
    ASSERT_EQ(r.nchannels, 18);
    const auto& row = r.rows.back();
    const double ex = row[0] / U, ey = row[1] / U;  // the free wind's direction
    EXPECT_NEAR(ex, -std::sin(M_PI / 6.0), 1e-6);
    EXPECT_NEAR(ey, std::cos(M_PI / 6.0), 1e-6);
    const double points[][2] = {{0, 20}, {0, -20}, {5, 20}, {3, 0}, {0, -4}};
    for (int k = 0; k < 5; ++k) {
        const double x = points[k][0], y = points[k][1];
        const double a = x * ex + y * ey, c = x * ey - y * ex, r4 = (a * a + c * c) * (a * a + c * c);
        const double along = U * (1.0 - R * R * (a * a - c * c) / r4), across = -2.0 * U * R * R * a * c / r4;
        SCOPED_TRACE(k);
        EXPECT_NEAR(row[static_cast<std::size_t>(3 + 3 * k)], along * ex + across * ey, 2e-5 * U);
        EXPECT_NEAR(row[static_cast<std::size_t>(4 + 3 * k)], along * ey - across * ex, 2e-5 * U);
    }
}
