/*
 * Checks dense, band, symmetric, QR, SVD and complex linear algebra routines against known
 * answers. Typically a right-hand side is built from a chosen solution, the routine is called, and
 * its result is compared within a tolerance near rounding level. Matrices are passed as Eigen's
 * column-major data with an explicit leading dimension. Success or failure comes back through one
 * shared status, so it has to be read before the next call overwrites it.
 */
#include "numlib/linear_solvers.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <complex>
#include <vector>

#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// A well-conditioned nonsymmetric test matrix and a symmetric positive-definite one.
MatrixXd general4() {
    // The comma initializer fills row by row, although the storage is column-major.
    MatrixXd a(4, 4);
    a << 4, -2, 1, 0.5,  //
        3, 6, -4, 2,     //
        2, 1, 8, -3,     //
        -1, 2, 1, 5;
    return a;
}

MatrixXd spd5() {
    // Tridiagonal stiffness of a chain of springs fixed at one end: band width 1.
    MatrixXd k = MatrixXd::Zero(5, 5);
    for (int i = 0; i < 5; ++i) {
        // The last diagonal entry is 1 because the free end has a single spring. The leading
        // minors are 2, 3, 4, 5 and 1, so the matrix is positive definite.
        k(i, i) = i < 4 ? 2.0 : 1.0;
        if (i + 1 < 5) k(i, i + 1) = k(i + 1, i) = -1.0;
    }
    return k;
}

const VectorXd x_known = (VectorXd(4) << 1.0, -2.0, 0.5, 3.0).finished();

// One factorization serves solves with A and with its transpose, and the pivots must travel with
// the factors from one call to the other.
TEST(LinearSolvers, LuFactorAndSolveBothTransposes) {
    const MatrixXd a = general4();
    MatrixXd fact(6, 4);  // leading dimension larger than the order
    std::vector<int> ipiv(4);
    NUMLIB_LU_FACTOR(4, a.data(), 4, fact.data(), 6, ipiv.data());
    EXPECT_EQ(numlib_status(), 0);
    // Here 2 alone selects the transpose; 0, 1 and 3 all solve with A.
    for (int itrans : {0, 1, 2, 3}) {
        const MatrixXd op = itrans == 2 ? MatrixXd(a.transpose()) : a;
        const VectorXd b = op * x_known;
        VectorXd x(4);
        NUMLIB_LU_SOLVE(4, fact.data(), 6, ipiv.data(), b.data(), itrans, x.data());
        EXPECT_EQ(numlib_status(), 0);
        EXPECT_LT((x - x_known).norm(), 1e-13) << itrans;
    }
    // In place: a and fact the same array with the same leading dimension.
    MatrixXd inplace = a;
    std::vector<int> ipiv2(4);
    NUMLIB_LU_FACTOR(4, inplace.data(), 4, inplace.data(), 4, ipiv2.data());
    // Compared to the bit: neither the spare rows of fact nor the aliasing of input and output may
    // change the factors.
    EXPECT_EQ(inplace, fact.topRows(4));
    EXPECT_EQ(ipiv, ipiv2);
}

TEST(LinearSolvers, OneShotSolvesAndRefinedSolves) {
    const MatrixXd a = general4();
    for (int itrans : {1, 2}) {
        const MatrixXd op = itrans == 2 ? MatrixXd(a.transpose()) : a;
        const VectorXd b = op * x_known;
        VectorXd x(4);
        NUMLIB_SOLVE_IPATH(4, a.data(), 4, b.data(), itrans, x.data());
        EXPECT_LT((x - x_known).norm(), 1e-13);
        // The refined solve reads the option the other way round: only 1 is A itself.
        x.setZero();
        NUMLIB_SOLVE_REFINED(4, a.data(), 4, b.data(), itrans, x.data());
        EXPECT_EQ(numlib_status(), 0);
        EXPECT_LT((x - x_known).norm(), 1e-14);
    }
    // Option 0 means the transpose here, whereas NUMLIB_LU_SOLVE takes 0 as A itself. Swapping one
    // routine for the other therefore needs its option checked.
    VectorXd b = a.transpose() * x_known, x(4);
    NUMLIB_SOLVE_REFINED(4, a.data(), 4, b.data(), 0, x.data());
    EXPECT_LT((x - x_known).norm(), 1e-14);

    b = a * x_known;
    NUMLIB_SOLVE(4, a.data(), 4, b.data(), x.data());
    EXPECT_EQ(numlib_status(), 0);
    EXPECT_LT((x - x_known).norm(), 1e-13);

    // Single precision, 4 x 4 with leading dimension 4.
    const Eigen::MatrixXf af = a.cast<float>();
    const Eigen::VectorXf bf = af * x_known.cast<float>();
    Eigen::VectorXf xf(4);
    NUMLIB_SOLVE_SINGLE(4, af.data(), 4, bf.data(), 1, xf.data());
    // Float rounding is about 1e-7 relative, hence the far looser bound than in double precision.
    EXPECT_LT((xf - x_known.cast<float>()).norm(), 1e-5f);
}

