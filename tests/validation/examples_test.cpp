// The example models of examples/ run as a user runs them and write complete result files;
// the statics they show are checked where they are plain.
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

const fs::path kExamples = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples";

// Runs one example in a copy of examples/ and checks that its log reports no error.
ResultFile run_example(ModelRun& run, const std::string& name) {
    const ResultFile r = run.run_and_read(name + "/" + name + ".vrc", name + "/res/" + name);
    const std::string log = run.text(name + "/log/" + name + ".log");
    EXPECT_EQ(log.find("*** ERROR"), std::string::npos) << log;
    EXPECT_EQ(static_cast<int>(r.rows.size()), r.scans);
    return r;
}

}  // namespace

// Tower with 350 t at the top and 800 kN along global y there: at rest the base carries the
// 800 kN, and the moment 800 kN x 87.6 m = 70080 kNm about global x (within the last
// oscillation of the damped start, 0.5 %).
TEST(Examples, TowerUnderGravityAndTopForce) {
    ModelRun run(kExamples, "tower");
    const ResultFile r = run_example(run, "tower");
    EXPECT_EQ(r.rows.size(), 2000u);
    EXPECT_NEAR(r.series("Force  Fy").back(), 800.0, 1.0);
    EXPECT_NEAR(std::abs(r.series("MomentMx").back()), 70080.0, 0.005 * 70080.0);
    EXPECT_GT(r.series("State pos y").back(), 0.1);  // the top leans with the force
}

// From 45 degrees the bearing angle swings to -90 degrees and back; the file's comment gives
// the period 4 K(sin 22.5 deg) / w0 = 5.3875 s.
TEST(Examples, PendulumOnABearing1) {
    ModelRun run(kExamples, "pendulum");
    const ResultFile r = run_example(run, "pendulum");
    const auto t = r.series("Time"), x = r.series("State pos x"), angle = r.series("hinge angle");
    const auto down = crossings(t, x, 0.0, false);
    ASSERT_GE(down.size(), 3u);
    EXPECT_NEAR(down[2] - down[1], 5.3875, 0.002 * 5.3875);
    EXPECT_NEAR(*std::min_element(angle.begin(), angle.end()), -90.0, 0.5);
}

// The turbine of scripts/run-example: the bearing3 turns the rotor at 1.267 rad/s = 12.099 rpm.
TEST(Examples, TurbineRotorAtConstantSpeed) {
    ModelRun run(kExamples, "turbine");
    const ResultFile r = run_example(run, "turbine");
    for (double rpm : r.series("shaft_rot angle speed")) EXPECT_NEAR(rpm, 1.267 * 30.0 / M_PI, 1e-3);
}
