// The momentum update against momentum theory: a rigid rotor of constant-lift sections runs to
// its steady state, where every grid point must satisfy the blade-element and momentum
// equations, solved here on their own; and the pieces of the update (a-CT branches, skew
// factor, start-up schedule, time constants) against their closed forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "aero/aero.hpp"
#include "aero/dynstall_ateflap.hpp"
#include "core/command_file_fixture.hpp"
#include "induction/induction.hpp"
#include "bem_momentum.hpp"
#include "rigid_rotor.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::RigidRotor;
using namespace ardvane::testing::bem_momentum;

namespace {

// The rigid rotor at the operating point, run for `seconds` of simulated time.
struct Steady {
    Operating o;
    RigidRotor r;
    explicit Steady(const Operating& op, double seconds) : o(op), r(op.B, radii(), float(op.chord), float(op.cl), op.R) {
        r.wind(o.V, o.density);
        r.omega = o.omega;
        r.input.TIPLOSS_METHOD = o.tiploss ? 1 : 0;
        r.init();
        r.run(0.0, static_cast<int>(std::lround(seconds / 0.1)), 0.1);
    }
};

}  // namespace

// At the steady state every grid point holds the momentum solution of its radius, the same at
// all azimuths; the sections get the axial induced velocity -aV. The blade-element thrust of
// the sections equals the thrust of the grid's CT, and momentum theory's CT = 4a(1 - a)
// agrees within the error of the a-CT cubic. Tip loss raises the local CT where the blades'
// trailing vortices leave.
TEST(BemUpdate, SteadyRotorSatisfiesMomentumTheory) {
    for (const Operating& o : {Operating{}, Operating{2, 1.2, 1.0, 20.0, 10.0, 3.0, true}, Operating{3, 0.8, 1.1, 20.0, 8.0, 2.0, false, 0.9}}) {
        SCOPED_TRACE(::testing::Message() << "B " << o.B << " chord " << o.chord << " tip loss " << o.tiploss
                                           << " density " << o.density);
        Steady s(o, 150.0);
        const auto& bem = s.r.bem();
        std::vector<double> be(8), grid_thrust(8), mom(8);
        const double q = 0.5 * o.density * o.V * o.V;
        double mean_a = 0;
        for (int j = 0; j < 8; ++j) {
            const double r = radii()[j];
            if (o.tiploss && j == 7) {
                // At the tip Prandtl's factor is near 0: the local CT is held at the limit 4.
                for (int i = 0; i < bem.NAZI; ++i) EXPECT_NEAR(bem.point(i, j).CT, 4.0, 1e-12);
                continue;
            }
            const Solution want = momentum(o, r);
            mean_a += want.a / 8;
            // The tip-loss inflow angle takes the grid point's induced velocity in the section's
            // own frame, so between the blades it sees the tangential induction slightly turned:
            // there the balance holds to the size of that turn, not to rounding.
            const double tol = o.tiploss ? 5e-3 * want.a : 1e-9;
            for (int i = 0; i < bem.NAZI; ++i) {
                const auto& g = bem.point(i, j);
                EXPECT_NEAR(g.A, want.a, tol) << j;
                EXPECT_NEAR(g.AM, want.ap, o.tiploss ? 5e-3 * want.ap : 1e-9) << j;
                if (!o.tiploss) { EXPECT_NEAR(g.A, bem.point(0, j).A, 1e-12); }
                EXPECT_NEAR(g.INDUC_POLAR(1), -want.a * o.V, o.V * tol);
            }
            for (const auto& blade : s.r.rotor.BLADE) EXPECT_NEAR(blade.SEC[j].V_IND(1), -want.a * o.V, o.V * tol) << j;
            const double F = o.tiploss ? bem.point(0, j).TIPLOSS_F : 1.0;
            be[j] = o.B * s.r.rotor.BLADE[0].SEC[j].F(1);
            grid_thrust[j] = bem.point(0, j).CT * F * q * 2 * kPi * r;
            mom[j] = 4 * want.a * (1 - want.a) * q * 2 * kPi * r;
            EXPECT_LE(want.CT, 0.9);
            if (o.tiploss) { EXPECT_LT(F, 1.0); }
        }
        const auto trapezoid = [](const std::vector<double>& f) {
            double sum = 0;
            for (int j = 1; j < 8; ++j) sum += 0.5 * 2.5 * (f[j] + f[j - 1]);
            return sum;
        };
        if (o.tiploss) continue;
        EXPECT_NEAR(trapezoid(grid_thrust) / trapezoid(be), 1.0, 1e-9);
        // The disc's thrust coefficient: the blades' thrust from the first section out, with
        // its coefficient varying linearly between sections (Simpson's rule on the product of
        // two linear functions is exact), and inside the first section's radius the disc
        // loaded with that section's coefficient.
        double T = be[0] / (2 * kPi * radii()[0]) * kPi * radii()[0] * radii()[0];
        for (int j = 1; j < 8; ++j) {
            const double ra = radii()[j - 1], rb = radii()[j], rm = 0.5 * (ra + rb);
            const double fm = 0.5 * (be[j - 1] / ra + be[j] / rb) * rm;
            T += (rb - ra) / 6 * (be[j - 1] + 4 * fm + be[j]);
        }
        EXPECT_NEAR(bem.CT_TOTAL, T / (q * kPi * radii().back() * radii().back()), 1e-9);
        EXPECT_NEAR(trapezoid(mom) / trapezoid(be), 1.0, 0.02);
        // Far- and near-wake time constants of the last radius from the mean axial induction
        // -a V: the induction slows the far wake and speeds the near wake.
        const double x = 1.0, tau = o.R * (1.921 + 0.4101 * x - 0.4751 * x * x) / ((1 - 3 * mean_a) * o.V);
        EXPECT_NEAR(bem.point(5, 7).FILT_FW[0].TAU, tau, 1e-8);
        const double tau_nw = 1.8 * o.R * (0.6125 + 0.1025 * x - 0.4783 * x * x) / ((1 + 3 * mean_a) * o.V);
        EXPECT_NEAR(bem.point(5, 7).FILT_NW[0].TAU, tau_nw, 1e-8);
        EXPECT_NEAR(s.r.rotor.TIP_SPEED_RATIO, o.omega * o.R / o.V, 1e-9);
    }
}

