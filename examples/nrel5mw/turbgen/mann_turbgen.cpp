// Turbulence generator for the Mann boxes of the example: three boxes of frozen turbulence
// (u along the mean wind, v lateral, w up) drawn from Mann's uniform-shear spectral tensor
// (J. Mann, J. Fluid Mech. 273, 1994; Prob. Eng. Mech. 13, 1998).
//
// Model. The isotropic von Karman energy spectrum
//     E(k) = ae L^(5/3) (kL)^4 / (1 + (kL)^2)^(17/6),      ae = alpha eps^(2/3),
// is distorted by a uniform shear dU/dz acting over the eddy lifetime. The non-dimensional
// distortion time is
//     beta(k) = Gamma (kL)^(-2/3) / sqrt(2F1(1/3, 17/6; 4/3; -(kL)^-2)),
// and a wave vector k = (k1, k2, k3) now was k0 = (k1, k2, k3 + beta k1) when the eddy was
// born. The velocity amplitude of k is C(k) n(k), with n three independent complex Gaussian
// numbers and
//     C = sqrt(E(k0) / (4 pi)) / k0^2 [ k2 z1        k30 - k1 z1   -k2 ]
//                                      [ k2 z2 - k30  -k1 z2         k1 ]
//                                      [ k2 k0^2/k^2  -k1 k0^2/k^2    0 ]
// where k30 = k3 + beta k1 and z1, z2 the shear terms of the rapid-distortion solution
// (below). With Gamma = 0 this is the isotropic von Karman field.
//
// Discretisation. Box lengths Lx, Ly, Lz on nx x ny x nz points; wave numbers 2 pi m / L_i
// with m in the order of the discrete transform; the field is
//     u(x) = sqrt(2) Re sum_k sqrt(dk) C(k) n(k) exp(i k.x),    dk = (2 pi)^3 / (Lx Ly Lz),
// whose covariance is that of the tensor C C^T sampled on the grid (C(-k) = -C(k) makes the
// real part carry it whole). The wave number k = 0 is left out, so every box has zero mean.
// With the compensation switched on, the cells within three cell diagonals of the origin of
// wave-number space (where the tensor changes much across one cell of a narrow box) take the tensor averaged over the
// cell, on 3 x 3 x 3 points, instead of its value at the cell's centre; every point gets its
// own random numbers, so the cell's covariance is the average.
//
// Frames. The program reads plane i at box coordinate x_b = (i - 1) dx = U t - x, lateral
// index j at y decreasing with j, vertical index k at z increasing with k. The box axes are
// therefore the wind frame turned half a turn about z; the components are stored as they are,
// so the field is generated in the wind frame and sampled at x = -x_b, y = -y_b: the wave
// number (kb1, kb2, kb3) of the box is the wave vector (-kb1, -kb2, kb3) of the wind frame.
//
// Random numbers: a 64-bit Mersenne twister seeded with the seed, Gaussian pairs by the
// Box-Muller transform, drawn cell after cell in the order of the arrays: a seed gives the
// same random numbers on every platform, and the same boxes up to the rounding of the
// transform. The spectra and their transforms are held in single precision, like the boxes.
//
// Interface: DoTheSimulationP, called by the program with the box lengths, the point
// counts, the compensation switch, ae, L, Gamma, the seed and its output array; component c
// of plane i, lateral index j, vertical index k (0-based) goes to element
// (4 c nx + 4 i) ny nz + 2 j ny + k. Bad parameters are reported on standard error and give
// boxes of zeros (the program then refuses the box when it scales it).
#include <fftw3.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// ln(beta / Gamma) tabulated against s = ln(kL), linear in between; outside the table its
// asymptotes (beta ~ Gamma (kL)^(-2/3) for large kL and Gamma / (sqrt(I) kL) for small kL).
class EddyLifetime {
public:
    EddyLifetime() {
        // 2F1(1/3, 17/6; 4/3; -x) = x^(-1/3) G(x^(1/3)) with G(X) = int_0^X (1 + u^3)^(-17/6) du
        // (Euler's integral with t = u^3 / x). G is accumulated over increasing X with
        // five-point Gauss-Legendre rules on the intervals between table points.
        const int n = kCount;
        table_.assign(n, 0.0);
        static const double xg[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                     0.9061798459386640};
        static const double wg[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                     0.4786286704993665, 0.2369268850561891};
        auto integrand = [](double u) { return std::pow(1.0 + u * u * u, -17.0 / 6.0); };
        double X_prev = 0.0, G = 0.0;
        for (int m = n - 1; m >= 0; --m) {  // s decreasing: X = (kL)^(-2/3) increasing
            const double s = kSmin + m * kStep;
            const double X = std::exp(-2.0 * s / 3.0);
            // Split wide intervals so that every rule spans at most 0.05.
            const int parts = 1 + static_cast<int>((X - X_prev) / 0.05);
            const double h = (X - X_prev) / parts;
            for (int p = 0; p < parts; ++p) {
                const double a = X_prev + p * h, mid = a + 0.5 * h;
                for (int q = 0; q < 5; ++q) G += 0.5 * h * wg[q] * integrand(mid + 0.5 * h * xg[q]);
            }
            X_prev = X;
            const double F = G / X;  // 2F1 at x = X^3
            table_[static_cast<std::size_t>(m)] = -2.0 * s / 3.0 - 0.5 * std::log(F);
        }
        // int_0^inf (1 + u^3)^(-17/6) du = Gamma(4/3) Gamma(5/2) / Gamma(17/6)
        infinite_ = std::tgamma(4.0 / 3.0) * std::tgamma(2.5) / std::tgamma(17.0 / 6.0);
    }
    // beta / Gamma at kL > 0.
    double operator()(double kL) const {
        const double s = std::log(kL);
        if (s >= kSmax) return std::pow(kL, -2.0 / 3.0);
        if (s <= kSmin) return 1.0 / (std::sqrt(infinite_) * kL);
        const double r = (s - kSmin) / kStep;
        const int m = static_cast<int>(r);
        const double f = r - m;
        const std::size_t i = static_cast<std::size_t>(m);
        return std::exp((1.0 - f) * table_[i] + f * table_[i + 1]);
    }

private:
    static constexpr double kSmin = -12.0, kSmax = 12.0, kStep = 0.005;
    static constexpr int kCount = 4801;  // (kSmax - kSmin) / kStep + 1
    std::vector<double> table_;
    double infinite_ = 1.0;
};

