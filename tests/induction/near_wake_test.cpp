// Near-wake model of induction method 2: its settings block, state, geometry (sections,
// vortices, interpolation tables, coefficients) and the trailed-vortex pass, on a straight
// fixture blade of six sections from 2 m to 12 m.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cmath>

#include "aero/aero.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"
#include "induction/induction.hpp"
#include "induction/near_wake.hpp"
#include "rigid_rotor.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::RigidRotor;
using ardvane::testing::ScratchDir;

namespace {

constexpr double kPi = 3.141592653589793;
const std::vector<double> kRadii{2, 4, 6, 8, 10, 12};

// A two-bladed method-2 rotor of the fixture radii with its near wake initialised; every
// section sees axial wind V and moves tangentially at omega r, at angle of attack 0.1.
struct NearWakeRotor {
    RigidRotor r;
    double V = 10.0, omega = 2.0;
    explicit NearWakeRotor(const std::vector<double>& radii = kRadii) : r(2, radii, 1.0f, 1.0f, radii.back()) {
        r.input.INDUCTION_METHOD = 2;
        r.init();
    }
    induction::nearwake_state_type& nw() { return *r.rotor.DYN_INDUC->NW; }
    // Sections' kinematics; `uniform_vrel` gives every section the same relative speed.
    void flow(bool uniform_vrel = false) {
        for (auto& b : r.rotor.BLADE)
            for (std::size_t s = 0; s < b.SEC.size(); ++s) {
                auto& sec = b.SEC[s];
                sec.TGRP = Mat3::Identity();
                sec.V_FREE = Vec3(0, V, 0);
                sec.V_SEC = Vec3(omega * kRadii[s], 0, 0);
                sec.VREL = uniform_vrel ? 20.0 : std::hypot(V, omega * kRadii[s]);
                sec.ALFA = 0.1;
            }
    }
    double place(double dt) {
        r.input.ONLY_ONE_NW_FUNCTION = 0;
        flow();
        for (double& p : nw().PHI_STRAIGHT.V) p = 0.788;
        return induction::nearwake_geometry(r.rotor, r.input, dt);
    }
};

std::string read_nw(const ScratchDir& dir, const std::string& body, aero::aero_input_type& input) {
    OpenCommandFile file(dir.write("nw.vrc", body + "after;\n"));
    induction::GET_INDUCTION_NEARWAKE_INPUT(file.mf, input);
    return file.next().word[1];
}

}  // namespace

