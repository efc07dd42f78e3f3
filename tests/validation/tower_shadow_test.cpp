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

// A wind turned 30 deg about the tower's axis and tilted by 10 deg has components along every
// axis, so that the cross-wind and the vertical parts of the disturbance show in the channels:
// the shadowed wind at points around the upright tower is the free wind V plus the disturbance
// of the law, with the along (s) and across (c) distances taken in the direction e_s of the
// free wind's part V_h normal to the tower, read at the point. Potential flow:
// V_h [R^2 (c^2 - s^2) / r^4 e_s - 2 R^2 s c / r^4 e_c]; the jet wake: its deficit along e_s
// only. Beyond the top of the tower (h past it along the tower's axis, global +z) the potential
// flow passes a spherical cap: the same law with c replaced by rho = sqrt(c^2 + h^2), its
// cross-wind part along (c e_c + h e_z) / rho, away from the top.
TEST(TowerShadow, YawedWindKeepsTheCrossWindPart) {
    for (const char* model : {"potential", "jet"}) {
        SCOPED_TRACE(model);
        std::vector<Vec3> points = {Vec3(3, 3, 50), Vec3(-4, 1.5, 50), Vec3(2.5, -4, 50), Vec3(-3, -3.5, 50)};
        if (std::string(model) == "potential") {
            points.push_back(Vec3(3, 3, 102));
            points.push_back(Vec3(-2, -3, 101.5));
        }
        const int n = static_cast<int>(points.size());
        ModelRun run("tower_shadow");
        run.replace(std::string(model) + ".vrc", "windfield_rotations 0 0 0;", "windfield_rotations 30 10 0;");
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
        ASSERT_EQ(r.nchannels, 6 * n);
        const auto& row = r.rows.back();
        for (int k = 0; k < n; ++k) {
            const Vec3 free(row[6 * k], row[6 * k + 1], row[6 * k + 2]);
            const Vec3 shadow(row[6 * k + 3], row[6 * k + 4], row[6 * k + 5]);
            EXPECT_NEAR(free.norm(), U, 1e-5);
            EXPECT_GT(std::abs(free.x()), 0.4 * U);  // the wind is turned
            EXPECT_GT(std::abs(free.z()), 0.1 * U);  // and tilted
            const double Vh = std::hypot(free.x(), free.y());
            const Vec3 es = Vec3(free.x(), free.y(), 0.0) / Vh, ec = Vec3::UnitZ().cross(es);
            const Vec3& p = points[static_cast<std::size_t>(k)];
            const double s = p.dot(es), c = p.dot(ec), h = std::max(p.z() - 100.0, 0.0);
            Vec3 expected;
            if (std::string(model) == "potential") {
                const double rho = std::hypot(c, h), r2 = s * s + rho * rho;
                const Vec3 across = (c * ec + h * Vec3::UnitZ()) / rho;
                expected = free + Vh * (R * R * (rho * rho - s * s) / (r2 * r2) * es - 2.0 * R * R * s * rho / (r2 * r2) * across);
            } else {
                expected = free - (U - jet(c, s)) * Vh / U * es;
            }
            EXPECT_NEAR((shadow - expected).norm(), 0.0, 2e-5 * U) << k << " " << shadow.transpose() << " / "
                                                                  << expected.transpose();
        }
    }
}

// The tower on the global z axis in a wind turned 30 degrees from global +y (yawed_potential):
// the potential flow in the frame of the wind, U (1 - R^2 (a^2 - c^2) / r^4) along it and
// -2 U R^2 a c / r^4 across it at a along and c across, turned back into global axes, so that
// both global components carry the cross-wind part. Tilted by 10 degrees as well, the wind
// has a vertical component, which shows the vertical part of the flow past the cap above the
// top (h above it, global -z): the law with c replaced by rho = sqrt(c^2 + h^2) and the
// horizontal part V_h of the wind, its cross-wind part along (c e_c + h e_up) / rho.
TEST(TowerShadow, TowerOnTheAxisInAYawedWind) {
    for (const char* rotations : {"30 0 0", "30 10 0"}) {
        SCOPED_TRACE(rotations);
        const bool tilted = std::string(rotations) != "30 0 0";
        std::vector<Vec3> points = {Vec3(0, 20, -50), Vec3(0, -20, -50), Vec3(5, 20, -50), Vec3(3, 0, -50),
                                    Vec3(0, -4, -50)};
        if (tilted) {
            points.push_back(Vec3(3, 3, -102));
            points.push_back(Vec3(-2, -3, -101.5));
        }
        const int n = static_cast<int>(points.size());
        ModelRun run("tower_shadow");
        std::string sensors;
        for (const Vec3& p : points)
            sensors += "  wind free_wind_shadow 1 " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " " +
                       std::to_string(p.z()) + ";\n";
        std::string text = std::regex_replace(run.text("yawed_potential.vrc"),
                                              std::regex(R"(  wind free_wind_shadow[^\n]*\n)"), "");
        text.insert(text.find("end output;"), sensors);
        text.replace(text.find("windfield_rotations 30 0 0;"), 27, std::string("windfield_rotations ") + rotations + ";");
        std::ofstream(run.dir() / "yawed_potential.vrc") << text;
        const ResultFile r = run.run_and_read("yawed_potential.vrc", "res/yawed_potential");
        ASSERT_EQ(r.nchannels, 3 + 3 * n);
        const auto& row = r.rows.back();
        const Vec3 free(row[0], row[1], row[2]);  // the same everywhere
        EXPECT_NEAR(free.norm(), U, 1e-5);
        const double Vh = std::hypot(free.x(), free.y());
        const Vec3 es = Vec3(free.x(), free.y(), 0.0) / Vh, up(0, 0, -1), ec = up.cross(es);
        EXPECT_NEAR(es.x(), -std::sin(M_PI / 6.0), 1e-6);
        EXPECT_NEAR(es.y(), std::cos(M_PI / 6.0), 1e-6);
        EXPECT_NEAR(std::abs(free.z()), tilted ? U * std::sin(M_PI / 18.0) : 0.0, 1e-5);
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(k);
            const Vec3& p = points[static_cast<std::size_t>(k)];
            const double a = p.dot(es), c = p.dot(ec), h = std::max(-p.z() - 100.0, 0.0);
            const double rho = std::hypot(c, h), r4 = (a * a + rho * rho) * (a * a + rho * rho);
            const Vec3 across = (c * ec + h * up) / rho;
            const Vec3 expected = free + Vh * (-R * R * (a * a - rho * rho) / r4 * es - 2.0 * R * R * a * rho / r4 * across);
            const Vec3 shadow(row[static_cast<std::size_t>(3 + 3 * k)], row[static_cast<std::size_t>(4 + 3 * k)],
                              row[static_cast<std::size_t>(5 + 3 * k)]);
            EXPECT_NEAR((shadow - expected).norm(), 0.0, 2e-5 * U) << shadow.transpose() << " / " << expected.transpose();
        }
    }
}
