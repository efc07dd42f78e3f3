#include "eigen/modal_solution.hpp"

#include <limits>

#include "body/body.hpp"
#include "core/messages.hpp"
#include "numlib/eigen_solvers.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::eigen {

void body_own_matrices(const body::body_type& b, Eigen::Ref<MatX> M, Eigen::Ref<MatX> C, Eigen::Ref<MatX> K) {
    const int nr = b.NR, nq = b.NQ;
    M.topLeftCorner(nr, nr) = b.MRR.selfadjointView<Eigen::Upper>();
    M.topRightCorner(nr, nq) = b.MQR.transpose();
    M.bottomLeftCorner(nq, nr) = b.MQR;
    M.bottomRightCorner(nq, nq) = b.MQQ;
    C.bottomRightCorner(nq, nq) = b.CQQ;
    K.bottomRightCorner(nq, nq) = b.KQQ;
}

bool invert_stiffness(const MatX& K, MatX& inv) {
    const int n = static_cast<int>(K.rows());
    inv.resize(n, n);
    numlib::NUMLIB_INVERT(n, K.data(), std::max(n, 1), inv.data(), std::max(n, 1));
    // A stiffness singular to working precision: a free motion of a structure in node
    // coordinates leaves rounding-level pivots instead of exact zeros, and an inverse of
    // condition eps^-1 or worse has no correct digit (the same test as LAPACK's expert
    // solvers: the reciprocal condition number, here exact in the 1-norm, below eps).
    const auto norm1 = [](const MatX& a) { return a.size() ? a.cwiseAbs().colwise().sum().maxCoeff() : 0.0; };
    if (numlib::numlib_status() == 0 &&
        norm1(K) * norm1(inv) * std::numeric_limits<double>::epsilon() < 1.0)  // false for a NaN
        return true;
    core::message("*** ERROR *** Eigenanalysis: the stiffness matrix is singular; no modes computed");
    return false;
}

void first_order_eigen(const MatX& M, const MatX& C, const MatX& Kinv, VecX& wr, VecX& wi, MatX& vr) {
    const int n = static_cast<int>(M.rows()), n2 = 2 * n;
    MatX Q = MatX::Zero(n2, n2);
    Q.bottomLeftCorner(n, n).noalias() = -(Kinv * M);
    Q.bottomRightCorner(n, n).noalias() = -(Kinv * C);
    Q.topRightCorner(n, n).setIdentity();
    wr.resize(n2);
    wi.resize(n2);
    vr.resize(n2, n2);
    const int info = numlib::NUMLIB_EIGEN_EXPERT(n2, Q.data(), std::max(n2, 1), wr.data(), wi.data(), vr.data(),
                                                 std::max(n2, 1));
    if (info != 0)
        core::stdout_line("*** WARNING: Eigenvalue solution may be incorrect, INFO: " + platform::format_I(info, 4));
}

bool undamped_eigen(const MatX& Q, Eigen::VectorXcd& lambda, Eigen::MatrixXcd& vec) {
    using cplx = std::complex<double>;
    const int n = static_cast<int>(Q.rows());
    Eigen::VectorXcd mu(n);
    vec.resize(n, n);
    numlib::NUMLIB_EIGEN_GENERAL(n, Q.data(), std::max(n, 1), mu.data(), vec.data(), std::max(n, 1));
    if (numlib::numlib_status() != 0) {
        lambda.resize(0);
        vec.resize(0, 0);
        return false;
    }
    // By decreasing |mu|: zeros come last.
    int m = n;
    while (m > 0 && mu(m - 1) == cplx(0.0, 0.0)) --m;
    lambda.resize(m);
    for (int i = 0; i < m; ++i) {
        cplx q = cplx(-1.0, 0.0) / mu(i);
        if (q.imag() == 0.0) q.imag(0.0);  // +0: a real positive mu gives +i omega
        lambda(i) = std::sqrt(q);
    }
    vec.conservativeResize(n, m);
    return true;
}

}  // namespace ardvane::eigen