// Under the trailing-edge flap model the grid takes a flapped section's loads from its flap's
// polar at the current flap angle, an unflapped one's from its profile table: with the outer
// half of the blades on a flap of lift 1.0 (profile lift 0.5 everywhere) each radius settles at
// the momentum solution of the lift its grid sees.
TEST(BemUpdate, FlappedSectionsLoadTheGridFromTheirFlapPolar) {
    const Operating o;
    RigidRotor r(o.B, radii(), float(o.chord), 0.5f, o.R);
    r.wind(o.V);
    r.omega = o.omega;
    r.input.DYNSTALL_METHOD = 3;
    r.input.DSATEFLAP_INPUT = std::make_shared<aero::dynstall_ateflap_input_type>();
    aero::flap_section_type& flap = r.input.DSATEFLAP_INPUT->FLAPS[0];
    r.input.DSATEFLAP_INPUT->NFLAP = 1;
    flap.NROWS = 361 * 100;  // every angle of attack by every flap angle, 1 degree apart
    for (auto* c : {&flap.POLFL_CL, &flap.POLFL_CL_AT, &flap.POLFL_CL_FS, &flap.POLFL_CD, &flap.POLFL_CM, &flap.POLFL_F})
        c->assign(static_cast<std::size_t>(flap.NROWS), 0.0);
    flap.POLFL_CL.assign(static_cast<std::size_t>(flap.NROWS), 1.0);
    flap.R_START = 11.0;  // sections 5 to 8, at 12.5 m to 20 m
    flap.R_END = 21.0;
    for (auto& blade : r.rotor.BLADE)
        for (std::size_t j = 0; j < blade.SEC.size(); ++j) blade.SEC[j].S = radii()[j];
    r.init();
    r.run(0.0, 1, 0.1);  // the first load evaluation maps the sections to the flap
    for (auto& blade : r.rotor.BLADE)
        for (std::size_t j = 0; j < blade.SEC.size(); ++j) ASSERT_EQ(blade.SEC[j].DSATEFLAP_SEC->FLAP, j >= 4 ? 1 : 0);
    for (int b = 1; b <= o.B; ++b) aero::DYNSTALL_ATEFLAP_SETBETA(r.rotor, b, 1, *r.input.DSATEFLAP_INPUT, 7.5);
    r.run(0.1, 1500, 0.1);
    for (int j = 0; j < 8; ++j) {
        Operating seen = o;
        seen.cl = j >= 4 ? 1.0 : 0.5;
        const Solution want = momentum(seen, radii()[j]);
        for (int i = 0; i < r.bem().NAZI; ++i) EXPECT_NEAR(r.bem().point(i, j).A, want.a, 1e-9) << j;
    }
}

