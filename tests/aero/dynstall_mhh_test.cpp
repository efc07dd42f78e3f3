// MHH dynamic stall: the sub-block, the fit of the static polar, and the section response
// against the indicial functions and first-order lags the model is built from.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "aero/aero_tools.hpp"
#include "aero/dynstall_mhh.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "polar_fixture.hpp"
#include "rotor_fixture.hpp"

using namespace ardvane;
using namespace ardvane::aero;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

// Drag and moment vary with the angle so that a wrong look-up angle shows.
std::unique_ptr<profile_table_type> table(float chord, const std::function<double(double)>& cl) {
    return ardvane::testing::polar_table(
        chord, cl, [](double a) { return 0.01 + 0.5 * a * a; }, [](double a) { return -0.05 - 0.1 * a; });
}
// Lift slope 2 pi and cl(0) = 0.3 between +-15 deg, falling to 0.8 at 40 deg.
double stalling(double a) { return ardvane::testing::stalling_polar(a); }
// Thin-airfoil lift through zero, held at its value at +-30 deg beyond.
double thin(double a) { return 2 * kPi * std::clamp(a, -30 * kDeg, 30 * kDeg); }

struct Mhh : ::testing::Test {
    aero_section_type sec;
    loadlink::seclink_type link;
    dynstall_mhh_input_type input;
    void SetUp() override {
        core::reset_global_vars();
        core::GLOBAL_VARS_INIT();
    }
    void TearDown() override { core::reset_global_vars(); }
    void make(float chord, const std::function<double(double)>& cl, double dt) {
        sec.PROFDATA = table(chord, cl);
        DYNSTALL_MHH_INIT(sec);
        core::global_vars().GLOBAL_DELTAT = dt;
    }
    // One step (first iteration) at angle a and speed v.
    void step(double a, double v, bool newstep = true) {
        sec.ALFA = a;
        sec.VREL = v;
        DYNSTALL_MHH_CALC(sec, link, newstep, input);
    }
    // n steps at angle a and speed v on a rotor turning at rotor_omega (global axes).
    void turn(int n, double a, double v, const Vec3& rotor_omega) {
        for (int k = 0; k < n; ++k) {
            sec.ALFA = a;
            sec.VREL = v;
            DYNSTALL_MHH_CALC(sec, link, true, input, rotor_omega);
        }
    }
    const dynstall_mhh_state_type& S() const { return *sec.DSMHH_SEC; }
    double grid(int k) const { return (k - 1) * sec.PROFDATA->DALFA - kPi; }  // 1-based
};

}  // namespace

TEST(MhhInput, DefaultsAndSubBlock) {
    const dynstall_mhh_input_type d;
    EXPECT_EQ(d.A1, static_cast<double>(0.165f));
    EXPECT_EQ(d.A2, static_cast<double>(0.335f));
    EXPECT_EQ(d.B1, static_cast<double>(0.0455f));
    EXPECT_EQ(d.B2, static_cast<double>(0.3f));
    EXPECT_EQ(d.TAUPRE, 1.5);
    EXPECT_EQ(d.TAUBLY, 6.0);
    EXPECT_EQ(d.MAX_CL_ATTACHED, 5.0);
    EXPECT_EQ(d.UPDATE, 1);
    EXPECT_EQ(d.ONLY_POTENTIAL_MODEL, 0);

    core::GLOBAL_VARS_INIT();
    ScratchDir dir;
    {
        CapturedMessages messages;
        OpenCommandFile file(dir.write("a.vrc", "a1 0.2;\n\nb2 0.5;\nUPDATE 0.9;\nonly_potential_model -1.7;\n"
                                                "bogus 3;\nmax_cl_attached 3;\nmax_cl_attached 2.5;\nend;\nnext;\n"));
        dynstall_mhh_input_type in;
        DYNSTALL_MHH_INPUT(file.mf, in);
        EXPECT_EQ(file.next().word[1], "next");
        EXPECT_EQ(in.A1, 0.2);
        EXPECT_EQ(in.B2, 0.5);
        EXPECT_EQ(in.A2, d.A2);
        EXPECT_EQ(in.UPDATE, 0);  // lines are folded to lower case; 0.9 truncates to 0
        EXPECT_EQ(in.ONLY_POTENTIAL_MODEL, -1);  // truncated toward zero
        EXPECT_EQ(in.MAX_CL_ATTACHED, 2.5);
        EXPECT_EQ(messages.count("*** ERROR *** Error in command line"), 1);
        EXPECT_TRUE(messages.has("MHH Beddoes dynamic stall commands read with succes"));
    }
    {
        // A number that cannot be read gives up the rest of the sub-block, to its own end.
        CapturedMessages messages;
        OpenCommandFile file(dir.write("b.vrc", "update 0.5;\ntaubly x;\ntaupre 3;\nend dynstall_mhh;\nnext;\n"));
        dynstall_mhh_input_type in;
        DYNSTALL_MHH_INPUT(file.mf, in);
        EXPECT_EQ(file.next().word[1], "next");
        EXPECT_EQ(in.UPDATE, 0);
        EXPECT_EQ(in.TAUPRE, 1.5);
        EXPECT_FALSE(messages.has("read with succes"));
    }
}