struct Model {
    double ae, L, gamma;
    const EddyLifetime* lifetime;

    // C at the wave vector (k1, k2, k3) of the wind frame, by rows u, v, w.
    void matrix(double k1, double k2, double k3, double C[3][3]) const {
        for (int r = 0; r < 3; ++r) C[r][0] = C[r][1] = C[r][2] = 0.0;
        const double kk = k1 * k1 + k2 * k2 + k3 * k3;
        if (kk == 0.0) return;
        const double beta = gamma > 0.0 ? gamma * (*lifetime)(std::sqrt(kk) * L) : 0.0;
        const double k30 = k3 + beta * k1;
        const double k0k0 = k1 * k1 + k2 * k2 + k30 * k30;
        const double kL0sq = k0k0 * L * L;
        const double E = ae * std::pow(L, 5.0 / 3.0) * kL0sq * kL0sq * std::pow(1.0 + kL0sq, -17.0 / 6.0);
        const double a = std::sqrt(E / (4.0 * kPi)) / k0k0;
        // Shear terms of the rapid-distortion solution. C2 carries the angle swept by the
        // wave vector, atan(k30 / kp) - atan(k3 / kp), which stays on the right branch.
        double z1 = 0.0, z2 = 0.0;
        const double kpkp = k1 * k1 + k2 * k2;
        if (beta > 0.0 && kpkp > 0.0) {
            const double kp = std::sqrt(kpkp);
            const double C1 = beta * k1 * k1 * (k0k0 - 2.0 * k30 * k30 + beta * k1 * k30) / (kk * kpkp);
            if (k1 != 0.0) {
                const double C2 = k2 * k0k0 / (kpkp * kp) * (std::atan(k30 / kp) - std::atan(k3 / kp));
                z1 = C1 - k2 / k1 * C2;
                z2 = k2 / k1 * C1 + C2;
            } else {
                z1 = -beta;  // the limit k1 -> 0: u grows from w by the shear alone
            }
        }
        const double r = k0k0 / kk;
        C[0][0] = a * k2 * z1;
        C[0][1] = a * (k30 - k1 * z1);
        C[0][2] = -a * k2;
        C[1][0] = a * (k2 * z2 - k30);
        C[1][1] = -a * k1 * z2;
        C[1][2] = a * k1;
        C[2][0] = a * k2 * r;
        C[2][1] = -a * k1 * r;
    }
};