TEST(NearWakeInput, Commands) {
    core::GLOBAL_VARS_INIT();
    ScratchDir dir;
    struct Case {
        std::string body;
        int one, axial, fast;
        float kfw, rc;
        std::string next;  // first word after the reader returned
    };
    const Case cases[] = {
        {"end;\n", 1, 0, 1, 1000.0f, 0.0f, "after"},
        {"fixed_kfw 0;\nEND;\n", 1, 0, 1, static_cast<float>(1e-6), 0.0f, "after"},
        {"fixed_kfw -3;\nend;\n", 1, 0, 1, static_cast<float>(1e-6), 0.0f, "after"},
        {"fixed_kfw 999.99999;\nend;\n", 1, 0, 1, 1000.0f, 0.0f, "after"},
        {"fixed_kfw 999.9;\nend;\n", 1, 0, 1, 999.9f, 0.0f, "after"},
        {"only_axial_nw 0.9;\nfast_nwm -1.7;\nonly_one_nw_function 2;\nr_core 0.3;\nend;\n", 2, 0, -1, 1000.0f, 0.3f,
         "after"},
        {"bogus 1;\nr_core 0.1;\nr_core 0.2;\nend;\n", 1, 0, 1, 1000.0f, 0.2f, "after"},
        // An unreadable value: the rest of the sub-block is passed over.
        {"r_core x;\nfast_nwm 0;\nend;\n", 1, 0, 1, 1000.0f, 0.0f, "after"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        CapturedMessages msgs;
        aero::aero_input_type input;
        EXPECT_EQ(read_nw(dir, c.body, input), c.next);
        EXPECT_EQ(input.ONLY_ONE_NW_FUNCTION, c.one);
        EXPECT_EQ(input.ONLY_AXIAL_NW, c.axial);
        EXPECT_EQ(input.FAST_NWM, c.fast);
        EXPECT_EQ(input.FIXED_KFW, c.kfw);
        EXPECT_EQ(input.R_CORE, c.rc);
    }
    EXPECT_EQ(static_cast<double>(static_cast<float>(1e-6)), 9.99999997475242708e-07);
    CapturedMessages msgs;
    aero::aero_input_type input;
    read_nw(dir, "bogus 1;\nend;\n", input);
    EXPECT_EQ(msgs.count("*** ERROR *** Error in command line"), 1);
    EXPECT_EQ(msgs.count("Nearwake commands read with succes"), 1);
}

TEST(NearWakeState, InitialValuesAndRefusals) {
    NearWakeRotor t;
    auto& nw = t.nw();
    EXPECT_EQ(nw.NSEC, 4);
    EXPECT_EQ(nw.NVORT, 5);
    for (double k : t.r.bem().KFW) EXPECT_EQ(k, 0.800000011920929);
    EXPECT_EQ(nw.RELAX_SAFETY, 0.20000000298023224);
    EXPECT_FALSE(nw.RECOMPUTE_FLAG);
    EXPECT_EQ(nw.GAMMAEL.V.size(), 2u * 6u);
    EXPECT_EQ(nw.XW.V.size(), 2u * 4u * 5u * 2u);
    for (const auto* a : {&nw.GAMMAEL, &nw.XC, &nw.YC, &nw.ZC, &nw.XW, &nw.YW, &nw.W, &nw.GAMMAELSTEADY})
        for (double v : a->V) EXPECT_EQ(v, 0.0);
    EXPECT_THROW(NearWakeRotor({2, 4, 6}), StopRun);        // fewer than 4 sections
    EXPECT_THROW(NearWakeRotor({2, 4, 4, 8, 12}), StopRun);  // radii not increasing
}

TEST(NearWakeGeometry, SectionsVorticesAndTables) {
    NearWakeRotor t;
    t.place(0.05);
    auto& nw = t.nw();
    const double rad[] = {4, 6, 8, 10};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(nw.RADIUS[i], rad[i], 1e-12);
        EXPECT_EQ(nw.BEMRINT[i], i + 1);
        EXPECT_NEAR(nw.BEMRFAC[i], 1.0, 1e-12);
    }
    // Cosine mapping of the span 2 .. 12 m: centre 7 m, half length 5 m; each inner vortex at
    // the mean angle of its two neighbouring sections.
    EXPECT_NEAR(nw.VRADIUS[0], 2.0, 1e-12);
    EXPECT_NEAR(nw.VRADIUS[4], 12.0, 1e-12);
    for (int k = 1; k < 4; ++k) {
        const double x1 = (rad[k - 1] - 7.0) / 5.0, x2 = (rad[k] - 7.0) / 5.0;
        EXPECT_NEAR(nw.VRADIUS[k], 7.0 + 5.0 * std::cos((std::acos(x1) + std::acos(x2)) / 2.0), 1e-12);
        EXPECT_GT(nw.VRADIUS[k], rad[k - 1]);
        EXPECT_LT(nw.VRADIUS[k], rad[k]);
        EXPECT_EQ(nw.BEMVINT[k], k + 1);  // between sections k+1 and k+2 of the blade
    }
    // Aerodynamic sections among the near-wake ones: the root and the tip extrapolate along
    // the straight lines through the first two and the last two sections.
    EXPECT_EQ(nw.RBEMINT[0], 2);
    EXPECT_NEAR(nw.RBEMFAC[0], (2.0 - 4.0) / (6.0 - 4.0), 1e-12);
    EXPECT_EQ(nw.RBEMINT[5], 4);
    EXPECT_NEAR(nw.RBEMFAC[5], (12.0 - 8.0) / (10.0 - 8.0), 1e-12);
    // Without a core the amplitudes are those of a vortex line: D_X/PHI = 1.359 r_v/(4 pi h|h|).
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 5; ++k) {
            const double h = nw.VRADIUS[k] - nw.RADIUS[i];
            EXPECT_NEAR(nw.D_X(i, k) / nw.PHI(i, k), 1.359 * nw.VRADIUS[k] / (4.0 * kPi * h * std::abs(h)), 1e-12);
            EXPECT_NEAR(nw.D_Y(i, k) / nw.D_X(i, k), 0.08975 / 1.359, 1e-12);
            EXPECT_EQ(nw.PHI_STRAIGHT(i, k), 0.788);
            EXPECT_GT(nw.PHI(i, k), 0.0);
        }
    // Blade 1's wake turns through dt |v_rel| / r_v in a step; the root vortex takes the first
    // section's velocity, the tip vortex the last one's.
    EXPECT_NEAR(nw.BETA(0, 0), 0.05 * std::hypot(10.0, 4.0) / 2.0, 1e-12);
    EXPECT_NEAR(nw.BETA(0, 4), 0.05 * std::hypot(10.0, 24.0) / 12.0, 1e-12);
    EXPECT_EQ(nw.CHORD(1, 2), 1.0);
}

