/*
 * Interpolates in straight-line, bilinear and periodic form, wraps indices and angles, and
 * advances a first-order filter. The scalar interpolators first test for coinciding abscissae and
 * then share one linear formula. The azimuth look-ups pick two neighbours across the full-turn
 * seam; two of them return weights, so one search can serve several quantities. Angles are in
 * radians, with PI read from the global variables at each call. Filter memory stays in the
 * caller's structure, and the one buffer kept here between calls is separate for each thread.
 */
#include "aero/aero_tools.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/global_vars.hpp"

namespace ardvane::aero {

namespace {

double pi() { return core::global_vars().PI; }

// Divides by x1 - x2 without a test, so callers rule out equal abscissae first. For x = 2 between
// (0, 1) and (10, 6) it gives 0.8 * 1 + 0.2 * 6 = 2.
double linear(double x, double x1, double x2, double y1, double y2) {
    return (x - x2) / (x1 - x2) * y1 + (x - x1) / (x2 - x1) * y2;
}

}  // namespace

// The remainder in C++ takes the sign of the dividend, hence the added span for negative values.
// With lo = 1 and hi = 36, i = 0 gives -1, then 35, then 36. The span is formed in 64 bits so that
// hi - lo cannot overflow.
int MODULUS_R_INT(long long i, int lo, int hi) {
    const long long span = static_cast<long long>(hi) - lo + 1;
    long long r = (i - lo) % span;
    if (r < 0) r += span;
    return static_cast<int>(lo + r);
}

double INTPOL_R8(double x, double x1, double x2, double y1, double y2) {
    if (std::abs(x2 - x1) < INTPOL_TOL) return y1;
    return linear(x, x1, x2, y1, y2);
}

double INTPOL_I_R4(double x, float x1, float x2, int i1, int i2) {
    if (std::abs(x1 - x2) < static_cast<float>(INTPOL_TOL)) return i1;
    return linear(x, x1, x2, i1, i2);
}

double INTPOL48(double x, float x1, float x2, float y1, float y2) {
    if (x2 - x1 < 1e-6f) return y1;
    return linear(x, x1, x2, y1, y2);
}

double INTPOL_AREA(double y, double z, double ylo, double zlo, double dy, double dz, double fll,
                   double fhl, double fhh, double flh) {
    // u and w are the fractions of the cell covered in y and z, so dy and dz must not be zero. At
    // u = 0.25, w = 0.5 the corner weights are 0.375, 0.125, 0.125 and 0.375.
    const double u = (y - ylo) / dy, w = (z - zlo) / dz;
    return (1 - u) * (1 - w) * fll + u * (1 - w) * fhl + u * w * fhh + (1 - u) * w * flh;
}

double INTERPOLATE_CL(const profile_table_type& t, double alfa) {
    int h = 0, l = 0;
    double th = 0.0, tl = 0.0;
    if (!detail::profile_bracket(t, alfa, h, l, th, tl)) return std::numeric_limits<double>::quiet_NaN();
    // h and l count from 1, hence the - 1 in each index.
    return t.CL[h - 1] + (t.CL[l - 1] - t.CL[h - 1]) * (alfa - th) / (tl - th);
}

double zero_lift_estimate(const profile_table_type& t, bool& at_first) {
    const double pi = core::global_vars().PI;
    const auto angle = [&](int k) { return static_cast<float>((k - 1) * t.DALFA - pi); };  // 1-based
    // Starts two thirds of the way up the table: 360 points at 1 degree give i = 240, or 59
    // degrees. Since i stays below NALFA, the next point exists; NALFA must be at least 2 for i to
    // start at 1 or more.
    int i = static_cast<int>(t.NALFA / 1.5);
    while (i > 1 && t.CL[i - 1] > 0.0f) --i;
    at_first = t.CL[i - 1] > 0.0f;
    // Lift is the abscissa here and the angle the result: -0.1 at -3 degrees and 0.1 at -1 degree
    // give -2 degrees. If the lift does not rise between the two points, INTPOL48 returns the
    // first angle.
    return INTPOL48(0.0, t.CL[i - 1], t.CL[i], angle(i), angle(i + 1));
}

Vec3 CROSS(const Vec3& a, const Vec3& b) {
    return Vec3(a(1) * b(2) - a(2) * b(1), a(2) * b(0) - a(0) * b(2), a(0) * b(1) - a(1) * b(0));
}

double FIRSTORDERFILT_GAIN(double dt, double tau) {
    const double k = -dt / tau;
    // A zero time constant with a positive dt gives minus infinity, hence a factor of 0, and the
    // filter then passes its input straight through.
    return k < -100.0 ? 0.0 : std::exp(k);
}

double FIRSTORDERFILT(bool newstep, double dt, first_order_filter_type& f, double x) {
    return FIRSTORDERFILT_WITH(newstep, FIRSTORDERFILT_GAIN(dt, f.TAU), f, x);
}

double INTPOL_POL_VEC(double x, const std::vector<double>& azi, const std::vector<double>& f) {
    const std::size_t m = azi.size();
    if (m < 2) return f.front();
    // A work list kept between calls, so that a call allocates only when it meets more
    // azimuths than before.
    static thread_local std::vector<std::pair<double, double>> list;
    list.clear();
    const double p = pi();
    // Two places are held for the entries one turn earlier, so the sorted azimuths occupy
    // positions 2 to m + 1.
    list.emplace_back(0.0, 0.0);
    list.emplace_back(0.0, 0.0);
    for (std::size_t i = 0; i < m; ++i) list.emplace_back(azi[i], f[i]);
    // Exchange sort of neighbours, swapping only a strictly greater first angle: equal angles
    // keep their order.
    for (std::size_t i = 3; i < list.size(); ++i)
        for (std::size_t j = i; j > 2 && list[j - 1].first > list[j].first; --j) std::swap(list[j - 1], list[j]);
    // Taken as copies, because the later emplace_back may move the list's storage. With azimuths
    // 0, 120 and 240 degrees the front entries become -240 and -120, so x = -60 lies half-way
    // between the values of 240 and 0.
    const auto first = list[2], second_last = list[m], last = list[m + 1];
    list[0] = {second_last.first - 2.0 * p, second_last.second};
    list[1] = {last.first - 2.0 * p, last.second};
    list.emplace_back(first.first + 2.01 * p, first.second);
    // The last entry strictly below x, and the next one.
    std::size_t k = 0;
    while (k + 2 < list.size() && list[k + 1].first < x) ++k;
    const auto& lo = list[k];
    const auto& up = list[k + 1];
    if (std::abs(up.first - lo.first) < INTPOL_TOL) return lo.second;
    return linear(x, lo.first, up.first, lo.second, up.second);
}

polar_pair_weights INTPOL_POL_PAIR(double x, double a1, double a2) {
    const double p = pi();
    // The list of INTPOL_POL_VEC for two values: sorted (equal angles keep their order), the
    // two one turn before, and the first one after.
    const int p0 = a1 > a2 ? 1 : 0, p1 = 1 - p0;
    const double s0 = p0 == 0 ? a1 : a2, s1 = p0 == 0 ? a2 : a1;
    const double ang[5] = {s0 - 2.0 * p, s1 - 2.0 * p, s0, s1, s0 + 2.01 * p};
    // Tells which argument each list position came from. For a1 = pi, a2 = 0 and x = pi / 2 the
    // search stops between 0 and pi, giving lo = 1, up = 0 and two weights of one half.
    const int who[5] = {p0, p1, p0, p1, p0};
    int k = 0;
    while (k + 2 < 5 && ang[k + 1] < x) ++k;
    polar_pair_weights w;
    w.lo = who[k];
    w.up = who[k + 1];
    if (std::abs(ang[k + 1] - ang[k]) < INTPOL_TOL) {
        w.flat = true;
        return w;
    }
    w.w_lo = (x - ang[k + 1]) / (ang[k] - ang[k + 1]);
    w.w_up = (x - ang[k]) / (ang[k + 1] - ang[k]);
    return w;
}

polar_grid_weights INTPOL_POL_FAST_WEIGHTS(double x, const std::vector<double>& azi, int n) {
    polar_grid_weights w;
    if (azi.size() < 2) {
        w.flat = true;
        return w;
    }
    const double p = pi();
    const double xp = x < 0.0 ? x + 2.0 * p : x;
    // Equal spacing lets the sector follow from a division instead of a search. The clamp holds
    // the index in range when rounding or x itself puts xp at a full turn.
    const int k = std::clamp(static_cast<int>(std::floor(xp / (2.0 * p / n))), 0, n - 1);
    double a1 = 0.0, a2 = 0.0;
    if (k + 1 < n) {
        w.lo = k;
        w.up = k + 1;
        a1 = azi[k];
        a2 = azi[k + 1];
    } else {
        w.lo = n - 1;
        w.up = 0;
        a1 = azi[n - 1];
        // The last sector closes the circle, so the first azimuth is moved one turn up. With n = 8
        // and x = -pi / 8, xp is 15 pi / 8 and k is 7; points 7 and 0 then share the weight
        // equally.
        a2 = azi[0] + 2.0 * p;
    }
    if (std::abs(a2 - a1) < INTPOL_TOL) {
        w.flat = true;
        return w;
    }
    w.w_lo = (xp - a2) / (a1 - a2);
    w.w_up = (xp - a1) / (a2 - a1);
    return w;
}

double INTPOL_POL_VEC_FAST(double x, const std::vector<double>& azi, const std::vector<double>& f, int n) {
    return INTPOL_POL_FAST_WEIGHTS(x, azi, n).at([&](int i) { return f[i]; });
}

double MOD_PI(double x) {
    const double p = pi();
    const double b = x - 2.0 * p * std::floor(x / (2.0 * p));
    // b lies in [0, 2 pi) here. The strict comparison keeps pi itself, so -pi comes out as pi,
    // while 3 pi / 2 becomes -pi / 2.
    return b > p ? b - 2.0 * p : b;
}

}  // namespace ardvane::aero