// The fit of the static polar: a polar without lift is quasi-steady; one straight from -20 to
// +20 deg keeps both ends there and fits its own slope and zero-lift angle; a stalling polar
// ends its linear range at the stall angle, and beyond full separation the tables hold f = 0
// and the static lift; inside the range f = 1 and the separated lift is half the line.
TEST_F(Mhh, FitOfTheStaticPolar) {
    make(1.0f, [](double) { return 0.0; }, 0.01);
    EXPECT_TRUE(S().FIT.QUASI_STEADY);
    for (double a : {-2.0, 0.3, 3.0}) {
        step(a, 20.0);
        double cl, cd, cm;
        INTERPOLATE_PROFCOEF(*sec.PROFDATA, a, cl, cd, cm);
        EXPECT_EQ(sec.CL, cl);
        EXPECT_EQ(sec.CD, cd);
        EXPECT_EQ(sec.CM, cm);
    }

    const double a0 = -2 * kDeg, slope = 5.8;
    make(1.0f, [&](double a) { return slope * (std::clamp(a, -25 * kDeg, 25 * kDeg) - a0); }, 0.01);
    const mhh_prep_type& F = S().FIT;
    EXPECT_FALSE(F.QUASI_STEADY);
    EXPECT_DOUBLE_EQ(F.ALPHA_LIN_HIGH, 20 * kDeg);
    EXPECT_DOUBLE_EQ(F.ALPHA_LIN_LOW, -20 * kDeg);
    EXPECT_NEAR(F.CL_SLOPE, slope, 1e-5);
    EXPECT_NEAR(F.ALPHA0, a0, 1e-7);

    make(1.0f, stalling, 0.01);
    const mhh_prep_type& G = S().FIT;
    // The line through both ends of the linear range, which the 1 % mean deviation lets
    // reach a little past the 15 deg stall.
    EXPECT_NEAR(G.ALPHA_LIN_HIGH, 15 * kDeg, 1 * kDeg);
    EXPECT_NEAR(G.ALPHA_LIN_LOW, -15 * kDeg, 1 * kDeg);
    EXPECT_NEAR(G.CL_SLOPE, 2 * kPi, 0.01 * 2 * kPi);
    EXPECT_NEAR(G.ALPHA0, -0.3 / (2 * kPi), 0.1 * kDeg);
    for (double e : {G.ALPHA_LIN_LOW, G.ALPHA_LIN_HIGH})
        EXPECT_NEAR(G.CL_SLOPE * (e - G.ALPHA0), INTERPOLATE_CL(*sec.PROFDATA, e), 1e-6);
    // Full separation where the static lift is a quarter of the fitted line: on the straight
    // piece from 15 to 40 deg, c15 + k (a - 15 deg) = s (a - a0) / 4.
    const double c15 = 0.3 + 2 * kPi * 15 * kDeg, k = (0.8 - c15) / (25 * kDeg), s4 = G.CL_SLOPE / 4;
    const double fs = (c15 - k * 15 * kDeg + s4 * G.ALPHA0) / (s4 - k);
    EXPECT_NEAR(G.ALPHA_FS_POS, fs, 1e-5);
    int beyond = 0, in_range = 0;
    for (int i = 1; i <= 360; ++i) {
        const double a = grid(i);
        const float f = S().SEPCOEF->CD[i - 1], cl_fs = S().SEPCOEF->CL[i - 1];
        if (a > G.ALPHA_FS_POS || a < G.ALPHA_FS_NEG) {
            ++beyond;
            EXPECT_EQ(f, 0.0f) << i;
            EXPECT_EQ(cl_fs, sec.PROFDATA->CL[i - 1]) << i;
        } else if (G.ALPHA_LIN_LOW < a && a < G.ALPHA_LIN_HIGH) {
            ++in_range;
            EXPECT_NEAR(f, 1.0, 1e-6) << i;
            EXPECT_NEAR(cl_fs, 0.5 * G.CL_SLOPE * (a - G.ALPHA0), 1e-6) << i;
        }
    }
    EXPECT_GT(beyond, 250);
    EXPECT_GT(in_range, 25);
}