// The quasi-steady routine, from no induction, reaches the same balance without dynamic inflow.
TEST(BemUpdate, QuasiSteadyConverges) {
    for (const Operating& o : {Operating{}, Operating{2, 1.2, 1.0, 20.0, 10.0, 3.0, true}}) {
        RigidRotor r(o.B, radii(), float(o.chord), float(o.cl), o.R);
        r.wind(o.V);
        r.omega = o.omega;
        r.input.TIPLOSS_METHOD = o.tiploss ? 1 : 0;
        r.init();
        r.place(0.0, 0.0);  // blade 1 on the grid's first azimuth
        core::global_vars().GLOBAL_DELTAT = 0.05;
        aero::GET_AEROLOAD_QUASI(r.rotor, r.input, Vec3(0, o.V, 0));
        for (int j = 0; j < (o.tiploss ? 7 : 8); ++j) {  // as above, the tip with tip loss is held at CT 4
            const Solution want = momentum(o, radii()[j]);
            EXPECT_NEAR(r.bem().point(0, j).A, want.a, 1e-6) << j;
            EXPECT_NEAR(r.bem().point(0, j).AM, want.ap, 1e-6) << j;
            for (const auto& blade : r.rotor.BLADE) EXPECT_NEAR(blade.SEC[j].V_IND(1), -want.a * o.V, 1e-5);
        }
    }
}

// In a yawed inflow the wake is skewed downwind: the axial induction is larger on the downwind
// half of the disc (azimuth 90 degrees, towards the rotor's first axis, where the wind goes)
// than on the upwind half, and the more so the farther out.
TEST(BemUpdate, YawedInflowSkewsTheInduction) {
    RigidRotor r(3, radii(), 0.8f, 1.0f, 20.0);
    r.wind(10.0);
    r.omega = 3.0;
    r.yaw = kPi / 6;
    r.init();
    r.run(0.0, 1500, 0.1);
    const auto& bem = r.bem();
    // The thrust slows the flow through the disc, so the wake leaves more obliquely than the wind
    // comes: skew angle beyond the 30 degrees of yaw (negative towards the first axis).
    EXPECT_LT(bem.SKEW_X, -kPi / 6);
    EXPECT_GT(bem.SKEW_X, -kPi / 6 - 0.2);
    EXPECT_NEAR(bem.SKEW_Z, 0.0, 1e-3);
    double previous = 1.0;
    for (int j = 2; j < 7; ++j) {
        const double down = -bem.point(4, j).INDUC_POLAR(1), up = -bem.point(12, j).INDUC_POLAR(1);
        EXPECT_GT(up, 0.0);
        EXPECT_GT(down / up, previous) << j;
        previous = down / up;
    }
}

