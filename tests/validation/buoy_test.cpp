// A buoy of the mooring library (tethrin.so, found beside the program) sinking against
// linear damping, and its position carried from run to run through Tethrin_init.dat.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

#include "validation_support.hpp"

using namespace ardvane::validation;

namespace {

struct Position {
    double x = NAN, y = NAN, z = NAN;
};

// The buoy's start-state switches (data line 5) set to `switches` in the run's copy of the model.
void set_switches(const ModelRun& run, const std::string& switches) {
    const std::string vrc = run.text("buoy.vrc");
    std::ofstream(run.dir() / "buoy.vrc") << std::regex_replace(vrc, std::regex("data 0 1;"), "data " + switches + ";");
}

Position stored(const ModelRun& run) {
    std::ifstream in(run.dir() / "Tethrin_init.dat");
    Position p;
    in >> p.x >> p.y >> p.z;
    return p;
}

}  // namespace

// (1 + Ca) m a + c1 v = 9.816 w from rest: v_t = 981.6 / 1500 = 0.6544 m/s, tau = 1500 / 1500 =
// 1 s, and after T = 10 s the buoy has sunk v_t (T - tau (1 - e^(-T/tau))) = 5.8896 m. The folder
// holds the input file only: the program finds the library by the name tethrin.dll. The next
// run, reading and writing, starts where the first ended and sinks as far again.
TEST(Buoy, SinksAgainstDampingAndKeepsItsPosition) {
    const double v_t = 9.816 * 100.0 / 1500.0, tau = 1.5 * 1000.0 / 1500.0, T = 10.0;
    const double drop = v_t * (T - tau * (1.0 - std::exp(-T / tau)));
    EXPECT_NEAR(drop, 5.8896, 1e-4);

    ModelRun run("buoy");
    ASSERT_EQ(run.run("buoy.vrc"), 0) << run.output();
    EXPECT_EQ(run.output().find("Build information"), std::string::npos);  // only a line prints it
    const Position first = stored(run);
    EXPECT_EQ(first.x, 3.25);  // no force across the sinking direction
    EXPECT_EQ(first.y, -1.5);
    EXPECT_NEAR(first.z - (-5.0), drop, 0.002 * drop);

    set_switches(run, "1 1");
    ASSERT_EQ(run.run("buoy.vrc"), 0) << run.output();
    const Position second = stored(run);
    EXPECT_EQ(second.x, 3.25);
    EXPECT_EQ(second.y, -1.5);
    EXPECT_NEAR(second.z - first.z, drop, 0.002 * drop);
}

// A start-state file that ends inside the buoy's group stops the run before the time loop,
// with code 1 and the file and group named.
TEST(Buoy, BrokenStartStateFileStops) {
    ModelRun run("buoy");
    std::ofstream(run.dir() / "Tethrin_init.dat") << "1.5 2.5\n";
    set_switches(run, "1 0");
    EXPECT_EQ(run.run("buoy.vrc"), 1);
    EXPECT_NE(run.output().find(" *** ERROR *** Tethrin_init.dat, group 1 of 3 values, line 1: a value is missing"),
              std::string::npos)
        << run.output();
    EXPECT_EQ(run.output().find("Global time"), std::string::npos);
}
