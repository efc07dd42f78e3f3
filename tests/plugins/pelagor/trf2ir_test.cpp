// Impulse-response kernels: the sine integral, the transform against hand integrals and a
// causal transfer function, the step-by-step convolution and the dump file.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/pelagor/trf2ir.hpp"

using namespace ardvane::pelagor;

namespace {

constexpr double PI = 3.141592653589793;

double Si(double x) {
    double si = -1.0;
    CISIA(x, si);
    return si;
}

// A kernel record with its own grid and history.
struct Kernel {
    std::vector<double> tau, x;
    trf2ir_type rec;
    Kernel(const std::vector<double>& omega, const std::vector<double>& B, const std::vector<double>& A,
           std::vector<double> lags, double dt = 0.0) : tau(std::move(lags)), x(tau.size(), 0.0) {
        rec.NFREQ = static_cast<int>(omega.size());
        rec.OMEGA = omega;
        rec.B = B;
        rec.A = A;
        rec.NTAU = static_cast<int>(tau.size());
        rec.TAU = tau.data();
        rec.X = x.data();
        rec.IRF.assign(tau.size(), 0.0);
        rec.DT = dt;
    }
};

std::vector<double> grid(double first, double step, int n) {
    std::vector<double> g(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) g[static_cast<std::size_t>(i)] = first + i * step;
    return g;
}

// A record whose kernel is given directly, for the convolution.
Kernel with_irf(const std::vector<double>& irf, double dt) {
    Kernel k({}, {}, {}, grid(0.0, dt, static_cast<int>(irf.size())), dt);
    k.rec.IRF = irf;
    k.rec.IZERO = 1;
    k.rec.READY = true;
    return k;
}

// The kernel record of H(w) = 1/(1 + iw) (B = 1/(1 + w^2), A = -w/(1 + w^2)) every
// 0.01 rad/s on 0 .. 200 rad/s.
Kernel first_order_system(std::vector<double> lags, double dt = 0.0) {
    std::vector<double> w, B, A;
    for (int i = 0; i <= 20000; ++i) {
        const double om = 0.01 * i;
        w.push_back(om);
        B.push_back(1.0 / (1.0 + om * om));
        A.push_back(-om / (1.0 + om * om));
    }
    return Kernel(w, B, A, std::move(lags), dt);
}

}  // namespace

// Si against values to 17 digits (arbitrary-precision quadrature), in all three ranges of
// the evaluation, and continuous where the ranges meet.
TEST(Trf2irSineIntegral, ValuesAndContinuity) {
    const struct {
        double x, si;
    } cases[] = {{0.5, 0.49310741804306669}, {1.0, 0.94608307036718301}, {10.0, 1.6583475942188740},
                 {16.0, 1.6313022682700329}, {20.0, 1.5482417010434398}, {32.0, 1.5442417770591415},
                 {50.0, 1.5516170724859359}, {100.0, 1.5622254668890563}};
    for (const auto& c : cases) EXPECT_NEAR(Si(c.x), c.si, 1e-11) << "x = " << c.x;
    EXPECT_EQ(Si(0.0), 0.0);
    for (double edge : {16.0, 32.0}) {
        // Si' = sin x / x: across the edge the difference is 2 d sin(x)/x to O(d^3).
        const double d = 1e-6;
        EXPECT_NEAR(Si(edge - d) + 2 * d * std::sin(edge) / edge, Si(edge + d), 1e-11) << edge;
    }
}

// Constant B = b and A = 0 integrate to b (sin(wN tau) - sin(w1 tau)) / (pi tau); at tau = 0
// the plain transform is the trapezoid sum of B over pi (exact for the linear interpolant),
// the corrected one half of it.
TEST(Trf2irTransform, ConstantAndZeroLag) {
    const double b = 2.5;
    const std::vector<double> omega = {0.3, 0.5, 1.1, 2.0, 4.0};
    Kernel k(omega, std::vector<double>(omega.size(), b), std::vector<double>(omega.size(), 0.0),
             {0.0, 1e-9, 0.37, 1.0, 2.5, 7.0});
    TRF2IR_CALC_IRF(k.rec);
    const double scale = b * (omega.back() - omega.front()) / PI;
    EXPECT_NEAR(k.rec.IRF[0], scale, 1e-14 * scale);
    for (std::size_t i = 1; i < k.tau.size(); ++i) {
        const double t = k.tau[i];
        EXPECT_NEAR(k.rec.IRF[i], b * (std::sin(4.0 * t) - std::sin(0.3 * t)) / (PI * t), 1e-12 * scale) << t;
    }

    const std::vector<double> B = {1.0, -2.0, 0.5, 3.0};
    const std::vector<double> w = {0.0, 0.4, 1.0, 1.8};
    double trapezoid = 0.0;
    for (std::size_t j = 0; j + 1 < w.size(); ++j) trapezoid += 0.5 * (B[j] + B[j + 1]) * (w[j + 1] - w[j]);
    Kernel plain(w, B, {0.0, 7.0, -1.0, 2.0}, {0.0, 0.5});
    Kernel corr = plain;
    corr.rec.TAU = corr.tau.data();
    corr.rec.X = corr.x.data();
    TRF2IR_CALC_IRF(plain.rec);
    TRF2IR_CALC_IRF_CORR(corr.rec);
    EXPECT_NEAR(plain.rec.IRF[0], trapezoid / PI, 1e-15);
    EXPECT_NEAR(corr.rec.IRF[0], trapezoid / PI / 2.0, 1e-15);
    // Away from 0 the tail term is -(IRF(0)/pi) (pi/2 - Si(W tau)).
    EXPECT_NEAR(corr.rec.IRF[1] - plain.rec.IRF[1], -(plain.rec.IRF[0] / PI) * (PI / 2 - Si(1.8 * 0.5)), 1e-15);
}