// A wind in the rotor plane has no axial component to normalise by: the time constants, the
// grid's thrust coefficients and the quasi-steady balance must stay finite, in the update (the
// rotor yawed by 90 degrees) and in the quasi-steady routine (a wind across the rotor axis,
// whose axial component is exactly 0).
TEST(BemUpdate, WindInTheRotorPlaneKeepsTheInductionFinite) {
    for (const bool quasi : {false, true}) {
        RigidRotor r(3, radii(), 0.8f, 1.0f, 20.0);
        r.wind(10.0);
        r.omega = 3.0;
        r.init();
        if (quasi) {
            core::global_vars().GLOBAL_DELTAT = 0.05;
            aero::GET_AEROLOAD_QUASI(r.rotor, r.input, Vec3(10.0, 0, 0));
            ASSERT_EQ(r.bem().point(0, 0).WSP_NORM, 0.0);
        } else {
            r.yaw = kPi / 2;
            r.run(0.0, 200, 0.05);
        }
        for (const auto& g : r.bem().GRID) EXPECT_TRUE(g.INDUC_GLOBAL.allFinite() && std::isfinite(g.CT)) << quasi;
        for (const auto& blade : r.rotor.BLADE)
            for (const auto& sec : blade.SEC) EXPECT_TRUE(sec.V_IND.allFinite()) << quasi;
    }
}

// A parked rotor has no induction: the running switch is off from the start.
TEST(BemUpdate, ParkedRotorHasNoInduction) {
    RigidRotor r(2, radii(), 1.0f, 1.0f, 20.0);
    r.wind(10.0);
    r.init();
    r.run(0.0, 50, 0.05);
    for (const auto& blade : r.rotor.BLADE)
        for (const auto& sec : blade.SEC) EXPECT_EQ(sec.V_IND, Vec3::Zero());
    EXPECT_EQ(r.rotor.TIP_SPEED_RATIO, 0.0);
}

// A rotor that stops: once its filtered speed falls below 0.1 rad/s the switch decays with
// 2 s, to exp(-1) 2 s later whatever the step, and is cut to 0 below 1e-4.
TEST(BemUpdate, StoppingRotorFadesItsInductionOut) {
    for (double dt : {0.01, 0.04, 0.1}) {
        RigidRotor r(2, radii(), 1.0f, 1.0f, 20.0);
        r.wind(10.0);
        r.omega = 3.0;
        r.init();
        const int turning = static_cast<int>(std::lround(1.0 / dt));
        r.run(0.0, turning, dt);
        EXPECT_EQ(r.bem().ON, 1.0);
        r.omega = 0.0;
        int step = turning, first_off = -1;
        while (first_off < 0 && step < 10000) {
            r.run(step * dt, 1, dt);
            if (r.bem().ON < 1.0) first_off = step;
            ++step;
        }
        EXPECT_NEAR(r.bem().ON, std::exp(-dt / 2), 1e-12) << dt;
        r.run(step * dt, static_cast<int>(std::lround(2.0 / dt)) - 1, dt);
        EXPECT_NEAR(r.bem().ON, std::exp(-1.0), 1e-12) << dt;
        r.run(20.0, static_cast<int>(std::lround(17.0 / dt)), dt);
        EXPECT_EQ(r.bem().ON, 0.0) << dt;
    }
}

// The a-CT relation: the cubic below |CT| 2.5, its tangent above, odd in CT.
TEST(BemUpdate, AxialFactorBranches) {
    induction::bem_grid_point_type g;
    g.K2 = 0.246;
    g.K3 = 0.0586;
    g.K4 = 0.0883;
    const auto cubic = [](double c) { return 0.246 * c + 0.0586 * c * c + 0.0883 * c * c * c; };
    const double slope = 0.246 + 2 * 0.0586 * 2.5 + 3 * 0.0883 * 6.25;
    EXPECT_NEAR(induction::a_from_ct(g, 0.8), cubic(0.8), 1e-15);
    EXPECT_NEAR(induction::a_from_ct(g, 2.5), cubic(2.5), 1e-14);
    EXPECT_NEAR(induction::a_from_ct(g, 3.0), cubic(2.5) + 0.5 * slope, 1e-14);
    EXPECT_EQ(induction::a_from_ct(g, -3.0), -induction::a_from_ct(g, 3.0));
    EXPECT_EQ(induction::a_from_ct(g, -0.5), -induction::a_from_ct(g, 0.5));
}