// Held at one grid angle, the model settles on the static polar: the tables are built so that
// the Kirchhoff blend of attached and separated lift at the static separation point is the
// static lift, inside and beyond the linear range and beyond full separation.
TEST_F(Mhh, SettlesOnTheStaticPolar) {
    make(1.0f, stalling, 0.02);
    for (int k : {181, 186, 194, 200, 205, 210, 230, 300, 160, 150, 120, 20}) {
        SCOPED_TRACE(k);
        const double a = grid(k);
        for (int n = 0; n < 600; ++n) step(a, 40.0);
        double cl, cd, cm;
        INTERPOLATE_PROFCOEF(*sec.PROFDATA, a, cl, cd, cm);
        EXPECT_NEAR(sec.CL, cl, 1e-5);
        EXPECT_NEAR(sec.CD, cd, 1e-5);
        EXPECT_NEAR(sec.CM, cm, 1e-5);
    }
}

// Attached flow, potential model only: after a step of the angle of attack at t = dt/2 the
// effective angle follows the two-term indicial function
//   alpha_E(t) = alpha (1 - A1 exp(-B1 t / T_u) - A2 exp(-B2 t / T_u)),  T_u = c / (2 V),
// which the stepping (driven by the mean angle over each step) meets to second order in dt.
TEST_F(Mhh, AttachedFlowFollowsTheIndicialFunction) {
    input.ONLY_POTENTIAL_MODEL = 1;
    const double dt = 0.001, V = 10.0, Tu = 2.0 / (2 * V), a = 5 * kDeg;
    make(2.0f, thin, dt);
    double worst = 0.0;
    for (int n = 1; n <= 4000; ++n) {
        step(a, V);
        const double t = (n - 0.5) * dt;
        const double aE = a * (1 - input.A1 * std::exp(-input.B1 * t / Tu) - input.A2 * std::exp(-input.B2 * t / Tu));
        worst = std::max(worst, std::abs(sec.CL - 2 * kPi * aE));
        EXPECT_NEAR(S().TU, Tu, 1e-15);
    }
    EXPECT_LT(worst, 1e-5 * 2 * kPi * a);
    // Half the circulation is built up at once; the rest only after several T_u / B1.
    step(a, V);
    EXPECT_NEAR(sec.CL, 2 * kPi * a * (1 - input.A1 * std::exp(-input.B1 * 4.0005 / Tu) -
                                     input.A2 * std::exp(-input.B2 * 4.0005 / Tu)), 1e-6);
}

