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
