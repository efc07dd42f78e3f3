#include <gtest/gtest.h>

#include <cmath>

#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "sim/time_loop.hpp"
#include "structure_fixture.hpp"

using namespace ardvane;
using ardvane::testing::CoreFixture;

namespace {

class TimeLoopTest : public CoreFixture {
protected:
    void run(double time_stop, double dt) {
        set_newmark(0.25, 0.5, dt);
        core::simulation_settings().time_stop = time_stop;
        core::STRUCTURE_INITIALISE_GLOBALS(s());
        core::SOLVER_INITIALISE();
        core::SIMULATE();
    }
};

}  // namespace

// The last step is the first whose time n dt reaches or passes time_stop.
TEST_F(TimeLoopTest, StepCountAndTimes) {
    struct Case { double time_stop, dt; int steps; };
    for (const Case& c : {Case{1.0, 0.25, 4}, Case{1.1, 0.25, 5}, Case{0.0, 0.25, 0},
                          Case{-1.0, 0.1, 0}, Case{0.3, 0.1, 3}}) {
        SetUp();
        run(c.time_stop, c.dt);
        EXPECT_EQ(count_lines("Global time = "), c.steps) << c.time_stop << " / " << c.dt;
        EXPECT_DOUBLE_EQ(core::global_vars().GLOBAL_TIME, c.steps * c.dt);
        EXPECT_TRUE(has_line("Starting simulation"));
        EXPECT_EQ(count_lines("Elapsed time : "), 1);
    }
}

TEST_F(TimeLoopTest, TimeIsStepTimesDeltatWithoutDrift) {
    run(1000.0, 0.01);
    EXPECT_EQ(core::global_vars().GLOBAL_TIME, 100000 * 0.01);
}

TEST_F(TimeLoopTest, NormsTakeTheRootBelowTenToTheTen) {
    EXPECT_DOUBLE_EQ(core::residual_norm(4.0), 2.0);
    EXPECT_DOUBLE_EQ(core::residual_norm(0.99e10), std::sqrt(0.99e10));
    EXPECT_DOUBLE_EQ(core::residual_norm(1.0e10), 1.0e10);
    EXPECT_DOUBLE_EQ(core::residual_norm(1.0e12), 1.0e12);
}

// max_iterations 0: no residual pass at all, every step takes the no-convergence path.
TEST_F(TimeLoopTest, NoConvergenceStopsWithCodeOne) {
    core::simulation_settings().max_iterations = 0;
    try {
        run(1.0, 0.25);
        FAIL() << "the run must stop";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
    }
    EXPECT_EQ(count_lines("Global time = "), 1);
    EXPECT_TRUE(has_line("Maximum iterations exceeded ! Stopping"));
    EXPECT_TRUE(has_line("Time step : 1"));
    EXPECT_EQ(count_lines("Elapsed time : "), 0);
}

TEST_F(TimeLoopTest, NoConvergenceContinuesWhenAsked) {
    core::simulation_settings().max_iterations = 0;
    core::simulation_settings().continue_on_no_convergence = true;
    run(1.0, 0.25);
    EXPECT_EQ(count_lines("Global time = "), 4);
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(has_line("Maximum iterations exceeded at time step: " + std::to_string(n) +
                             "  ! Continuing"));
    EXPECT_EQ(count_lines("Elapsed time : "), 1);
}

// A state that is not finite stops the run in its step, also when the run is asked to go on
// without convergence.
TEST_F(TimeLoopTest, NonFiniteStateStopsEvenWhenContinuing) {
    body::body_type& b = rigid_body("b");
    b.QALLDOT(0) = std::nan("");
    core::simulation_settings().continue_on_no_convergence = true;
    try {
        run(1.0, 0.25);
        FAIL() << "the run must stop";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
    }
    EXPECT_EQ(count_lines("*** ERROR *** The solution is not finite at time step 1 (time 0.25)"), 1);
    EXPECT_EQ(count_lines("Global time = "), 0);
    EXPECT_EQ(count_lines("Elapsed time : "), 0);
}

// The convergence test is strict: with limits of 0 even a zero residual does not converge.
// The report comes in the last permitted iteration and names no body while none has a
// residual entry above zero.
TEST_F(TimeLoopTest, NonConvergenceReport) {
    rigid_body("tower", 1.0);
    auto& set = core::simulation_settings();
    set.max_iterations = 1;
    set.convergence_limits = {0.0, 0.0, 0.0};
    set.continue_on_no_convergence = true;
    // Without loads or constraints the rigid body stays at rest: all residuals are 0.
    run(0.25, 0.25);
    EXPECT_TRUE(has_line("Solver seems not to converge:"));
    EXPECT_EQ(count_lines("Residual limit regarding force,     :"), 1);
    EXPECT_EQ(count_lines("Residual limit regarding DOF,       :"), 1);
    EXPECT_EQ(count_lines("Residual limit regarding constraint,:"), 1);
    EXPECT_TRUE(has_line("Force residual,      resq=0 Max resq in body: (none)"));
    EXPECT_TRUE(has_line("DOF residual,        resd=0 Max resd in body: (none)"));
    EXPECT_TRUE(has_line("Constraing residual, resg=0 Max resg in cstr: 0"));
    EXPECT_EQ(count_lines("Global time = 0.25 Iter = 1"), 1);
}