// Piecewise-linear A and B against a Simpson quadrature of the defining integral: the
// closed-form sine and cosine parts of every interval, a zero-width interval adding nothing.
TEST(Trf2irTransform, AgainstQuadrature) {
    const std::vector<double> w = {0.1, 0.5, 0.5, 1.3, 2.0, 3.1};
    const std::vector<double> B = {1.0, 0.2, 0.2, -0.7, 0.4, 0.1};
    const std::vector<double> A = {-0.3, 0.8, 0.8, 0.5, -1.2, 0.0};
    Kernel k(w, B, A, {0.0, 0.05, 0.8, 3.0, 11.0});
    TRF2IR_CALC_IRF(k.rec);
    for (std::size_t i = 0; i < k.tau.size(); ++i) {
        const double t = k.tau[i];
        double sum = 0.0;
        for (std::size_t j = 0; j + 1 < w.size(); ++j) {
            const double h = w[j + 1] - w[j];
            if (h == 0.0) continue;
            auto f = [&](double om) {
                const double s = (om - w[j]) / h;
                const double b = B[j] + s * (B[j + 1] - B[j]), a = A[j] + s * (A[j + 1] - A[j]);
                return b * std::cos(om * t) - a * std::sin(om * t);
            };
            const int n = 2000;
            double simpson = f(w[j]) + f(w[j + 1]);
            for (int m = 1; m < n; ++m) simpson += (m % 2 ? 4.0 : 2.0) * f(w[j] + m * h / n);
            sum += simpson * h / (3.0 * n);
        }
        EXPECT_NEAR(k.rec.IRF[i], sum / PI, 1e-11) << "tau " << t;
    }
}

// One frequency gives no interval: zeros, with the zero lag and READY still set. The zero
// lag is found on grids through 0 and starting at 0.
TEST(Trf2irTransform, SinglePointAndZeroLagIndex) {
    Kernel one({1.0}, {5.0}, {2.0}, grid(-0.2, 0.1, 5));
    one.rec.IRF.assign(5, 9.0);
    TRF2IR_CALC_IRF(one.rec);
    for (double v : one.rec.IRF) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(one.rec.IZERO, 3);
    EXPECT_TRUE(one.rec.READY);

    Kernel causal({0.0, 1.0}, {1.0, 1.0}, {0.0, 0.0}, grid(0.0, 0.1, 4));
    TRF2IR_CALC_IRF(causal.rec);
    EXPECT_EQ(causal.rec.IZERO, 1);
}

// H(w) = 1/(1 + iw) is the transfer function of h(t) = e^-t (t > 0). Sampled every 0.01 rad/s
// up to W = 200 rad/s the kernel is e^-tau within the truncation 1/(pi W tau) = 1.6e-3 at
// tau = 1; at tau = 0 it is (1/pi) integral of 1/(1 + w^2) = atan(200)/pi.
TEST(Trf2irTransform, CausalFirstOrderSystem) {
    Kernel k = first_order_system(grid(0.0, 0.25, 21));
    TRF2IR_CALC_IRF(k.rec);
    EXPECT_NEAR(k.rec.IRF[0], std::atan(200.0) / PI, 1e-6);
    for (std::size_t i = 4; i < k.tau.size(); ++i) EXPECT_NEAR(k.rec.IRF[i], std::exp(-k.tau[i]), 3e-3) << k.tau[i];
}

