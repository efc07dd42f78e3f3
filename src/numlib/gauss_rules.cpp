/*
 * Fills caller arrays with quadrature nodes and weights in one of three ways: from a table
 * (Legendre, and Hermite beyond order 1), from a closed cosine formula (both Chebyshev rules), or
 * by Newton's method on the orthogonal polynomial (Jacobi, Laguerre). In the Newton rules the
 * starting estimates after the first build on roots already found, and the derivative at the root
 * gives the weight. NUMLIB_GAUSS_RULE picks the rule by code and records the outcome in the shared
 * NUMLIB_STATUS.
 */
#include "numlib/gauss_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "numlib/gauss_tables.hpp"
#include "numlib/machine_constants.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {

namespace {

// "  Illegal value of NORDER = " with the order right-justified in six characters.
std::string order_line(const char* text, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6d", n);
    return std::string(text) + buf;
}

// Copies the table of order n into x and w; false when there is none.
bool copy_table(std::span<const GaussTable> tables, int n, double* x, double* w) {
    for (const GaussTable& t : tables) {
        if (t.n == n) {
            std::copy(t.x, t.x + n, x);
            std::copy(t.w, t.w + n, w);
            return true;
        }
    }
    return false;
}

// Newton's method for a root of a polynomial given by its recurrence: at most 10 steps,
// stopping once a step is at most 2^-52 (|x| + 1). After 10 steps the last value stands.
template <class Recurrence>
double newton_root(double x, double& dp, Recurrence eval) {
    const double eps = D1MACH(4);
    double p = 0.0, pm1 = 0.0;
    for (int step = 0; step < 10; ++step) {
        eval(x, p, dp, pm1);
        const double dx = p / dp;
        x -= dx;
        // x is already the new value here. The + 1.0 makes the test an absolute one for roots near
        // 0, where a purely relative limit would shrink along with the root.
        if (std::abs(dx) <= eps * (std::abs(x) + 1.0)) break;
    }
    // The loop leaves dp at the point before the last step, so one more evaluation brings it to
    // the returned x; the callers' weights divide by its square.
    eval(x, p, dp, pm1);
    return x;
}

// Sorts the nodes ascending, each weight staying with its node.
void sort_ascending(int n, double* x, double* w) {
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [x](int i, int j) { return x[i] < x[j]; });
    std::vector<double> xs(n), ws(n);
    for (int i = 0; i < n; ++i) {
        xs[i] = x[order[i]];
        ws[i] = w[order[i]];
    }
    std::copy(xs.begin(), xs.end(), x);
    std::copy(ws.begin(), ws.end(), w);
}

}  // namespace

void LEGENDRE_SET(int n, double* x, double* w) {
    if (copy_table(legendre_tables(), n, x, w)) return;
    core::stdout_line(" ");
    core::stdout_line("LEGENDRE_SET - Fatal error!");
    core::stdout_line(order_line("  Illegal value of NORDER = ", n));
    core::stdout_line("  Legal values are 1 to 20, 32 or 64.");
    throw StopRun{1, ""};
}

void HERMITE_SET(int n, double* x, double* w) {
    if (n == 1) {
        x[0] = 0.0;
        w[0] = std::sqrt(NUMLIB_PI());
        return;
    }
    if (copy_table(hermite_tables(), n, x, w)) return;
    core::stdout_line(" ");
    core::stdout_line("HERMITE_SET - Fatal error!");
    core::stdout_line(order_line("  Illegal value of NORDER = ", n));
    core::stdout_line("  Legal values are 1 to 20,");
    core::stdout_line("  30, 32, 40, 50, 60 and 64.");
    throw StopRun{1, ""};
}

void CHEB_TC_SET(int n, double* x, double* w) {
    if (n < 2) {
        core::stdout_line(" ");
        core::stdout_line("CHEB_TC_SET - Fatal error!");
        core::stdout_line("  NORDER must be at least 2.");
        core::stdout_line(order_line("  The input value was NORDER = ", n));
        throw StopRun{1, ""};
    }
    const double pi = NUMLIB_PI();
    for (int j = 0; j < n; ++j) {
        x[j] = std::cos(pi * j / (n - 1));
        w[j] = pi / (n - 1);
    }
    // End points count half. For n = 3 the nodes are 1, 0, -1 up to rounding and the weights pi/4,
    // pi/2, pi/4, which add up to pi.
    w[0] = w[n - 1] = pi / (2.0 * n - 2.0);
}

void CHEB_SECOND_SET(int n, double* x, double* w) {
    const double pi = NUMLIB_PI();
    for (int i = 1; i <= n; ++i) {
        // The angles leave out both ends, 0 and pi. For n = 2 they are pi/3 and 2 pi/3, giving
        // nodes 0.5 and -0.5 with weight pi/4 each.
        const double theta = pi * i / (n + 1);
        const double s = std::sin(theta);
        x[i - 1] = std::cos(theta);
        w[i - 1] = pi * s * s / (n + 1);
    }
}