// With all lags faster than the step (decay factors exactly 0) every state equals its input
// averaged over the step, and the potential model gives the static lift at the angle plus
// the pitch-rate lift pi T_u alpha_dot; so does the full model in attached flow.
TEST_F(Mhh, FastLagsAndPitchRate) {
    input.ONLY_POTENTIAL_MODEL = 1;
    input.B1 = input.B2 = 1e6;
    const double V = 20.0, Tu = 1.0 / (2 * V), a = 4 * kDeg, w = 0.7;
    make(1.0f, thin, 0.01);
    // Section span axis along global x, turning about it at w.
    link.TSEC_T << 0, 1, 0, 0, 0, 1, 1, 0, 0;
    link.OMEGA = Vec3(w, 0.2, -0.3);
    step(a, V);
    EXPECT_NEAR(S().X1, input.A1 * V * a / 2, 1e-6);  // mean of 0 and a
    step(a, V);
    EXPECT_NEAR(S().X1, input.A1 * V * a, 1e-6);
    EXPECT_NEAR(S().X2, input.A2 * V * a, 1e-6);
    EXPECT_NEAR(S().ALPHA_E, a, 1e-15);
    EXPECT_NEAR(sec.CL, 2 * kPi * a + kPi * Tu * w, 1e-6);
    double cl, cd, cm;
    INTERPOLATE_PROFCOEF(*sec.PROFDATA, a, cl, cd, cm);
    EXPECT_NEAR(sec.CM, cm - kPi * Tu * w / 2, 1e-7);

    // The full model in attached flow with every lag as fast: the same lift and moment, and the
    // drag turned by the pitch rate, cd + cl T_u alpha_dot (the effective angle is the angle,
    // the separation point 1).
    input.ONLY_POTENTIAL_MODEL = 0;
    input.TAUPRE = input.TAUBLY = 1e-6;
    make(1.0f, thin, 0.01);
    step(a, V);
    step(a, V);
    EXPECT_NEAR(S().X4, 1.0, 1e-12);
    EXPECT_NEAR(sec.CL, 2 * kPi * a + kPi * Tu * w, 1e-6);
    EXPECT_NEAR(sec.CM, cm - kPi * Tu * w / 2, 1e-7);
    EXPECT_NEAR(sec.CD, cd + 2 * kPi * a * Tu * w, 1e-6);

    // Below 0.01 m/s the speed is taken as single-precision 0.01; T_u is at least 1e-4 s.
    step(a, 0.001);
    EXPECT_EQ(S().TU, 1.0 / (2 * 0.009999999776482582));
    make(1e-4f, thin, 0.01);
    step(a, 10.0);
    EXPECT_EQ(S().TU, 1e-4);
}

// Beyond stall the separation point lags its static value as a first-order system of time
// constant TAUBLY T_u: the distance of the lift from the static lift shrinks by
// exp(-dt / (TAUBLY T_u)) every step.
TEST_F(Mhh, SeparationPointLag) {
    input.B1 = input.B2 = 1e6;
    input.TAUPRE = 1e-6;
    const double dt = 0.002, V = 25.0, Tu = 1.5 / (2 * V);
    make(1.5f, stalling, dt);
    const double a = grid(205);  // 24 deg, past the stall
    std::vector<double> cl;
    for (int n = 0; n < 60; ++n) {
        step(a, V);
        cl.push_back(sec.CL);
    }
    double cls, cd, cm;
    INTERPOLATE_PROFCOEF(*sec.PROFDATA, a, cls, cd, cm);
    const double ratio = std::exp(-dt / (input.TAUBLY * Tu));
    for (int n = 5; n < 40; ++n) EXPECT_NEAR((cl[n + 1] - cls) / (cl[n] - cls), ratio, 1e-6) << n;
    EXPECT_GT(std::abs(cl[5] - cls), 0.05);  // a visible overshoot: the lag does start from 0
}

// A section of a coned (or flapped) blade on a rotor turning steadily: its body turns about its
// own span axis at Omega sin(cone), but the flow it sees turns with it, so at a constant angle
// of attack and relative speed the model must settle on the static polar, off the table's grid
// as well as on it. Only a rotation relative to the rotor is a pitch rate.
TEST_F(Mhh, SteadilyTurningRotorSettlesOnTheStaticPolar) {
    const double Omega = 1.267, cone = 10 * kDeg, V = 60.0;
    const Vec3 rotor_omega(0, Omega, 0);  // rotor axis along global y
    // Chord along global x, span coned out of the rotor plane toward +y.
    link.TSEC_T << 1, 0, 0, 0, std::cos(cone), -std::sin(cone), 0, std::sin(cone), std::cos(cone);
    link.OMEGA = rotor_omega;
    ASSERT_NEAR(pitch_rate(link, Vec3::Zero()), Omega * std::sin(cone), 1e-12);
    make(2.0f, stalling, 0.02);
    // Off the 1 deg grid inside the attached range, and on grid angles past the stall.
    for (double a : {3.3 * kDeg, 7.71 * kDeg, -4.45 * kDeg, 0.25 * kDeg, grid(205), grid(230), grid(150)}) {
        SCOPED_TRACE(a / kDeg);
        turn(800, a, V, rotor_omega);
        double cl, cd, cm;
        INTERPOLATE_PROFCOEF(*sec.PROFDATA, a, cl, cd, cm);
        EXPECT_NEAR(sec.CL, cl, 1e-6);
        EXPECT_NEAR(sec.CD, cd, 1e-6);
        EXPECT_NEAR(sec.CM, cm, 1e-6);
    }
    // Pitching about the span relative to the rotor at w still adds pi T_u w to the lift.
    input.ONLY_POTENTIAL_MODEL = 1;
    input.B1 = input.B2 = 1e6;
    const double w = 0.3, a = 4 * kDeg, Tu = 2.0 / (2 * V);
    link.OMEGA = rotor_omega + w * link.TSEC_T.row(2).transpose();
    turn(3, a, V, rotor_omega);
    double cl, cd, cm;
    INTERPOLATE_PROFCOEF(*sec.PROFDATA, a, cl, cd, cm);
    EXPECT_NEAR(sec.CL, cl + kPi * Tu * w, 1e-6);
    EXPECT_NEAR(sec.CM, cm - kPi * Tu * w / 2, 1e-7);
}

