#include "numlib/adaptive_integration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "numlib/machine_constants.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {
namespace {

const double pi = std::numbers::pi;

struct Case {
    const char* name;
    Integrand f;
    double a, b, exact, tol;
};

// Known integrals, smooth and with an integrable end-point singularity; the result is within
// the asked tolerance and within the returned error estimate (an honest estimate).
TEST(AdaptiveIntegration, KnownIntegralsWithHonestErrors) {
    const std::vector<Case> cases = {
        {"sin on [0, pi]", [](double x) { return std::sin(x); }, 0.0, pi, 2.0, 1e-10},
        {"4/(1+x^2) on [0, 1]", [](double x) { return 4.0 / (1.0 + x * x); }, 0.0, 1.0, pi, 1e-12},
        {"1/sqrt(x) on [0, 1]", [](double x) { return 1.0 / std::sqrt(x); }, 0.0, 1.0, 2.0, 1e-9},
        {"log(x) on [0, 1]", [](double x) { return std::log(x); }, 0.0, 1.0, -1.0, 1e-9},
        {"exp(-x^2) on [-10, 10]", [](double x) { return std::exp(-x * x); }, -10.0, 10.0,
         std::sqrt(pi), 1e-10},
        {"three inner cusps |x - c|^1/2 on [0, 1]",
         [](double x) {
             double s = 0.0;
             for (double c : {0.2, 0.51, 0.77}) s += std::sqrt(std::abs(x - c));
             return s;
         },
         0.0, 1.0,
         2.0 / 3.0 * (std::pow(0.2, 1.5) + std::pow(0.8, 1.5) + std::pow(0.51, 1.5) +
                      std::pow(0.49, 1.5) + std::pow(0.77, 1.5) + std::pow(0.23, 1.5)),
         1e-11},
        {"cos(50x) on [0, 1]", [](double x) { return std::cos(50.0 * x); }, 0.0, 1.0,
         std::sin(50.0) / 50.0, 1e-10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double result = 0.0, abserr = -1.0;
        NUMLIB_INTEGRATE_ADAPTIVE(c.f, c.a, c.b, c.tol, c.tol, result, abserr);
        EXPECT_EQ(numlib_status(), 0);
        const double err = std::abs(result - c.exact);
        EXPECT_LE(abserr, std::max(c.tol, c.tol * std::abs(c.exact)));
        EXPECT_LE(err, abserr);
        // Reversed limits give the negative.
        double rev = 0.0, rev_err = 0.0;
        NUMLIB_INTEGRATE_ADAPTIVE(c.f, c.b, c.a, c.tol, c.tol, rev, rev_err);
        EXPECT_NEAR(rev, -c.exact, abserr + rev_err);
    }
}

TEST(AdaptiveIntegration, PolynomialIsExactInTheFirstPass) {
    // Degree 19: int_{-1}^{2} x^19 + 3x^2 = (2^20 - 1)/20 + 9.
    const Integrand f = [](double x) { return std::pow(x, 19) + 3.0 * x * x; };
    const double exact = (std::pow(2.0, 20) - 1.0) / 20.0 + 9.0;
    std::vector<double> al(10), bl(10), rl(10), el(10);
    std::vector<int> iord(10);
    double result = 0.0, abserr = 0.0;
    int neval = 0, last = 0;
    const int ier = adaptive_driver(f, -1.0, 2.0, 1e-4, 1e-4, 2, 10, result, abserr, neval, last,
                                    {al.data(), bl.data(), rl.data(), el.data(), iord.data()});
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(neval, 21);
    EXPECT_NEAR(result, exact, 1e-14 * exact);
    EXPECT_LT(abserr, 1e-12 * exact);  // 50 eps times the integral of |f|, or of that order
}

TEST(AdaptiveIntegration, DegenerateIntervalAndInvalidTolerances) {
    const Integrand f = [](double x) { return std::exp(x); };
    double result = 1.0, abserr = 1.0;
    NUMLIB_INTEGRATE_ADAPTIVE(f, 0.7, 0.7, 1e-4, 1e-4, result, abserr);
    EXPECT_EQ(numlib_status(), 0);
    EXPECT_EQ(result, 0.0);
    EXPECT_EQ(abserr, 0.0);
    result = abserr = 1.0;
    NUMLIB_INTEGRATE_ADAPTIVE(f, 0.0, 1.0, 0.0, 0.0, result, abserr);
    EXPECT_EQ(numlib_status(), 6);
    EXPECT_EQ(result, 0.0);
    EXPECT_EQ(abserr, 0.0);
}

TEST(AdaptiveIntegration, LimitReachedReportsTheEstimateReached) {
    // sqrt(x) needs many bisections near 0 for 2e-14; with 5 subintervals the driver stops
    // with indicator 1, the estimates reached, and an error estimate that still covers them.
    const Integrand f = [](double x) { return std::sqrt(x); };
    std::vector<double> al(5), bl(5), rl(5), el(5);
    std::vector<int> iord(5);
    double result = 0.0, abserr = 0.0;
    int neval = 0, last = 0;
    const int ier = adaptive_driver(f, 0.0, 1.0, 0.0, 2e-14, 2, 5, result, abserr, neval, last,
                                    {al.data(), bl.data(), rl.data(), el.data(), iord.data()});
    EXPECT_EQ(ier, 1);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(neval, 21 + 4 * 42);
    EXPECT_LE(std::abs(result - 2.0 / 3.0), abserr);
    EXPECT_GT(abserr, 1e-14);
    // The subintervals tile [0, 1]; iord starts with the largest error (past half the limit
    // only its first limit + 3 - last positions are kept in order).
    double covered = 0.0;
    for (int i = 0; i < 5; ++i) covered += bl[i] - al[i];
    EXPECT_DOUBLE_EQ(covered, 1.0);
    for (int i = 0; i < 5; ++i) EXPECT_GE(el[iord[0] - 1], el[i]);
    for (int i = 1; i < 3; ++i) EXPECT_GE(el[iord[i - 1] - 1], el[iord[i] - 1]);
}

TEST(AdaptiveIntegration, EveryRuleIntegratesItsGaussDegree) {
    // The (2m+1)-point rule contains the m-point Gauss rule (exact to degree 2m - 1) and is
    // itself exact to degree 3m + 1: both sums agree on x^(2m-2) + x^(2m-1).
    const int ms[] = {7, 10, 15, 20, 25, 30};
    for (int key = 1; key <= 6; ++key) {
        const int m = ms[key - 1];
        const int k = 3 * m + 1 - (3 * m + 1) % 2;  // highest even degree <= 3m + 1
        const KronrodResult r =
            gauss_kronrod(key, [k](double x) { return std::pow(x, k); }, -1.0, 1.0);
        EXPECT_NEAR(r.result, 2.0 / (k + 1), 1e-15) << key;
        const KronrodResult g = gauss_kronrod(
            key, [m](double x) { return std::pow(x, 2 * m - 2) + std::pow(x, 2 * m - 1); }, 0.0, 2.0);
        const double exact = std::pow(2.0, 2 * m - 1) / (2 * m - 1) + std::pow(2.0, 2 * m) / (2 * m);
        EXPECT_NEAR(g.result / exact, 1.0, 1e-14) << key;
        EXPECT_LE(g.abserr, 100.0 * D1MACH(4) * g.resabs) << key;
    }
}

}  // namespace
}  // namespace ardvane::numlib
