#include "numlib/gauss_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {
namespace {

const double pi = std::numbers::pi;

struct Rule {
    std::vector<double> x, w;
};

Rule rule(int n, int code, double alpha = 0.0, double beta = 0.0) {
    Rule r{std::vector<double>(n), std::vector<double>(n)};
    NUMLIB_GAUSS_RULE(n, code, alpha, beta, 0, nullptr, r.x.data(), r.w.data());
    return r;
}

double apply(const Rule& r, auto f) {
    double s = 0.0;
    for (std::size_t i = 0; i < r.x.size(); ++i) s += r.w[i] * f(r.x[i]);
    return s;
}

TEST(GaussRules, LegendreThreePointsAreTheClassicalRule) {
    const Rule r = rule(3, GAUSS_LEGENDRE);
    EXPECT_NEAR(r.x[0], -std::sqrt(0.6), 1e-16);
    EXPECT_EQ(r.x[1], 0.0);
    EXPECT_NEAR(r.x[2], std::sqrt(0.6), 1e-16);
    EXPECT_NEAR(r.w[0], 5.0 / 9.0, 1e-16);
    EXPECT_NEAR(r.w[1], 8.0 / 9.0, 1e-16);
    EXPECT_NEAR(r.w[2], 5.0 / 9.0, 1e-16);
    const Rule r2 = rule(2, GAUSS_LEGENDRE);
    EXPECT_NEAR(r2.x[0], -1.0 / std::sqrt(3.0), 2e-16);
    EXPECT_NEAR(r2.w[0], 1.0, 1e-16);
    const Rule r1 = rule(1, GAUSS_LEGENDRE);
    EXPECT_EQ(r1.x[0], 0.0);
    EXPECT_EQ(r1.w[0], 2.0);
}

// Every tabulated order: nodes ascending in (-1, 1), exact for x^k up to k = 2n - 1
// (integral over [-1, 1] = 2/(k+1) for even k, 0 for odd k), and not exact for x^(2n).
TEST(GaussRules, EveryLegendreOrderIntegratesItsDegreeExactly) {
    std::vector<int> orders;
    for (int n = 1; n <= 20; ++n) orders.push_back(n);
    orders.push_back(32);
    orders.push_back(64);
    for (int n : orders) {
        SCOPED_TRACE(n);
        numlib_state().NUMLIB_STATUS = -7;
        const Rule r = rule(n, GAUSS_LEGENDRE);
        EXPECT_EQ(numlib_status(), 0);
        for (int i = 0; i < n; ++i) {
            EXPECT_GT(r.x[i], -1.0);
            EXPECT_LT(r.x[i], 1.0);
            if (i > 0) {
                EXPECT_LT(r.x[i - 1], r.x[i]);
            }
            EXPECT_NEAR(r.x[i], -r.x[n - 1 - i], 1e-15);
        }
        for (int k = 0; k <= 2 * n - 1; ++k) {
            const double exact = k % 2 ? 0.0 : 2.0 / (k + 1);
            EXPECT_NEAR(apply(r, [k](double t) { return std::pow(t, k); }), exact, 2e-14) << k;
        }
        if (n <= 8) {  // the error of the first inexact degree shrinks fast with n
            EXPECT_GT(std::abs(apply(r, [n](double t) { return std::pow(t, 2 * n); }) -
                               2.0 / (2 * n + 1)),
                      1e-12);
        }
    }
}

// Hermite weight exp(-x^2): int x^(2j) = Gamma(j + 1/2), odd moments 0; weights sum to sqrt(pi).
TEST(GaussRules, EveryHermiteOrderIntegratesItsDegreeExactly) {
    std::vector<int> orders;
    for (int n = 1; n <= 20; ++n) orders.push_back(n);
    for (int n : {30, 32, 40, 50, 60, 64}) orders.push_back(n);
    for (int n : orders) {
        SCOPED_TRACE(n);
        const Rule r = rule(n, GAUSS_HERMITE);
        EXPECT_EQ(numlib_status(), 0);
        for (int i = 1; i < n; ++i) EXPECT_LT(r.x[i - 1], r.x[i]);
        const int kmax = std::min(2 * n - 1, 20);
        for (int k = 0; k <= kmax; ++k) {
            const double exact = k % 2 ? 0.0 : std::tgamma(k / 2.0 + 0.5);
            // Odd moments cancel large terms: compare with the sum of their sizes.
            const double scale = apply(r, [k](double t) { return std::pow(std::abs(t), k); });
            EXPECT_NEAR(apply(r, [k](double t) { return std::pow(t, k); }), exact, 1e-14 * scale)
                << k;
        }
    }
    EXPECT_EQ(rule(1, GAUSS_HERMITE).w[0], std::sqrt(pi));
}

TEST(GaussRules, ChebyshevRules) {
    // End-point rule, n = 2: nodes 1, -1, weights pi/2.
    const Rule tc2 = rule(2, GAUSS_CHEBYSHEV_TC);
    EXPECT_DOUBLE_EQ(tc2.x[0], 1.0);
    EXPECT_DOUBLE_EQ(tc2.x[1], -1.0);
    EXPECT_DOUBLE_EQ(tc2.w[0], pi / 2);
    EXPECT_DOUBLE_EQ(tc2.w[1], pi / 2);
    // n = 5: int x^k / sqrt(1-x^2) = pi (k-1)!!/k!! for even k, exact up to degree 2n - 3 = 7.
    const Rule tc5 = rule(5, GAUSS_CHEBYSHEV_TC);
    const double moments1[] = {pi, 0, pi / 2, 0, 3 * pi / 8, 0, 5 * pi / 16, 0};
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(apply(tc5, [k](double t) { return std::pow(t, k); }), moments1[k], 1e-14);
    }
    // Second kind, n = 1: x = 0, w = pi/2; n = 4 exact for int x^k sqrt(1-x^2), k <= 7.
    const Rule c1 = rule(1, GAUSS_CHEBYSHEV_2);
    EXPECT_NEAR(c1.x[0], 0.0, 1e-16);
    EXPECT_DOUBLE_EQ(c1.w[0], pi / 2);
    const Rule c4 = rule(4, GAUSS_CHEBYSHEV_2);
    EXPECT_GT(c4.x[0], c4.x[3]);  // descending
    const double moments2[] = {pi / 2, 0, pi / 8, 0, pi / 16, 0, 5 * pi / 128, 0};
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(apply(c4, [k](double t) { return std::pow(t, k); }), moments2[k], 1e-14);
    }
}

