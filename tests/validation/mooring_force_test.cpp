// The mooring-line force library (brennic.so, found beside the program by the name
// brennic.dll) holding the tip of a clamped tube: tests/models/mooring_force.
#include <cmath>
#include <sstream>

#include "validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The tube of tests/models/mooring_force/tube.st: outer diameter 2 m, wall 20 mm, steel.
constexpr double E = 2.1e11, nu = 0.3, D = 2.0, t = 0.02, L = 20.0;

}  // namespace

// The line pulls the tip horizontally with H = 200 kN towards its anchor, 100 m off along the
// mooring frame's x axis, which is global -y. A Timoshenko cantilever's tip deflects by
//   H (L^3 / (3 E I) + L / (k G A)) = 200 kN x (2.08267e-7 + 3.7512e-9) m/N = 42.404 mm
// (I = pi/64 (D^4 - d^4), A = pi/4 (D^2 - d^2), k = 2 (1 + nu)/(4 + 3 nu), G = E/(2 (1 + nu))).
// The library's channel is the line's tension in kN, and its log holds one record per step,
// each carrying the time of the step before.
TEST(MooringForce, LineHoldsTheTipOfATube) {
    const double d = D - 2.0 * t;
    const double I = M_PI / 64.0 * (std::pow(D, 4) - std::pow(d, 4)), A = M_PI / 4.0 * (D * D - d * d);
    const double G = E / (2.0 * (1.0 + nu)), k = 2.0 * (1.0 + nu) / (4.0 + 3.0 * nu);
    const double w = 2.0e5 * (std::pow(L, 3) / (3.0 * E * I) + L / (k * G * A));
    ASSERT_NEAR(w, 42.404e-3, 1e-6);

    ModelRun run("mooring_force");
    const ResultFile r = run.run_and_read("cantilever.vrc", "res/cantilever");
    ASSERT_EQ(r.rows.size(), 100u);  // 1 s in steps of 0.01 s
    const auto x = r.series("pos-x"), y = r.series("pos-y"), tension = r.series("FORCE mooring   1");
    EXPECT_NEAR(y.back(), -w, 0.005 * w);
    EXPECT_NEAR(x.back(), 0.0, 1e-9);
    EXPECT_NEAR(y[90], y.back(), 1e-4 * w);  // settled
    for (double T : tension) EXPECT_EQ(T, 200.0);

    std::istringstream log(run.text("mooring.log"));
    const std::vector<double> time = r.series("Time");
    std::size_t records = 0;
    for (std::string line; std::getline(log, line); ++records) {
        ASSERT_EQ(line.size(), 30u) << line;
        ASSERT_LT(records, time.size());
        EXPECT_NEAR(std::stod(line.substr(0, 15)), time[records] - 0.01, 1e-9) << line;
        EXPECT_EQ(line.substr(15), "  0.2000000E+03");
    }
    EXPECT_EQ(records, time.size());
}

// A mooring file that maps a line to a line type it does not define stops the run at the
// set-up of the forces, before any result file, with code 1.
TEST(MooringForce, BadMooringFileStopsTheRun) {
    ModelRun run("mooring_force");
    run.replace("mooringsys.dat", "LINETYPE_MAP\n1", "LINETYPE_MAP\n2");
    EXPECT_EQ(run.run("cantilever.vrc"), 1);
    EXPECT_NE(run.output().find("*** ERROR *** ./mooringsys.dat, line 10: line 1 has line type 2, and the file defines 1"),
              std::string::npos)
        << run.output();
    EXPECT_FALSE(std::filesystem::exists(run.dir() / "res/cantilever.dat"));
}

// A light link (290 kg) between two massive columns (20 000 t each), in water and so in the
// general solve, with the library at the link's first node: its apparent stiffness dominates
// the link's effective matrix, and the multiplier matrix of the two joints' equations is
// positive definite with the stiffness's symmetric part only. The three lines at 120 degrees
// (fairleads at 58 m, anchors at 837.6 m: h = 779.6 m) balance horizontally and pull along
// +z with 3 V(h) = 3 x (500 + 79.6 / 80 x 1000) kN = 4485 kN, so that the float moves as one
// mass M = 40 000 290 kg from rest: z(t) - z(0) = (3 V / M) t^2 / 2. Each channel is the
// line's tension T(h) = 1118.034 + 79.6 / 80 x (2500 - 1118.034) kN.
TEST(MooringForce, LightLinkBetweenMassiveColumnsMovesAsOneMass) {
    const double V = 500.0e3 + 79.6 / 80.0 * 1000.0e3, M = 2.0 * 20.0 * 1.0e6 + 29.0 * 10.0;
    const double T = 1118.034 + 79.6 / 80.0 * (2500.0 - 1118.034), t = 10.0;
    const double drop = 0.5 * 3.0 * V / M * t * t;

    ModelRun run("mooring_link");
    const ResultFile r = run.run_and_read("float.vrc", "res/float");
    ASSERT_EQ(r.rows.size(), 500u);
    EXPECT_NEAR(r.rows.back()[0], t, 1e-9);
    // The link's first node, the first column's foot and the second column's top.
    struct Point {
        int column;
        double z0;
    };
    for (const Point p : {Point{2, 20.0}, Point{5, 0.0}, Point{8, 69.0}}) {
        const std::vector<double> x = r.column(p.column), y = r.column(p.column + 1), z = r.column(p.column + 2);
        EXPECT_NEAR(z.back() - p.z0, drop, 0.005 * drop) << "channel " << p.column + 2;
        EXPECT_NEAR(x.back(), 0.0, 1e-6);
        EXPECT_NEAR(y.back(), 0.0, 1e-4);
    }
    for (int line = 1; line <= 3; ++line) EXPECT_NEAR(r.column(10 + line).back(), T, 1e-3) << "line " << line;
}