class Gaussian {
public:
    explicit Gaussian(int seed) : engine_(static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed))) {}
    // A complex Gaussian number with E|n|^2 = 1.
    std::complex<double> next() {
        const double u1 = uniform_open(), u2 = uniform_open();
        const double r = std::sqrt(-std::log(u1));
        return {r * std::cos(2.0 * kPi * u2), r * std::sin(2.0 * kPi * u2)};
    }

private:
    double uniform_open() { return (static_cast<double>(engine_() >> 11) + 0.5) * 0x1.0p-53; }
    std::mt19937_64 engine_;
};

// Wave number of index m of n points over length len, in the order of the transform.
double wavenumber(std::int64_t m, std::int64_t n, double len) {
    return 2.0 * kPi * static_cast<double>(m <= n / 2 ? m : m - n) / len;
}

void write_zeros(int nx, int ny, int nz, float* out) {
    const std::int64_t NX = nx, NY = ny, NZ = nz;
    for (std::int64_t c = 0; c < 3; ++c)
        for (std::int64_t i = 0; i < NX; ++i)
            for (std::int64_t j = 0; j < NY; ++j)
                for (std::int64_t k = 0; k < NZ; ++k) out[(4 * c * NX + 4 * i) * NY * NZ + 2 * j * NY + k] = 0.0f;
}