TEST(NearWakeGeometry, CoreTiltFitAndSmallRotor) {
    {
        NearWakeRotor t;
        t.r.input.R_CORE = 0.5f;
        t.place(0.05);
        auto& nw = t.nw();
        // A core weakens the induction of close vortices and leaves far ones nearly alone.
        EXPECT_GT(nw.PHI_STRAIGHT(1, 1), 0.788);
        const double c1[] = {-1.6463675, -0.49900666, 3.908356, -1.6062285};
        const double e1[] = {1.019332, 12.987452, -0.69015914, -0.2692534};
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(induction::nearwake_tilt_fit(nw, r, 0.0), c1[r], 1e-6);
            EXPECT_NEAR(induction::nearwake_tilt_fit(nw, r, -1e-12), e1[r], 1e-6);
        }
    }
    NearWakeRotor t;
    t.r.rotor.RADIUS = 0.05;
    t.flow();
    EXPECT_EQ(induction::nearwake_geometry(t.r.rotor, t.r.input, 0.05), 0.0);
    EXPECT_FALSE(t.nw().PLACED);
}

TEST(NearWakeGeometry, RelaxationFactor) {
    NearWakeRotor t;
    // A tiny step makes the circulation lag L vanish, so every candidate is -1: m = the safety.
    EXPECT_EQ(t.place(1e-7), 0.20000000298023224);
    t.nw().RELAX_SAFETY = 0.9999;
    EXPECT_EQ(t.place(0.05), 0.99);
}

