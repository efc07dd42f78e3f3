// The dense solvers of the plug-ins against closed forms and the defining identities
// (A x = b, Q R = A P, U S V^T = A, A^-1 A = I).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <complex>

#include "plugins/common/linalg.hpp"

using namespace ardvane::plugins;
using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace {

int status() { return linalg_state().LINALG_STATUS; }

MatrixXd general4() {
    MatrixXd A(4, 4);
    A << 4, -2, 1, 0.5,  //
        3, 6, -4, 2,     //
        2, 1, 8, -3,     //
        -1, 2, 0.5, 5;
    return A;
}

// The tridiagonal matrix (-1, 2, -1) of order 5 and its inverse min(i, j) (6 - max(i, j)) / 6.
MatrixXd tridiagonal() {
    MatrixXd T = MatrixXd::Zero(5, 5);
    for (int i = 0; i < 5; ++i) {
        T(i, i) = 2.0;
        if (i > 0) T(i, i - 1) = T(i - 1, i) = -1.0;
    }
    return T;
}
MatrixXd tridiagonal_inverse() {
    MatrixXd X(5, 5);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) X(i - 1, j - 1) = std::min(i, j) * (6.0 - std::max(i, j)) / 6.0;
    return X;
}

double max_abs(const MatrixXd& m) { return m.cwiseAbs().maxCoeff(); }

}  // namespace

// A x = b for any flag but 2, A^T x = b for 2; a matrix stored with a larger leading dimension
// (rows below the fourth holding garbage) gives the same, and A is left as it was.
TEST(Linalg, LuSolveFlagsAndLeadingDimension) {
    const MatrixXd A = general4();
    const VectorXd xs(Eigen::Vector4d(1.0, -2.0, 0.5, 3.0));
    MatrixXd padded = MatrixXd::Constant(6, 4, 1e300);
    padded.topRows(4) = A;
    const MatrixXd kept = padded;
    struct Case {
        int trans;
        bool transposed;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{7, false}, Case{2, true}}) {
        const VectorXd b = c.transposed ? VectorXd(A.transpose() * xs) : VectorXd(A * xs);
        VectorXd x(4), y(4);
        LINALG_LU_SOLVE(4, A.data(), 4, b.data(), c.trans, x.data());
        EXPECT_EQ(status(), 0);
        EXPECT_LT((x - xs).cwiseAbs().maxCoeff(), 1e-13) << c.trans;
        LINALG_LU_SOLVE(4, padded.data(), 6, b.data(), c.trans, y.data());
        EXPECT_EQ(y, x) << c.trans;
    }
    EXPECT_EQ(max_abs(padded - kept), 0.0);
}

// b and A the same storage: b is taken first, the solve is right, and the storage is left
// holding the LU factors. An exactly singular matrix gives non-finite values and a positive
// status; the next call runs as usual.
TEST(Linalg, LuSolveAliasedAndSingular) {
    MatrixXd A(2, 2);
    A << 1, 2, 3, 4;
    // With b the first column of A itself: x solves A x = A e1, so x = e1.
    VectorXd x(2);
    LINALG_LU_SOLVE(2, A.data(), 2, A.data(), 1, x.data());
    EXPECT_EQ(status(), 0);
    EXPECT_NEAR(x(0), 1.0, 1e-15);
    EXPECT_NEAR(x(1), 0.0, 1e-15);
    // The factors of the rows swapped: U = [3 4; 0 2/3] on and above the diagonal, L(2,1) = 1/3.
    EXPECT_EQ(A(0, 0), 3.0);
    EXPECT_EQ(A(0, 1), 4.0);
    EXPECT_NEAR(A(1, 0), 1.0 / 3.0, 1e-16);
    EXPECT_NEAR(A(1, 1), 2.0 / 3.0, 1e-15);

    MatrixXd S(2, 2);
    S << 1, 2, 2, 4;
    const double b[2] = {1.0, 1.0};
    double y[2];
    LINALG_LU_SOLVE(2, S.data(), 2, b, 1, y);
    EXPECT_GT(status(), 0);
    EXPECT_FALSE(std::isfinite(y[0]) && std::isfinite(y[1]));
    const MatrixXd G = general4();
    const VectorXd c = G * VectorXd::Ones(4);
    VectorXd z(4);
    LINALG_LU_SOLVE(4, G.data(), 4, c.data(), 1, z.data());
    EXPECT_EQ(status(), 0);
    EXPECT_LT((z - VectorXd::Ones(4)).cwiseAbs().maxCoeff(), 1e-13);
}

