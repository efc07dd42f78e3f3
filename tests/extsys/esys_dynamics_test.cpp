// External systems in the time integration, in runs inside the test process with the
// mass-spring library msdplug, against closed-form solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/messages.hpp"
#include "sim/run_phases.hpp"
#include "sim/time_loop.hpp"
#include "esys_fixture.hpp"
#include "constraint/structure.hpp"
#include "support/run_states.hpp"

using namespace esys_test;

namespace {

// (t, positions, velocities) of every step, as msdplug recorded them.
using Trace = std::vector<std::vector<double>>;

// Runs a model of one msdplug system: `data` are its data lines, `settings` further ext_sys
// commands; the own Newmark constants (beta, gamma) unless beta is 0.
Trace run_chain(const std::vector<std::string>& data, const std::string& settings, double time_stop,
                double dt, double beta = 0.25, double gamma = 0.5, const std::string& after = "") {
    PlugDir plugs;
    std::string block = "begin ext_sys; name chain; dll " + plugs.msdplug() + "; ndata " +
                        std::to_string(data.size()) + ";";
    for (const std::string& d : data) block += " data " + d + ";";
    if (beta != 0.0) block += " newmark_beta_gamma " + std::to_string(beta) + " " + std::to_string(gamma) + ";";
    block += settings + " end ext_sys;";
    const std::string vrc = plugs.dir.write(
        "chain.vrc", one_per_line("begin simulation; time_stop " + std::to_string(time_stop) +
                                  "; convergence_limits 1e-9 1e-12 1e-9; begin newmark; deltat " +
                                  std::to_string(dt) + "; end newmark; end simulation; "
                                  "begin new_vrc_structure; " + block + " end new_vrc_structure; " + after + " exit;"));
    ardvane::testing::reset_run_states();
    CapturedMessages messages;
    {
        ardvane::testing::InDir in(plugs.dir.dir());
        core::READINPUT(vrc);
        core::INITIALIZE();
        core::SIMULATE();
    }
    core::run_shutdown();
    ardvane::testing::reset_run_states();

    const platform::dll_handle lib = platform::LOADDLL(MSDPLUG);
    const int rows = platform::load_procedure<int (*)()>(lib, "msdplug_rows")();
    auto value = platform::load_procedure<double (*)(int, int)>(lib, "msdplug_trace");
    Trace t;
    for (int r = 0; r < rows; ++r) {
        std::vector<double> row;
        for (int c = 0; c < 1 + 2 * 4; ++c) row.push_back(value(r, c));
        t.push_back(row);
    }
    return t;
}

}  // namespace

// One mass on a spring, m = 5 kg, k = 500 N/m (omega = 10 rad/s), released from 0.05 m:
// with the trapezoidal rule (beta 1/4, gamma 1/2) x = x0 cos(omega t) within the rule's
// phase error, and the discrete energy is conserved exactly. With beta 0.27, gamma 0.51
// the rule damps: the energy after 3 s is what the rule's amplification gives.
TEST(EsysDynamics, FreeVibrationOfOneMass) {
    const double m = 5.0, k = 500.0, x0 = 0.05, w = 10.0, dt = 0.001;
    const std::vector<std::string> data = {"m 5", "k 500", "x0 0.05"};
    const Trace t = run_chain(data, "", 3.0, dt);
    ASSERT_EQ(t.size(), 3000u);
    const double e0 = 0.5 * k * x0 * x0;
    double worst_x = 0.0, worst_e = 0.0;
    for (const auto& r : t) {
        worst_x = std::max(worst_x, std::fabs(r[1] - x0 * std::cos(w * r[0])));
        worst_e = std::max(worst_e, std::fabs(0.5 * m * r[2] * r[2] + 0.5 * k * r[1] * r[1] - e0) / e0);
    }
    EXPECT_LT(worst_x, 5e-4 * x0);
    EXPECT_LT(worst_e, 1e-9);

    // The same rule stepped here: x'' = -w^2 x with Newmark's relations, from the consistent
    // initial acceleration.
    const double beta = 0.27, gamma = 0.51;
    double x = x0, v = 0.0, a = -w * w * x0;
    for (int n = 0; n < 3000; ++n) {
        const double xp = x + dt * v + dt * dt * (0.5 - beta) * a, vp = v + (1.0 - gamma) * dt * a;
        const double an = -w * w * xp / (1.0 + w * w * beta * dt * dt);
        x = xp + beta * dt * dt * an;
        v = vp + gamma * dt * an;
        a = an;
    }
    const double ratio_rule = (0.5 * m * v * v + 0.5 * k * x * x) / e0;
    const Trace d = run_chain(data, "", 3.0, dt, beta, gamma);
    ASSERT_EQ(d.size(), 3000u);
    const auto& last = d.back();
    const double ratio = (0.5 * m * last[2] * last[2] + 0.5 * k * last[1] * last[1]) / e0;
    EXPECT_NEAR(ratio, ratio_rule, 1e-9);
    EXPECT_NEAR(ratio, 0.99699, 1e-5);
}