TEST(GaussRules, JacobiRules) {
    // alpha = beta = 0 is the Legendre rule.
    for (int n : {1, 2, 5, 12}) {
        const Rule j = rule(n, GAUSS_JACOBI, 0.0, 0.0);
        const Rule l = rule(n, GAUSS_LEGENDRE);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(j.x[i], l.x[i], 1e-14);
            EXPECT_NEAR(j.w[i], l.w[i], 1e-14);
        }
    }
    // alpha = beta: symmetric nodes, ascending.
    const Rule s = rule(7, GAUSS_JACOBI, 0.5, 0.5);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(s.x[i], -s.x[6 - i], 1e-14);
    for (int i = 1; i < 7; ++i) EXPECT_LT(s.x[i - 1], s.x[i]);
    // alpha = 0, beta = 1: weight (1 - x), weights sum to 2, exact for (1-x) x^k, k <= 2n-1:
    // int (1-x) x^k = 2/(k+1) for even k, -2/(k+2) for odd k.
    for (int n : {1, 3, 6, 10}) {
        SCOPED_TRACE(n);
        const Rule r = rule(n, GAUSS_JACOBI, 0.0, 1.0);
        for (int k = 0; k <= 2 * n - 1; ++k) {
            const double exact = k % 2 ? -2.0 / (k + 2) : 2.0 / (k + 1);
            EXPECT_NEAR(apply(r, [k](double t) { return std::pow(t, k); }), exact, 1e-13) << k;
        }
    }
    // Unequal exponents: alpha = 1.5 on (1 + x), beta = -0.5 on (1 - x); the weights sum to
    // 2^(a+b+1) G(a+1) G(b+1) / G(a+b+2).
    const Rule u = rule(8, GAUSS_JACOBI, 1.5, -0.5);
    const double total = std::pow(2.0, 2.0) * std::tgamma(2.5) * std::tgamma(0.5) / std::tgamma(3.0);
    EXPECT_NEAR(apply(u, [](double) { return 1.0; }), total, 1e-13);
    // The mean of x under the weight (1-x)^b (1+x)^a is (a - b)/(a + b + 2) (a Beta law).
    EXPECT_NEAR(apply(u, [](double t) { return t; }) / total, (1.5 + 0.5) / (1.5 - 0.5 + 2.0),
                1e-13);
}