TEST(Linalg, SingleAndFactoredSolves) {
    const MatrixXd A = general4();
    const Eigen::Matrix4f Af = A.cast<float>();
    const Eigen::Vector4f xs(1.0f, -2.0f, 0.5f, 3.0f);
    const Eigen::Vector4f b = Af.transpose() * xs;
    Eigen::Vector4f x;
    LINALG_SOLVE_SINGLE(4, Af.data(), 4, b.data(), 2, x.data());
    EXPECT_EQ(status(), 0);
    EXPECT_LT((x - xs).cwiseAbs().maxCoeff(), 1e-5f);

    MatrixXd F(5, 4);
    int pivots[4];
    LINALG_LU_FACTOR(4, A.data(), 4, F.data(), 5, pivots);
    const VectorXd xd = xs.cast<double>();
    for (int trans : {1, 2}) {
        const VectorXd bd = trans == 2 ? VectorXd(A.transpose() * xd) : VectorXd(A * xd);
        VectorXd y(4);
        LINALG_LU_FACTORED_SOLVE(4, F.data(), 5, pivots, bd.data(), trans, y.data());
        EXPECT_LT((y - xd).cwiseAbs().maxCoeff(), 1e-13);
    }

    // The plain solve leaves x alone when A is singular; the inverse inverts.
    MatrixXd S = MatrixXd::Zero(2, 2);
    S(0, 0) = 1.0;
    double y[2] = {7.0, 8.0};
    const double c[2] = {1.0, 1.0};
    LINALG_SOLVE(2, S.data(), 2, c, y);
    EXPECT_GT(status(), 0);
    EXPECT_EQ(y[0], 7.0);
    EXPECT_EQ(y[1], 8.0);
    MatrixXd Ainv(4, 4);
    LINALG_INVERT(4, A.data(), 4, Ainv.data(), 4);
    EXPECT_EQ(status(), 0);
    EXPECT_LT(max_abs(Ainv * A - MatrixXd::Identity(4, 4)), 1e-13);
}

// The positive-definite tridiagonal matrix: dense and band Cholesky solves, and the inverse
// against its closed form; a matrix that is not positive definite reports the order of the
// failing minor and stops there.
TEST(Linalg, CholeskyFamilyOnTheTridiagonalMatrix) {
    const MatrixXd T = tridiagonal(), X = tridiagonal_inverse();
    const VectorXd b = VectorXd::LinSpaced(5, 1.0, 5.0);
    const VectorXd expected = X * b;

    MatrixXd F(5, 5);
    VectorXd x(5);
    LINALG_CHOLESKY_FACTOR(5, T.data(), 5, F.data(), 5);
    EXPECT_EQ(status(), 0);
    LINALG_CHOLESKY_SOLVE(5, F.data(), 5, b.data(), x.data());
    EXPECT_LT((x - expected).cwiseAbs().maxCoeff(), 1e-13);

    MatrixXd band(2, 5);  // upper band storage: row 1 the diagonal above, row 2 the diagonal
    band.row(0).setConstant(-1.0);
    band.row(1).setConstant(2.0);
    MatrixXd BF(3, 5);
    LINALG_BAND_CHOLESKY_FACTOR(5, band.data(), 2, 1, BF.data(), 3);
    EXPECT_EQ(status(), 0);
    LINALG_BAND_CHOLESKY_SOLVE(5, BF.data(), 3, 1, b.data(), x.data());
    EXPECT_LT((x - expected).cwiseAbs().maxCoeff(), 1e-13);

    MatrixXd inverse(5, 5);
    LINALG_CHOLESKY_INVERT(5, T.data(), 5, inverse.data(), 5);
    EXPECT_EQ(status(), 0);
    EXPECT_LT(max_abs(inverse - X), 1e-13);

    MatrixXd N = T;
    N(2, 2) = -1.0;  // the third leading minor is negative
    MatrixXd G = MatrixXd::Constant(5, 5, 9.0);
    LINALG_CHOLESKY_INVERT(5, N.data(), 5, G.data(), 5);
    EXPECT_EQ(status(), 3);
    EXPECT_EQ(G(4, 0), N(4, 0));  // no inverse, no lower triangle filled in
    LINALG_CHOLESKY_FACTOR(5, N.data(), 5, G.data(), 5);
    EXPECT_EQ(status(), 3);
}

