#include "numlib/eigen_solvers.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::numlib {
namespace {

using C = std::complex<double>;
using Eigen::MatrixXcd;
using Eigen::MatrixXd;
using Eigen::VectorXcd;

struct Spectrum {
    VectorXcd lam;
    MatrixXcd vec;
};

Spectrum eig(const MatrixXd& a) {
    const int n = static_cast<int>(a.rows());
    Spectrum s{VectorXcd(n), MatrixXcd(n, n)};
    NUMLIB_EIGEN_GENERAL(n, a.data(), n, s.lam.data(), s.vec.data(), n);
    return s;
}

// Every column is an eigenvector of its eigenvalue, of unit length.
void expect_eigenpairs(const MatrixXd& a, const Spectrum& s) {
    for (int j = 0; j < s.lam.size(); ++j) {
        const VectorXcd v = s.vec.col(j);
        EXPECT_NEAR(v.norm(), 1.0, 1e-14) << j;
        EXPECT_LT((a.cast<C>() * v - s.lam(j) * v).norm(), 1e-13) << j;
    }
}

TEST(EigenGeneral, DiagonalMatrixByDecreasingModulus) {
    const MatrixXd a = Eigen::Vector3d(1.0, -3.0, 2.0).asDiagonal();
    const MatrixXd copy = a;
    const Spectrum s = eig(a);
    EXPECT_EQ(numlib_status(), 0);
    EXPECT_EQ(a, copy);
    EXPECT_EQ(s.lam(0), C(-3, 0));
    EXPECT_EQ(s.lam(1), C(2, 0));
    EXPECT_EQ(s.lam(2), C(1, 0));
    const int unit[] = {1, 2, 0};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(std::abs(s.vec(unit[j], j)), 1.0);
        EXPECT_EQ(s.vec.col(j).imag().norm(), 0.0);
    }
}

