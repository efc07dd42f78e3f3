#pragma once
// Pieces of the eigensolutions shared by the system eigenanalysis and the structure
// eigenanalysis at start-up (internal to eigen/).
#include "core/types.hpp"

namespace ardvane::eigen {

// inv := K^-1 (n x n). A singular K (a free rigid-body motion, a floating body without
// mooring) has no inverse: the message "*** ERROR *** Eigenanalysis: the stiffness matrix is
// singular; no modes computed" is written and false returned.
bool invert_stiffness(const MatX& K, MatX& inv);

// Eigenvalues mu = 1/lambda and right eigenvectors of the first-order form of
// (lambda^2 M + lambda C + K) phi = 0 with the inverse stiffness Kinv:
//     Q = [[0, I], [-Kinv M, -Kinv C]],   Q [lambda phi; phi] = mu [lambda phi; phi],
// as the expert driver returns them (wr, wi: 2n values; vr: 2n x 2n, a conjugate pair in two
// columns, real part first, the member with positive imaginary part first). A failure of the
// driver is reported on the standard output ("*** WARNING: Eigenvalue solution may be
// incorrect, INFO: ") and its results are used as they are.
void first_order_eigen(const MatX& M, const MatX& C, const MatX& Kinv, VecX& wr, VecX& wi, MatX& vr);

}  // namespace ardvane::eigen
