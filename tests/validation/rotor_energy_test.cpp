// Rotating parts against rigid-body mechanics: a steady rotation must need no driving torque
// and put no load where none acts, at any time step and with the scheme's numerical damping.
// Models: tests/models/rotor_energy (their joints are met to 1e-10: the coordinates a joint
// holds turn position errors into accelerations by 1/(beta dt^2)).
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/energy_balance.hpp"
#include "validation/validation_support.hpp"

using namespace ardvane::validation;
using ardvane::testing::EnergyRun;

namespace {

// A copy of the model's command file with texts replaced (each must be found); its name.
std::string edited(const ModelRun& run, const std::string& vrc,
                   const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = run.text(vrc);
    for (const auto& [from, to] : edits) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    const std::string name = "edited_" + vrc;
    std::ofstream(run.dir() / name) << text;
    return name;
}

std::string step(double dt) {
    char text[64];
    std::snprintf(text, sizeof text, "deltat %g;", dt);
    return text;
}

}  // namespace

// A shaft on the top of a stiff post turns at Omega = 2 rad/s and carries m = 1000 kg at
// e = 1 m from its axis, at the bearing point. The post top takes m e Omega^2 = 4 kN turning
// with the shaft and nothing along the shaft axis (global x). With the default Newmark
// parameters at 0.01 and 0.02 s both hold after the start: the axial force from 1 s on, the
// rotating force once the post's vibration from the start (undeflected) has died out.
TEST(RotorEnergy, UnbalanceLoadsThePostOnlyAcrossTheShaft) {
    const double F = 1000.0 * 1.0 * 2.0 * 2.0 / 1000.0;  // kN
    for (double dt : {0.01, 0.02}) {
        SCOPED_TRACE(dt);
        ModelRun run("rotor_energy");
        const std::string vrc = edited(run, "unbalance.vrc", {{"deltat 0.01;", step(dt)}});
        const ResultFile r = run.run_and_read(vrc, "res/unbalance");
        const auto t = r.series("Time"), fx = r.series("Section Force Fx"), fy = r.series("Section Force Fy"),
                   fz = r.series("Section Force Fz");
        ASSERT_NEAR(t.back(), 8.0, 1e-9);
        double axial = 0.0, across = 0.0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] >= 1.0) axial = std::max(axial, std::abs(fx[i]));
            if (t[i] >= 3.0) across = std::max(across, std::abs(std::hypot(fy[i], fz[i]) - F));
        }
        EXPECT_LT(axial, 1e-3 * F);
        EXPECT_LT(across, 5e-3 * F);
    }
}

// A rigid three-bladed rotor (blades of 10 m on hub arms of 1 m, welded) held at 4 rad/s by a
// bearing3 carries no load, so its steady rotation needs no torque: the mean torsion moment of
// the shaft is zero at every time step with the default Newmark parameters (the frames of the
// arms and blades go round circles; numerical damping of those circles would call for a torque
// in proportion to the time step).
TEST(RotorEnergy, SteadyRotorNeedsNoTorque) {
    for (double dt : {0.02, 0.01, 0.005}) {
        SCOPED_TRACE(dt);
        ModelRun run("rotor_energy");
        const std::string vrc = edited(run, "rotor.vrc", {{"deltat 0.02;", step(dt)}});
        const ResultFile r = run.run_and_read(vrc, "res/rotor");
        const auto t = r.series("Time"), torque = r.series("MomentMz Mbdy:shaft");
        ASSERT_NEAR(t.back(), 20.0, 1e-9);
        std::size_t from = 0;
        while (t[from] < 10.0) ++from;  // after the start transient
        EXPECT_LT(std::abs(mean(torque, from)), 1e-3);  // kNm
    }
}

// The same rotor on a bearing1, set spinning at 4 rad/s and left free: it keeps its speed over
// 100 revolutions (157 s), measured after the start transient.
TEST(RotorEnergy, FreeRotorKeepsItsSpeed) {
    ModelRun run("rotor_energy");
    const std::string vrc = edited(run, "rotor.vrc",
                                   {{"time_stop 20.0;", "time_stop 170.0;"},
                                    {"begin bearing3;", "begin bearing1;"},
                                    {"omegas 4.0;", ""},
                                    {"constraint bearing3", "constraint bearing1"}});
    const ResultFile r = run.run_and_read(vrc, "res/rotor");
    const auto t = r.series("Time"), speed = r.series("shaft_rot angle speed");
    ASSERT_NEAR(t.back(), 170.0, 1e-9);
    std::size_t from = 0;
    while (t[from] < 10.0) ++from;
    EXPECT_NEAR(speed[from], 4.0, 2e-3);  // less what the start took
    for (std::size_t i = from; i < t.size(); ++i) EXPECT_NEAR(speed[i], speed[from], 1e-6 * speed[from]) << "t = " << t[i];
}