TEST(NearWakeCirculation, LagTendsToTheQuasiSteadyCirculation) {
    NearWakeRotor t;
    const double dt = 0.02;
    t.place(dt);
    t.flow(true);  // relative speed 20 m/s everywhere
    auto& nw = t.nw();
    const double gamma = 0.5 * 1.0 * 20.0 * 1.0;  // 0.5 c_l V c
    const double ds = dt * 2.0 * 20.0 / 1.0;
    const double e[] = {std::exp(-0.3064 * ds), std::exp(-0.0439 * ds), std::exp(-3.227 * ds)};
    const double w[] = {0.5547, 0.1828, 0.2625};
    for (int n = 1; n <= 1500; ++n) {
        induction::nearwake_circulation(t.r.rotor, t.r.input, dt);
        nw.XC = nw.XC_ITER;
        nw.YC = nw.YC_ITER;
        nw.ZC = nw.ZC_ITER;
        nw.GAMMAELSTEADY = nw.GAMMAELSTEADY_ITER;
        // From rest the first step sees half the doubled input, later steps all of it:
        // X_n = w Gamma + (X_1 - w Gamma) e^(n-1), X_1 = (1 - e) w Gamma / 2.
        if (n == 1 || n == 7) {
            const double* st[] = {&nw.XC(1, 2), &nw.YC(1, 2), &nw.ZC(1, 2)};
            for (int j = 0; j < 3; ++j) {
                const double x1 = (1.0 - e[j]) * w[j] * gamma / 2.0;
                EXPECT_NEAR(*st[j], w[j] * gamma + (x1 - w[j] * gamma) * std::pow(e[j], n - 1), 1e-12);
            }
        }
    }
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(nw.GAMMAEL(0, i + 1), gamma, 1e-9 * gamma);
    EXPECT_NEAR(nw.XC(0, 0), 0.5547 * gamma, 1e-9);
    EXPECT_NEAR(nw.YC(0, 0), 0.1828 * gamma, 1e-9);
    EXPECT_NEAR(nw.ZC(0, 0), 0.2625 * gamma, 1e-9);
    EXPECT_EQ(nw.GAMMAEL(0, 0), 0.0);
    EXPECT_EQ(nw.GAMMAEL(0, 5), 0.0);

    // Uniform bound circulation trails only at the root (-Gamma) and the tip (+Gamma).
    induction::nearwake_kinematics(t.r.rotor, t.r.input, dt);
    induction::nearwake_induction(t.r.rotor, t.r.input);
    for (int b = 0; b < 2; ++b) {
        EXPECT_NEAR(nw.DGAMMA(b, 0), -gamma, 1e-8);
        EXPECT_NEAR(nw.DGAMMA(b, 4), gamma, 1e-8);
        for (int k = 1; k < 4; ++k) EXPECT_NEAR(nw.DGAMMA(b, k), 0.0, 1e-8);
    }
    // The axial part is the share of the vortex's flow along the rotor plane: -v_t/|v|.
    EXPECT_NEAR(nw.COS_TILT_LOCAL(0, 4), 24.0 / std::hypot(10.0, 24.0), 1e-12);
    EXPECT_NEAR(nw.SIN_TILT_LOCAL(0, 4), 10.0 / std::hypot(10.0, 24.0), 1e-12);
}

TEST(NearWakeInduction, MemoryTermsTendToTheSteadyResponse) {
    for (int one : {0, 1}) {
        SCOPED_TRACE(one);
        NearWakeRotor t;
        const double dt = 0.02;
        t.place(dt);
        t.r.input.ONLY_ONE_NW_FUNCTION = one;
        auto& nw = t.nw();
        induction::nearwake_kinematics(t.r.rotor, t.r.input, dt);
        for (int k = 0; k < 5; ++k) nw.GAMMAEL(0, k + 1) = 0.0;
        nw.GAMMAEL(0, 2) = 3.0;  // one loaded section: vortices 2 and 3 trail -3 and +3
        int checked = 0;
        for (int n = 0; n < 3000; ++n) {
            std::fill(nw.W_ITER.V.begin(), nw.W_ITER.V.end(), 0.0);
            induction::nearwake_induction(t.r.rotor, t.r.input);
            nw.XW = nw.XW_ITER;
            nw.YW = nw.YW_ITER;
        }
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 5; ++k) {
                if (!(nw.EXPX(0, i, k) < 0.99)) continue;
                ++checked;
                // Fixed point of X = X e^-z + dG (1 - e^-z) D_X c: X = dG D_X c.
                EXPECT_NEAR(nw.XW(0, i, k, 0), nw.DGAMMA_AX(0, k) * nw.D_X(i, k) * nw.CONVCORR(0, i, k), 1e-10);
                EXPECT_NEAR(nw.XW(0, i, k, 1), nw.DGAMMA_TAN(0, k) * nw.D_X(i, k) * nw.CONVCORR(0, i, k), 1e-10);
                if (one == 0)
                    EXPECT_NEAR(nw.YW(0, i, k, 0), -nw.DGAMMA_AX(0, k) * nw.D_Y(i, k) * nw.CONVCORR(0, i, k), 1e-10);
                else
                    EXPECT_EQ(nw.YW(0, i, k, 0), 0.0);
            }
        EXPECT_GT(checked, 10);
        // The induced velocity of the pass is the sum of all memory terms.
        double sum = 0.0;
        for (int k = 0; k < 5; ++k) sum += nw.XW(0, 1, k, 0) + nw.YW(0, 1, k, 0);
        EXPECT_NEAR(nw.W_ITER(0, 1, 0), sum, 1e-12);
    }
}