void jacobi_recurrence(int n, double a, double b, double x, double& p, double& dp, double& pm1) {
    // Three-term recurrence of the Jacobi polynomials P_k^(a,b), k = 0 ... n.
    double p0 = 1.0;
    double p1 = 0.5 * (a - b) + 0.5 * (a + b + 2.0) * x;
    if (n == 0) {
        p = p0;
        dp = 0.0;
        pm1 = 0.0;
        return;
    }
    // For a = b = 0 and k = 2: c = 4, a1 = 16, a2 = 0, a3 = 24, a4 = 8, so p2 = (24 x^2 - 8) / 16
    // = (3 x^2 - 1) / 2. With n = 1 the loop is skipped and p1 stands.
    for (int k = 2; k <= n; ++k) {
        const double c = 2.0 * k + a + b;
        const double a1 = 2.0 * k * (k + a + b) * (c - 2.0);
        const double a2 = (c - 1.0) * (a * a - b * b);
        const double a3 = (c - 2.0) * (c - 1.0) * c;
        const double a4 = 2.0 * (k + a - 1.0) * (k + b - 1.0) * c;
        const double p2 = ((a2 + a3 * x) * p1 - a4 * p0) / a1;
        p0 = p1;
        p1 = p2;
    }
    p = p1;
    pm1 = p0;
    // (2n+a+b)(1-x^2) P_n' = n [(a-b) - (2n+a+b) x] P_n + 2 (n+a)(n+b) P_{n-1}
    const double c = 2.0 * n + a + b;
    // Divides by 1 - x^2, so x must not be 1 or -1.
    dp = (n * (a - b - c * x) * p + 2.0 * (n + a) * (n + b) * pm1) / (c * (1.0 - x * x));
}

double jacobi_root(int n, double a, double b, double x, double& dp) {
    return newton_root(x, dp, [&](double t, double& p, double& d, double& pm1) {
        jacobi_recurrence(n, a, b, t, p, d, pm1);
    });
}

void laguerre_recurrence(int n, double alpha, double x, double& p, double& dp, double& pm1) {
    // k L_k = (2k - 1 + alpha - x) L_{k-1} - (k - 1 + alpha) L_{k-2}
    double p0 = 1.0;
    double p1 = 1.0 + alpha - x;
    if (n == 0) {
        p = p0;
        dp = 0.0;
        pm1 = 0.0;
        return;
    }
    // For alpha = 0 and k = 2 this gives ((3 - x)(1 - x) - 1) / 2 = (x^2 - 4x + 2) / 2. The
    // derivative after the loop divides by x, so x must not be 0.
    for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0 + alpha - x) * p1 - (k - 1.0 + alpha) * p0) / k;
        p0 = p1;
        p1 = p2;
    }
    p = p1;
    pm1 = p0;
    // x L_n' = n L_n - (n + alpha) L_{n-1}
    dp = (n * p - (n + alpha) * pm1) / x;
}

double laguerre_root(int n, double alpha, double x, double& dp) {
    return newton_root(x, dp, [&](double t, double& p, double& d, double& pm1) {
        laguerre_recurrence(n, alpha, t, p, d, pm1);
    });
}