// Skew coefficients at 30 degrees and the factor, held at its value at 0.9 above it.
TEST(BemUpdate, SkewFactor) {
    const auto k = induction::skew_of(kPi / 6);
    EXPECT_NEAR(k.pA, 0.545373, 1e-6);
    EXPECT_NEAR(k.pB, -0.583131, 1e-6);
    EXPECT_NEAR(k.pC, -0.170792, 1e-6);
    EXPECT_NEAR(k.factor(0.5), 0.978056, 1e-6);
    EXPECT_NEAR(k.factor(1.2), 0.862937, 1e-6);
    EXPECT_EQ(k.factor(1.2), k.factor(0.9));
    EXPECT_EQ(induction::skew_of(0.0).factor(0.7), 1.0);
}

// Start-up schedule of the time constants, and the constants of a 40 m rotor in 10 m/s: the
// first step of a jump moves the induced velocity by the weighted step responses of the two
// stages, 0.4 (1 - exp(-dt/tau_fw)) + 0.6 (1 - exp(-dt/tau_nw)).
TEST(BemUpdate, DynamicInflowTimeConstants) {
    core::GLOBAL_VARS_INIT();
    const std::array<double, 4> ramp{1.0, 2.0, 9.0, 10.0};
    struct Case {
        double t, f_nw, f_fw;
    };
    for (const Case& c : {Case{0.5, 1, 1}, Case{1.5, 0.525, 0.505}, Case{2.5, 0.05, 0.01}, Case{9.0, 0.05, 0.01},
                          Case{9.5, 0.525, 0.505}, Case{10.5, 1, 1}}) {
        double f_nw = 0, f_fw = 0;
        induction::startup_factors(ramp, c.t, f_nw, f_fw);
        EXPECT_NEAR(f_nw, c.f_nw, 1e-12) << c.t;
        EXPECT_NEAR(f_fw, c.f_fw, 1e-12) << c.t;
    }
    double mu_fw = 0, mu_nw = 0;
    induction::time_constant_factors(0.0, 10.0, 1.0, 1.0, mu_fw, mu_nw);
    const double x = 0.5;
    const double tau_fw = 40 * (-0.4751 * x * x + 0.4101 * x + 1.921) * mu_fw;
    const double tau_nw = 1.8 * 40 * (-0.4783 * x * x + 0.1025 * x + 0.6125) * mu_nw;
    EXPECT_NEAR(tau_fw, 8.0291, 1e-4);
    EXPECT_NEAR(tau_nw, 3.91806, 1e-5);
    EXPECT_NEAR(0.4 * (1 - std::exp(-0.02 / tau_fw)) + 0.6 * (1 - std::exp(-0.02 / tau_nw)), 0.0040501, 1e-7);
    // The mean induction slows the far wake (by at most 5) and speeds the near wake; a wind
    // without axial component gives finite constants.
    induction::time_constant_factors(-2.0, 10.0, 1.0, 1.0, mu_fw, mu_nw);
    EXPECT_NEAR(mu_fw, 1 / (0.4 * 10), 1e-15);
    EXPECT_NEAR(mu_nw, 1 / (1.6 * 10), 1e-15);
    induction::time_constant_factors(-1.0, 0.0, 1.0, 1.0, mu_fw, mu_nw);
    EXPECT_TRUE(std::isfinite(mu_fw) && std::isfinite(mu_nw));
}

// Induction method 2: the momentum grid and the near wake share the induction through the
// far-wake load factor KFW. The first 10 s run the momentum update alone with KFW = 1; from the
// first step after 10 s the near wake hands its velocity to the sections and the factor is
// computed (or fixed), and the weights of the two dynamic-inflow stages are 0.4 and 0.6.
namespace {

struct NearWakeCoupled {
    Operating o;
    RigidRotor r;
    CapturedMessages msgs;
    explicit NearWakeCoupled(float fixed_kfw = 1000.0f, int method = 2) : r(o.B, radii(), float(o.chord), float(o.cl), o.R) {
        r.wind(o.V);
        r.omega = o.omega;
        r.input.INDUCTION_METHOD = method;
        r.input.TIPLOSS_METHOD = 1;
        r.input.FIXED_KFW = fixed_kfw;
        r.init();
    }
    double nw_speed() const {
        double s = 0;
        for (const auto& b : r.rotor.BLADE)
            for (const auto& sec : b.SEC) s += sec.V_IND_NW.norm();
        return s;
    }
};

}  // namespace

