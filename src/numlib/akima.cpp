#include "numlib/akima.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {

void NUMLIB_AKIMA_SPLINE(int npts, const double* xs, const double* fs, double* brk, double* coef) {
    const int n = npts;
    if (n < 2) {
        throw StopRun{1, core::cat("*** ERROR *** An Akima spline needs at least two points; got ",
                                   n)};
    }
    std::copy(xs, xs + n, brk);
    // Interval slopes m(3) ... m(n+1) (1-based as in Akima's scheme), extended by two on
    // each side: m[k] here is m(k+1).
    std::vector<double>& m = numlib_state().work_vector;
    m.assign(static_cast<std::size_t>(n) + 3, 0.0);
    for (int i = 0; i < n - 1; ++i) m[i + 2] = (fs[i + 1] - fs[i]) / (xs[i + 1] - xs[i]);
    if (n == 2) m[1] = m[2];  // one interval: every extended slope is its slope
    m[n + 1] = 2.0 * m[n] - m[n - 1];
    m[n + 2] = 2.0 * m[n + 1] - m[n];
    m[1] = 2.0 * m[2] - m[3];
    m[0] = 2.0 * m[1] - m[2];
    // Slope at each point from the weighted neighbouring interval slopes.
    auto t = [&m](int p) {  // p 0-based; m(p+1) ... m(p+4) are m[p] ... m[p+3]
        const double w1 = std::abs(m[p + 3] - m[p + 2]);
        const double w2 = std::abs(m[p + 1] - m[p]);
        if (w1 + w2 == 0.0) return 0.5 * (m[p + 1] + m[p + 2]);
        return (w1 * m[p + 1] + w2 * m[p + 2]) / (w1 + w2);
    };
    double t_left = t(0);
    for (int i = 0; i < n - 1; ++i) {
        const double t_right = t(i + 1);
        const double h = xs[i + 1] - xs[i];
        const double s = m[i + 2];
        double* c = coef + 4L * i;
        c[0] = fs[i];
        c[1] = t_left;
        c[2] = (3.0 * s - 2.0 * t_left - t_right) / h;
        c[3] = (t_left + t_right - 2.0 * s) / (h * h);
        t_left = t_right;
    }
    double* c = coef + 4L * (n - 1);
    c[0] = fs[n - 1];
    c[1] = t_left;
    c[2] = 0.0;
    c[3] = 0.0;
    numlib_state().NUMLIB_STATUS = 0;
}

namespace {

// Interval (0-based) of x: the first below brk(0), the last at or above brk(nint), else the
// one with brk(i) <= x < brk(i+1) (an inner break point belongs to the interval it starts).
int find_interval(double x, int nint, const double* brk) {
    if (nint <= 1 || x <= brk[0]) return 0;
    if (x >= brk[nint]) return nint - 1;
    const int i = static_cast<int>(std::upper_bound(brk, brk + nint + 1, x) - brk) - 1;
    return std::clamp(i, 0, nint - 1);  // a NaN x lands in the last interval
}

}  // namespace

double NUMLIB_SPLINE_VALUE(double x, int nint, const double* brk, const double* coef) {
    const int i = find_interval(x, nint, brk);
    const double* c = coef + 4L * i;
    const double d = x - brk[i];
    numlib_state().NUMLIB_STATUS = 0;
    return ((c[3] * d + c[2]) * d + c[1]) * d + c[0];
}

double DCSDER(int order, double x, int nint, const double* brk, const double* coef) {
    if (order != 1) {
        core::stdout_line("error in dcsder, only first order derivative implemented yet");
        numlib_state().NUMLIB_STATUS = 1;
        return 0.0;
    }
    const int i = find_interval(x, nint, brk);
    const double* c = coef + 4L * i;
    const double d = x - brk[i];
    numlib_state().NUMLIB_STATUS = 0;
    return (3.0 * c[3] * d + 2.0 * c[2]) * d + c[1];
}

}  // namespace ardvane::numlib
