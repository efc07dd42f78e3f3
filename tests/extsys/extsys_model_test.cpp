// External systems and controllers from the input file tests/models/extsys_run/step.vrc,
// through the program: a mass on a spring driven by a controller's force, a system with all
// eight procedures named, and a single-routine controller at its own control interval.
#include <cmath>
#include <sstream>
#include <string>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// One run of the model, with the test libraries it names beside it, shared by the tests.
class ExtsysModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = new ModelRun("extsys_run");
        for (const auto& [library, name] : {std::pair{ESYSPLUG, "esysplug.so"}, std::pair{MSDPLUG, "msdplug.so"},
                                            std::pair{CTRLPLUG, "ctrlplug.so"}, std::pair{ARDPLUG, "ardplug.so"}})
            fs::create_symlink(library, run_->dir() / name);
        result_ = new ResultFile(run_->run_and_read("step.vrc", "res/step"));
    }
    static void TearDownTestSuite() {
        delete result_;
        delete run_;
    }
    static ModelRun* run_;
    static ResultFile* result_;
    const ResultFile& r = *result_;
    ModelRun& run = *run_;
};
ModelRun* ExtsysModel::run_ = nullptr;
ResultFile* ExtsysModel::result_ = nullptr;

}  // namespace

// The controller's force F = 100 N (gain 1 times its reference 100, nothing sent) reaches the
// mass (m = 5 kg, k = 500 N/m, omega = 10 rad/s) at rest through `ext_sys control` from the
// first step: under the trapezoidal rule that `newmark 0.25 0.5` chooses, which averages the
// force over the first step, x = (F/k)(1 - cos omega (t - dt/2)), and the rule keeps the
// amplitude, so the peak of the second cycle is twice the static deflection F/k (the run's
// default rule, beta 0.27 and gamma 0.51, damps by gamma - 1/2 and would have lost 2.4e-4 of
// it). The output procedure, named by its own command, gives the position and velocity as
// the mass's channels.
TEST_F(ExtsysModel, ControllerForceStepsTheMassOfTheInputFile) {
    const double F = 100.0, k = 500.0, w = 10.0, dt = 0.001;
    const auto t = r.series("Time");
    const auto x = r.series("ESYS mass SENSOR            1");
    const auto force = r.series("force inpvec  1");
    ASSERT_EQ(t.size(), 1000u);
    ASSERT_EQ(x.size(), t.size());
    double worst = 0.0, peak = 0.0;
    for (std::size_t n = 0; n < t.size(); ++n) {
        worst = std::max(worst, std::abs(x[n] - F / k * (1.0 - std::cos(w * (t[n] - 0.5 * dt)))));
        if (t[n] > 0.63) peak = std::max(peak, x[n]);
        EXPECT_EQ(force[n], F);
    }
    EXPECT_LT(worst, 2e-3 * F / k);
    EXPECT_NEAR(peak, 2.0 * F / k, 1e-4 * F / k);
}

// The second system binds every one of its eight procedures by a naming command: its output
// (time, its instance number 1, 42) fills its channels, and its exit runs once, after the
// last step.
TEST_F(ExtsysModel, EveryProcedureNamedOneByOne) {
    const auto t = r.series("Time"), a = r.series("ESYS probe SENSOR            1");
    const auto b = r.series("ESYS probe SENSOR            2"), c = r.series("ESYS probe SENSOR            3");
    ASSERT_EQ(a.size(), t.size());
    for (std::size_t n = 0; n < t.size(); ++n) {
        EXPECT_NEAR(a[n], t[n], 1e-9);
        EXPECT_EQ(b[n], 1.0);
        EXPECT_EQ(c[n], 42.0);
    }
    // The steps go to the log file; on the console the exit comes after the run's first step
    // (the library's first update after time 0) and before the closing count of messages.
    const std::string& out = run.output();
    const std::size_t first = out.find("esysplug run dt 0.001\n"), exit = out.find("esysplug exit 1\n");
    ASSERT_NE(exit, std::string::npos) << out;
    EXPECT_LT(first, exit);
    EXPECT_LT(exit, out.find("Log file ./log/step.log: 0 errors, 0 warnings"));
    EXPECT_NE(run.text("log/step.log").find("Global time = 1"), std::string::npos);
    EXPECT_EQ(out.find("esysplug exit", exit + 1), std::string::npos);
    EXPECT_EQ(out.find("could not be loaded"), std::string::npos) << out;
}

// The single-routine controller (deltat 0.25 s, 250 steps) is called in steps 1, 251, 501 and
// 751, in every Newton iteration of them, with the mass's position and velocity of the step
// before (the output values are refreshed after each step). It returns them doubled in single
// precision: the first value is printed by printvar at every application, the second taken
// by ignore. Between control instants the values sent and returned stay.
TEST_F(ExtsysModel, SingleRoutineControllerAtItsControlInstants) {
    const auto t = r.series("Time"), x = r.series("ESYS mass SENSOR            1");
    const auto sent = r.series("ardvane_dll :echo outvec :  1"), got = r.series("ardvane_dll :echo inpvec :  1");
    ASSERT_EQ(sent.size(), t.size());
    std::vector<double> printed;
    std::istringstream lines(run.output());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("local_test_var =", 0) == 0) printed.push_back(std::stod(line.substr(16)));
    std::vector<double> instants;
    for (std::size_t n = 0; n < t.size(); ++n) {
        EXPECT_NEAR(got[n], 2.0 * static_cast<float>(sent[n]), 1e-5 * std::abs(got[n]) + 1e-12);
        if (n > 0 && sent[n] != sent[n - 1]) instants.push_back(t[n]);
        const bool instant = n == 0 || std::abs(std::fmod(t[n] - 0.001 + 1e-9, 0.25)) < 1e-6;
        if (n == 0) continue;
        if (instant) {
            EXPECT_NEAR(sent[n], x[n - 1], 1e-5 * std::abs(x[n - 1]));
        } else {
            EXPECT_EQ(sent[n], sent[n - 1]) << t[n];
        }
    }
    ASSERT_EQ(instants.size(), 3u);  // the first instant sends the rest position 0
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(instants[i], 0.251 + 0.25 * i, 1e-9);
    // Every Newton iteration of the four instants prints; the last print is the value returned.
    ASSERT_GE(printed.size(), 8u);
    EXPECT_EQ(printed.front(), 0.0);
    EXPECT_NEAR(printed.back(), got.back(), 1e-6 * std::abs(got.back()));
}
