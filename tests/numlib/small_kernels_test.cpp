#include "numlib/small_kernels.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <random>
#include <tuple>

#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {
namespace {

using Eigen::MatrixXd;

// A random symmetric positive-definite matrix whose entries lie within kd of the diagonal.
MatrixXd band_spd(int n, int kd, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    MatrixXd a = MatrixXd::Zero(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - kd); i <= j; ++i) a(i, j) = a(j, i) = u(rng);
    a += (2.0 * kd + 2.0) * MatrixXd::Identity(n, n);
    return a;
}

// The upper band Cholesky factor of a (k codiagonals) in band storage.
MatrixXd band_factor(const MatrixXd& a, int k) {
    const int n = static_cast<int>(a.rows());
    MatrixXd band = MatrixXd::Zero(k + 1, n);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - k); i <= j; ++i) band(k + i - j, j) = a(i, j);
    NUMLIB_BAND_CHOLESKY_FACTOR(n, band.data(), k + 1, k, band.data(), k + 1);
    return band;
}

// The band and dense solves of many right-hand sides agree with a dense LU solve, for the
// beam bandwidth (11 codiagonals, its own loop), other widths and sizes below the band, and
// the six frame coordinates of a body (their own dense kernels).
TEST(SmallKernels, BandAndDenseCholeskySolveManyRightHandSides) {
    for (const auto& [n, kd] : {std::pair{30, 11}, {7, 11}, {6, 11}, {12, 3}, {1, 0}, {40, 5}}) {
        const MatrixXd a = band_spd(n, std::min(kd, n - 1), 7u + n);
        const int k = std::min(kd, n - 1);
        const MatrixXd band = band_factor(a, k);
        const MatrixXd b = MatrixXd::Random(n, 4);
        const MatrixXd want = a.partialPivLu().solve(b);
        MatrixXd x = b;
        band_cholesky_solve_many(n, band.data(), k + 1, k, 4, x.data(), n);
        EXPECT_LT((x - want).norm(), 1e-12 * want.norm()) << n << " " << kd;

        MatrixXd dense = a;
        ASSERT_EQ(cholesky_factor_small(n, dense.data(), n), 0);
        MatrixXd y = b;
        cholesky_solve_many(n, dense.data(), n, 4, y.data(), n);
        EXPECT_LT((y - want).norm(), 1e-12 * want.norm()) << n << " " << kd;
        MatrixXd inv = MatrixXd::Constant(n + 2, n, 7.0);  // leading dimension n + 2
        cholesky_inverse_small(n, dense.data(), n, inv.data(), n + 2);
        const MatrixXd want_inv = a.inverse();
        EXPECT_LT((inv.topRows(n) - want_inv).norm(), 1e-12 * want_inv.norm()) << n << " " << kd;
        EXPECT_EQ(inv.bottomRows(2), MatrixXd::Constant(2, n, 7.0));

        MatrixXd prod = MatrixXd::Zero(n, 1);
        const MatrixXd v = MatrixXd::Random(n, 1);
        band_multiply_add(n, k, a.data(), n, v.data(), prod.data());
        EXPECT_LT((prod - a * v).norm(), 1e-13 * (a * v).norm());

        // Three band matrices kept together by padded columns, added to y (padded by k).
        const int h = 2 * k + 1;
        const MatrixXd a2 = 2.0 * a, a3 = a.cwiseAbs();
        MatrixXd bands = MatrixXd::Zero(3 * h, n);
        for (int j = 0; j < n; ++j)
            for (int r = 0; r < h; ++r) {
                const int i = j - k + r;
                if (i < 0 || i >= n) continue;
                bands(r, j) = a(i, j);
                bands(h + r, j) = a2(i, j);
                bands(2 * h + r, j) = a3(i, j);
            }
        const MatrixXd xs = MatrixXd::Random(n, 3), y0 = MatrixXd::Random(n, 1);
        Eigen::VectorXd ypad = Eigen::VectorXd::Zero(n + 2 * k);
        ypad.segment(k, n) = y0;
        band3_multiply_add_padded(n, k, bands.data(), xs.col(0).data(), xs.col(1).data(),
                                  xs.col(2).data(), ypad.data());
        const MatrixXd want3 = y0 + a * xs.col(0) + a2 * xs.col(1) + a3 * xs.col(2);
        EXPECT_LT((ypad.segment(k, n) - want3).norm(), 1e-13 * want3.norm()) << n << " " << kd;
    }
}

