// The eddy-viscosity march: its kernels on hand-made columns, the filter functions, a uniform
// stream, the first step of a Gaussian wake by hand, and the conservation of the momentum
// deficit that the thin-shear-layer equations imply.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dravik_fixture.hpp"
#include "plugins/dravik/wake_deficit.hpp"

using namespace ardvane::dravik;

namespace {

// A run prepared in memory from parameters and an initial table (r, u).
DravikState& prepared(const wake_deficit_params_type& p, const std::vector<double>& r, const std::vector<double>& u) {
    reset_dravik_state();
    DravikState& s = dravik_state();
    s.params = p;
    DRAVIK_PREPARE(s);
    s.table_r = r;
    s.table_u = u;
    s.nrows = static_cast<int>(r.size());
    DRAVIK_INIT_GRID(s);
    return s;
}

wake_deficit_params_type params(double k2, double k1, double ti, double xmax) {
    wake_deficit_params_type p;
    p.k2 = k2;
    p.k1 = k1;
    p.ti = ti;
    p.xmax = xmax;
    p.dx = 0.005;
    p.dr = 0.01;
    return p;
}

}  // namespace

TEST(WakeKernels, DerivativeSmoothingMidRadiusAndRadialVelocity) {
    const std::vector<double> a = {0, 1, 4, 9, 16};
    std::vector<double> d(5);
    DRAVIK_DDR(a, 1.0, d);
    EXPECT_EQ(d, (std::vector<double>{1, 2, 4, 6, 7}));

    std::vector<double> spike(9, 0.0), smooth(9);
    spike[4] = 1.0;
    DRAVIK_SMOOTH5(spike, smooth);
    const double expected[9] = {0, 0, 1.0 / 11, 2.0 / 11, 5.0 / 11, 2.0 / 11, 1.0 / 11, 0, 0};
    for (int j = 0; j < 9; ++j) EXPECT_DOUBLE_EQ(smooth[static_cast<std::size_t>(j)], expected[j]) << j;
    const std::vector<double> constant(7, 2.5);
    std::vector<double> same(7);
    DRAVIK_SMOOTH5(constant, same);
    for (double v : same) EXPECT_DOUBLE_EQ(v, 2.5);

    // Continuity with w = S du/dx = 1: I_j = (j - 1) dr, V_j = -I_j / S_j.
    const double dr = 0.25;
    std::vector<double> r(6), S(6), V(6);
    for (int j = 0; j < 6; ++j) r[static_cast<std::size_t>(j)] = j * dr;
    DRAVIK_MID_RADIUS(r, S);
    EXPECT_EQ(S[0], dr / 2);
    EXPECT_EQ(S[5], 4.5 * dr);
    EXPECT_EQ(S[2], 2 * dr);
    DRAVIK_RADIAL_VELOCITY(std::vector<double>(6, 1.0), S, dr, V);
    for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(V[static_cast<std::size_t>(j)], -j * dr / S[static_cast<std::size_t>(j)]) << j;
}

// F1 rises from 0 to 1 over eight radii; k2eff = F2 k2 joins its pieces at 4 and 12 and reaches
// k2 at 20.
TEST(WakeKernels, FilterFunctions) {
    EXPECT_EQ(DRAVIK_F1(0.0), 0.0);
    EXPECT_NEAR(DRAVIK_F1(8.0), 1.0, 1e-7);
    EXPECT_EQ(DRAVIK_F1(8.5), 1.0);
    EXPECT_NEAR(DRAVIK_F1(4.0), std::pow(0.5, 1.5) - std::sin(2 * M_PI * std::pow(0.5, 1.5)) / (2 * M_PI), 1e-7);
    const double k2 = 0.012, dx = 1e-9;
    auto k2eff = [&](double x) { return DRAVIK_F2(x, k2) * k2; };
    EXPECT_NEAR(k2eff(4.0), 0.0005, 1e-10);
    EXPECT_NEAR(k2eff(4.0 + dx), k2eff(4.0), 1e-10);  // single-precision constants: 6e-11 apart
    EXPECT_NEAR(k2eff(12.0), 0.0021, 1e-10);
    EXPECT_NEAR(k2eff(12.0 + dx), k2eff(12.0), 1e-10);
    EXPECT_NEAR(k2eff(20.0), k2, 1e-12);
    EXPECT_EQ(k2eff(20.5), k2);
}