namespace {

// The fixture rotor turning in a 10 m/s axial wind with the sections' frames as rotor-polar
// frames, so that the update can recompute angles of attack between its passes.
struct TurningRotor : NearWakeRotor {
    explicit TurningRotor(int axial_only = 0) {
        r.input.ONLY_AXIAL_NW = axial_only;
        r.omega = omega;
        r.place(0.0);
        induction::GET_INDUCTION_BEM_POST_INIT(r.rotor);
        core::global_vars().GLOBAL_DELTAT = 0.02;
        for (auto& b : r.rotor.BLADE)
            for (std::size_t s = 0; s < b.SEC.size(); ++s) {
                auto& sec = b.SEC[s];
                sec.TRPG = b.SECLINKS[s].TSEC;
                sec.TGRP = sec.TRPG.transpose();
                sec.V_FREE = Vec3(0, V, 0);
            }
        aero::CALC_ALFAVREL(r.rotor);
    }
    Vec3 polar_nw(int b, int s) { return r.rotor.BLADE[b].SEC[s].TGRP * r.rotor.BLADE[b].SEC[s].V_IND_NW; }
};

}  // namespace

TEST(NearWakeUpdate, ConvergesAndHandsTheWakeToTheSections) {
    for (int axial : {0, 1}) {
        SCOPED_TRACE(axial);
        CapturedMessages msgs;
        TurningRotor t(axial);
        auto& nw = t.nw();
        int passes = 0;
        for (int step = 0; step < 20; ++step) passes = induction::GET_INDUCTION_NEARWAKE_UPDATE(t.r.rotor, t.r.input, true);
        EXPECT_GT(passes, 0);
        EXPECT_LT(passes, 500);
        EXPECT_EQ(msgs.count("nearwake iterations"), 20);
        EXPECT_EQ(msgs.count("Maximum number of near wake iterations"), 0);
        for (double w : nw.W_ITER.V) EXPECT_EQ(w, 0.0);
        // Interior sections take their near-wake section's velocity: rotor-polar (-w_t, -w_a, 0).
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < 4; ++i) {
                const Vec3 v = t.polar_nw(b, i + 1);
                EXPECT_NEAR(v(1), -nw.W(b, i, 0), 1e-12);
                EXPECT_NEAR(v(0), axial ? 0.0 : -nw.W(b, i, 1), 1e-12);
                EXPECT_NEAR(v(2), 0.0, 1e-12);
                EXPECT_NE(nw.W(b, i, 0), 0.0);
                if (axial) { EXPECT_EQ(nw.W(b, i, 1), 0.0); }
            }
        // The root and the tip extrapolate along the line through the two nearest sections.
        EXPECT_NEAR(t.polar_nw(0, 0)(1), -(2.0 * nw.W(0, 0, 0) - nw.W(0, 1, 0)), 1e-12);
        EXPECT_NEAR(t.polar_nw(0, 5)(1), -(2.0 * nw.W(0, 3, 0) - nw.W(0, 2, 0)), 1e-12);
        // The tip vortex of a lifting blade induces a downwash: on the outer half of the blade
        // the angle of attack falls below the free-flow angle atan(V / (omega r)).
        for (int s = 2; s < 5; ++s)
            EXPECT_LT(t.r.rotor.BLADE[0].SEC[s].ALFA, std::atan2(t.V, t.omega * kRadii[s])) << s;
        // Blades in the same flow see the same wake.
        EXPECT_NEAR(nw.W(1, 2, 0), nw.W(0, 2, 0), 1e-9);
    }
}