TEST(EigenGeneral, RotationGeneratorGivesPlusMinusI) {
    MatrixXd a(2, 2);
    a << 0, -1, 1, 0;
    const Spectrum s = eig(a);
    EXPECT_NEAR(std::abs(s.lam(0) - C(0, 1)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(s.lam(1) - C(0, -1)), 0.0, 1e-15);
    EXPECT_EQ(s.vec.col(1), s.vec.col(0).conjugate());
    expect_eigenpairs(a, s);
}

TEST(EigenGeneral, PairsStayWholeAndRealVectorsStayReal) {
    // Real eigenvalue 5 and the pair 1 +- 2i: order 5, 1+2i, 1-2i.
    MatrixXd a = MatrixXd::Zero(3, 3);
    a(0, 0) = 1;
    a(0, 1) = -2;
    a(1, 0) = 2;
    a(1, 1) = 1;
    a(2, 2) = 5;
    Spectrum s = eig(a);
    EXPECT_NEAR(std::abs(s.lam(0) - C(5, 0)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(s.lam(1) - C(1, 2)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(s.lam(2) - C(1, -2)), 0.0, 1e-14);
    EXPECT_EQ(s.vec.col(0).imag().norm(), 0.0);
    expect_eigenpairs(a, s);

    // Ties of modulus: a real eigenvalue sqrt(5) beside the pair 1 +- 2i (modulus sqrt(5)),
    // a repeated eigenvalue 3 (twice), -3, and a second pair 3i, -3i; similarity by a full
    // matrix so that LAPACK sees no structure. Every eigenvalue appears once with its own
    // eigenvector.
    MatrixXd d = MatrixXd::Zero(8, 8);
    d(0, 0) = 1, d(0, 1) = -2, d(1, 0) = 2, d(1, 1) = 1;  // 1 +- 2i
    d(2, 2) = std::sqrt(5.0);
    d(3, 3) = 3, d(4, 4) = 3, d(5, 5) = -3;
    d(6, 7) = -3, d(7, 6) = 3;  // +- 3i
    MatrixXd t = MatrixXd::Identity(8, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) t(i, j) += 0.1 * std::sin(1.0 + i + 3.0 * j);
    const MatrixXd b = t * d * t.inverse();
    s = eig(b);
    EXPECT_EQ(numlib_status(), 0);
    expect_eigenpairs(b, s);
    std::vector<C> expected = {C(3, 0), C(3, 0), C(-3, 0), C(0, 3), C(0, -3),
                               C(1, 2), C(1, -2), C(std::sqrt(5.0), 0)};
    for (int j = 0; j < 8; ++j) {
        if (j > 0) {
            EXPECT_LE(std::abs(s.lam(j)), std::abs(s.lam(j - 1)) + 1e-12);
        }
        if (s.lam(j).imag() > 0.0) {  // pair: positive imaginary part first, partner next
            EXPECT_EQ(s.lam(j + 1), std::conj(s.lam(j)));
            EXPECT_EQ(s.vec.col(j + 1), s.vec.col(j).conjugate());
        }
        // Remove the matching expected value: each appears exactly once.
        auto it = std::find_if(expected.begin(), expected.end(),
                               [&](const C& e) { return std::abs(e - s.lam(j)) < 1e-10; });
        ASSERT_NE(it, expected.end()) << s.lam(j);
        expected.erase(it);
    }
}

TEST(EigenGeneral, FailureLeavesOutputsAndPrintsOnce) {
    const MatrixXd a = MatrixXd::Identity(2, 2);
    VectorXcd lam = VectorXcd::Constant(2, C(7, 7));
    MatrixXcd vec = MatrixXcd::Constant(2, 2, C(8, 8));
    std::vector<std::string> out;
    core::message_state().capture_stdout = &out;
    // A leading dimension below the order is refused the way LAPACK refuses it.
    NUMLIB_EIGEN_GENERAL(2, a.data(), 1, lam.data(), vec.data(), 2);
    core::message_state().capture_stdout = nullptr;
    EXPECT_LT(numlib_status(), 0);
    EXPECT_EQ(out, std::vector<std::string>{"*** ERROR in solving eigenvalue problem"});
    EXPECT_EQ(lam, VectorXcd::Constant(2, C(7, 7)));
    EXPECT_EQ(vec, MatrixXcd::Constant(2, 2, C(8, 8)));
}

TEST(EigenGeneral, SchurEigenvaluesMatch) {
    MatrixXd a(3, 3);
    a << 1, -2, 0.3, 2, 1, 0.1, 0, 0.2, 5;
    const Spectrum s = eig(a);
    VectorXcd lam(3);
    NUMLIB_EIGENVALUES_SCHUR(3, a.data(), 3, lam.data());
    EXPECT_EQ(numlib_status(), 0);
    EXPECT_LT((lam - s.lam).norm(), 1e-13);
}

// The second-difference matrix tridiag(-1, 2, -1) of order n has the eigenvalues
// 2 - 2 cos(k pi / (n + 1)), k = 1..n, ascending; only the upper triangle is read.
TEST(EigenGeneral, SymmetricEigenvaluesOfTheSecondDifference) {
    const int n = 7;
    MatrixXd a = MatrixXd::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        a(i, i) = 2.0;
        if (i + 1 < n) a(i, i + 1) = -1.0;
        if (i + 1 < n) a(i + 1, i) = 99.0;  // lower triangle not read
    }
    std::vector<double> w(n);
    NUMLIB_EIGENVALUES_SYMMETRIC(n, a.data(), n, w.data());
    EXPECT_EQ(numlib_status(), 0);
    const double pi = std::acos(-1.0);
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(w[k - 1], 2.0 - 2.0 * std::cos(k * pi / (n + 1)), 1e-14);
}

TEST(SortIndex, AscendingDescendingAndStable) {
    const std::vector<double> x = {3, 1, 2, 5};
    std::vector<int> perm(4);
    NUMLIB_SORT_INDEX('A', 4, x.data(), 0, perm.data());
    EXPECT_EQ(perm, (std::vector<int>{2, 3, 1, 4}));
    for (char order : {'D', 'z'}) {
        NUMLIB_SORT_INDEX(order, 4, x.data(), 0, perm.data());
        EXPECT_EQ(perm, (std::vector<int>{4, 1, 3, 2}));
    }
    EXPECT_EQ(x, (std::vector<double>{3, 1, 2, 5}));
    const std::vector<double> ties = {2, 1, 2, 1};
    NUMLIB_SORT_INDEX('a', 4, ties.data(), 0, perm.data());
    EXPECT_EQ(perm, (std::vector<int>{2, 4, 1, 3}));
    EXPECT_EQ(numlib_status(), 0);
}

TEST(EigenComplexAndSymmetric, OfferedRoutines) {
    // Complex: a Hermitian matrix has real eigenvalues; check A v = w v.
    MatrixXcd a(2, 2);
    a << C(2, 0), C(0, 1), C(0, -1), C(2, 0);  // eigenvalues 1 and 3
    VectorXcd w(2);
    MatrixXcd vr(2, 2);
    NUMLIB_EIGEN_COMPLEX(2, a.data(), 2, w.data(), vr.data());
    EXPECT_EQ(numlib_status(), 0);
    for (int j = 0; j < 2; ++j) EXPECT_LT((a * vr.col(j) - w(j) * vr.col(j)).norm(), 1e-14);
    NUMLIB_EIGENVALUES_COMPLEX(2, a.data(), 2, w.data());
    EXPECT_NEAR(std::abs(w(0) - C(3, 0)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(w(1) - C(1, 0)), 0.0, 1e-14);

    // Generalised symmetric: two masses on springs, K z = w M z; decreasing order, unit vectors.
    MatrixXd k(2, 2), m(2, 2);
    k << 2, -1, -1, 1;
    m << 1, 0, 0, 1;
    Eigen::Vector2d ev;
    MatrixXd z(2, 2);
    NUMLIB_EIGEN_SYMMETRIC(2, k.data(), 2, m.data(), 2, ev.data(), z.data(), 2);
    EXPECT_EQ(numlib_status(), 0);
    EXPECT_NEAR(ev(0), (3 + std::sqrt(5.0)) / 2, 1e-14);
    EXPECT_NEAR(ev(1), (3 - std::sqrt(5.0)) / 2, 1e-14);
    for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR(z.col(j).norm(), 1.0, 1e-15);
        EXPECT_LT((k * z.col(j) - ev(j) * m * z.col(j)).norm(), 1e-14);
    }
}

// The expert driver returns LAPACK's own layout: a conjugate pair in two columns (real part,
// imaginary part of the member with positive imaginary part first), unsorted.
TEST(EigenExpert, ConjugatePairsInLapackLayout) {
    MatrixXd a(3, 3);
    a << 0, -2, 0, 2, 0, 0, 0, 0, 5;  // eigenvalues 2i, -2i, 5
    Eigen::Vector3d wr, wi;
    MatrixXd vr(3, 3);
    ASSERT_EQ(NUMLIB_EIGEN_EXPERT(3, a.data(), 3, wr.data(), wi.data(), vr.data(), 3), 0);
    int pair = -1;
    for (int j = 0; j < 3; ++j)
        if (wi(j) > 0.0) pair = j;
    ASSERT_GE(pair, 0);
    ASSERT_LT(pair, 2);
    EXPECT_NEAR(wi(pair), 2.0, 1e-14);
    EXPECT_EQ(wi(pair + 1), -wi(pair));
    const VectorXcd v = vr.col(pair).cast<C>() + C(0, 1) * vr.col(pair + 1).cast<C>();
    EXPECT_LT((a.cast<C>() * v - C(wr(pair), wi(pair)) * v).norm(), 1e-13);
    EXPECT_LT(NUMLIB_EIGEN_EXPERT(3, a.data(), 2, wr.data(), wi.data(), vr.data(), 3), 0);
    EXPECT_LT(numlib_status(), 0);
}

}  // namespace
}  // namespace ardvane::numlib