// The band LU of an unsymmetric band matrix whose first pivots must swap rows (a weak
// diagonal), and its solve of many right-hand sides (leading dimension above n), agree with the
// dense LU solve; the pivots are those of the dense LU with partial pivoting.
TEST(SmallKernels, BandLuSolveManyRightHandSides) {
    for (const auto& [n, kl, ku] : {std::tuple{30, 11, 11}, {7, 6, 6}, {40, 3, 5}, {1, 0, 0}}) {
        std::mt19937 rng(11u + n);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        MatrixXd a = MatrixXd::Zero(n, n);
        for (int j = 0; j < n; ++j)
            for (int i = std::max(0, j - ku); i <= std::min(n - 1, j + kl); ++i) a(i, j) = u(rng);
        for (int i = 1; i < n; ++i) a(i, i) += 0.1 * (i % 3);  // rows 0, 3, ... keep a weak diagonal
        a(0, 0) = 1e-3;
        const int ld = 2 * kl + ku + 1;
        MatrixXd band = MatrixXd::Zero(ld, n);
        for (int j = 0; j < n; ++j)
            for (int i = std::max(0, j - ku); i <= std::min(n - 1, j + kl); ++i) band(kl + ku + i - j, j) = a(i, j);
        std::vector<int> ipiv(static_cast<std::size_t>(n));
        NUMLIB_BAND_LU_FACTOR(n, kl, ku, band.data(), ld, ipiv.data());
        ASSERT_EQ(numlib_status(), 0);
        std::vector<int> dense_piv(static_cast<std::size_t>(n));
        MatrixXd dense(n, n);
        NUMLIB_LU_FACTOR(n, a.data(), n, dense.data(), n, dense_piv.data());
        EXPECT_EQ(ipiv, dense_piv) << n;
        if (n > 1 && kl > 0) {
            EXPECT_NE(ipiv[0], 1) << "the weak first diagonal must swap";
        }
        const MatrixXd b = MatrixXd::Random(n, 5);
        MatrixXd x = MatrixXd::Constant(n + 3, 5, 9.0);
        x.topRows(n) = b;
        band_lu_solve_many(n, kl, ku, band.data(), ld, ipiv.data(), 5, x.data(), n + 3);
        const MatrixXd want = a.partialPivLu().solve(b);
        EXPECT_LT((x.topRows(n) - want).norm(), 1e-11 * want.norm()) << n;
        EXPECT_EQ(x.bottomRows(3), MatrixXd::Constant(3, 5, 9.0));
    }
}