TEST(Linalg, SymmetricIndefinite) {
    MatrixXd A(3, 3);
    A << 0, 1, 2, 1, 0, 3, 2, 3, 0;
    const VectorXd b(Eigen::Vector3d(1.0, -2.0, 4.0));
    MatrixXd F(3, 3);
    int pivots[3];
    VectorXd x(3), y(3);
    LINALG_SYM_FACTOR(3, A.data(), 3, F.data(), 3, pivots);
    EXPECT_EQ(status(), 0);
    LINALG_SYM_SOLVE(3, F.data(), 3, pivots, b.data(), x.data());
    EXPECT_LT((A * x - b).cwiseAbs().maxCoeff(), 1e-13);
    LINALG_SYM_SOLVE_COPY(3, A.data(), 3, b.data(), y.data());
    EXPECT_EQ(status(), 0);
    EXPECT_LT((A * y - b).cwiseAbs().maxCoeff(), 1e-13);
}

// Refined solves take 1 for A and anything else for A^T; the complex one returns its residual.
TEST(Linalg, RefinedSolves) {
    const MatrixXd A = general4();
    const VectorXd b = VectorXd::LinSpaced(4, -1.0, 2.0);
    for (int trans : {1, 2, 0}) {
        const MatrixXd op = trans == 1 ? A : MatrixXd(A.transpose());
        VectorXd x(4);
        LINALG_SOLVE_REFINED(4, A.data(), 4, b.data(), trans, x.data());
        EXPECT_EQ(status(), 0);
        EXPECT_LT((op * x - b).cwiseAbs().maxCoeff(), 1e-13) << trans;
    }

    using Eigen::MatrixXcd;
    using Eigen::VectorXcd;
    MatrixXcd Z = A.cast<linalg_complex>();
    Z(0, 1) = linalg_complex(-2.0, 1.5);
    Z(3, 2) = linalg_complex(0.5, -3.0);
    const VectorXcd bz = VectorXcd::LinSpaced(4, linalg_complex(1.0, 1.0), linalg_complex(-2.0, 0.5));
    MatrixXcd F(4, 4);
    int pivots[4];
    LINALG_LU_FACTOR_COMPLEX(4, Z.data(), 4, F.data(), 4, pivots);
    EXPECT_EQ(status(), 0);
    for (int trans : {1, 2}) {
        const MatrixXcd op = trans == 1 ? Z : MatrixXcd(Z.transpose());
        VectorXcd x(4), r(4);
        LINALG_SOLVE_COMPLEX_REFINED(4, Z.data(), 4, F.data(), 4, pivots, bz.data(), trans, x.data(), r.data());
        EXPECT_EQ(status(), 0);
        const VectorXcd residual = op * x - bz;
        EXPECT_LT(residual.cwiseAbs().maxCoeff(), 1e-13) << trans;
        EXPECT_LT((r - residual).cwiseAbs().maxCoeff(), 1e-14) << trans;
    }
}