TEST(NearWakeUpdate, NothingBeforeTheRotorHasARadius) {
    CapturedMessages msgs;
    TurningRotor t;
    t.r.rotor.RADIUS = 0.05;
    EXPECT_EQ(induction::GET_INDUCTION_NEARWAKE_UPDATE(t.r.rotor, t.r.input, true), 0);
    for (const auto& b : t.r.rotor.BLADE)
        for (const auto& sec : b.SEC) EXPECT_EQ(sec.V_IND_NW, Vec3::Zero());
}


// A lift that flips sign at every degree of the table leaves the iteration no fixed point to
// reach: every call runs into the pass limit. The 500th pass discards the call's iteration, so
// the sections keep the near wake of the step's start, and raises the relaxation safety by 0.1
// per call until it has reached 0.8: six raises from 0.2 (single precision). Pass 100 asks for
// a coefficient refresh, also in a call that no longer raises the safety.
TEST(NearWakeUpdate, PassLimitDiscardsTheStepAndRaisesTheSafety) {
    CapturedMessages msgs;
    TurningRotor t;
    auto& nw = t.nw();
    for (int step = 0; step < 5; ++step) ASSERT_LT(induction::GET_INDUCTION_NEARWAKE_UPDATE(t.r.rotor, t.r.input, true), 500);
    for (auto& b : t.r.rotor.BLADE)
        for (auto& sec : b.SEC)
            for (std::size_t k = 0; k < sec.PROFDATA->CL.size(); ++k) sec.PROFDATA->CL[k] = k % 2 ? 20.0f : -20.0f;
    const auto number_after = [&](const std::string& text) {
        const std::string* last = nullptr;
        for (const auto& l : msgs.lines)
            if (l.find(text) != std::string::npos) last = &l;
        return last ? std::stod(last->substr(last->find(text) + text.size())) : -1.0;
    };
    const double safety[] = {0.3000000030, 0.4000000030, 0.5000000030, 0.6000000030,
                             0.7000000030, 0.8000000030, 0.8000000030, 0.8000000030};
    for (int call = 0; call < 8; ++call) {
        SCOPED_TRACE(call);
        const auto start = nw.W;  // W_LASTTIME of the coming step
        if (call == 0) {
            double s = 0.0;
            for (double w : start.V) s += std::abs(w);
            ASSERT_GT(s, 0.0);
        }
        EXPECT_EQ(induction::GET_INDUCTION_NEARWAKE_UPDATE(t.r.rotor, t.r.input, true), 500);
        EXPECT_EQ(nw.W.V, start.V);
        EXPECT_EQ(nw.W_LASTTIME.V, start.V);
        EXPECT_EQ(nw.XW_ITER.V, nw.XW.V);
        EXPECT_EQ(nw.YW_ITER.V, nw.YW.V);
        EXPECT_EQ(nw.XC_ITER.V, nw.XC.V);
        EXPECT_EQ(nw.YC_ITER.V, nw.YC.V);
        EXPECT_EQ(nw.ZC_ITER.V, nw.ZC.V);
        EXPECT_EQ(nw.GAMMAELSTEADY_ITER.V, nw.GAMMAELSTEADY.V);
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(t.polar_nw(b, i + 1)(1), -start(b, i, 0), 1e-12);
                EXPECT_NEAR(t.polar_nw(b, i + 1)(0), -start(b, i, 1), 1e-12);
            }
        EXPECT_NEAR(nw.RELAX_SAFETY, safety[call], 1e-10);
        EXPECT_TRUE(nw.RECOMPUTE_FLAG);
        EXPECT_EQ(msgs.count("ERROR: Maximum number of near wake iterations reached"), call + 1);
        EXPECT_EQ(msgs.count("safety factor for relaxation increased to"), call + 1);
        EXPECT_EQ(msgs.count("computed relaxation factor"), call + 1);
        EXPECT_NEAR(number_after("safety factor for relaxation increased to"), nw.RELAX_SAFETY, 1e-9);
        const double m = number_after("computed relaxation factor");
        EXPECT_GE(m, 0.0);
        EXPECT_LE(m, 0.99);
    }
    EXPECT_EQ(msgs.count("nearwake iterations 500"), 8);
    EXPECT_EQ(nw.RELAX_SAFETY, 0.8000000029802321);
}