TEST(BemNearWake, StartsAfterTenSecondsWithTheLoadFactor) {
    NearWakeCoupled c;
    auto& bem = c.r.bem();
    EXPECT_EQ(c.r.input.TIPLOSS_METHOD, 0);
    c.r.input.BEM_FW->WEIGHT = 0.9;
    c.r.input.BEM_NW->WEIGHT = 0.1;
    c.r.run(0.0, 101, 0.1);  // up to and including t = 10.0 s
    EXPECT_EQ(c.r.rotor.BLADE[0].SEC[0].V_IND_NW, Vec3::Zero());
    EXPECT_EQ(c.nw_speed(), 0.0);
    for (double k : bem.KFW) EXPECT_EQ(k, 1.0);
    EXPECT_EQ(c.msgs.count("kfw"), 0);
    EXPECT_EQ(c.msgs.count("nearwake iterations"), 0);
    c.r.run(10.1, 1, 0.1);
    EXPECT_GT(c.nw_speed(), 0.0);
    EXPECT_EQ(c.msgs.count("kfw"), 1);
    EXPECT_EQ(c.msgs.count("nearwake iterations"), 1);
    EXPECT_EQ(c.r.input.BEM_FW->WEIGHT, 0.4);
    EXPECT_EQ(c.r.input.BEM_NW->WEIGHT, 0.6);
    // In this first step the grid has not yet seen the near wake's induction, so the factor
    // stays at its bound 1; from the next step it reduces the loads.
    for (double k : bem.KFW) EXPECT_EQ(k, 1.0);
    c.r.run(10.2, 1, 0.1);
    for (double k : bem.KFW) {
        EXPECT_LT(k, 1.0);
        EXPECT_GE(k, 1e-6);
        EXPECT_EQ(k, bem.KFW[0]);  // one area-weighted value for the rotor
    }
    // Without the coupling's reduction, the near wake's thrust is that of the full loads: the
    // grid's CT divided by the factor the loads were reduced with (1 in this first step) and by
    // Prandtl's factor, which is below 1 towards the tip.
    for (int j = 0; j < 7; ++j) EXPECT_GE(bem.point(0, j).CT_NW, bem.point(0, j).CT - 1e-12) << j;
    EXPECT_GT(bem.point(0, 6).CT_NW, bem.point(0, 6).CT);
}

TEST(BemNearWake, FixedFactorAndOtherMethods) {
    struct Case {
        float fixed;
        int method;
        double want;
    };
    for (const Case& k : {Case{0.5f, 2, 0.5}, Case{1.5f, 2, 1.5}, Case{1000.0f, 1, 1.0}}) {
        SCOPED_TRACE(::testing::Message() << k.fixed << " method " << k.method);
        NearWakeCoupled c(k.fixed, k.method);
        c.r.run(0.0, 110, 0.1);
        for (double v : c.r.bem().KFW) EXPECT_EQ(v, k.want);
        EXPECT_EQ(c.msgs.count("kfw"), 0);
    }
}