// Iterations within a step: with `update 0` later iterations keep the first one's
// coefficients; with `update 1` they start again from the same old states. The angle is
// continued across +-pi without a jump of 2 pi.
TEST_F(Mhh, IterationsAndContinuousAngle) {
    make(1.0f, stalling, 0.01);
    for (int n = 0; n < 5; ++n) step(10 * kDeg, 30.0);
    step(12 * kDeg, 30.0);
    const double first = sec.CL, first_cd = sec.CD;
    step(14 * kDeg, 30.0, false);
    EXPECT_NE(sec.CL, first);
    step(12 * kDeg, 30.0, false);
    EXPECT_EQ(sec.CL, first);
    EXPECT_EQ(sec.CD, first_cd);
    input.UPDATE = 0;
    step(14 * kDeg, 30.0, false);
    EXPECT_EQ(sec.CL, first);
    EXPECT_EQ(S().ALPHA, 12 * kDeg);

    input.UPDATE = 1;
    step(kPi - 0.01, 30.0);
    const double before = S().ALPHA_CONT;
    step(-kPi + 0.01, 30.0);
    EXPECT_NEAR(S().ALPHA_CONT - before, 0.02, 1e-12);
    step(kPi - 0.03, 30.0);
    EXPECT_NEAR(S().ALPHA_CONT - before, -0.02, 1e-12);
}

// `dynstall_method 2` gives every section its MHH state and the rotor the default parameters
// when the block had no sub-block; a stall-model column of 2 chooses it per section.
TEST(MhhSetUp, RotorAndPerSection) {
    ardvane::testing::RotorFixture f;
    CapturedMessages messages;
    f.straight("b", 60.0);
    f.blades({"b"}, ardvane::testing::constant_ae(60, 1), ardvane::testing::constant_pc(0.5, 0.01, 0));
    f.input.DYNSTALL_METHOD = 2;
    f.init();
    GET_AEROLOADS_POST_INIT(f.rotor, f.input);
    ASSERT_TRUE(f.input.DSMHH_INPUT);
    EXPECT_EQ(f.input.DSMHH_INPUT->TAUBLY, 6.0);
    for (const auto& sec : f.rotor.BLADE[0].SEC) {
        EXPECT_EQ(sec.COEF_MODEL, 2);
        EXPECT_TRUE(sec.DSMHH_SEC);
    }
    ardvane::testing::RotorFixture h;
    h.straight("b", 60.0);
    h.blades({"b"}, "1\n1 2\n0 1 50 1 2\n60 1 50 1 0\n", ardvane::testing::constant_pc(0.5, 0.01, 0));
    h.input.DISTRIBUTION = distribution_type{"ae_file", 1};
    h.init();
    GET_AEROLOADS_POST_INIT(h.rotor, h.input);
    EXPECT_EQ(h.rotor.BLADE[0].SEC[0].COEF_MODEL, 2);
    EXPECT_EQ(h.rotor.BLADE[0].SEC[1].COEF_MODEL, 0);
    EXPECT_FALSE(messages.has("use steady coefficients"));
}