// |R(k,k)| does not grow down the diagonal and Q R = A P, Q built from the reflectors.
TEST(Linalg, QrWithColumnPivoting) {
    MatrixXd A(5, 3);
    A << 1, 10, 0.1, 2, -3, 0.2, 3, 7, 0.3, 4, 1, 0.5, 5, 2, -0.4;
    MatrixXd F(6, 3);
    int jpvt[3] = {0, 0, 0};
    double tau[3];
    LINALG_QR_PIVOTED(5, 3, A.data(), 5, 0, jpvt, F.data(), 6, tau);
    EXPECT_EQ(status(), 0);
    const MatrixXd R = F.topRows(3).triangularView<Eigen::Upper>();
    EXPECT_GE(std::abs(R(0, 0)), std::abs(R(1, 1)));
    EXPECT_GE(std::abs(R(1, 1)), std::abs(R(2, 2)));
    MatrixXd Q = MatrixXd::Identity(5, 5);
    for (int k = 2; k >= 0; --k) {
        VectorXd v = VectorXd::Zero(5);
        v(k) = 1.0;
        v.tail(4 - k) = F.block(k + 1, k, 4 - k, 1);
        Q = (MatrixXd::Identity(5, 5) - tau[k] * v * v.transpose()) * Q;
    }
    MatrixXd AP(5, 3);
    for (int j = 0; j < 3; ++j) AP.col(j) = A.col(jpvt[j] - 1);
    EXPECT_LT(max_abs(Q.leftCols(3) * R - AP), 1e-12);
}

// Numerical rank by singular values: a value below tol relative to the largest does not
// count; U and V are orthogonal and U S V^T = A (V's columns, not V^T).
TEST(Linalg, SvdRank) {
    struct Case {
        MatrixXd A;
        double tol;
        int rank;
    };
    MatrixXd diag = MatrixXd::Zero(3, 3);
    diag.diagonal() << 3.0, 2.0, 1e-12;
    MatrixXd wide(3, 4);
    wide << 1, 2, 0, -1, 0, 1, 3, 2, 4, -1, 1, 0;
    const Case cases[] = {
        {diag, 1e-9, 2},
        {diag, 1e-13, 3},
        {diag, 0.9, 1},
        {wide, 1e-9, 3},
        {wide.transpose(), 1e-9, 3},
        {MatrixXd::Zero(2, 3), 1e-9, 0},
    };
    for (const Case& c : cases) {
        const int m = static_cast<int>(c.A.rows()), n = static_cast<int>(c.A.cols()), k = std::min(m, n);
        VectorXd S(k);
        MatrixXd U(m, m), V(n + 1, n);
        int rank = -1;
        LINALG_SVD_RANK(m, n, c.A.data(), m, 0, c.tol, rank, S.data(), U.data(), m, V.data(), n + 1);
        EXPECT_EQ(status(), 0);
        EXPECT_EQ(rank, c.rank) << c.A;
        const MatrixXd Vn = V.topRows(n);
        EXPECT_LT(max_abs(U.transpose() * U - MatrixXd::Identity(m, m)), 1e-13);
        EXPECT_LT(max_abs(Vn.transpose() * Vn - MatrixXd::Identity(n, n)), 1e-13);
        MatrixXd Sigma = MatrixXd::Zero(m, n);
        Sigma.diagonal().head(k) = S;
        EXPECT_LT(max_abs(U * Sigma * Vn.transpose() - c.A), 1e-13);
    }
    VectorXd S(3);
    MatrixXd U(3, 3), V(3, 3);
    int rank = 0;
    LINALG_SVD_RANK(3, 3, diag.data(), 3, 0, 1e-9, rank, S.data(), U.data(), 3, V.data(), 3);
    EXPECT_EQ(S(0), 3.0);
    EXPECT_EQ(S(1), 2.0);
    EXPECT_NEAR(S(2), 1e-12, 1e-27);
}

// A negative order or a leading dimension below the rows in use is refused before LAPACK sees
// it: the status names the argument and nothing is written.
TEST(Linalg, BadSizesRefused) {
    const MatrixXd A = general4();
    double x[4] = {5, 5, 5, 5};
    const double b[4] = {1, 1, 1, 1};
    LINALG_LU_SOLVE(4, A.data(), 3, b, 1, x);
    EXPECT_EQ(status(), -3);
    LINALG_LU_SOLVE(-1, A.data(), 4, b, 1, x);
    EXPECT_EQ(status(), -1);
    MatrixXd F = MatrixXd::Zero(4, 4);
    LINALG_BAND_CHOLESKY_FACTOR(4, A.data(), 1, 1, F.data(), 4);
    EXPECT_EQ(status(), -3);
    EXPECT_EQ(x[0], 5.0);
    EXPECT_EQ(max_abs(F), 0.0);
}
