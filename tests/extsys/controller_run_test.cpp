// Whole runs of the program with a controller library: a closed loop on a bearing3 speed
// and a run stopped by its controller. Models: tests/models/dll_control.
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The model folder with the test library beside the command files.
struct ControlRun : ModelRun {
    ControlRun() : ModelRun("dll_control") { fs::copy_file(CTRLPLUG, dir() / "ctrlplug.so"); }
};

}  // namespace

// The bearing3 turns the shaft by omega_n dt in step n, and the controller returns at step n
// omega_n = g (theta_ref - theta_{n-1}) from the angle of the previous step (the angle at
// the start at step 1). So the error e = theta_ref - theta obeys e_n = (1 - g dt) e_{n-1}:
// theta_n = theta_ref (1 - (1 - g dt)^n), with g dt = 0.02: theta(1 s) = 1 - 0.98^100 = 0.86738.
TEST(ControllerRun, ClosedLoopOnABearing3Speed) {
    ControlRun run;
    const ResultFile r = run.run_and_read("closed_loop.vrc", "res/closed_loop");
    ASSERT_EQ(r.rows.size(), 100u);
    const auto t = r.series("Time"), angle = r.series("angle");
    ASSERT_EQ(angle.size(), 100u);
    for (std::size_t n : {1u, 10u, 50u, 100u}) {
        const double expected = 1.0 - std::pow(0.98, static_cast<double>(n));
        EXPECT_NEAR(angle[n - 1], expected, 0.01 * expected) << "step " << n << " t " << t[n - 1];
    }
    EXPECT_NEAR(1.0 - std::pow(0.98, 100.0), 0.86738, 1e-5);
    // The speed the controller returned, recorded by a `dll` sensor: g (theta_ref - theta_{n-1}).
    const auto demand = r.series("speed demand");
    ASSERT_EQ(demand.size(), 100u);
    EXPECT_NEAR(demand[0], 2.0, 1e-5);
    for (std::size_t n = 2; n <= 100; ++n) EXPECT_NEAR(demand[n - 1], 2.0 * (1.0 - angle[n - 2]), 1e-4) << n;
}

// stop_simulation: the signal reaches 1 at step 5, the controller sees it at step 6 and
// stops the run with code 1; the result file holds the six steps.
TEST(ControllerRun, StopSimulationCompletesTheResultFiles) {
    ControlRun run;
    EXPECT_EQ(run.run("stop.vrc"), 1);
    EXPECT_NE(run.text("log/stop.log").find("Simulation terminated by external dll"), std::string::npos);
    const ResultFile r = read_result(run.dir() / "res/stop");
    ASSERT_EQ(r.rows.size(), 6u);
    EXPECT_NEAR(r.rows.back()[0], 0.06, 1e-9);
}