// The convolution's table: kernel (1, 1, 1), step 1: inputs 1, 2, 3 give 0.5, 2.0, 4.5; a
// repeated call at one time replaces the newest sample only and keeps the history part.
TEST(Trf2irConvolution, StepsAndRepeatedCalls) {
    Kernel k = with_irf({1.0, 1.0, 1.0}, 1.0);
    const double expected[] = {0.5, 2.0, 4.5};
    for (int s = 0; s < 3; ++s) {
        TRF2IR_CONVOLUTION(k.rec, s, s + 1.0);
        EXPECT_DOUBLE_EQ(k.rec.RESULT, expected[s]);
    }
    TRF2IR_CONVOLUTION(k.rec, 2.0, 5.0);
    EXPECT_DOUBLE_EQ(k.rec.RESULT, 5.5);
    // The repeated call reads no older sample: one changed behind its back leaves the result.
    for (int i = 0; i < 3; ++i)
        if (i != k.rec.INEW - 1) k.x[static_cast<std::size_t>(i)] = 100.0;
    TRF2IR_CONVOLUTION(k.rec, 2.0, 7.0);
    EXPECT_DOUBLE_EQ(k.rec.RESULT, 6.5);

    // One lag: no history, Dt IRF(1) x / 2, at every time.
    Kernel one = with_irf({4.0}, 0.5);
    TRF2IR_CONVOLUTION(one.rec, 0.0, 3.0);
    EXPECT_DOUBLE_EQ(one.rec.RESULT, 0.5 * 4.0 * 3.0 / 2.0);
    TRF2IR_CONVOLUTION(one.rec, 0.5, 2.0);
    EXPECT_DOUBLE_EQ(one.rec.RESULT, 0.5 * 4.0 * 2.0 / 2.0);

    // Times round half away from zero to their step.
    Kernel r = with_irf({1.0, 1.0, 1.0, 1.0}, 0.1);
    TRF2IR_CONVOLUTION(r.rec, 0.049, 1.0);
    EXPECT_EQ(r.rec.ISTEP, 0);
    TRF2IR_CONVOLUTION(r.rec, 0.051, 1.0);
    EXPECT_EQ(r.rec.ISTEP, 1);
    TRF2IR_CONVOLUTION(r.rec, 0.75, 1.0);  // step 8 of a ring of 4
    EXPECT_EQ(r.rec.ISTEP, 0);
}

// The work of a call, counted by the convolution's counting form (the plain form's code): a
// new time sums the NTAU - 1 products of the history and the newest sample's, at every step
// over two turns of the ring (nothing re-summed from the start of the run); the repeated
// calls of one step the newest sample's product alone, whatever the length of the kernel.
// Records sharing a ring each pay their own. The results are those of the plain form.
TEST(Trf2irConvolution, WorkPerCall) {
    for (int n : {1, 4, 1001}) {
        std::vector<double> kernel(static_cast<std::size_t>(n));
        for (int q = 0; q < n; ++q) kernel[static_cast<std::size_t>(q)] = std::cos(0.37 * q);
        Kernel counted = with_irf(kernel, 0.1), plain = with_irf(kernel, 0.1), other = with_irf(kernel, 0.1);
        other.rec.X = counted.rec.X;  // a second kernel on the same ring
        long long work = 0, other_work = 0;
        for (int s = 0; s < 2 * n + 3; ++s) {
            const double t = 0.1 * s;
            for (int it = 0; it < 3; ++it) {
                const double value = std::sin(0.7 * s) + 0.1 * it;
                const long long before = work, other_before = other_work;
                TRF2IR_CONVOLUTION_COUNTED(counted.rec, t, value, work);
                TRF2IR_CONVOLUTION_COUNTED(other.rec, t, value, other_work);
                TRF2IR_CONVOLUTION(plain.rec, t, value);
                const long long expected = it == 0 ? n : 1;
                ASSERT_EQ(work - before, expected) << "NTAU " << n << ", step " << s << ", call " << it;
                ASSERT_EQ(other_work - other_before, expected) << "shared ring, NTAU " << n << ", step " << s;
                ASSERT_EQ(counted.rec.RESULT, plain.rec.RESULT) << "NTAU " << n << ", step " << s;
            }
        }
    }
}

// Against the definition, RESULT_k = DT [IRF(1) x_k / 2 + sum over q >= 2 of IRF(q) x_(k-q+1)],
// over several turns of the ring and for every position of the zero lag in it.
TEST(Trf2irConvolution, AgainstTheDefinition) {
    const std::vector<double> kernel = {0.7, -1.2, 2.5, 0.3, -0.8, 1.9, 0.05};
    const int n = static_cast<int>(kernel.size());
    for (int izero = 1; izero <= n; ++izero) {
        Kernel k = with_irf(kernel, 0.25);
        k.rec.IZERO = izero;
        std::vector<double> x;
        for (int s = 0; s < 30; ++s) {
            x.push_back(std::cos(0.9 * s) + 0.1 * s);
            TRF2IR_CONVOLUTION(k.rec, 0.25 * s, x.back());
            double expected = 0.5 * kernel[0] * x[static_cast<std::size_t>(s)];
            for (int q = 2; q <= n && s - q + 1 >= 0; ++q)
                expected += kernel[static_cast<std::size_t>(q - 1)] * x[static_cast<std::size_t>(s - q + 1)];
            EXPECT_NEAR(k.rec.RESULT, 0.25 * expected, 1e-13) << "IZERO " << izero << ", step " << s;
        }
    }
}