// On a singular matrix the routines report the same status but leave different things in their
// outputs, and callers may depend on which.
TEST(LinearSolvers, SingularMatrixStatusAndOutputs) {
    MatrixXd a = general4();
    a.col(2) = a.col(0) + a.col(1);  // rank 3: U(3,3) or U(4,4) becomes exactly zero
    a.col(3).setZero();              // exactly zero last column: U(4,4) = 0 for sure
    // Doubling is exact in binary, so eliminating column 3 = (8, 6, 4, -2) with pivot 4 leaves
    // exact zeros below its first row, and no rounding residue can hide the zero pivot.
    a.col(2) = 2.0 * a.col(0);       // and column 3 a multiple of column 1
    const VectorXd b = VectorXd::Ones(4);
    MatrixXd fact(4, 4);
    std::vector<int> ipiv(4);
    NUMLIB_LU_FACTOR(4, a.data(), 4, fact.data(), 4, ipiv.data());
    const int info = numlib_status();
    EXPECT_GT(info, 0);
    // The positive status is the 1-based position of a zero pivot, hence the - 1 for Eigen's
    // indices.
    EXPECT_EQ(fact(info - 1, info - 1), 0.0);

    // The fill of 7 differs from both b and any plausible result, so a write to x would show.
    VectorXd x = VectorXd::Constant(4, 7.0);
    NUMLIB_SOLVE(4, a.data(), 4, b.data(), x.data());
    EXPECT_EQ(numlib_status(), info);
    EXPECT_EQ(x, VectorXd::Constant(4, 7.0));  // untouched

    NUMLIB_SOLVE_IPATH(4, a.data(), 4, b.data(), 1, x.data());
    EXPECT_EQ(numlib_status(), info);
    // Unlike NUMLIB_SOLVE, this routine has already copied b into x when it gives up, so x looks
    // filled in although it is no solution.
    EXPECT_EQ(x, b);

    MatrixXd inv(4, 4);
    NUMLIB_INVERT(4, a.data(), 4, inv.data(), 4);
    EXPECT_EQ(numlib_status(), info);
    // A failed inversion leaves the factors where the inverse was expected, so the status must be
    // checked before the output is used.
    EXPECT_EQ(inv, fact);  // the LU factors
}

TEST(LinearSolvers, InverseAndZeroOrder) {
    const MatrixXd a = general4();
    MatrixXd inv(4, 4);
    NUMLIB_INVERT(4, a.data(), 4, inv.data(), 4);
    EXPECT_EQ(numlib_status(), 0);
    EXPECT_LT((a * inv - MatrixXd::Identity(4, 4)).norm(), 1e-14);

    // A stale value shows that the zero-order call resets the status and does not merely return
    // early.
    numlib_state().NUMLIB_STATUS = 99;
    double dummy = 0.0;
    int ipiv = 0;
    NUMLIB_LU_FACTOR(0, &dummy, 1, &dummy, 1, &ipiv);
    EXPECT_EQ(numlib_status(), 0);
    // A leading dimension below the order is an illegal argument.
    MatrixXd fact(4, 4);
    std::vector<int> piv(4);
    NUMLIB_LU_FACTOR(4, a.data(), 3, fact.data(), 4, piv.data());
    // The sign separates the causes: negative for an illegal argument, positive for a numerical
    // failure.
    EXPECT_LT(numlib_status(), 0);
    NUMLIB_LU_FACTOR(4, a.data(), 4, fact.data(), 3, piv.data());
    EXPECT_LT(numlib_status(), 0);
}

