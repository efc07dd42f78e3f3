#pragma once
// Pieces of the eigensolutions shared by the system eigenanalysis and the structure
// eigenanalysis at start-up (internal to eigen/).
#include "core/types.hpp"

namespace ardvane::body { struct body_type; }

namespace ardvane::eigen {

// A body's mass, damping and stiffness in its own coordinates (n_tot x n_tot each, zero
// outside what is set): M = [[MRR, MQR^T], [MQR, MQQ]] (MRR through its upper triangle),
// C and K only in the elastic block (CQQ, KQQ). The reference rows carry no damping or
// stiffness of the body's own: only added matrices, loads and constraints restrain them.
void body_own_matrices(const body::body_type& b, Eigen::Ref<MatX> M, Eigen::Ref<MatX> C, Eigen::Ref<MatX> K);

// inv := K^-1 (n x n). A K that is singular, or singular to working precision (1-norm
// condition number 1/eps or more: a free rigid-body motion, a floating body without mooring),
// has no inverse: the message "*** ERROR *** Eigenanalysis: the stiffness matrix is singular;
// no modes computed" is written and false returned.
bool invert_stiffness(const MatX& K, MatX& inv);

// Eigenvalues mu = 1/lambda and right eigenvectors of the first-order form of
// (lambda^2 M + lambda C + K) phi = 0 with the inverse stiffness Kinv:
//     Q = [[0, I], [-Kinv M, -Kinv C]],   Q [lambda phi; phi] = mu [lambda phi; phi],
// as the expert driver returns them (wr, wi: 2n values; vr: 2n x 2n, a conjugate pair in two
// columns, real part first, the member with positive imaginary part first). A failure of the
// driver is reported on the standard output ("*** WARNING: Eigenvalue solution may be
// incorrect, INFO: ") and its results are used as they are.
void first_order_eigen(const MatX& M, const MatX& C, const MatX& Kinv, VecX& wr, VecX& wi, MatX& vr);

// Eigenvalues mu = 1/omega^2 of Q (Kinv M, n x n) and their eigenvectors, turned into lambda =
// sqrt(-1/mu) (+i omega for a real positive mu), by increasing |lambda|, each with its
// eigenvector (n rows). A zero mu (a coordinate without mass) is no mode. False, with no modes,
// when the solver fails (it reports the failure).
bool undamped_eigen(const MatX& Q, Eigen::VectorXcd& lambda, Eigen::MatrixXcd& vec);

}  // namespace ardvane::eigen