// Records sharing one lag grid and one ring, called in turn at each step with the same input,
// give what separate rings give; so do two kernels on a grid through 0 (the ring rotated by
// the zero-lag index).
TEST(Trf2irConvolution, SharedRing) {
    const std::vector<double> ka = {0.5, -1.0, 2.0, 0.25, 1.5}, kb = {1.0, 3.0, -0.5, 0.0, 2.0};
    Kernel a = with_irf(ka, 0.1), b = with_irf(kb, 0.1);
    std::vector<double> ring(5, 0.0);
    Kernel sa = with_irf(ka, 0.1), sb = with_irf(kb, 0.1);
    sa.rec.X = sb.rec.X = ring.data();
    sb.rec.IZERO = sa.rec.IZERO = 3;
    for (int s = 0; s < 12; ++s) {
        const double t = 0.1 * s, v = std::sin(1.3 * s) + 0.2 * s;
        for (int it = 0; it < 2; ++it) {  // two iterations per step, the last with the final value
            const double value = it == 0 ? v + 1.0 : v;
            TRF2IR_CONVOLUTION(a.rec, t, value);
            TRF2IR_CONVOLUTION(sa.rec, t, value);
            TRF2IR_CONVOLUTION(sb.rec, t, value);
            TRF2IR_CONVOLUTION(b.rec, t, value);
        }
        EXPECT_DOUBLE_EQ(sa.rec.RESULT, a.rec.RESULT) << s;
        EXPECT_DOUBLE_EQ(sb.rec.RESULT, b.rec.RESULT) << s;
    }
}

// x = cos t through the kernel of H = 1/(1 + iw) on lags 0 .. 10 s: once the start has
// passed, the output is Re(H(1) e^it) = (cos t + sin t)/2, within 0.5 % of |H(1)|.
TEST(Trf2irConvolution, SteadyHarmonicResponse) {
    const double dt = 0.01;
    Kernel k = first_order_system(grid(0.0, dt, 1001), dt);
    TRF2IR_CALC_IRF(k.rec);
    double worst = 0.0;
    for (int s = 0; s <= 1500; ++s) {
        const double t = s * dt;
        TRF2IR_CONVOLUTION(k.rec, t, std::cos(t));
        if (t >= 12.0) worst = std::max(worst, std::abs(k.rec.RESULT - (std::cos(t) + std::sin(t)) / 2.0));
    }
    EXPECT_LT(worst, 0.005 * std::sqrt(0.5));
}

// The dump: 8 + 24 NFREQ + 16 NTAU bytes, int32 and float64 little-endian, B before A, values
// bit for bit; a file that cannot be written is reported to the caller.
TEST(Trf2irDump, LayoutAndFailure) {
    plugin_test::ScratchDir dir;
    Kernel k({0.1, 0.7, 2.0}, {1.0 / 3.0, 2.0, -5.0}, {7.0, PI, 1e-300}, grid(0.0, 0.2, 5));
    TRF2IR_CALC_IRF_CORR(k.rec);
    const std::filesystem::path file = dir.dir() / "k.bin";
    ASSERT_TRUE(TRF2IR_DUMP(k.rec, file.string()));
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 160u);
    std::size_t pos = 0;
    auto get_int = [&] {
        const auto* u = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
        pos += 4;
        return static_cast<std::int32_t>(u[0] | u[1] << 8 | u[2] << 16 | static_cast<std::uint32_t>(u[3]) << 24);
    };
    auto get_reals = [&](int n) {
        std::vector<double> v(static_cast<std::size_t>(n));
        for (double& d : v) {
            std::uint64_t u = 0;
            for (int b = 7; b >= 0; --b) u = u << 8 | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(b)]);
            std::memcpy(&d, &u, 8);
            pos += 8;
        }
        return v;
    };
    EXPECT_EQ(get_int(), 3);
    EXPECT_EQ(get_reals(3), k.rec.OMEGA);
    EXPECT_EQ(get_reals(3), k.rec.B);
    EXPECT_EQ(get_reals(3), k.rec.A);
    EXPECT_EQ(get_int(), 5);
    EXPECT_EQ(get_reals(5), k.tau);
    EXPECT_EQ(get_reals(5), k.rec.IRF);

    EXPECT_FALSE(TRF2IR_DUMP(k.rec, (dir.dir() / "no_such_folder" / "k.bin").string()));
}