// The band of a dense matrix: the farthest entries other than zero below and above the
// diagonal, a NaN counting as an entry and zeros inside the band not narrowing it; its packing
// for the band LU holds exactly the band and zeroes the rows of the fill-in.
TEST(SmallKernels, BandWidthsAndBandLuPacking) {
    const int n = 12;
    struct Case {
        const char* what;
        int row, col;  // one entry set beside a band of 2 below and 1 above (-1: none)
        double value;
        int kl, ku;
    };
    const Case cases[] = {
        {"the band alone", -1, -1, 0.0, 2, 1},        {"an entry at the far corner below", n - 1, 0, 0.5, n - 1, 1},
        {"a NaN at the far corner above", 0, n - 1, NAN, 2, n - 1}, {"an entry 4 above", 3, 7, -1e-300, 2, 4},
        {"a zero inside the band", 5, 4, 0.0, 2, 1},
    };
    for (const Case& c : cases) {
        MatrixXd a = MatrixXd::Zero(n, n);
        for (int j = 0; j < n; ++j)
            for (int i = std::max(0, j - 1); i <= std::min(n - 1, j + 2); ++i) a(i, j) = 1.0 + i + 0.1 * j;
        if (c.row >= 0) a(c.row, c.col) = c.value;
        int kl = -1, ku = -1;
        band_widths(n, a.data(), n, kl, ku);
        EXPECT_EQ(kl, c.kl) << c.what;
        EXPECT_EQ(ku, c.ku) << c.what;
    }
    int kl = -1, ku = -1;
    const MatrixXd zero = MatrixXd::Zero(3, 3);
    band_widths(3, zero.data(), 3, kl, ku);
    EXPECT_EQ(kl, 0);
    EXPECT_EQ(ku, 0);

    // Packing a (leading dimension n + 1) with kl 2, ku 1 into storage prefilled with 7.
    MatrixXd a = MatrixXd::Random(n + 1, n);
    const int ld = 2 * 2 + 1 + 1;
    MatrixXd fact = MatrixXd::Constant(ld, n, 7.0);
    band_lu_pack(n, 2, 1, a.data(), n + 1, fact.data(), ld);
    for (int j = 0; j < n; ++j)
        for (int r = 0; r < ld; ++r) {
            const int i = r - 3 + j;  // row kl + ku + i - j holds (i, j)
            const double want = r >= 2 && i >= 0 && i < n && i <= j + 2 ? a(i, j) : 0.0;
            EXPECT_EQ(fact(r, j), want) << r << " " << j;
        }
}

// The halves of the band solve: the forward half Y = U^-T B gives Y^T Y = B^T A^-1 B, and the
// back half from a row r on gives the solution's rows from r; subtracting Y^T Y from that
// product leaves zeros on its upper triangle (blocks of 6 and 3 columns and single columns,
// the beam bandwidth and another).
TEST(SmallKernels, BandSolveHalvesAndPartialBackSolve) {
    for (const auto& [n, kd, nrhs, row0] :
         {std::tuple{30, 11, 10, 24}, {30, 11, 10, 0}, {9, 11, 1, 3}, {40, 5, 2, 33}, {30, 11, 6, 12},
          {9, 11, 6, 0}, {3, 2, 6, 0}}) {
        const MatrixXd a = band_spd(n, std::min(kd, n - 1), 11u + n);
        const int k = std::min(kd, n - 1);
        const MatrixXd band = band_factor(a, k);
        const MatrixXd b = MatrixXd::Random(n, nrhs);
        const MatrixXd want = a.partialPivLu().solve(b);
        MatrixXd y = b;
        band_cholesky_forward_many(n, band.data(), k + 1, k, nrhs, y.data(), n);
        MatrixXd gram = b.transpose() * want;
        EXPECT_LT((y.transpose() * y - gram).norm(), 1e-12 * gram.norm()) << n << " " << kd;
        gram_subtract_upper(n, nrhs, y.data(), n, gram.data(), nrhs);  // upper triangle to 0
        EXPECT_LT(gram.triangularView<Eigen::Upper>().toDenseMatrix().norm(), 1e-12 * b.squaredNorm());
        band_cholesky_back_many(n, band.data(), k + 1, k, nrhs, y.data(), n, row0);
        const auto tail = want.bottomRows(n - row0);
        EXPECT_LT((y.bottomRows(n - row0) - tail).norm(), 1e-12 * tail.norm()) << n << " " << kd;
    }
}

