// The turbulence generator of the 5 MW example (examples/nrel5mw/turbgen, built as
// examples/nrel5mw/resourse_win32.dat) against closed-form results of Mann's model, and the
// example's turbulent case run end to end with its boxes missing.
//
// Isotropic reference (Gamma = 0, the von Karman field): the two-sided one-point spectra along
// the wind are
//     F_u(k) = 9/55 ae L^(5/3) / (1 + (kL)^2)^(5/6),
//     F_v(k) = F_w(k) = 3/110 ae L^(5/3) (3 + 8 (kL)^2) / (1 + (kL)^2)^(11/6),
// and the variance of u resolved on points dx apart is the integral of F_u over |k| < pi/dx.
// Sheared reference (Gamma = 3.9): the variances of the three components, integrated here
// over all wave vectors from the tensor, with the eddy lifetime's hypergeometric function
// summed as a series after Pfaff's transformation (the generator integrates it instead).
#include <dlfcn.h>
#include <fftw3.h>

#include <array>
#include <cstring>
#include <map>
#include <numeric>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

const fs::path kExample = fs::path(ARDVANE_TEST_MODELS) / ".." / ".." / "examples" / "nrel5mw";

using Generator = void (*)(float, float, float, int, int, int, int, float, float, float, int, float*);

Generator generator() {
    static Generator proc = [] {
        void* lib = ::dlopen((kExample / "resourse_win32.dat").c_str(), RTLD_NOW | RTLD_LOCAL);
        return lib ? reinterpret_cast<Generator>(::dlsym(lib, "DoTheSimulationP")) : nullptr;
    }();
    return proc;
}

// Three components on nx x ny x nz points, read from the generator's output array at the
// offsets the program reads them from.
struct Box {
    int nx = 0, ny = 0, nz = 0;
    double dx = 0.0, dy = 0.0, dz = 0.0;
    std::array<std::vector<double>, 3> c;  // c[component][(i ny + j) nz + k]
    double at(int comp, int i, int j, int k) const {
        return c[static_cast<std::size_t>(comp)][static_cast<std::size_t>((i * ny + j) * nz + k)];
    }
};

Box generate(int nx, int ny, int nz, double dx, double dy, double dz, float L, float gamma, int seed, int hfc = -1,
             float ae = 1.0f) {
    Box b{nx, ny, nz, dx, dy, dz, {}};
    const std::size_t cells = static_cast<std::size_t>(nx) * ny * nz;
    std::vector<float> out(12 * cells, std::nanf(""));  // untouched values would poison the statistics
    Generator gen = generator();
    EXPECT_NE(gen, nullptr) << "no generator in " << (kExample / "resourse_win32.dat");
    if (!gen) return b;
    gen(static_cast<float>(nx * dx), static_cast<float>(ny * dy), static_cast<float>(nz * dz), nx, ny, nz, hfc, ae, L,
        gamma, seed, out.data());
    for (int c = 0; c < 3; ++c) {
        auto& v = b.c[static_cast<std::size_t>(c)];
        v.resize(cells);
        for (std::size_t i = 0; i < static_cast<std::size_t>(nx); ++i)
            for (std::size_t j = 0; j < static_cast<std::size_t>(ny); ++j)
                for (std::size_t k = 0; k < static_cast<std::size_t>(nz); ++k)
                    v[(i * ny + j) * nz + k] = out[(4 * c * nx + 4 * i) * ny * nz + 2 * j * ny + k];
    }
    return b;
}

double box_mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); }
double box_cov(const std::vector<double>& a, const std::vector<double>& b) {
    const double ma = box_mean(a), mb = box_mean(b);
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += (a[i] - ma) * (b[i] - mb);
    return s / a.size();
}

