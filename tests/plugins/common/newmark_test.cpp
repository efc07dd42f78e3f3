// The plug-ins' Newmark integrator: its constants, predictor and corrector against a motion
// of constant acceleration, and a step that begins only once.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugins/common/newmark.hpp"

using namespace ardvane::plugins;

namespace {

newmark_integrator_type integrator(int n, double dt) {
    newmark_integrator_type nm;
    nm.beta = 0.27;
    nm.gamma = 0.51;
    nm.deltat = dt;
    nm.n = n;
    NEWMARK_INITIALISE(nm);
    return nm;
}

// The spacing of the doubles at |v|.
double ulp(double v) { return std::nextafter(std::abs(v), INFINITY) - std::abs(v); }

}  // namespace

// With beta 0.27, gamma 0.51 and a step of 0.02 s.
TEST(PluginNewmark, Constants) {
    newmark_integrator_type nm = integrator(3, 0.02);
    EXPECT_DOUBLE_EQ(nm.c1, 1.0 / (0.27 * 0.02 * 0.02));
    EXPECT_DOUBLE_EQ(nm.c2, 0.51 * 0.02);
    EXPECT_DOUBLE_EQ(nm.c3, 0.49 * 0.02);
    EXPECT_DOUBLE_EQ(nm.c4, 0.46 * 0.5 * 0.02 * 0.02);
    EXPECT_DOUBLE_EQ(nm.c5, 0.51 / (0.27 * 0.02));
    for (const std::vector<double>* v : {&nm.X, &nm.XDOT, &nm.XDOT2, &nm.LAST_X}) EXPECT_EQ(*v, std::vector<double>(3, 0.0));
    NEWMARK_PREDICTOR(nm);
    EXPECT_EQ(nm.PREDX, std::vector<double>(3, 0.0));
    EXPECT_EQ(nm.PREDXDOT, std::vector<double>(3, 0.0));
}

// x = a t^2 / 2 from a consistent start is reproduced for any beta and gamma: x'' = a and
// x' = a t at every step, exactly in exact arithmetic. In floating point x'' = c1 (x - x~)
// cannot be exact for these constants (0.27 and 0.02 have no binary form, and the difference
// cancels all but beta dt^2 a of x): its error is a few roundings of x magnified by c1 and
// carried over by the velocity from step to step, 15 c1 ulp(x) at most here (5e4 ulps of a
// at t = 1 s). So: a few ulps of a and of a t at the first step from rest, and within 32
// c1 ulp(x) (the velocity gamma dt times that, plus a few ulps) over fifty steps. A second
// call at the same time corrects against the same prediction, and the states saved at the
// step's start stay.
TEST(PluginNewmark, ConstantAcceleration) {
    const double a = 3.5, dt = 0.02;
    newmark_integrator_type nm = integrator(1, dt);
    nm.XDOT2[0] = a;
    for (int s = 1; s <= 50; ++s) {
        const double t = s * dt;
        const double wrong = 1.0, x = 0.5 * a * t * t;
        NEWMARK_UPDATE_D0(nm, t, &wrong);
        const std::vector<double> pred = nm.PREDX, last = nm.LAST_X;
        NEWMARK_UPDATE_D0(nm, t, &x);
        EXPECT_EQ(nm.PREDX, pred);
        EXPECT_EQ(nm.LAST_X, last);
        const double tol = 32.0 * nm.c1 * ulp(x);
        EXPECT_NEAR(nm.XDOT2[0], a, s == 1 ? 4.0 * ulp(a) : tol) << "step " << s;
        EXPECT_NEAR(nm.XDOT[0], a * t, s == 1 ? 2.0 * ulp(a * t) : nm.c2 * tol + 4.0 * ulp(a * t)) << "step " << s;
        EXPECT_EQ(nm.time_last, t);
    }
}