// The energy balance of the rigid rotor at 0.02 s: once the start transient has died out, kinetic
// plus strain energy stay constant and the joints do no work on the rotor, neither the bearing3
// that holds the speed (on the shaft) nor the welds (on the arms and blades).
TEST(RotorEnergy, SteadyRotorKeepsItsEnergy) {
    EnergyRun run("rotor_energy", "rotor.vrc");
    const int steps = static_cast<int>(std::lround(20.0 / run.deltat()));
    ardvane::testing::EnergySample start;
    double worst = 0.0, worst_work = 0.0;
    for (int n = 1; n <= steps; ++n) {
        const auto& e = run.step();
        if (e.time < 10.0 - 1e-9) continue;
        if (start.body.empty()) start = e;
        worst = std::max(worst, std::abs(e.total() - start.total()));
        for (std::size_t i = 1; i < e.body.size(); ++i)
            worst_work = std::max(worst_work, std::abs(e.body[i].constraint_work - start.body[i].constraint_work));
    }
    // 1/2 Omega^2 times the rotor's polar inertia, about 3 m (11^3 - 1^3)/3 with m = 1171 kg/m
    ASSERT_GT(start.total(), 0.5 * 16.0 * 3.0 * 1171.0 * (1331.0 - 1.0) / 3.0);
    EXPECT_LT(worst, 1e-6 * start.total());  // the last of the transient's vibration
    EXPECT_LT(worst_work, 1e-7 * start.total());
}

// A soft rod (tip stiffness k = 3 E I / L^3 with the shear flexibility L / (kappa G A) added)
// turned about its own axis at Omega = 3 rad/s carries m = 100 kg at its tip. In the rod's
// turning axes the tip whirls at w_n - Omega and w_n + Omega, w_n^2 = k / m (the Coriolis
// force of the deflecting tip splits the two whirls; without it both would be at
// sqrt(w_n^2 - Omega^2)). The centrifugal load of the mass's offset e = 0.01 m from the axis,
// applied at the start, deflects the tip by m Omega^2 e / (k - m Omega^2) and sets it
// whirling. With beta 1/4, gamma 1/2 the whirls keep their size (their energy neither grows
// nor fades); the default parameters damp them a little, as any vibration of that frequency.
TEST(RotorEnergy, WhirlOfASpinningRodSplitsByTheSpeed) {
    const double L = 1.0, EI = 2.1e11 * 1.5873e-8, kGA = 0.5 * 8.1e10 * 1e-4, m = 100.0, Omega = 3.0, e = 0.01;
    const double k = 1.0 / (L * L * L / (3.0 * EI) + L / kGA);
    const double wn = std::sqrt(k / (m + 0.2357 * 0.1 * L));  // and the rod's share of its 0.1 kg/m
    struct Case {
        const char* newmark;
        double least_decay;  // [1/s]
    };
    // `symmetry 2` (the general solve, as a hydrodynamic model asks for): the rod, unsymmetric
    // with the tip mass's Coriolis rate terms, must whirl as on the symmetric solve.
    for (const Case& c : {Case{"deltat 0.005;", -0.01}, Case{"deltat 0.005;\n beta 0.25;\n gamma 0.5;", -1e-4},
                          Case{"deltat 0.005;\n symmetry 2;", -0.01}}) {
        SCOPED_TRACE(c.newmark);
        ModelRun run("rotor_energy");
        const ResultFile r = run.run_and_read(edited(run, "spin_beam.vrc", {{"deltat 0.005;", c.newmark}}), "res/spin_beam");
        const auto t = r.series("Time"), ux = r.series("Node deflectionux");
        ASSERT_NEAR(t.back(), 10.0, 1e-9);
        EXPECT_NEAR(mean(ux), m * Omega * Omega * e / (k - m * Omega * Omega), 0.02e-3);
        const auto whirls = main_oscillations(components(ux, t[1] - t[0]), 0.1);
        ASSERT_EQ(whirls.size(), 2u) << describe(components(ux, t[1] - t[0]));
        EXPECT_NEAR(2.0 * M_PI * whirls[0].frequency, wn - Omega, 0.005 * (wn - Omega));
        EXPECT_NEAR(2.0 * M_PI * whirls[1].frequency, wn + Omega, 0.005 * (wn + Omega));
        for (const auto& w : whirls) {
            EXPECT_LT(w.decay, 1e-4) << describe(whirls);
            EXPECT_GT(w.decay, c.least_decay) << describe(whirls);
        }
    }
}