// Two equal masses in a chain from the ground, released from (x0, 0), through every solve
// path: all internal (dense and band Cholesky), all on the interface (LU and the symmetric
// case), and one of each (LU and Cholesky with the symmetric indefinite interface factor).
// The paths agree to rounding, and with the modal solution within the rule's phase error.
TEST(EsysDynamics, TwoMassChainThroughEverySolvePath) {
    const double m = 2.0, k = 200.0, x0 = 0.1;
    const std::vector<std::string> chain = {"n 2", "m 2", "k 200", "x0 0.1 0"};
    const std::string paths[] = {
        "symsys 1;",        "symsys 1; bandwidth 2;", "nr 2|symsys 0;", "nr 2|symsys 1;",
        "nr 1|symsys 0;",   "nr 1|symsys 1;",
    };
    std::vector<Trace> runs;
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        std::vector<std::string> data = chain;
        std::string settings = p;
        if (p.starts_with("nr")) {
            data.push_back(p.substr(0, p.find('|')));
            settings = p.substr(p.find('|') + 1);
        }
        runs.push_back(run_chain(data, " " + settings, 2.0, 0.001));
        ASSERT_EQ(runs.back().size(), 2000u);
    }
    for (std::size_t r = 1; r < runs.size(); ++r)
        for (std::size_t i = 0; i < runs[0].size(); ++i)
            for (int c = 1; c <= 2; ++c) EXPECT_NEAR(runs[r][i][c], runs[0][i][c], 1e-10 * x0) << paths[r];

    // Modes of K = k [[2, -1], [-1, 1]], M = m I: w^2 = (3 -+ sqrt 5)/2 k/m, shapes (1, phi).
    double worst = 0.0;
    for (const auto& row : runs[0]) {
        double x[2] = {0.0, 0.0};
        for (double s : {-1.0, 1.0}) {
            const double lam = (3.0 + s * std::sqrt(5.0)) / 2.0, w = std::sqrt(lam * k / m);
            const double phi = 2.0 - lam;  // second entry of the shape (1, 2 - lam)
            const double q = x0 / (1.0 + phi * phi);
            x[0] += q * std::cos(w * row[0]);
            x[1] += q * phi * std::cos(w * row[0]);
        }
        worst = std::max({worst, std::fabs(row[1] - x[0]), std::fabs(row[2] - x[1])});
    }
    EXPECT_LT(worst, 2e-3 * x0);
}

// A controller (the array-interface test library) returns a constant force F from the first
// step on; a control action hands it to the input procedure of a mass on a spring at rest.
// The trapezoidal rule averages the force over the first step, so the mass follows a step
// at half a step: x = (F/k)(1 - cos w (t - dt/2)).
TEST(EsysDynamics, ControllerForceStepsTheMass) {
    const double F = 100.0, k = 500.0, w = 10.0, dt = 0.001;
    const std::string controller =
        "begin dll; begin type2_dll; name force; filename ./ctrlplug.so; dll_subroutine_init init; "
        "dll_subroutine_update update; arraysizes_init 6 1; "
        "begin init; constant 1 1; constant 2 0; constant 3 1; constant 4 1.0; constant 5 100.0; end init; "
        "arraysizes_update 1 1; begin output; general time; end output; "
        "begin actions; esys control chain; end actions; end type2_dll; end dll;";
    const Trace t = run_chain({"m 5", "k 500"}, "", 1.0, dt, 0.25, 0.5, controller);
    ASSERT_EQ(t.size(), 1000u);
    double worst = 0.0;
    for (const auto& r : t) worst = std::max(worst, std::fabs(r[1] - F / k * (1.0 - std::cos(w * (r[0] - 0.5 * dt)))));
    EXPECT_LT(worst, 2e-3 * F / k);
    double peak = 0.0;
    for (const auto& r : t) peak = std::max(peak, r[1]);
    EXPECT_NEAR(peak, 2.0 * F / k, 2e-3 * F / k);  // a suddenly applied load doubles the static deflection
}

