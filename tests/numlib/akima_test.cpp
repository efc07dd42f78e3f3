/*
 * Checks the spline fit and its evaluators on data whose interpolant is known by hand. A test
 * passes points to `fit`, which returns a `Spline` with the break points and four power
 * coefficients per interval; `value` and `slope` then evaluate those same arrays. Error cases are
 * seen as a StopRun from the fit, or as a status and a printed line from the derivative.
 */
#include "numlib/akima.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {
namespace {

// Column i (from 0) of coef holds c1..c4 of c1 + c2 d + c3 d^2 + c4 d^3, with d = x - brk[i].
struct Spline {
    std::vector<double> brk, coef;
    int nint;
    double value(double x) const { return NUMLIB_SPLINE_VALUE(x, nint, brk.data(), coef.data()); }
    double slope(double x) const { return DCSDER(1, x, nint, brk.data(), coef.data()); }
};

Spline fit(const std::vector<double>& x, const std::vector<double>& f) {
    const int n = static_cast<int>(x.size());
    // There are n - 1 intervals but n columns, since the fit also writes the slope at the last
    // point into column n.
    Spline s{std::vector<double>(n), std::vector<double>(4 * n), n - 1};
    NUMLIB_AKIMA_SPLINE(n, x.data(), f.data(), s.brk.data(), s.coef.data());
    return s;
}

TEST(Akima, ReproducesAQuadraticAlsoWhenExtrapolated) {
    // f = x^2 on 0..4: point slopes 2i, interval i+1 is (i^2, 2i, 1, 0) in d = x - i.
    const Spline s = fit({0, 1, 2, 3, 4}, {0, 1, 4, 9, 16});
    EXPECT_EQ(s.brk, (std::vector<double>{0, 1, 2, 3, 4}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(s.coef[4 * i + 0], i * i);
        EXPECT_DOUBLE_EQ(s.coef[4 * i + 1], 2.0 * i);
        EXPECT_DOUBLE_EQ(s.coef[4 * i + 2], 1.0);
        EXPECT_NEAR(s.coef[4 * i + 3], 0.0, 1e-15);
    }
    EXPECT_DOUBLE_EQ(s.coef[17], 8.0);  // end slope in the last column
    // -1 and 5 lie outside the data and continue the end cubics: at 5 the last interval gives 9 +
    // 6*2 + 2^2 = 25.
    for (double x : {-1.0, 0.0, 0.3, 1.0, 2.5, 3.999, 4.0, 5.0}) {
        EXPECT_NEAR(s.value(x), x * x, 1e-13) << x;
        EXPECT_NEAR(s.slope(x), 2.0 * x, 1e-13) << x;
    }
    EXPECT_EQ(numlib_status(), 0);
}

TEST(Akima, StraightLinesIncludingTwoPoints) {
    for (const auto& xs : {std::vector<double>{-1.0, 2.0}, std::vector<double>{0.0, 0.5, 2.0, 7.0}}) {
        std::vector<double> fs;
        for (double x : xs) fs.push_back(3.0 - 0.5 * x);
        const Spline s = fit(xs, fs);
        for (int i = 0; i < s.nint; ++i) {
            EXPECT_NEAR(s.coef[4 * i + 2], 0.0, 1e-15);
            EXPECT_NEAR(s.coef[4 * i + 3], 0.0, 1e-15);
        }
        for (double x : {-3.0, 0.1, 1.9, 10.0}) {
            EXPECT_NEAR(s.value(x), 3.0 - 0.5 * x, 1e-14);
            EXPECT_NEAR(s.slope(x), -0.5, 1e-15);
        }
    }
    const double one = 1.0;
    double brk = 0, coef[4] = {};
    EXPECT_THROW(NUMLIB_AKIMA_SPLINE(1, &one, &one, &brk, coef), StopRun);
}

TEST(Akima, StepDataStaysFlatBesideTheStep) {
    const Spline s = fit({0, 1, 2, 3, 4, 5}, {0, 0, 0, 1, 1, 1});
    // At x = 2 the secants on either side are 0, 0 and 1, 0; Akima's weights are the differences
    // of the secant pair on the opposite side, 1 for the left secant and 0 for the right, so the
    // slope is exactly 0.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.coef[4 * i + 1], 0.0);  // zero slope at every point
    for (double x : {0.0, 0.7, 1.5, 2.0, 3.0, 4.2, 5.0}) EXPECT_EQ(s.value(x), x < 2.5 ? 0.0 : 1.0);
    // Smoothstep 3d^2 - 2d^3 on [2, 3]: 0.5 and slope 1.5 at the middle.
    EXPECT_DOUBLE_EQ(s.value(2.5), 0.5);
    EXPECT_DOUBLE_EQ(s.slope(2.5), 1.5);
}

TEST(Akima, InnerBreakPointBelongsToTheIntervalItStarts) {
    const Spline s = fit({0, 1, 3, 4, 6}, {1, -2, 0, 5, 4});
    // At d = 0 the cubic reduces to c1 and its slope to c2, hence the exact comparison; index 8 =
    // 4 * 2 opens the third column.
    EXPECT_EQ(s.value(3.0), s.coef[8]);  // c1 of interval 3
    EXPECT_EQ(s.slope(3.0), s.coef[9]);
    // The cubics join in value and slope at the break points.
    for (double xb : {1.0, 3.0, 4.0}) {
        EXPECT_NEAR(s.value(xb - 1e-9), s.value(xb), 1e-7);
        EXPECT_NEAR(s.slope(xb - 1e-9), s.slope(xb), 1e-6);
    }
}

TEST(Akima, DerivativeOfOtherOrdersIsRefused) {
    const Spline s = fit({0, 1, 2}, {0, 1, 4});
    std::vector<std::string> out;
    core::message_state().capture_stdout = &out;
    const double d = DCSDER(2, 0.5, s.nint, s.brk.data(), s.coef.data());
    // Detach the capture before `out` goes out of scope, as the message state outlives this test.
    core::message_state().capture_stdout = nullptr;
    // The data are x^2, whose second derivative is 2, so 0 is the refusal value and not a computed
    // result.
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(numlib_status(), 1);
    EXPECT_EQ(out, std::vector<std::string>{"error in dcsder, only first order derivative implemented yet"});
}

}  // namespace
}  // namespace ardvane::numlib