// A step whose first residual pass already meets the limits makes no correction.
TEST_F(TimeLoopTest, ConvergedPredictorMakesNoCorrection) {
    rigid_body("b");
    run(0.5, 0.25);
    EXPECT_EQ(count_lines("Global time = 0.25 Iter = 0"), 1);
    EXPECT_EQ(count_lines("Global time = 0.5 Iter = 0"), 1);
}

// From the step in which a superelement is built, the structure is frozen: rates are set to
// zero and every later step is one residual pass without predictor or correction.
TEST_F(TimeLoopTest, SuperelementFreezesTheStructure) {
    body::body_type& b = rigid_body("b");
    b.QALLDOT(0) = 2.0;
    auto& se = superelement::superelement_state().SUPERELEMENTS.emplace_back();
    se.init_at = 0.5;
    se.name = "se.bin";
    ardvane::testing::ScratchDir dir;  // the superelement's files
    ardvane::testing::InDir in(dir.dir());
    run(1.0, 0.25);
    core::run_shutdown();
    EXPECT_FALSE(core::structure_state().FULL_STRUCTURE_ACTIVE);
    EXPECT_EQ(b.QALLDOT.norm(), 0.0);
    EXPECT_EQ(b.QALLDOT2.norm(), 0.0);
    // Frozen at the position reached at the build step (t = 0.5, constant velocity 2).
    EXPECT_NEAR(b.QALL(0), 1.0, 1e-12);
    EXPECT_EQ(count_lines("Global time = 1 Iter = 0"), 1);
}

// The Newmark update of the residual pass: beta 1/4, gamma 1/2, dt 0.1 give c1 = 400 and
// c2 = 0.05. Loads of an earlier pass are cleared first.
TEST_F(TimeLoopTest, ResidualPassDerivesRatesAndClearsLoads) {
    body::body_type& b = rigid_body("b");
    set_newmark(0.25, 0.5, 0.1);
    core::STRUCTURE_INITIALISE_GLOBALS(s());
    b.PREDQ.setZero();
    b.PREDQDOT.setConstant(3.0);
    b.QALL.setZero();
    b.QALL(1) = 0.001;
    b.QEXTALL.setConstant(7.0);
    core::RESIDUAL(1);
    EXPECT_NEAR(b.QALLDOT2(1), 0.4, 1e-12);
    EXPECT_NEAR(b.QALLDOT(1), 3.02, 1e-12);
    EXPECT_EQ(b.QALLDOT2(0), 0.0);
    EXPECT_EQ(b.QALLDOT(0), 3.0);
    EXPECT_EQ(b.QEXTALL.norm(), 0.0);  // no load source in this model
}

// The largest residual entries: the first body or constraint wins among equal entries, and a
// number keeps its incoming value when every entry is 0.
TEST_F(TimeLoopTest, LargestResidualsForTheReport) {
    body::body_type& a = rigid_body("a");
    body::body_type& b = rigid_body("b");
    auto& c1 = hand_constraint(2, {&a}, 1);
    auto& c2 = hand_constraint(2, {&b}, 2);
    a.TOTRES(3) = -2.0;
    b.TOTRES(0) = 2.0;
    b.INC(5) = 1e-3;
    c1.GEQ(0) = 0.5;
    c2.GEQ(1) = -0.7;
    int bq = 7, cg = 7, bd = 7;
    core::GET_MAX_RESIDUAL_BODY_CONSTRAINT(bq, cg, bd);
    EXPECT_EQ(bq, 1);
    EXPECT_EQ(cg, 2);
    EXPECT_EQ(bd, 2);
    b.INC.setZero();
    bd = 9;
    core::GET_MAX_RESIDUAL_BODY_CONSTRAINT(bq, cg, bd);
    EXPECT_EQ(bd, 9);
}

// solver_relax scales every Newton correction. A free mass of 2 kg starts at rest without its
// weight's acceleration, so the predictor misses the weight: the full correction lands on the
// trapezoidal rule's z = beta dt^2 g at once, half corrections halve the residual per
// iteration and need some twenty more to reach the same state.
TEST_F(TimeLoopTest, SolverRelaxScalesEveryCorrection) {
    const double g = 9.81, dt = 0.25;
    int iterations[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        SetUp();
        body::body_type& b = rigid_body("b", 2.0);
        b.GRAVITY = g;
        auto& set = core::simulation_settings();
        set.solver_relax = i == 0 ? 1.0 : 0.5;
        set.convergence_limits = {1e-6, 1e-9, 1e-9};
        run(dt, dt);
        EXPECT_NEAR(b.QALL(2), 0.25 * dt * dt * g, 1e-8) << set.solver_relax;
        const std::string head = "Global time = 0.25 Iter = ";
        for (const auto& l : lines)
            if (l.rfind(head, 0) == 0) iterations[i] = std::stoi(l.substr(head.size()));
    }
    EXPECT_GE(iterations[0], 1);
    EXPECT_LE(iterations[0], 2);
    EXPECT_GE(iterations[1], iterations[0] + 15);
}