// A disc (Jd about its diameters, Jp about its axis) on the tip of a light rod (tilting
// stiffness k = E I / L) spinning at Omega: in fixed axes it whirls at the two roots lambda of
// Jd lambda^2 - Jp Omega lambda - k = 0, forward and backward, the gyroscopic effect of the
// spinning disc; in the rod's turning axes, where the tilt is measured, at |lambda - Omega|
// (without the disc's gyroscopic moments both would be at sqrt(k / Jd)). The disc's product of
// inertia eps, skewing it on the rod, tilts the rod by eps Omega^2 / (k + (Jp - Jd) Omega^2)
// about the turning y axis.
TEST(RotorEnergy, SpinningDiscWhirlsForwardAndBackward) {
    const double EI = 2.1e11 * 1.5873e-8, L = 1.0, Jd = 1.0, Jp = 1.2, Omega = 20.0, eps = 1e-3;
    const double k = EI / L;
    const double root = std::sqrt(Jp * Jp * Omega * Omega + 4.0 * Jd * k);
    const double forward = (Jp * Omega + root) / (2.0 * Jd), backward = (Jp * Omega - root) / (2.0 * Jd);
    const double slow = std::abs(forward - Omega), fast = std::abs(backward - Omega);  // 51.0, 67.0 rad/s
    ModelRun run("rotor_energy");
    const ResultFile r = run.run_and_read("disc_whirl.vrc", "res/disc_whirl");
    const auto t = r.series("Time"), tx = r.series("Node rotationtx"), ty = r.series("Node rotationty");
    ASSERT_NEAR(t.back(), 3.0, 1e-9);
    // The steady parts: the components of the tilts that do not oscillate.
    const auto steady = [&](const std::vector<double>& y) {
        double s = 0.0;
        for (const auto& c : components(y, t[1] - t[0]))
            if (c.frequency == 0.0) s += c.amplitude;
        return s;
    };
    const double tilt = eps * Omega * Omega / (k + (Jp - Jd) * Omega * Omega);  // 1.172e-4 rad
    EXPECT_NEAR(steady(ty), tilt, 1e-3 * tilt);
    EXPECT_NEAR(steady(tx), 0.0, 1e-3 * tilt);
    const auto whirls = main_oscillations(components(tx, t[1] - t[0]), 0.1);
    ASSERT_EQ(whirls.size(), 2u) << describe(components(tx, t[1] - t[0]));
    EXPECT_NEAR(2.0 * M_PI * whirls[0].frequency, slow, 0.002 * slow) << describe(whirls);
    EXPECT_NEAR(2.0 * M_PI * whirls[1].frequency, fast, 0.002 * fast) << describe(whirls);
}

// The trapezoidal rule (beta 1/4, gamma 1/2) has no numerical damping, and the velocity and
// acceleration of the coordinates the joints hold must still not oscillate from step to step:
// the unbalance's kinetic plus strain energy stays constant to 1e-4 over 100 revolutions
// (from 2 s on, after the start), its post sees no force along the shaft, and the rigid rotor
// keeps turning without any torque.
TEST(RotorEnergy, TrapezoidalRuleKeepsRotorsSteady) {
    const std::string trapezoidal = "deltat 0.02;\n beta 0.25;\n gamma 0.5;";
    {
        EnergyRun run("rotor_energy", "unbalance.vrc", {{"deltat 0.01;", trapezoidal}});
        const int steps = static_cast<int>(std::lround((2.0 + 100.0 * M_PI) / run.deltat()));
        double start = -1.0, worst = 0.0;
        for (int n = 1; n <= steps; ++n) {
            const auto& e = run.step();
            if (e.time < 2.0 - 1e-9) continue;
            if (start < 0.0) start = e.total();
            worst = std::max(worst, std::abs(e.total() - start));
        }
        ASSERT_GT(start, 0.5 * 1000.0 * 4.0);  // 1/2 m e^2 Omega^2 and the shaft's share
        EXPECT_LT(worst, 1e-4 * start);
    }
    ModelRun run("rotor_energy");
    const std::string vrc = edited(run, "unbalance.vrc", {{"deltat 0.01;", trapezoidal}, {"time_stop 8.0;", "time_stop 60.0;"}});
    const ResultFile u = run.run_and_read(vrc, "res/unbalance");
    const auto t = u.series("Time"), fx = u.series("Section Force Fx");
    ASSERT_NEAR(t.back(), 60.0, 1e-9);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] >= 1.0) {
            ASSERT_LT(std::abs(fx[i]), 1e-3 * 4.0) << "t = " << t[i];
        }
    }

    const std::string rotor = edited(run, "rotor.vrc", {{"deltat 0.02;", trapezoidal}, {"time_stop 20.0;", "time_stop 60.0;"}});
    const ResultFile r = run.run_and_read(rotor, "res/rotor");
    const auto tr = r.series("Time"), torque = r.series("MomentMz Mbdy:shaft");
    ASSERT_NEAR(tr.back(), 60.0, 1e-9);
    std::size_t from = 0;
    while (tr[from] < 10.0) ++from;
    EXPECT_LT(std::abs(mean(torque, from)), 1e-3);  // kNm
}