// Full and band storage hold the same matrix, so both routes must give the same solution and name
// the same failing minor.
TEST(LinearSolvers, CholeskyFullAndBand) {
    const MatrixXd k = spd5();
    const VectorXd u = (VectorXd(5) << 1, 2, 3, 4, 5).finished();
    const VectorXd f = k * u;

    MatrixXd fact = MatrixXd::Constant(5, 5, -9.0);
    NUMLIB_CHOLESKY_FACTOR(5, k.data(), 5, fact.data(), 5);
    EXPECT_EQ(numlib_status(), 0);
    // The lower triangle of fact holds copied input, not zeros, so it must be masked out before
    // forming R^T R.
    const MatrixXd r = fact.triangularView<Eigen::Upper>();
    EXPECT_LT((r.transpose() * r - k).norm(), 1e-14);
    EXPECT_EQ(fact(3, 1), k(3, 1));  // strictly lower triangle keeps the copy
    VectorXd x(5);
    NUMLIB_CHOLESKY_SOLVE(5, fact.data(), 5, f.data(), x.data());
    EXPECT_LT((x - u).norm(), 1e-13);

    // Upper band storage, kd = 1, leading dimension 3 (one spare row).
    MatrixXd band = MatrixXd::Zero(3, 5);
    for (int j = 0; j < 5; ++j) {
        // Row 1 holds the diagonal and row 0 the codiagonal: for j = 2, k(1, 2) goes to band(0, 2)
        // and k(2, 2) to band(1, 2). The max keeps i from going negative in the first column.
        for (int i = std::max(0, j - 1); i <= j; ++i) band(1 + i - j, j) = k(i, j);
    }
    NUMLIB_BAND_CHOLESKY_FACTOR(5, band.data(), 3, 1, band.data(), 3);  // in place
    EXPECT_EQ(numlib_status(), 0);
    NUMLIB_BAND_CHOLESKY_SOLVE(5, band.data(), 3, 1, f.data(), x.data());
    EXPECT_EQ(numlib_status(), 0);
    EXPECT_LT((x - u).norm(), 1e-13);

    // Not positive definite at the third leading minor.
    MatrixXd bad = k;
    bad(2, 2) = 1.0 / 3.0;  // minors: 2, 3, 3 * (1/3) - 2 = -1
    NUMLIB_CHOLESKY_FACTOR(5, bad.data(), 5, fact.data(), 5);
    // The status is the order of the first leading minor that is not positive.
    EXPECT_EQ(numlib_status(), 3);
    // The same matrix in the tightest storage, kd + 1 = 2 rows, with the diagonal again in row 1.
    MatrixXd badband = MatrixXd::Zero(2, 5);
    for (int j = 0; j < 5; ++j) {
        badband(1, j) = bad(j, j);
        if (j > 0) badband(0, j) = bad(j - 1, j);
    }
    NUMLIB_BAND_CHOLESKY_FACTOR(5, badband.data(), 2, 1, badband.data(), 2);
    EXPECT_EQ(numlib_status(), 3);

    MatrixXd inv(5, 5);
    NUMLIB_CHOLESKY_INVERT(5, k.data(), 5, inv.data(), 5);
    EXPECT_EQ(numlib_status(), 0);
    // Exact equality holds only if one triangle is mirrored into the other.
    EXPECT_EQ(inv, inv.transpose());
    EXPECT_LT((k * inv - MatrixXd::Identity(5, 5)).norm(), 1e-12);
}

TEST(LinearSolvers, SymmetricIndefinite) {
    // Symmetric with eigenvalues of both signs and a zero diagonal entry (needs 2x2 pivots).
    MatrixXd a(4, 4);
    a << 0, 2, 1, 0,  //
        2, 0, 0, 3,   //
        1, 0, -4, 1,  //
        0, 3, 1, 1;
    const VectorXd b = a * x_known;
    MatrixXd fact(4, 4);
    std::vector<int> ipiv(4);
    NUMLIB_SYM_FACTOR(4, a.data(), 4, fact.data(), 4, ipiv.data());
    EXPECT_EQ(numlib_status(), 0);
    VectorXd x(4);
    NUMLIB_SYM_SOLVE(4, fact.data(), 4, ipiv.data(), b.data(), x.data());
    EXPECT_LT((x - x_known).norm(), 1e-13);
    // Cleared so that the result of the two-step solve cannot pass for that of the one-shot
    // routine.
    x.setZero();
    NUMLIB_SOLVE_SYMMETRIC(4, a.data(), 4, b.data(), x.data());
    EXPECT_EQ(numlib_status(), 0);
    EXPECT_LT((x - x_known).norm(), 1e-13);
}