// The Newton step drives the momentum grid's induction plus the near wake's own towards the
// induction of the unreduced loads, radius by radius; the rotor takes the area-weighted mean of
// the stepped factors. In steady axial inflow the factor becomes stationary inside (0, 1),
// where the area-weighted steps cancel: the radii whose grid plus near-wake induction falls
// short of that of the full loads balance those where it exceeds it. So the balance holds for
// the rotor, not radius by radius.
//
// Each radius keeps its own smoothed factor in its filter: once steady, the filter holds the
// radius's clamped Newton target, the factor that would balance that radius alone. The root
// radii, where the trailed root vortex blows upwind (A_NW < 0), would need a factor above 1
// and hold the bound 1; so does the tip point, whose Prandtl factor is at its floor 0.001 so
// that the near wake's thrust is held at the limit 4 (induction a(4) of the cubic's straight
// continuation, no skew in axial flow).
TEST(BemNearWake, LoadFactorSettlesWhereTheStepsBalance) {
    NearWakeCoupled c;
    c.r.run(0.0, 600, 0.1);
    const auto& bem = c.r.bem();
    const double k = bem.KFW[0];
    EXPECT_LT(k, 0.95);
    EXPECT_GT(k, 0.3);
    const double a4 = 0.246 * 2.5 + 0.0586 * 6.25 + 0.0883 * 15.625 + (0.246 + 5 * 0.0586 + 18.75 * 0.0883) * 1.5;
    double sum = 0, scale = 0;
    int short_of = 0, beyond = 0, inside = 0;
    for (int j = 0; j < bem.NRAD; ++j) {
        SCOPED_TRACE(j);
        double t = 0, p = 0, sd = 0, nw = 0;
        for (int i = 0; i < bem.NAZI; ++i) {
            const auto& g = bem.point(i, j);
            t += g.A_TOTAL;
            p += g.A_BEM + g.A_NW;
            nw += g.A_NW;
            // d a / d KFW of the default cubic a(KFW x) at x = CT / KFW.
            const double x = g.CT / k, y = k * x;
            sd += x * (0.246 + 2 * 0.0586 * y + 3 * 0.0883 * y * y);
            if (j == bem.NRAD - 1) { EXPECT_EQ(g.CT_NW, 4.0); }
        }
        (p < t ? short_of : beyond) += 1;
        const double target = std::clamp(k + (t - p) / sd, 1e-6, 1.0);
        EXPECT_NEAR(bem.FVAR_KFW[j].Y, target, 1e-4);
        if (nw < 0.0 || j == bem.NRAD - 1) { EXPECT_EQ(target, 1.0); }
        if (target < 1.0) ++inside;
        const double step = target - k;
        sum += bem.AREA[j] * step;
        scale += bem.AREA[j] * std::abs(step);
    }
    EXPECT_NEAR(bem.point(0, bem.NRAD - 1).A_TOTAL, a4, 1e-9);
    EXPECT_GE(inside, 3);
    EXPECT_GT(short_of, 0);
    EXPECT_GT(beyond, 0);
    EXPECT_LT(std::abs(sum), 0.01 * scale);
    c.r.run(60.0, 1, 0.1);
    EXPECT_NEAR(bem.KFW[0], k, 1e-4);
}

// With only_axial_nw 1 the tangential load coefficient is taken from the unreduced loads; the
// value 2 makes the near wake axial-only just the same but leaves the coefficient reduced.
TEST(BemNearWake, AxialOnlyNearWakeKeepsTheFullTorque) {
    std::array<double, 2> cq{};
    for (int axial : {1, 2}) {
        NearWakeCoupled c(0.5f);
        c.r.input.ONLY_AXIAL_NW = axial;
        c.r.run(0.0, 103, 0.1);  // the factor 0.5 is set at the end of the step at 10.1 s
        cq[static_cast<std::size_t>(axial - 1)] = c.r.bem().point(3, 4).CQ;
    }
    EXPECT_NE(cq[1], 0.0);
    EXPECT_NEAR(cq[0], 2.0 * cq[1], 1e-12 * std::abs(cq[0]));
}
// The load factor is smoothed radius by radius with the near wake's time constant,
// 1.8 R (0.6125 + 0.1025 x - 0.4783 x^2) / ((1 + 3 a) V), about 1.7 s at mid-span (R 20 m,
// V 10 m/s, mean induction a near 0.05): once the factor starts to fall, it closes its gap to
// the settled value like a first-order lag of that order, exp(-1 s / 1.7 s) = 0.55 in a second,
// instead of jumping there with the Newton steps (a gap of 1 % after a second).
TEST(BemNearWake, LoadFactorFollowsTheNearWakeTimeConstant) {
    NearWakeCoupled c;
    c.r.run(0.0, 103, 0.1);  // to t = 10.2 s: the first step of reduced loads
    const double start = c.r.bem().KFW[0];
    c.r.run(10.3, 10, 0.1);
    const double after_one_second = c.r.bem().KFW[0];
    c.r.run(11.3, 400, 0.1);
    const double settled = c.r.bem().KFW[0];
    EXPECT_LT(settled, 0.9);
    const double ratio = (after_one_second - settled) / (start - settled);
    EXPECT_GT(ratio, 0.4);
    EXPECT_LT(ratio, 0.7);
}