// A beam of two-node elements (six coordinates a node) couples each node with its neighbours
// only: its matrix is block tridiagonal in 6 x 6 blocks. The node-block product of three such
// matrices must agree with the dense one, and the node-block halves of the band solve with a
// dense solve, their back half with the band kernel to the bit
// (same sums, the band's zeros skipped), from the first row and from a node further down.
TEST(SmallKernels, NodeBlockBandSolveOfATwoNodeBeam) {
    for (const auto& [nodes, nrhs] : {std::pair{5, 1}, {5, 3}, {2, 7}, {1, 2}, {8, 6}}) {
        const int n = 6 * nodes;
        MatrixXd a = band_spd(n, 11, 3u + n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                if (std::abs(i / 6 - j / 6) > 1) a(i, j) = 0.0;
        // Three such matrices by node columns of 18 rows (the node before, its own, the next).
        const MatrixXd a2 = 2.0 * a, a3 = a.cwiseAbs();
        MatrixXd cols = MatrixXd::Constant(54, n, 1e300);  // entries outside the matrix unused
        for (int j = 0; j < n; ++j)
            for (int r = 0; r < 18; ++r) {
                const int i = 6 * (j / 6 - 1) + r;
                if (i < 0 || i >= n) continue;
                cols(r, j) = a(i, j);
                cols(18 + r, j) = a2(i, j);
                cols(36 + r, j) = a3(i, j);
            }
        const MatrixXd xs = MatrixXd::Random(n, 3), y0 = MatrixXd::Random(n, 1);
        MatrixXd y3 = y0;
        node_band3_multiply_add(n, cols.data(), xs.col(0).data(), xs.col(1).data(), xs.col(2).data(),
                                y3.data());
        const MatrixXd want3 = y0 + a * xs.col(0) + a2 * xs.col(1) + a3 * xs.col(2);
        EXPECT_LT((y3 - want3).norm(), 1e-13 * want3.norm()) << n;

        // The body's band: 11 codiagonals (leading dimension 12), or one node's full triangle.
        const int k = n > 6 ? 11 : 5, ld = k + 1;
        const MatrixXd band = band_factor(a, k);
        ASSERT_TRUE(node_band_pattern(n, k, band.data(), ld)) << n;
        const MatrixXd b = MatrixXd::Random(n, nrhs);
        const MatrixXd want = a.llt().solve(b);

        MatrixXd y = b;
        node_band_forward_many(n, band.data(), ld, nrhs, y.data(), n);
        MatrixXd y_band = b;
        band_cholesky_forward_many(n, band.data(), ld, k, nrhs, y_band.data(), n);
        EXPECT_LT((y - y_band).norm(), 1e-13 * y_band.norm()) << n;
        for (const int row0 : {0, n - 6}) {
            MatrixXd x = y, x_band = y;
            node_band_back_many(n, band.data(), ld, nrhs, x.data(), n, row0);
            band_cholesky_back_many(n, band.data(), ld, k, nrhs, x_band.data(), n, row0);
            const int rows = n - row0 + 6 * (row0 > 0);  // with the node above: partial sums
            EXPECT_EQ(x.bottomRows(rows), x_band.bottomRows(rows)) << n << " from row " << row0;
            const auto tail = want.bottomRows(n - row0);
            EXPECT_LT((x.bottomRows(n - row0) - tail).norm(), 1e-12 * tail.norm()) << n << " " << row0;
        }
    }
    // A coupling beyond the neighbouring node: the band solve must be kept.
    MatrixXd a = band_spd(24, 11, 5u);
    const MatrixXd band = band_factor(a, 11);
    EXPECT_FALSE(node_band_pattern(24, 11, band.data(), 12));
    EXPECT_FALSE(node_band_pattern(25, 11, band.data(), 12));
}

TEST(SmallKernels, DenseFactorNamesTheFirstIndefiniteMinor) {
    MatrixXd a(3, 3);
    a << 4, 2, 0, 2, 1, 0, 0, 0, 5;  // second leading minor is zero
    EXPECT_EQ(cholesky_factor_small(3, a.data(), 3), 2);
}

// A chain of coupled 3 x 3 blocks in its envelope: the factor and solve agree with the dense
// matrix, the storage is linear in the chain's length, and a dependent equation is named.
TEST(SmallKernels, EnvelopeCholeskyOfAChainOfBlocks) {
    const int blocks = 20, m = 3, n = blocks * m;
    MatrixXd a = band_spd(n, 2 * m - 1, 3u);
    std::vector<int> first(n);
    for (int j = 0; j < n; ++j) first[j] = std::max(0, (j / m - 1) * m);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < first[j]; ++i) a(i, j) = a(j, i) = 0.0;
    envelope_matrix e;
    envelope_shape(e, first);
    EXPECT_LE(static_cast<int>(e.value.size()), n * 2 * m);
    for (int j = 0; j < n; ++j)
        for (int i = first[j]; i <= j; ++i) e.at(i, j) = a(i, j);
    ASSERT_EQ(envelope_cholesky_factor(e), 0);
    Eigen::VectorXd x = Eigen::VectorXd::Random(n);
    const Eigen::VectorXd want = a.ldlt().solve(x);
    envelope_cholesky_solve(e, x.data());
    EXPECT_LT((x - want).norm(), 1e-12 * want.norm());

    // Equation 2 repeats equation 1: its pivot vanishes.
    envelope_matrix d;
    envelope_shape(d, {0, 0, 1});
    d.at(0, 0) = d.at(0, 1) = d.at(1, 1) = 1.0;
    d.at(1, 2) = 0.0;
    d.at(2, 2) = 1.0;
    EXPECT_EQ(envelope_cholesky_factor(d), 2);
}