// A point mass of the library (three interface degrees of freedom, its weight m g in its own
// residual, a damper to the ground) held at the free end of a cantilever without gravity by
// a constraint library. It settles where the tip carries its weight: w = m g L^3 / (3 E I),
// for the steel tube of 0.3 m with a 10 mm wall (I = pi (0.3^4 - 0.28^4) / 64), L = 5 m.
TEST(EsysDynamics, PointMassHangsOnACantileverTip) {
    const double m = 1000.0, g = 9.81, L = 5.0, E = 2.1e11;
    const double I = M_PI * (std::pow(0.3, 4) - std::pow(0.28, 4)) / 64.0;
    const double w = m * g * L * L * L / (3.0 * E * I);
    PlugDir plugs;
    std::filesystem::copy_file(ARDVANE_TEST_MODELS "/validation_cantilever/tube.st", plugs.dir.dir() / "tube.st");
    std::string c2def = "begin c2_def; nsec 11;";
    for (int i = 0; i <= 10; ++i) c2def += " sec " + std::to_string(i + 1) + " 0 0 " + std::to_string(0.5 * i) + " 0;";
    c2def += " end c2_def;";
    const std::string vrc = plugs.dir.write(
        "tip.vrc",
        one_per_line("begin simulation; time_stop 2.0; convergence_limits 1 1e-9 1e-10; "
                     "begin newmark; deltat 0.005; end newmark; end simulation; "
                     "begin new_vrc_structure; "
                     "begin main_body; name beam; type timoschenko; nbodies 1; node_distribution c2_def; "
                     "damping 0 0 0 0.0268 0.0268 0.0268; gravity 0.0; "
                     "begin timoschenko_input; filename ./tube.st; set 1 1; end timoschenko_input; " +
                     c2def + " end main_body; "
                     "begin orientation; begin base; mbdy beam; inipos 0 0 0; mbdy_eulerang 0 90 0; end base; "
                     "end orientation; "
                     "begin ext_sys; name point; dll ./msdplug.so; ndata 6; data dim 3; data nr 3; data m 1000; "
                     "data c 20000; data g 9.81; data x0 5 0 0; end ext_sys; "
                     "begin constraint; begin fix0; mbdy beam; end fix0; "
                     "begin dll; dll ./tieplug.so; neq 3; nbodies 1; nesys 1; mbdy_node beam 11; "
                     "esys_node point 1; end dll; end constraint; "
                     "end new_vrc_structure; exit;"));
    ardvane::testing::reset_run_states();
    CapturedMessages messages;
    {
        ardvane::testing::InDir in(plugs.dir.dir());
        core::READINPUT(vrc);
        core::INITIALIZE();
        core::SIMULATE();
    }
    const extsys::esys_type& point = extsys::esys_state().ESYSS.front();
    EXPECT_NEAR(point.QALL(2), -w, 0.01 * w);
    EXPECT_NEAR(point.QALL(0), L, 1e-3 * w);
    EXPECT_NEAR(point.QALL(1), 0.0, 1e-6 * w);
    EXPECT_LT(point.QALLDOT.norm(), 1e-3 * w);
    const auto& cstr = core::structure_state().structure.CSTR;
    ASSERT_FALSE(cstr.empty());
    EXPECT_EQ(cstr.back().type, 100);
    EXPECT_LT(cstr.back().GEQ.head(3).cwiseAbs().maxCoeff(), 1e-8);
    core::run_shutdown();
    ardvane::testing::reset_run_states();
}