TEST(GaussRules, LaguerreRules) {
    // Weight x^alpha exp(-x): int x^k = Gamma(k + alpha + 1), exact for k <= 2n - 1.
    for (double alpha : {0.0, 0.5, 2.0}) {
        for (int n : {1, 4, 9}) {
            SCOPED_TRACE(n);
            const Rule r = rule(n, GAUSS_LAGUERRE, alpha);
            for (int i = 1; i < n; ++i) EXPECT_LT(r.x[i - 1], r.x[i]);
            for (int k = 0; k <= 2 * n - 1; ++k) {
                const double exact = std::tgamma(k + alpha + 1.0);
                EXPECT_NEAR(apply(r, [k](double t) { return std::pow(t, k); }) / exact, 1.0,
                            1e-12)
                    << alpha << " " << k;
            }
        }
    }
}

TEST(GaussRules, UnsupportedWeightCodeSetsStatusAndWritesNothing) {
    for (int code : {7, 0, 8}) {
        std::vector<double> x(3, 42.0), w(3, 43.0);
        numlib_state().NUMLIB_STATUS = 0;
        NUMLIB_GAUSS_RULE(3, code, 0, 0, 0, nullptr, x.data(), w.data());
        EXPECT_EQ(numlib_status(), 1);
        EXPECT_EQ(x, std::vector<double>(3, 42.0));
        EXPECT_EQ(w, std::vector<double>(3, 43.0));
    }
}

TEST(GaussRules, UnsupportedOrderPrintsAndStops) {
    struct Case {
        int n, code;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {21, GAUSS_LEGENDRE,
         {" ", "LEGENDRE_SET - Fatal error!", "  Illegal value of NORDER =     21",
          "  Legal values are 1 to 20, 32 or 64."}},
        {33, GAUSS_LEGENDRE,
         {" ", "LEGENDRE_SET - Fatal error!", "  Illegal value of NORDER =     33",
          "  Legal values are 1 to 20, 32 or 64."}},
        {25, GAUSS_HERMITE,
         {" ", "HERMITE_SET - Fatal error!", "  Illegal value of NORDER =     25",
          "  Legal values are 1 to 20,", "  30, 32, 40, 50, 60 and 64."}},
        {1, GAUSS_CHEBYSHEV_TC,
         {" ", "CHEB_TC_SET - Fatal error!", "  NORDER must be at least 2.",
          "  The input value was NORDER =      1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        core::message_state().capture_stdout = &out;
        std::vector<double> x(40), w(40);
        try {
            NUMLIB_GAUSS_RULE(c.n, c.code, 0, 0, 0, nullptr, x.data(), w.data());
            ADD_FAILURE() << "no stop for order " << c.n;
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
        }
        core::message_state().capture_stdout = nullptr;
        EXPECT_EQ(out, c.lines);
    }
}

}  // namespace
}  // namespace ardvane::numlib