// Chains of 6 x 6 blocks (the equations of welded bodies) take the block-wise factor: it
// agrees with a dense solve where the chain is whole, broken (a block coupled to nothing
// before it) or a single block, and a layout that is not such a chain (columns of one block
// starting at different rows) keeps the column-wise factor, with the same result.
TEST(SmallKernels, EnvelopeCholeskyOfAChainOfSixBlocks) {
    struct Case {
        int blocks;
        std::vector<bool> coupled;  // block b (b >= 1) coupled to block b - 1
        bool ragged;                // column 1 of block 1 starts one row later
        bool chain6;
    };
    const std::vector<Case> cases = {
        {13, std::vector<bool>(13, true), false, true},
        {5, {false, true, false, true, true}, false, true},
        {1, {false}, false, true},
        {4, std::vector<bool>(4, true), true, false},
    };
    for (std::size_t ic = 0; ic < cases.size(); ++ic) {
        const auto& c = cases[ic];
        const int n = 6 * c.blocks;
        std::vector<int> first(n);
        for (int j = 0; j < n; ++j) {
            const int b = j / 6;
            first[j] = b > 0 && c.coupled[b] ? 6 * (b - 1) : 6 * b;
        }
        if (c.ragged) first[7] = 1;
        MatrixXd a = band_spd(n, 11, 10u + static_cast<unsigned>(ic));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < first[j]; ++i) a(i, j) = a(j, i) = 0.0;
        envelope_matrix e;
        envelope_shape(e, first);
        EXPECT_EQ(e.chain6, c.chain6) << "case " << ic;
        for (int j = 0; j < n; ++j)
            for (int i = first[j]; i <= j; ++i) e.at(i, j) = a(i, j);
        ASSERT_EQ(envelope_cholesky_factor(e), 0) << "case " << ic;
        const Eigen::LLT<MatrixXd> llt(a);
        const MatrixXd u = llt.matrixU();
        for (int j = 0; j < n; ++j)
            for (int i = first[j]; i <= j; ++i)
                EXPECT_NEAR(e.at(i, j), u(i, j), 1e-12 * u(j, j)) << "case " << ic;
        Eigen::VectorXd x = Eigen::VectorXd::Random(n);
        const Eigen::VectorXd want = llt.solve(x);
        envelope_cholesky_solve(e, x.data());
        EXPECT_LT((x - want).norm(), 1e-12 * want.norm()) << "case " << ic;
    }

    // In a chain of three blocks, equation 3 of the last block has a negative diagonal: the
    // matrix is not positive definite and the factor stops at that pivot (1-based 15).
    envelope_matrix d;
    std::vector<int> first(18);
    for (int j = 0; j < 18; ++j) first[j] = std::max(0, 6 * (j / 6 - 1));
    envelope_shape(d, first);
    ASSERT_TRUE(d.chain6);
    MatrixXd a = band_spd(18, 11, 7u);
    for (int j = 0; j < 18; ++j)
        for (int i = 0; i < first[j]; ++i) a(i, j) = a(j, i) = 0.0;
    a(14, 14) = -1.0;
    for (int j = 0; j < 18; ++j)
        for (int i = first[j]; i <= j; ++i) d.at(i, j) = a(i, j);
    EXPECT_EQ(envelope_cholesky_factor(d), 15);
}