void GAUSS_JACOBI_SET(int n, double* x, double* w, double beta, double alpha) {
    if (n < 1) return;
    // a belongs to (1 - x), b to (1 + x). Roots from the largest down, with the starting
    // estimates of Stroud and Secrest.
    const double a = beta, b = alpha;
    const double dn = n;
    // Gauss weight: 2^(a+b+1) G(n+a+1) G(n+b+1) / (G(n+a+b+1) n!) / ((1 - x^2) P_n'(x)^2)
    const double log_c = (a + b + 1.0) * std::log(2.0) + std::lgamma(dn + a + 1.0) +
                         std::lgamma(dn + b + 1.0) - std::lgamma(dn + a + b + 1.0) -
                         std::lgamma(dn + 1.0);
    // Working with logarithms keeps the gamma functions from overflowing on the way: factorials
    // leave the range of a double from 171! on, long before their quotient does.
    const double cnorm = std::exp(log_c);
    for (int i = 1; i <= n; ++i) {
        double z = 0.0;
        // The order of the tests matters for small n: the formulas for i = 1, 2, 3 win over those
        // for the last two roots, so i == n - 1 is first reached at n = 5 and i == n at n = 4. The
        // later formulas can then count on three roots in x.
        if (i == 1) {
            const double p = a / dn, q = b / dn;
            const double r1 = (1.0 + a) * (2.78 / (4.0 + dn * dn) + 0.768 * p / dn);
            const double r2 = 1.0 + 1.48 * p + 0.96 * q + 0.452 * p * p + 0.83 * p * q;
            z = (r2 - r1) / r2;
        } else if (i == 2) {
            const double x1 = x[0];
            z = x1 - (4.1 + a) / ((1.0 + a) * (1.0 + 0.156 * a)) *
                         (1.0 + 0.06 * (dn - 8.0) * (1.0 + 0.12 * a) / dn) *
                         (1.0 + 0.012 * b * (1.0 + 0.25 * std::abs(a)) / dn) * (1.0 - x1);
        } else if (i == 3) {
            const double x1 = x[0], x2 = x[1];
            z = x2 - (1.0 + 0.22 * (dn - 8.0) / dn) * (1.67 + 0.28 * a) / (1.0 + 0.37 * a) *
                         (1.0 + 8.0 * b / ((6.28 + b) * dn * dn)) * (x1 - x2);
        } else if (i == n - 1) {
            const double h = (1.0 + 0.235 * b) / (0.766 + 0.119 * b) /
                             (1.0 + 0.639 * (dn - 4.0) / (1.0 + 0.71 * (dn - 4.0))) /
                             (1.0 + 20.0 * a / ((7.5 + a) * dn * dn));
            z = x[i - 2] + h * (x[i - 2] - x[i - 3]);
        } else if (i == n) {
            const double h = (1.0 + 0.37 * b) / (1.67 + 0.28 * b) / (1.0 + 0.22 * (dn - 8.0) / dn) /
                             (1.0 + 8.0 * a / ((6.28 + a) * dn * dn));
            z = x[i - 2] + h * (x[i - 2] - x[i - 3]);
        } else {
            // Extrapolates the last three roots with a constant second difference: after 0.9, 0.7,
            // 0.4 the estimate is 1.2 - 2.1 + 0.9 = 0.0.
            z = 3.0 * x[i - 2] - 3.0 * x[i - 3] + x[i - 4];
        }
        double dp = 0.0;
        z = jacobi_root(n, a, b, z, dp);
        x[i - 1] = z;
        w[i - 1] = cnorm / ((1.0 - z * z) * dp * dp);
    }
    // The estimates above need the roots from the largest down, so the order may be turned round
    // only after the loop.
    sort_ascending(n, x, w);
}

void GAUSS_LAGUERRE_SET(int n, double* x, double* w, double alpha) {
    if (n < 1) return;
    const double dn = n;
    // Gauss weight: G(n+alpha+1) / n! / (x L_n'(x)^2)
    const double cnorm = std::exp(std::lgamma(dn + alpha + 1.0) - std::lgamma(dn + 1.0));
    for (int i = 1; i <= n; ++i) {
        double z = 0.0;
        if (i == 1) {
            z = (1.0 + alpha) * (3.0 + 0.92 * alpha) / (1.0 + 2.4 * dn + 1.8 * alpha);
        } else if (i == 2) {
            z = x[0] + (15.0 + 6.25 * alpha) / (1.0 + 0.9 * alpha + 2.5 * dn);
        } else {
            const double k = i - 2;
            const double r =
                ((1.0 + 2.55 * k) / (1.9 * k) + 1.26 * k * alpha / (1.0 + 3.5 * k)) /
                (1.0 + 0.3 * alpha);
            // Steps on from the last root by r times the last gap. The search runs from the
            // smallest root up, so no sort follows.
            z = x[i - 2] + r * (x[i - 2] - x[i - 3]);
        }
        double dp = 0.0;
        z = laguerre_root(n, alpha, z, dp);
        x[i - 1] = z;
        // For n = 1 and alpha = 0 the root is 1, the derivative -1 and cnorm 1, so the weight is
        // 1, the integral of exp(-x).
        w[i - 1] = cnorm / (z * dp * dp);
    }
}

void NUMLIB_GAUSS_RULE(int n, int code, double alpha, double beta, int /*nfix*/,
                       const double* /*fixed*/, double* x, double* w) {
    switch (code) {
        case GAUSS_LEGENDRE: LEGENDRE_SET(n, x, w); break;
        case GAUSS_CHEBYSHEV_TC: CHEB_TC_SET(n, x, w); break;
        case GAUSS_CHEBYSHEV_2: CHEB_SECOND_SET(n, x, w); break;
        case GAUSS_HERMITE: HERMITE_SET(n, x, w); break;
        // beta goes before alpha here: the callee's fourth argument is the exponent of (1 - x).
        case GAUSS_JACOBI: GAUSS_JACOBI_SET(n, x, w, beta, alpha); break;
        case GAUSS_LAGUERRE: GAUSS_LAGUERRE_SET(n, x, w, alpha); break;
        case GAUSS_NO_WEIGHT:
        default:
            // No rule for this weight: nothing is written and the caller sees the failure.
            numlib_state().NUMLIB_STATUS = 1;
            return;
    }
    // Reached only when the rule returns; a StopRun thrown by one skips this assignment.
    numlib_state().NUMLIB_STATUS = 0;
}

}  // namespace ardvane::numlib
