// Morison elements through the program: the buoyancy of a sealed column and the drag of a
// steady current on a pile, against hydrostatics and the quadratic drag law.
#include <cmath>
#include <fstream>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

// tests/models/morison/column.vrc: a sealed column of D 2 m from z 0 to 20, 5 m below the mean
// water level, hanging on a rod. Switching buoyancy on lowers the vertical force in the rod
// by the displaced weight rho g (pi D^2/4) 20 = 631 790 N (the pressure on the bottom face at
// 25 m less that on the top face at 5 m); the column's axis is vertical, so no transverse force.
TEST(Morison, BuoyancyOfASealedColumn) {
    const double lift = 1025.0 * static_cast<double>(9.81f) * M_PI * 20.0;
    ASSERT_NEAR(lift, 631790.0, 1.0);
    double fz[2];
    for (int buoyancy : {0, 1}) {
        ModelRun run("morison");
        std::string vrc = run.text("column.vrc");
        if (!buoyancy) vrc.replace(vrc.find("buoyancy 1;"), 11, "buoyancy 0;");
        std::ofstream(run.dir() / "column.vrc") << vrc;
        const ResultFile r = run.run_and_read("column.vrc", "res/column");
        ASSERT_FALSE(r.series("Force  Fz Mbdy:rod").empty());
        fz[buoyancy] = 1000.0 * r.series("Force  Fz Mbdy:rod").back();
        EXPECT_EQ(r.series("Force  Fx Mbdy:rod").back(), 0.0);
        EXPECT_EQ(r.series("Force  Fy Mbdy:rod").back(), 0.0);
    }
    EXPECT_NEAR(fz[0] - fz[1], lift, 0.001 * lift);
}

// tests/models/morison/pile.vrc: a stiff pile of D 1 m, 20 m under water, Cd 1.2, in a steady
// current U = 1.5 m/s along global y. Once settled, the force at its clamp is
// 1/2 rho Cd D U^2 20 = 27 675 N along y.
TEST(Morison, PileInASteadyCurrent) {
    const double drag = 0.5 * 1025.0 * 1.2 * 1.0 * 1.5 * 1.5 * 20.0;
    ASSERT_NEAR(drag, 27675.0, 1e-9);
    ModelRun run("morison");
    const ResultFile r = run.run_and_read("pile.vrc", "res/pile");
    const auto fy = r.series("Force  Fy Mbdy:pile");
    ASSERT_FALSE(fy.empty());
    EXPECT_NEAR(1000.0 * fy.back(), drag, 0.005 * drag);
    EXPECT_NEAR(r.series("Force  Fx Mbdy:pile").back(), 0.0, 1e-9);
}