// Blocks coupled like a tree (three branches of welds met by a hub, in the interleaved order
// the constraint ordering gives) take the block factor: the solve and the factor's diagonal
// agree with a dense factor, also with blocks of other sizes than six and with fill (a hub
// coupled with two later blocks). Patterns without holes in their envelope (a chain of small
// blocks; an arrow, whose fill is the whole envelope) keep the envelope factor, a chain of
// 6 x 6 blocks its chain factor. A non-positive pivot in the hub is named by its row.
TEST(SmallKernels, EnvelopeCholeskyOfABlockTree) {
    struct Case {
        std::vector<int> sizes;
        std::vector<std::vector<int>> coupled;  // earlier blocks coupled with block j
        bool tree;
    };
    const std::vector<Case> cases = {
        // Branches A, B, C of three blocks each, interleaved; hub (5) on A3, B3, C3; a shaft
        // (6) and a bearing (3) on the hub.
        {{6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 6, 3},
         {{}, {}, {}, {0}, {1}, {2}, {3}, {4}, {5}, {6, 7, 8}, {9}, {9}},
         true},
        // The same branches one after the other (the hub's envelope spans two branches).
        {{6, 6, 6, 6, 6, 6, 6, 6, 6, 5}, {{}, {0}, {1}, {}, {3}, {4}, {}, {6}, {7}, {2, 5, 8}}, true},
        {{3, 3, 3, 3, 3}, {{}, {0}, {1}, {2}, {3}}, false},
        {{3, 3, 3, 3}, {{}, {0}, {0}, {0}}, false},
        {{6, 6, 6}, {{}, {0}, {1}}, false},
    };
    for (std::size_t ic = 0; ic < cases.size(); ++ic) {
        const auto& c = cases[ic];
        const int nb = static_cast<int>(c.sizes.size());
        std::vector<int> row{0};
        for (int sz : c.sizes) row.push_back(row.back() + sz);
        const int n = row.back();
        std::mt19937 rng(40u + static_cast<unsigned>(ic));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        MatrixXd a = MatrixXd::Zero(n, n);
        std::vector<int> first(n);
        for (int j = 0; j < nb; ++j) {
            int f = row[j];
            for (int k : c.coupled[j]) f = std::min(f, row[k]);
            for (int col = row[j]; col < row[j + 1]; ++col) {
                first[col] = f;
                for (int r = row[j]; r <= col; ++r) a(r, col) = a(col, r) = u(rng);
                for (int k : c.coupled[j])
                    for (int r = row[k]; r < row[k + 1]; ++r) a(r, col) = a(col, r) = u(rng);
            }
        }
        a += 2.0 * n * MatrixXd::Identity(n, n);
        envelope_matrix e;
        envelope_shape(e, first);
        envelope_block_tree(e, row, c.coupled);
        EXPECT_EQ(e.tree.on, c.tree) << "case " << ic;
        for (int j = 0; j < n; ++j)
            for (int i = first[j]; i <= j; ++i) e.at(i, j) = a(i, j);
        ASSERT_EQ(envelope_cholesky_factor(e), 0) << "case " << ic;
        const Eigen::LLT<MatrixXd> llt(a);
        const MatrixXd uf = llt.matrixU();
        for (int j = 0; j < n; ++j) EXPECT_NEAR(e.at(j, j), uf(j, j), 1e-12 * uf(j, j)) << "case " << ic;
        Eigen::VectorXd x = Eigen::VectorXd::Random(n);
        const Eigen::VectorXd want = llt.solve(x);
        envelope_cholesky_solve(e, x.data());
        EXPECT_LT((x - want).norm(), 1e-12 * want.norm()) << "case " << ic;

        if (ic == 0) {  // the hub's third equation (row 57) made negative
            for (int j = 0; j < n; ++j)
                for (int i = first[j]; i <= j; ++i) e.at(i, j) = a(i, j);
            e.at(56, 56) = -1.0;
            EXPECT_EQ(envelope_cholesky_factor(e), 57);
        }
    }
}

}  // namespace
}  // namespace ardvane::numlib
