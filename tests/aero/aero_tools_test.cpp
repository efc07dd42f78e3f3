// Interpolation, filter and angle tools.
#include "aero/aero_tools.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/global_vars.hpp"

using namespace ardvane;
using namespace ardvane::aero;

namespace {

constexpr double kPi = 3.141592653589793;

struct Tools : ::testing::Test {
    void SetUp() override { core::GLOBAL_VARS_INIT(); }
};

}  // namespace

TEST_F(Tools, ProfileLookUpIsPeriodic) {
    profile_table_type t;
    for (int i = 1; i <= t.NALFA; ++i) {
        t.CL.push_back(static_cast<float>(i));
        t.CD.push_back(static_cast<float>(2 * i));
        t.CM.push_back(static_cast<float>(-i));
    }
    double cl, cd, cm;
    INTERPOLATE_PROFCOEF(t, -kPi, cl, cd, cm);
    EXPECT_EQ(cl, 1.0);
    EXPECT_EQ(cd, 2.0);
    EXPECT_EQ(cm, -1.0);
    // Half-way between grid points 10 and 11.
    INTERPOLATE_PROFCOEF(t, 9.5 * t.DALFA - kPi, cl, cd, cm);
    EXPECT_NEAR(cl, 10.5, 1e-9);
    EXPECT_NEAR(INTERPOLATE_CL(t, 9.5 * t.DALFA - kPi), 10.5, 1e-9);
    // Just below -pi the look-up uses the chord from point 360 (at 359 DALFA - pi) to point 1
    // (taken at -pi), continued a quarter step beyond point 1.
    INTERPOLATE_PROFCOEF(t, -kPi - 0.25 * t.DALFA, cl, cd, cm);
    const double slope = (360.0 - 1.0) / (359 * t.DALFA);
    EXPECT_NEAR(cl, 1.0 - 0.25 * t.DALFA * slope, 1e-9);
}

TEST_F(Tools, InterpolationAndWrapping) {
    EXPECT_EQ(INTPOL48(5.0, 2.0f, 1.0f, 7.0f, 9.0f), 7.0);              // decreasing: first ordinate
    EXPECT_NEAR(INTPOL_R8(5.0, 2.0, 1.0, 7.0, 9.0), 1.0, 1e-12);        // decreasing: interpolates
    EXPECT_NEAR(INTPOL48(3.0, 1.0f, 2.0f, 1.0f, 2.0f), 3.0, 1e-12);      // extrapolates
    EXPECT_EQ(INTPOL_R8(5.0, 1.0, 1.0, 7.0, 9.0), 7.0);
    EXPECT_EQ(INTPOL_I_R4(0.5, 0.0f, 1.0f, 1, 2), 1.5);
    const std::vector<float> Y = {1, 3, 7};
    EXPECT_EQ(INTPOLTABLE_R4(0.0, 2.0, Y, -10.0), 1.0);
    EXPECT_EQ(INTPOLTABLE_R4(0.0, 2.0, Y, 3.0), 5.0);
    EXPECT_EQ(INTPOLTABLE_R4(0.0, 2.0, Y, 4.0), 7.0);
    EXPECT_EQ(INTPOLTABLE_R4(0.0, 2.0, Y, 40.0), 7.0);
    EXPECT_EQ(MODULUS_R_INT(0, 1, 4), 4);
    EXPECT_EQ(MODULUS_R_INT(5, 1, 4), 1);
    EXPECT_EQ(MODULUS_R_INT(-4, 1, 4), 4);
    EXPECT_NEAR(MODULUS_R_REA(370.0, 0.0, 360.0), 10.0, 1e-12);
    EXPECT_EQ(MOD_PI(kPi), kPi);
    EXPECT_EQ(MOD_PI(-kPi), kPi);
    EXPECT_NEAR(MOD_PI(1.5 * kPi), -0.5 * kPi, 1e-15);
    EXPECT_EQ(CROSS(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1));
    EXPECT_NEAR(INTPOL_AREA(0.5, 0.25, 0, 0, 1, 1, 1, 2, 4, 3), 0.5 * 0.75 * 1 + 0.5 * 0.75 * 2 + 0.5 * 0.25 * 4 +
                                                                      0.5 * 0.25 * 3,
                1e-12);
}

// After a first call with 0, k steps of input 1 give 1 - exp(-k dt / tau), however many
// iterations each step has; a time constant far below the step passes the input through.
TEST_F(Tools, FirstOrderFilter) {
    const double dt = 0.1, tau = 0.5;
    first_order_filter_type f;
    f.TAU = tau;
    EXPECT_EQ(FIRSTORDERFILT(true, dt, f, 0.0), 0.0);
    for (int k = 1; k <= 5; ++k) {
        double y = 0.0;
        for (int it = 0; it < k; ++it) y = FIRSTORDERFILT(it == 0, dt, f, 1.0);
        EXPECT_NEAR(y, 1.0 - std::exp(-k * dt / tau), 1e-12) << k;
    }
    first_order_filter_type first;
    first.TAU = tau;
    EXPECT_EQ(FIRSTORDERFILT(true, dt, first, 3.0), 3.0);
    first_order_filter_type fast;
    fast.TAU = dt / 200;
    FIRSTORDERFILT(true, dt, fast, 0.0);
    EXPECT_EQ(FIRSTORDERFILT(true, dt, fast, 2.5), 2.5);
}

TEST_F(Tools, PeriodicAzimuthInterpolation) {
    const std::vector<double> azi = {0.0, kPi / 2, kPi, 3 * kPi / 2}, f = {1, 2, 3, 4};
    const std::vector<double> azi_mixed = {kPi, 0.0, 3 * kPi / 2, kPi / 2}, f_mixed = {3, 1, 4, 2};
    for (double x : {0.3, 1.7, 3.0, 4.0, 5.5, 6.2}) {
        EXPECT_EQ(INTPOL_POL_VEC(x, azi, f), INTPOL_POL_VEC(x, azi_mixed, f_mixed)) << x;
        if (x < 3 * kPi / 2) {
            EXPECT_NEAR(INTPOL_POL_VEC_FAST(x, azi, f, 4), INTPOL_POL_VEC(x, azi, f), 1e-12) << x;
        }
    }
    EXPECT_NEAR(INTPOL_POL_VEC(kPi / 4, azi, f), 1.5, 1e-12);
    EXPECT_NEAR(INTPOL_POL_VEC_FAST(-kPi / 4, azi, f, 4), 2.5, 1e-12);  // between 4 and 1 across 2 pi
    EXPECT_EQ(INTPOL_POL_VEC(1.0, {0.5}, {7.0}), 7.0);
}

// The weights of two azimuths, found once, give INTPOL_POL_VEC's value to the last bit: either
// order, coinciding and nearly coinciding azimuths, points before, between, after and across
// the turn.
TEST_F(Tools, PeriodicPairWeights) {
    const double pairs[][2] = {{0.5, 2.6}, {2.6, 0.5}, {1.0, 1.0}, {3.0, 3.0 + 5e-8}, {0.0, 6.2},
                               {6.2, 0.0}, {4.0, 1.9}, {0.0, 0.0}};
    for (const auto& a : pairs)
        for (double x = -0.5; x < 7.0; x += 0.05) {
            const polar_pair_weights w = INTPOL_POL_PAIR(x, a[0], a[1]);
            for (const auto& f : {std::vector<double>{1.5, -4.0}, std::vector<double>{-0.3, 0.7}})
                EXPECT_EQ(w(f[0], f[1]), INTPOL_POL_VEC(x, {a[0], a[1]}, f)) << a[0] << " " << a[1] << " " << x;
        }
}