// A uniform stream has no gradients, no radial velocity and no deficit flux: it stays as it
// is. Its wake shape: the scan stops at segment 90 (S_91 just above 0.9), b_raw = S_90 = 0.89;
// D pairs the first raw deficit (0) with the previous one: 0.6 at the start, then 0.
TEST(WakeMarch, UniformStreamStaysUniform) {
    DravikState& s = prepared(params(0.008, 0.1, 0.12, 0.1), {0.0, 10.0}, {1.0, 1.0});
    ASSERT_EQ(s.nr, 500);
    EXPECT_NEAR(s.q[6][499], 4.99, 1e-12);
    std::vector<step_record> recs;
    step_record rec{};
    for (bool done = false; !done;) {
        done = DRAVIK_WAKE_STEP(s, rec);
        recs.push_back(rec);
    }
    ASSERT_EQ(recs.size(), 21u);  // x = 0, 0.005, ..., 0.1
    EXPECT_NEAR(recs[0][3], (0.89 + sp::C1_3) / 2, 1e-12);
    EXPECT_EQ(recs[0][4], sp::C0_6 / 2);
    EXPECT_EQ(recs[1][4], sp::C0_6 / 2);
    EXPECT_EQ(recs[2][4], 0.0);
    EXPECT_EQ(recs[0][7], sp::C0_0005 * recs[0][3] * recs[0][4]);
    for (std::size_t j = 0; j < 500; ++j) {
        ASSERT_EQ(s.q[0][j], 1.0) << j;
        ASSERT_EQ(s.q[1][j], 0.0) << j;
        ASSERT_EQ(s.q[2][j], 0.0) << j;
        ASSERT_EQ(s.q[3][j], 0.0) << j;
    }
    EXPECT_EQ(recs.back()[16], 1.0);  // the mean over the disc
}

// The first step of u = 1 - 0.3 exp(-(r/0.9)^2) (table at r = 0, 0.1, ... 4.0 and 6.0), by hand:
// u_2 = 0.7 + 0.1 (u(0.1) - 0.7) = 0.70036813, so the first segment's deficit is
// Dmax = 1 - (0.7 + 0.70036813)/2 = 0.29981596 and D = (Dmax + 0.6)/2 = 0.44990799; u passes
// 0.95 beyond r = 0.9 sqrt(ln 6) = 1.2047, so b_raw = 1.2 and b = (1.2 + 1.3)/2; the viscosity at
// x = 0 is its shear term, 0.0005 b D = 2.811925e-4.
TEST(WakeMarch, FirstStepOfAGaussianWakeByHand) {
    const std::vector<double> r = dravik_test::gaussian_radii();
    std::vector<double> u;
    for (double x : r) u.push_back(dravik_test::gaussian(x));
    DravikState& s = prepared(params(0.01, 0.1, 0.12, 10.0), r, u);
    step_record rec{};
    DRAVIK_WAKE_STEP(s, rec);
    EXPECT_NEAR(rec[3], 1.2499999762, 1e-10);
    EXPECT_NEAR(rec[4], 0.44990799, 1e-8);
    EXPECT_NEAR(rec[7], 2.811925e-4, 1e-9);
    EXPECT_EQ(rec[6], 0.0);
}

// Far from walls the thin-shear-layer equations conserve the momentum deficit
// integral u (1 - u) r dr. The march, with its filters, smoothing and radial velocity from
// continuity, keeps it within 1 % at 5 and 10 radii downstream (initial 0.103520 on the grid).
TEST(WakeMarch, MomentumDeficitIsConserved) {
    const std::vector<double> r = dravik_test::gaussian_radii();
    std::vector<double> u;
    for (double x : r) u.push_back(dravik_test::gaussian(x));
    wake_deficit_params_type p = params(0.01, 0.1, 0.12, 10.0);
    p.pos = {5.0, 10.0};
    p.chan = {7, 1};
    DravikState& s = prepared(p, r, u);
    // The initial profile on the grid, by linear interpolation of the table.
    double initial = 0.0;
    for (int j = 0; j < 500; ++j) {
        const double rj = 0.01 * j;
        const auto i = static_cast<std::size_t>(std::min(40.0, std::floor(rj / 0.1)));
        const double uj = u[i] + (rj - r[i]) / 0.1 * (u[i + 1] - u[i]);
        initial += uj * (1.0 - uj) * rj * 0.01;
    }
    ASSERT_NEAR(initial, 0.103520, 1e-6);
    step_record rec{};
    while (!DRAVIK_WAKE_STEP(s, rec)) {
    }
    ASSERT_EQ(s.ncolumns, 4);
    for (int g = 0; g < 2; ++g) {
        double deficit = 0.0;
        for (std::size_t j = 0; j < 500; ++j) {
            const double rj = s.columns[(2 * g) * 500 + j], uj = s.columns[(2 * g + 1) * 500 + j];
            deficit += uj * (1.0 - uj) * rj * 0.01;
        }
        EXPECT_NEAR(deficit, initial, 0.01 * initial) << "position " << p.pos[static_cast<std::size_t>(g)];
    }
}