// A lift table gone NaN makes the iteration's wake NaN. That must not count as converged: the
// call runs to the pass limit and the sections keep the finite wake of the step's start.
TEST(NearWakeUpdate, NanWakeIsNotTakenForConvergence) {
    CapturedMessages msgs;
    TurningRotor t;
    auto& nw = t.nw();
    for (int step = 0; step < 5; ++step) ASSERT_LT(induction::GET_INDUCTION_NEARWAKE_UPDATE(t.r.rotor, t.r.input, true), 500);
    for (auto& b : t.r.rotor.BLADE)
        for (auto& sec : b.SEC)
            for (auto& cl : sec.PROFDATA->CL) cl = std::numeric_limits<float>::quiet_NaN();
    const auto start = nw.W;
    EXPECT_EQ(induction::GET_INDUCTION_NEARWAKE_UPDATE(t.r.rotor, t.r.input, true), 500);
    EXPECT_EQ(nw.W.V, start.V);
    for (double w : nw.W.V) EXPECT_TRUE(std::isfinite(w));
    EXPECT_EQ(msgs.count("ERROR: Maximum number of near wake iterations reached"), 1);
}

// The iteration's convergence test looks at the axial velocity of a blade, or at the
// tangential one once the flow at the blade tip is tilted by 45 degrees or more. With an
// axial-only near wake the tangential velocity is 0, so from that tilt on (45 degrees exactly
// included) the first pass converges. Blades at azimuths 0 and pi moving at U: the tip flow
// is tilted by atan(V / U).
TEST(NearWakeUpdate, ConvergenceTestFollowsTheTipTilt) {
    struct Case {
        double U;
        bool tangential;
    };
    for (const Case& k : {Case{10.0, true}, Case{9.99, true}, Case{10.01, false}}) {
        SCOPED_TRACE(k.U);
        CapturedMessages msgs;
        TurningRotor t(2);
        t.r.place(0.0, 0.0);
        for (auto& b : t.r.rotor.BLADE)
            for (std::size_t s = 0; s < b.SEC.size(); ++s) {
                auto& sec = b.SEC[s];
                sec.TRPG = b.SECLINKS[s].TSEC;
                sec.TGRP = sec.TRPG.transpose();
                b.SECLINKS[s].VEL = k.U * b.SECLINKS[s].TSEC.col(0);
            }
        aero::CALC_ALFAVREL(t.r.rotor);
        const int passes = induction::GET_INDUCTION_NEARWAKE_UPDATE(t.r.rotor, t.r.input, true);
        auto& nw = t.nw();
        for (int b = 0; b < 2; ++b) {
            const double tilt = nw.ANG_TILT_LOCAL(b, nw.NVORT - 1);
            if (k.U == 10.0) { ASSERT_EQ(tilt, kPi / 4.0); }
            EXPECT_NEAR(tilt, std::atan2(10.0, k.U), 1e-12);
        }
        if (k.tangential) {
            EXPECT_EQ(passes, 1);
            EXPECT_EQ(msgs.count("nearwake iterations 1"), 1);
        } else {
            EXPECT_GT(passes, 1);
        }
        // Axial only (any non-zero switch): no tangential part at any section, root and tip
        // included, while the axial part is there.
        for (int b = 0; b < 2; ++b)
            for (int s = 0; s < 6; ++s) {
                EXPECT_NEAR(t.polar_nw(b, s)(0), 0.0, 1e-12);
                EXPECT_NEAR(t.polar_nw(b, s)(2), 0.0, 1e-12);
            }
        EXPECT_NE(t.polar_nw(0, 5)(1), 0.0);
    }
}