bool generate(float lx, float ly, float lz, int nx, int ny, int nz, int hfc, float alfaeps, float L, float gamma,
              int seed, float* out) {
    const bool valid = nx > 0 && ny > 0 && nz > 0 && lx > 0.0f && ly > 0.0f && lz > 0.0f && L > 0.0f &&
                       alfaeps > 0.0f && gamma >= 0.0f && std::isfinite(lx) && std::isfinite(ly) &&
                       std::isfinite(lz) && std::isfinite(L) && std::isfinite(alfaeps) && std::isfinite(gamma);
    if (!valid) {
        std::fprintf(stderr,
                     "*** ERROR *** Mann turbulence generator: box %g x %g x %g m on %d x %d x %d points with "
                     "L = %g m, alfaeps = %g, gamma = %g cannot be generated (lengths, counts, L and alfaeps "
                     "must be positive, gamma not negative); the boxes are left at zero\n",
                     lx, ly, lz, nx, ny, nz, L, alfaeps, gamma);
        if (nx > 0 && ny > 0 && nz > 0) write_zeros(nx, ny, nz, out);
        return false;
    }
    static const EddyLifetime lifetime;
    const Model model{alfaeps, L, gamma, &lifetime};
    const std::int64_t NX = nx, NY = ny, NZ = nz, cells = NX * NY * NZ;
    // One spectrum per component, transformed in place in single precision (the box is
    // written in single precision).
    std::array<fftwf_complex*, 3> field{};
    for (auto& f : field) f = fftwf_alloc_complex(static_cast<std::size_t>(cells));
    if (!field[0] || !field[1] || !field[2]) {
        for (auto* f : field) fftwf_free(f);
        std::fprintf(stderr, "*** ERROR *** Mann turbulence generator: no memory for a box of %d x %d x %d\n", nx, ny,
                     nz);
        write_zeros(nx, ny, nz, out);
        return false;
    }
    const double Lx = lx, Ly = ly, Lz = lz;
    const double dk1 = 2.0 * kPi / Lx, dk2 = 2.0 * kPi / Ly, dk3 = 2.0 * kPi / Lz;
    const double amp = std::sqrt(2.0 * dk1 * dk2 * dk3);  // sqrt(2 dk): the real part keeps half
    // Cells within this many cell diagonals of the origin are averaged when compensating.
    const double near = 3.0 * std::sqrt(dk1 * dk1 + dk2 * dk2 + dk3 * dk3);
    Gaussian noise(seed);
    std::int64_t at = 0;
    for (std::int64_t i = 0; i < NX; ++i) {
        const double kb1 = wavenumber(i, NX, Lx);
        for (std::int64_t j = 0; j < NY; ++j) {
            const double kb2 = wavenumber(j, NY, Ly);
            for (std::int64_t k = 0; k < NZ; ++k, ++at) {
                const double kb3 = wavenumber(k, NZ, Lz);
                // Wind-frame wave vector of this box wave number (see Frames above).
                const double k1 = -kb1, k2 = -kb2, k3 = kb3;
                std::complex<double> sum[3] = {0.0, 0.0, 0.0};
                double C[3][3];
                auto add = [&](double scale) {
                    for (int q = 0; q < 3; ++q) {
                        const std::complex<double> n = scale * noise.next();
                        for (int c = 0; c < 3; ++c) sum[c] += C[c][q] * n;
                    }
                };
                if ((i | j | k) == 0) {
                    // the mean of the box stays zero
                } else if (hfc != 0 && std::sqrt(k1 * k1 + k2 * k2 + k3 * k3) < near) {
                    for (int a = -1; a <= 1; ++a)
                        for (int b = -1; b <= 1; ++b)
                            for (int d = -1; d <= 1; ++d) {
                                model.matrix(k1 + a * dk1 / 3.0, k2 + b * dk2 / 3.0, k3 + d * dk3 / 3.0, C);
                                add(1.0 / std::sqrt(27.0));
                            }
                } else {
                    model.matrix(k1, k2, k3, C);
                    add(1.0);
                }
                for (int c = 0; c < 3; ++c) {
                    field[static_cast<std::size_t>(c)][at][0] = static_cast<float>(amp * sum[c].real());
                    field[static_cast<std::size_t>(c)][at][1] = static_cast<float>(amp * sum[c].imag());
                }
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        fftwf_complex* f = field[static_cast<std::size_t>(c)];
        fftwf_plan plan = fftwf_plan_dft_3d(nx, ny, nz, f, f, FFTW_BACKWARD, FFTW_ESTIMATE);
        fftwf_execute(plan);
        fftwf_destroy_plan(plan);
        at = 0;
        for (std::int64_t i = 0; i < NX; ++i)
            for (std::int64_t j = 0; j < NY; ++j)
                for (std::int64_t k = 0; k < NZ; ++k, ++at) out[(4 * c * NX + 4 * i) * NY * NZ + 2 * j * NY + k] = f[at][0];
        fftwf_free(f);
        field[static_cast<std::size_t>(c)] = nullptr;
    }
    // The planner's state (its solvers and what it learnt of the three plans) lives in the
    // single-precision FFTW library, which only this library uses: freed with the last plan,
    // so that nothing of it is left when the program unloads us (the next box plans anew,
    // estimated, as the same plans).
    fftwf_cleanup();
    return true;
}

}  // namespace

extern "C" void DoTheSimulationP(float lx, float ly, float lz, int nx, int ny, int nz, int hfc, float alfaeps,
                                 float L, float gamma, int seed, float* out) {
    try {
        generate(lx, ly, lz, nx, ny, nz, hfc, alfaeps, L, gamma, seed, out);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "*** ERROR *** Mann turbulence generator: no memory for a box of %d x %d x %d\n", nx, ny,
                     nz);
    }
}