TEST(LinearSolvers, PivotedQrOrdersColumnsByNorm) {
    // Columns of increasing norm: pivoting brings the largest first; R reproduces A P.
    MatrixXd a(5, 3);
    a << 1, 0, 10,  //
        0, 2, 0,    //
        0, 1, 5,    //
        1, 0, 0,    //
        0, 0, 1;
    // Zero marks a column as free to move. On return, entry j holds the 1-based number of the
    // original column now in place j.
    std::vector<int> jpvt(3, 0);
    MatrixXd qr(5, 3);
    std::vector<double> tau(3);
    NUMLIB_QR_PIVOTED(5, 3, a.data(), 5, 1, jpvt.data(), qr.data(), 5, tau.data());
    EXPECT_EQ(numlib_status(), 0);
    // The squared column norms are 2, 5 and 126, so column 3 comes first.
    EXPECT_EQ(jpvt[0], 3);
    // Below the diagonal, qr stores the reflectors that make up Q, so the upper triangle alone is
    // R.
    const MatrixXd r = qr.topRows(3).triangularView<Eigen::Upper>();
    MatrixXd ap(5, 3);
    for (int j = 0; j < 3; ++j) ap.col(j) = a.col(jpvt[j] - 1);
    // A P = Q R, so R^T R = (A P)^T (A P).
    EXPECT_LT((r.transpose() * r - ap.transpose() * ap).norm(), 1e-12);
    EXPECT_GE(std::abs(r(0, 0)), std::abs(r(1, 1)));
    EXPECT_GE(std::abs(r(1, 1)), std::abs(r(2, 2)));
    // A fixed column stays in front.
    std::vector<int> fixed = {0, 1, 0};
    NUMLIB_QR_PIVOTED(5, 3, a.data(), 5, 1, fixed.data(), qr.data(), 5, tau.data());
    // The 1 on entry pins column 2 to the front, although column 3 has the larger norm.
    EXPECT_EQ(fixed[0], 2);
}

TEST(LinearSolvers, SvdRank) {
    // Singular values 1, 1e-3 and 1e-12 by an orthogonal similarity.
    const MatrixXd q = Eigen::HouseholderQR<MatrixXd>(general4().topLeftCorner(3, 3)).householderQ();
    const MatrixXd a0 = q * Eigen::Vector3d(1.0, 1e-3, 1e-12).asDiagonal() * q.transpose();
    // The rank counts the singular values above the tolerance: 1e-6 keeps 1 and 1e-3, 1e-14 keeps
    // all three, 1e-2 keeps just the first. With the largest equal to 1, a relative and an
    // absolute tolerance agree.
    struct Case {
        double tol;
        int rank;
    } cases[] = {{1e-6, 2}, {1e-14, 3}, {1e-2, 1}};
    for (const Case& c : cases) {
        MatrixXd a = a0, u(3, 3), v(3, 3);
        Eigen::Vector3d s;
        int rank = -1;
        NUMLIB_SVD_RANK(3, 3, a.data(), 3, 0, c.tol, rank, s.data(), u.data(), 3, v.data(), 3);
        EXPECT_EQ(rank, c.rank) << c.tol;
        EXPECT_NEAR(s(0), 1.0, 1e-14);
        // The product uses v.transpose(), so v returns with the right singular vectors as columns,
        // not already transposed.
        EXPECT_LT((u * s.asDiagonal() * v.transpose() - a0).norm(), 1e-14);
    }
}

TEST(LinearSolvers, ComplexRefinedSolve) {
    using C = std::complex<double>;
    Eigen::MatrixXcd a(3, 3);
    a << C(2, 1), C(0, -1), C(1, 0),  //
        C(1, 0), C(3, 0), C(0, 2),    //
        C(0, 1), C(1, 1), C(4, -1);
    const Eigen::VectorXcd xk = (Eigen::VectorXcd(3) << C(1, 1), C(-2, 0), C(0, 3)).finished();
    Eigen::MatrixXcd fact(3, 3);
    std::vector<int> ipiv(3);
    // The refined solve takes both the original matrix and these factors with their pivots, so the
    // factorization has to come first.
    NUMLIB_LU_FACTOR_COMPLEX(3, a.data(), 3, fact.data(), 3, ipiv.data());
    EXPECT_EQ(numlib_status(), 0);
    for (int itrans : {1, 2}) {
        // Option 2 is the plain transpose, without conjugation; an adjoint here would give a
        // different system.
        const Eigen::MatrixXcd op = itrans == 1 ? a : Eigen::MatrixXcd(a.transpose());
        const Eigen::VectorXcd b = op * xk;
        Eigen::VectorXcd x(3), r(3);
        NUMLIB_SOLVE_REFINED_COMPLEX(3, a.data(), 3, fact.data(), 3, ipiv.data(), b.data(),
                                     itrans, x.data(), r.data());
        EXPECT_EQ(numlib_status(), 0);
        EXPECT_LT((x - xk).norm(), 1e-14);
        EXPECT_LT(r.norm(), 1e-14);
        // Fixes the sign of the returned residual: op x - b, not b - op x.
        EXPECT_LT((r - (op * x - b)).norm(), 1e-15);
    }
}

}  // namespace
}  // namespace ardvane::numlib
