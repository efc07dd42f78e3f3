#include "eigen/modal_solution.hpp"

#include "core/messages.hpp"
#include "numlib/eigen_solvers.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::eigen {

bool invert_stiffness(const MatX& K, MatX& inv) {
    const int n = static_cast<int>(K.rows());
    inv.resize(n, n);
    numlib::NUMLIB_INVERT(n, K.data(), std::max(n, 1), inv.data(), std::max(n, 1));
    if (numlib::numlib_status() == 0) return true;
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

}  // namespace ardvane::eigen