// Two-sided one-point spectrum along x of one component, averaged over all lines of the box:
// S(k_m) = Lx / (2 pi) |c_m|^2 with c_m the Fourier coefficients of a line, m = 0 ... nx/2.
std::vector<double> line_spectrum(const Box& b, int comp) {
    const int n = b.nx;
    std::vector<double> line(static_cast<std::size_t>(n)), S(static_cast<std::size_t>(n / 2 + 1), 0.0);
    std::vector<fftw_complex> X(static_cast<std::size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, line.data(), X.data(), FFTW_ESTIMATE);
    const double Lx = n * b.dx;
    for (int j = 0; j < b.ny; ++j)
        for (int k = 0; k < b.nz; ++k) {
            for (int i = 0; i < n; ++i) line[static_cast<std::size_t>(i)] = b.at(comp, i, j, k);
            fftw_execute(plan);
            for (int m = 0; m <= n / 2; ++m) {
                const auto& x = X[static_cast<std::size_t>(m)];
                S[static_cast<std::size_t>(m)] += (x[0] * x[0] + x[1] * x[1]) / (double(n) * n) * Lx / (2.0 * M_PI);
            }
        }
    fftw_destroy_plan(plan);
    for (double& s : S) s /= b.ny * b.nz;
    return S;
}

double F_u(double k, double L, double ae = 1.0) {
    return 9.0 / 55.0 * ae * std::pow(L, 5.0 / 3.0) / std::pow(1.0 + k * k * L * L, 5.0 / 6.0);
}
double F_vw(double k, double L, double ae = 1.0) {
    const double x = k * k * L * L;
    return 3.0 / 110.0 * ae * std::pow(L, 5.0 / 3.0) * (3.0 + 8.0 * x) / std::pow(1.0 + x, 11.0 / 6.0);
}

// 2F1(1/3, 17/6; 4/3; -x) = (1 + x)^(-1/3) 2F1(1/3, -3/2; 4/3; x / (1 + x)), whose series
// converges on the whole range (its terms fall as n^(-7/2)).
double hyp2f1_lifetime(double x) {
    const double w = x / (1.0 + x);
    double term = 1.0, sum = 1.0;
    for (int n = 0; n < 4000; ++n) {
        term *= (1.0 / 3.0 + n) * (-1.5 + n) / ((4.0 / 3.0 + n) * (n + 1.0)) * w;
        sum += term;
        if (std::abs(term) < 1e-14 * std::abs(sum)) break;
    }
    return std::pow(1.0 + x, -1.0 / 3.0) * sum;
}

// Non-dimensional distortion time beta / Gamma of Mann's eddy lifetime at kL.
double lifetime(double kl) { return std::pow(kl, -2.0 / 3.0) / std::sqrt(hyp2f1_lifetime(1.0 / (kl * kl))); }

// Diagonal of Mann's sheared tensor at the wave vector k (ae = 1), beta given.
std::array<double, 3> mann_diagonal(double k1, double k2, double k3, double L, double beta) {
    const double kk = k1 * k1 + k2 * k2 + k3 * k3;
    const double k30 = k3 + beta * k1, k0k0 = k1 * k1 + k2 * k2 + k30 * k30, kp = std::hypot(k1, k2);
    const double x0 = k0k0 * L * L;
    const double E = std::pow(L, 5.0 / 3.0) * x0 * x0 / std::pow(1.0 + x0, 17.0 / 6.0);
    const double C1 = beta * k1 * k1 * (k0k0 - 2.0 * k30 * k30 + beta * k1 * k30) / (kk * kp * kp);
    const double C2 = k2 * k0k0 / (kp * kp * kp) * std::atan2(beta * k1 * kp, k0k0 - k30 * k1 * beta);
    const double z1 = C1 - k2 / k1 * C2, z2 = k2 / k1 * C1 + C2;
    const double a2 = E / (4.0 * M_PI) / (k0k0 * k0k0);
    const double r = k0k0 / kk;
    return {a2 * (std::pow(k2 * z1, 2) + std::pow(k30 - k1 * z1, 2) + k2 * k2),
            a2 * (std::pow(k2 * z2 - k30, 2) + std::pow(k1 * z2, 2) + k1 * k1), a2 * r * r * (k2 * k2 + k1 * k1)};
}

