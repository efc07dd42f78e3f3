#include "plugins/pelagor/trf2ir.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/files.hpp"
#include "plugins/common/sizes.hpp"

namespace ardvane::pelagor {

static_assert(std::endian::native == std::endian::little, "kernel dumps are written little-endian");

namespace {

constexpr double PI = 3.141592653589793;
constexpr double HALF_PI = 1.5707963267948966;

Trf2irState g_state;

// One frequency point of an interval: w, the two parts there, and sin(w tau), cos(w tau).
struct point {
    double w, B, A, s, c;
};

// Adds to `irf` the integral over [a.w, b.w] of B cos(w tau) - A sin(w tau) dw, with B and A
// linear on the interval: F(b) - F(a) of the cosine part, then -G(b) + G(a) of the sine part.
// At tau = 0 exactly the polynomial forms (G = 0).
void add_interval(double& irf, const point& a, const point& b, double tau) {
    const double sB = (b.B - a.B) / (b.w - a.w);
    const double cB = a.B - a.w * sB;
    if (tau == 0.0) {
        auto F = [&](double w) { return (cB + sB * w / 2.0) * w; };
        irf = irf + F(b.w) - F(a.w);
        return;
    }
    const double sA = (b.A - a.A) / (b.w - a.w);
    const double cA = a.A - a.w * sA;
    const double tau2 = tau * tau;
    // Antiderivatives of (c + s w) cos(w tau) and of (c + s w) sin(w tau).
    const double Fa = (cB + sB * a.w) * a.s / tau + sB * a.c / tau2;
    const double Fb = (cB + sB * b.w) * b.s / tau + sB * b.c / tau2;
    const double Ga = sA * a.s / tau2 - (cA + sA * a.w) * a.c / tau;
    const double Gb = sA * b.s / tau2 - (cA + sA * b.w) * b.c / tau;
    irf = irf + Fb - Fa;
    irf = irf - Gb + Ga;
}

// Ring slot (from 1) of m, brought into 1..n by one correction.
int slot(int m, int n) { return m < 1 ? m + n : (m > n ? m - n : m); }

template <class T>
void put(std::FILE* f, const T* v, std::size_t n, bool& ok) {
    if (ok && n > 0) ok = std::fwrite(v, sizeof(T), n, f) == n;
}

}  // namespace

Trf2irState& trf2ir_state() { return g_state; }
void reset_trf2ir_state() { g_state = Trf2irState{}; }

void TRF2IR_CALC_IRF(trf2ir_type& rec) {
    const int n = rec.NFREQ;
    for (int i = 0; i < rec.NTAU; ++i) {
        const double tau = rec.TAU[i];
        double irf = 0.0;
        // The sine and cosine at a frequency point serve the intervals on both sides of it.
        auto at = [&](int j) {
            const double w = rec.OMEGA[static_cast<std::size_t>(j)];
            return point{w, rec.B[static_cast<std::size_t>(j)], rec.A[static_cast<std::size_t>(j)],
                         std::sin(w * tau), std::cos(w * tau)};
        };
        point a = n > 0 ? at(0) : point{};
        for (int j = 0; j + 1 < n; ++j) {
            const point b = at(j + 1);
            if (b.w != a.w) add_interval(irf, a, b, tau);  // a zero-width interval holds no area
            a = b;
        }
        rec.IRF[i] = irf;
    }
    rec.IZERO = 1;
    for (int i = 2; i <= rec.NTAU; ++i)
        if (rec.TAU[i - 1] < std::abs(rec.TAU[rec.IZERO - 1])) rec.IZERO = i;
    for (int i = 0; i < rec.NTAU; ++i) rec.IRF[i] /= PI;
    rec.READY = true;
}

void TRF2IR_CALC_IRF_CORR(trf2ir_type& rec) {
    TRF2IR_CALC_IRF(rec);
    if (rec.NFREQ < 1 || rec.NTAU < 1) return;
    const double W = rec.OMEGA[rec.NFREQ - 1];
    const double c = rec.IRF[0] / (-PI);
    for (int i = 0; i < rec.NTAU; ++i) {
        double si = 0.0;
        CISIA(W * rec.TAU[i], si);
        rec.IRF[i] += (HALF_PI - si) * c;
    }
}

void CISIA(double x, double& si) {
    if (x == 0.0) {
        si = 0.0;
        return;
    }
    const double x2 = x * x;
    if (x <= 16.0) {
        // Power series: Si = sum (-1)^k x^(2k+1) / ((2k+1) (2k+1)!).
        si = x;
        double r = x;
        for (int k = 1; k <= 40; ++k) {
            r = r * 0.5 * (2 * k - 1) / k / ((4 * k + 4) * k + 1) * (-x2);
            si += r;
            if (std::abs(r) < std::abs(si) * 1e-15) break;
        }
        return;
    }
    if (x <= 32.0) {
        // Expansion in Bessel functions J_(k-1)(x/2), found by Miller's backward recurrence.
        const int M = static_cast<int>(static_cast<double>(0.82f) * x + static_cast<double>(47.2f));
        auto BJ = [](int k) -> double& { return g_state.BJ[static_cast<std::size_t>(k - 1)]; };
        double t1 = 0.0, t0 = 1e-100;
        for (int k = M; k >= 1; --k) {
            const double t = 4 * k * t0 / x - t1;
            BJ(k) = t;
            t1 = t0;
            t0 = t;
        }
        double odd = 0.0;
        for (int k = 3; k <= M; k += 2) odd += BJ(k);
        const double s = BJ(1) + 2 * odd;
        for (int k = 1; k <= M; ++k) BJ(k) /= s;
        // The integer factors of the series terms are formed in single precision (exact here).
        auto f = [](int v) { return static_cast<double>(static_cast<float>(v)); };
        double g1 = BJ(1), g2 = BJ(1), r = 1.0, p = 1.0;
        for (int k = 2; k <= M; ++k) {
            r = 0.25 * r * f((2 * k - 3) * (2 * k - 3)) / f((k - 1) * (2 * k - 1) * (2 * k - 1)) * x;
            p = 0.25 * p * f((2 * k - 5) * (2 * k - 5)) / f((k - 1) * (2 * k - 3) * (2 * k - 3)) * x;
            g1 += BJ(k) * r;
            g2 += BJ(k) * p;
        }
        si = x * std::cos(x / 2.0) * g1 + 2.0 * std::sin(x / 2.0) * g2 - std::sin(x);
        return;
    }
    // Asymptotic form: Si = pi/2 - f cos x - g sin x.
    double u = 1.0, F = 1.0;
    for (int k = 1; k <= 9; ++k) {
        u = -2.0 * u * k * (2 * k - 1) / x2;
        F += u;
    }
    double v = 1.0 / x, G = v;
    for (int k = 1; k <= 8; ++k) {
        v = -2.0 * v * (2 * k + 1) * k / x2;
        G += v;
    }
    si = 1.570796326794897 - F * std::cos(x) / x - G * std::sin(x) / x;
}

int whole_steps(double span, double dt) {
    const double steps = span / dt;
    const double nearest = std::round(steps);
    if (std::abs(steps - nearest) <= 1e-9 * std::max(1.0, nearest)) return static_cast<int>(nearest);
    return static_cast<int>(steps);
}

void check_lag_grid(const char* kernels, double from, double to, double dt) {
    plugins::check_array_count((std::abs(from) + std::abs(to)) / dt + 1.0, sizeof(double), [&] {
        return "pelagor: the " + std::string(kernels) + " kernels' lags from " + plugins::number_text(from) + " to " +
               plugins::number_text(to) + " s in steps of " + plugins::number_text(dt) + " s number";
    });
}

namespace {

// The convolution; with COUNT, every product summed adds one to *multiply_adds.
template <bool COUNT>
void convolve(trf2ir_type& rec, double time, double value, [[maybe_unused]] long long* multiply_adds) {
    const int n = rec.NTAU;
    // Kernel values and ring slots counted from 1.
    auto irf = [&](int q) { return rec.IRF[static_cast<std::size_t>(q - 1)]; };
    auto x = [&](int m) -> double& { return rec.X[m - 1]; };
    if (time != rec.TLAST) {
        const double r = time / rec.DT;
        const long long k = r >= 0.0 ? static_cast<long long>(r + 0.5) : static_cast<long long>(r - 0.5);
        // A true modulo: the ring position stays in 0 .. n - 1 for any step number.
        rec.ISTEP = static_cast<int>(((k % n) + n) % n);
        // IRF(q) meets the sample in slot(base - q); summed from q = n down to 2 (the oldest
        // sample first) in the three runs of q in which the ring slot is base - q + n,
        // base - q and base - q - n.
        const int base = rec.ISTEP + rec.IZERO;
        double sum = 0.0;
        auto run = [&](int q_from, int q_to, int shift) {
            for (int q = q_from; q >= q_to; --q) {
                sum += x(base - q + shift) * irf(q);
                if constexpr (COUNT) ++*multiply_adds;
            }
        };
        run(n, std::max(base, 2), n);
        run(std::min(base - 1, n), std::max(base - n, 2), 0);
        run(base - n - 1, 2, -n);
        rec.XSUM = sum;
    }
    rec.INEW = slot(rec.IZERO + rec.ISTEP - 1, n);
    x(rec.INEW) = value;
    rec.TLAST = time;
    rec.RESULT = (0.5 * value * irf(1) + rec.XSUM) * rec.DT;
    if constexpr (COUNT) ++*multiply_adds;
}

}  // namespace

void TRF2IR_CONVOLUTION(trf2ir_type& rec, double time, double value) { convolve<false>(rec, time, value, nullptr); }

void TRF2IR_CONVOLUTION_COUNTED(trf2ir_type& rec, double time, double value, long long& multiply_adds) {
    convolve<true>(rec, time, value, &multiply_adds);
}

bool TRF2IR_DUMP(const trf2ir_type& rec, const std::string& filename) {
    std::FILE* f = platform::open_file(filename, "wb");
    if (!f) return false;
    bool ok = true;
    const std::int32_t nfreq = rec.NFREQ, ntau = rec.NTAU;
    put(f, &nfreq, 1, ok);
    put(f, rec.OMEGA.data(), rec.OMEGA.size(), ok);
    put(f, rec.B.data(), rec.B.size(), ok);
    put(f, rec.A.data(), rec.A.size(), ok);
    put(f, &ntau, 1, ok);
    put(f, rec.TAU, static_cast<std::size_t>(rec.NTAU), ok);
    put(f, rec.IRF.data(), rec.IRF.size(), ok);
    return platform::close_file(f) && ok;
}

}  // namespace ardvane::pelagor