// Variances of u, v, w of the sheared tensor, integrated over all wave vectors in spherical
// coordinates about the wind direction: ln(kL) on [-8, 20], cos(angle to the wind) on Gauss
// panels that close in on 0 (where the sheared small eddies gather), azimuth by the
// trapezoidal rule.
std::array<double, 3> mann_variances(double L, double gamma) {
    static const double xg[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                                 0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
    static const double wg[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                                 0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    const double edges[] = {-1.0, -0.3, -0.1, -0.03, -0.01, -0.003, -0.001, 0.0, 0.001, 0.003, 0.01, 0.03, 0.1, 0.3, 1.0};
    std::vector<std::pair<double, double>> mu;  // nodes and weights in cos(angle)
    for (int p = 0; p + 1 < 15; ++p)
        for (int q = 0; q < 8; ++q) {
            const double a = edges[p], b = edges[p + 1];
            mu.emplace_back(0.5 * (a + b) + 0.5 * (b - a) * xg[q], 0.5 * (b - a) * wg[q]);
        }
    const int npsi = 48;
    const double ds = 0.05;
    std::array<double, 3> var{};
    for (double s = -8.0; s <= 20.0 + 1e-9; s += ds) {
        const double k = std::exp(s) / L, w_k = k * k * k * ds;  // dk = k ds
        const double beta = gamma * lifetime(k * L);
        for (const auto& [m, wm] : mu) {
            const double sn = std::sqrt(1.0 - m * m);
            for (int p = 0; p < npsi; ++p) {
                const double psi = 2.0 * M_PI * (p + 0.5) / npsi;
                const auto d = mann_diagonal(k * m, k * sn * std::cos(psi), k * sn * std::sin(psi), L, beta);
                for (int c = 0; c < 3; ++c) var[c] += w_k * wm * (2.0 * M_PI / npsi) * d[c];
            }
        }
    }
    return var;
}

}  // namespace

// Isotropic boxes (Gamma = 0) of L = 10 m on 2 m points, 1024 m long and 64 m across, four
// seeds: the one-point spectra of u, v and w averaged over a low band (kL 0.15-0.5) and a mid
// band (kL 1-3) lie within 10 % of the von Karman closed forms (over four sets of seeds they
// lay within 7 %; u in the mid band sits 6 % low, the part of its spectrum beyond the box's
// lateral resolution), and the variance of u is within 5 % of the isotropic tensor integrated
// over the wave numbers the box resolves (it lay within 1 %).
TEST(MannGenerator, IsotropicBoxHasTheVonKarmanSpectraAndVariance) {
    const double L = 10.0, dx = 2.0;
    const int nx = 512, seeds = 4;
    std::array<std::vector<double>, 3> S;
    double var_u = 0.0;
    for (int seed = 1; seed <= seeds; ++seed) {
        const Box b = generate(nx, 32, 32, dx, dx, dx, static_cast<float>(L), 0.0f, seed);
        ASSERT_FALSE(b.c[0].empty());
        for (int c = 0; c < 3; ++c) {
            const auto s = line_spectrum(b, c);
            if (S[c].empty()) S[c].assign(s.size(), 0.0);
            for (std::size_t m = 0; m < s.size(); ++m) S[c][m] += s[m] / seeds;
        }
        var_u += box_cov(b.c[0], b.c[0]) / seeds;
    }
    const double dk = 2.0 * M_PI / (nx * dx);
    struct Band {
        double lo, hi;
    };
    for (const Band band : {Band{0.15, 0.5}, Band{1.0, 3.0}})
        for (int c = 0; c < 3; ++c) {
            double box = 0.0, model = 0.0;
            for (std::size_t m = 1; m < S[c].size(); ++m) {
                const double kL = m * dk * L;
                if (kL < band.lo || kL > band.hi) continue;
                box += S[c][m];
                model += c == 0 ? F_u(m * dk, L) : F_vw(m * dk, L);
            }
            EXPECT_NEAR(box / model, 1.0, 0.10) << "component " << c << ", kL " << band.lo << "-" << band.hi;
        }
    // Resolved variance: the isotropic tensor E(k) / (4 pi k^4) (k^2 - k1^2) integrated over the
    // box's wave numbers, the cube |k_i| < pi / dx (Gauss-Legendre panels closing in on 0).
    static const double xg[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
    static const double wg[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
    const double K = M_PI / dx;
    std::vector<std::pair<double, double>> q;  // nodes and weights on [0, K]
    const double edges[] = {0.0, K / 256, K / 64, K / 32, K / 16, K / 8, K / 4, K / 2, K};
    for (int p = 0; p < 8; ++p)
        for (int g = 0; g < 4; ++g)
            q.emplace_back(0.5 * (edges[p] + edges[p + 1]) + 0.5 * (edges[p + 1] - edges[p]) * xg[g],
                           0.5 * (edges[p + 1] - edges[p]) * wg[g]);
    double resolved = 0.0;
    for (const auto& [k1, w1] : q)
        for (const auto& [k2, w2] : q)
            for (const auto& [k3, w3] : q) {
                const double kk = k1 * k1 + k2 * k2 + k3 * k3, x = kk * L * L;
                const double E = std::pow(L, 5.0 / 3.0) * x * x / std::pow(1.0 + x, 17.0 / 6.0);
                resolved += 8.0 * w1 * w2 * w3 * E / (4.0 * M_PI * kk * kk) * (kk - k1 * k1);
            }
    EXPECT_NEAR(var_u / resolved, 1.0, 0.05) << "box " << var_u << ", tensor over the box's wave numbers " << resolved;
}

// Sheared boxes (Gamma = 3.9, L = 10 m on 2 m points, 1024 m long, 128 m across, two seeds):
// sigma_v / sigma_u and sigma_w / sigma_u within 12 % of the tensor's integrals over all wave
// numbers (Mann's model gives 0.71 and 0.52 here, the ratios the standard quotes for these
// parameters). The box holds a few per cent less of v and w than the whole tensor, and its u
// variance scatters from seed to seed with the few long streaks it holds: over twelve pairs of
// seeds the ratios lay 0-8 % below the integrals, 2.5 % on average. The
// shear stress is negative (momentum flows down the shear); and the streaks of u lean
// downstream with height: in the wind frame u correlates best with u a little downstream and
// above, which the box holds at a smaller x, as its x runs against the wind (x_b = U t - x).
TEST(MannGenerator, ShearedBoxHasTheModelsVarianceRatiosStressAndTilt) {
    const double L = 10.0, dx = 2.0;
    const auto var = mann_variances(L, 3.9);
    const double rv = std::sqrt(var[1] / var[0]), rw = std::sqrt(var[2] / var[0]);
    EXPECT_NEAR(rv, 0.7, 0.05);
    EXPECT_NEAR(rw, 0.5, 0.05);
    double uu = 0.0, vv = 0.0, ww = 0.0, uw = 0.0, lean_down = 0.0, lean_up = 0.0;
    for (int seed : {11, 12}) {
        const Box b = generate(512, 64, 64, dx, dx, dx, static_cast<float>(L), 3.9f, seed);
        ASSERT_FALSE(b.c[0].empty());
        uu += box_cov(b.c[0], b.c[0]);
        vv += box_cov(b.c[1], b.c[1]);
        ww += box_cov(b.c[2], b.c[2]);
        uw += box_cov(b.c[0], b.c[2]);
        // u(i, k) against u(i -+ 3, k + 3): 6 m along the wind and 6 m up.
        for (int i = 0; i < b.nx; ++i)
            for (int j = 0; j < b.ny; ++j)
                for (int k = 0; k + 3 < b.nz; ++k) {
                    const double u = b.at(0, i, j, k);
                    lean_down += u * b.at(0, (i - 3 + b.nx) % b.nx, j, k + 3);
                    lean_up += u * b.at(0, (i + 3) % b.nx, j, k + 3);
                }
    }
    EXPECT_NEAR(std::sqrt(vv / uu), rv, 0.12 * rv);
    EXPECT_NEAR(std::sqrt(ww / uu), rw, 0.12 * rw);
    EXPECT_LT(uw / std::sqrt(uu * ww), -0.2);
    EXPECT_GT(lean_down, 1.05 * lean_up);
    std::printf("sheared box: sigma_v/sigma_u %.3f (tensor %.3f), sigma_w/sigma_u %.3f (tensor %.3f), lean %.3f\n",
                std::sqrt(vv / uu), rv, std::sqrt(ww / uu), rw, lean_down / lean_up);
}

// With and without the compensation, each box has zero mean (the wave number zero is left
// out); a seed draws the same boxes every time, another seed other boxes of the same level; parameters the model cannot take
// give boxes of zeros, so that the program refuses the box when it scales it.
TEST(MannGenerator, ZeroMeanDeterminismAndRefusedParameters) {
    for (int hfc : {-1, 0}) {
        const Box a = generate(64, 16, 16, 2.0, 4.0, 4.0, 29.4f, 3.9f, 1948, hfc);
        const Box again = generate(64, 16, 16, 2.0, 4.0, 4.0, 29.4f, 3.9f, 1948, hfc);
        const Box other = generate(64, 16, 16, 2.0, 4.0, 4.0, 29.4f, 3.9f, 1949, hfc);
        ASSERT_FALSE(a.c[0].empty());
        for (int c = 0; c < 3; ++c) {
            const double sd = std::sqrt(box_cov(a.c[c], a.c[c]));
            EXPECT_GT(sd, 0.0);
            EXPECT_LT(std::abs(box_mean(a.c[c])), 1e-5 * sd) << "component " << c << ", compensation " << hfc;
            EXPECT_EQ(a.c[c], again.c[c]) << "component " << c << ", compensation " << hfc;
            EXPECT_NE(a.c[c], other.c[c]) << "component " << c << ", compensation " << hfc;
            EXPECT_NEAR(std::sqrt(box_cov(other.c[c], other.c[c])) / sd, 1.0, 0.5);
        }
    }
    struct Bad {
        float L, ae, gamma;
    };
    for (const Bad bad : {Bad{0.0f, 1.0f, 3.9f}, Bad{29.4f, -1.0f, 3.9f}, Bad{29.4f, 1.0f, -1.0f}}) {
        const Box z = generate(8, 4, 4, 1.0, 1.0, 1.0, bad.L, bad.gamma, 1, -1, bad.ae);
        for (int c = 0; c < 3; ++c)
            for (double v : z.c[c]) ASSERT_EQ(v, 0.0) << "L " << bad.L << " ae " << bad.ae << " gamma " << bad.gamma;
    }
}

// The example's turbulent case with its boxes missing, shortened to 20 s on a box of 256 x 16 x
// 16 points: the program has the three boxes generated at initialisation (written whole),
// runs, keeps every channel finite, the controller keeps the generator below 1.2 x rated speed
// through the start (the rotor starts at rated speed and 0 degrees pitch), and the horizontal
// wind at hub height has the requested intensity (the program scales the box's
// centre line to it over the run).
TEST(MannGenerator, ExampleGeneratesItsMissingBoxesAndRuns) {
    ModelRun run(kExample, "nrel5mw_turb");
    std::string vrc = run.text("turb_15.vrc");
    const std::map<std::string, std::string> edits = {{"time_stop 600.0;", "time_stop 20.0;"},
                                                      {"box_dim_u 8192 1.1;", "box_dim_u 256 1.2;"},
                                                      {"box_dim_v 32 4.5;", "box_dim_v 16 9.0;"},
                                                      {"box_dim_w 32 4.5;", "box_dim_w 16 9.0;"}};
    for (const auto& [from, to] : edits) {
        const std::size_t at = vrc.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        vrc.replace(at, from.size(), to);
    }
    std::ofstream(run.dir() / "turb_15.vrc") << vrc;
    fs::remove_all(run.dir() / "turb");
    const ResultFile r = run.run_and_read("turb_15.vrc", "res/turb_15");
    for (const char* letter : {"u", "v", "w"}) {
        const fs::path box = run.dir() / "turb" / (std::string("turb_15_") + letter + ".bin");
        ASSERT_TRUE(fs::exists(box)) << box;
        EXPECT_EQ(fs::file_size(box), 256u * 16u * 16u * 4u);
    }
    EXPECT_NE(run.text("log/turb_15.log").find("Turbulence generation finished"), std::string::npos);
    ASSERT_FALSE(r.rows.empty());
    for (const auto& row : r.rows)
        for (double v : row) ASSERT_TRUE(std::isfinite(v));
    const auto gen_speed = r.series("filtered generator speed");
    ASSERT_FALSE(gen_speed.empty());
    EXPECT_LT(*std::max_element(gen_speed.begin(), gen_speed.end()), 1.2 * 122.9096);
    const int wind = r.find("hub-height wind");
    ASSERT_GT(wind, 0);
    const auto vx = r.column(wind), vy = r.column(wind + 1);
    std::vector<double> h(vx.size());
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = std::hypot(vx[i], vy[i]);
    const double m = mean(h);
    double v = 0.0;
    for (double x : h) v += (x - m) * (x - m);
    EXPECT_NEAR(std::sqrt(v / (h.size() - 1)) / 15.0, 0.1573, 0.1 * 0.1573);
}
