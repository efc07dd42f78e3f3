#pragma once
// Dense and banded linear solvers over LAPACK.
//
// Matrices are stored column by column with a leading dimension (lda, ldfact ...), of which
// the routines use the leading n (or m) rows. Pivot indices are 1-based, as LAPACK writes
// them. Every factorisation copies its input first (a and fact may be the same array with the
// same leading dimension: the factorisation is then made in place); every solve copies b into
// x and solves there, one right-hand side per call, leaving b unchanged.
//
// Each routine sets NUMLIB_STATUS (numlib_state.hpp): 0 on success, else the INFO of the
// LAPACK routine that failed (negative: an illegal argument; positive: a zero pivot U(i,i)
// or the order of the first leading minor that is not positive definite). They neither print
// nor stop.
#include <complex>

namespace ardvane::numlib {

// LU with partial pivoting: fact := L and U of a, ipiv := pivots (n entries).
void NUMLIB_LU_FACTOR(int n, const double* a, int lda, double* fact, int ldfact, int* ipiv);
// Solves A x = b with the factors of NUMLIB_LU_FACTOR; itrans = 2 solves A^T x = b.
void NUMLIB_LU_SOLVE(int n, const double* fact, int ldfact, const int* ipiv, const double* b,
                     int itrans, double* x);
// Factorise a copy of a and solve (itrans = 2: A^T x = b). x := b first; the solve runs
// only when the factorisation succeeded, so a singular matrix leaves x = b.
void NUMLIB_SOLVE_IPATH(int n, const double* a, int lda, const double* b, int itrans, double* x);
// As NUMLIB_SOLVE_IPATH in single precision.
void NUMLIB_SOLVE_SINGLE(int n, const float* a, int lda, const float* b, int itrans, float* x);
// Factorise a copy of a and solve A x = b; a singular matrix leaves x untouched.
void NUMLIB_SOLVE(int n, const double* a, int lda, const double* b, double* x);

// Symmetric positive-definite band matrix in LAPACK's upper band storage: kd codiagonals
// above the diagonal, element (i, j) in row kd+1+i-j of column j; leading dimensions >= kd+1.
void NUMLIB_BAND_CHOLESKY_FACTOR(int n, const double* a, int lda, int kd, double* fact,
                                 int ldfact);
void NUMLIB_BAND_CHOLESKY_SOLVE(int n, const double* fact, int ldfact, int kd, const double* b,
                                double* x);

// General band matrix, LU with partial pivoting in place (LAPACK's general band storage):
// kl codiagonals below and ku above the diagonal, element (i, j) in row kl+ku+1+i-j of column j,
// rows 1..kl of every column free for the fill-in; ldfact >= 2 kl + ku + 1. For a band matrix
// the factors are those of the full LU with partial pivoting. Solve with band_lu_solve_many
// (small_kernels.hpp).
void NUMLIB_BAND_LU_FACTOR(int n, int kl, int ku, double* fact, int ldfact, int* ipiv);

// Cholesky A = U^T U; only the upper triangle of fact is overwritten, the strictly lower
// triangle keeps the copied values.
void NUMLIB_CHOLESKY_FACTOR(int n, const double* a, int lda, double* fact, int ldfact);
void NUMLIB_CHOLESKY_SOLVE(int n, const double* fact, int ldfact, const double* b, double* x);

// Symmetric indefinite (Bunch-Kaufman, upper triangle); ipiv in LAPACK's block encoding.
void NUMLIB_SYM_FACTOR(int n, const double* a, int lda, double* fact, int ldfact, int* ipiv);
void NUMLIB_SYM_SOLVE(int n, const double* fact, int ldfact, const int* ipiv, const double* b,
                      double* x);

// QR with column pivoting of the m x n matrix a into fact (R on and above the diagonal,
// Householder vectors below) and tau (min(m, n) scalars). jpvt (n entries) is input and
// output: a nonzero entry fixes its column at the front, 0 leaves it free; on return jpvt(j)
// is the column of a placed at position j. `pivot` and `work` are not read: pivoting is always on.
void NUMLIB_QR_PIVOTED(int m, int n, const double* a, int lda, int pivot, int* jpvt, double* fact,
                       int ldfact, double* tau, const double* work = nullptr);

// inv := the inverse of a; when a is singular the status is the factorisation's INFO and inv
// holds the LU factors.
void NUMLIB_INVERT(int n, const double* a, int lda, double* inv, int ldinv);

// Numerical rank by singular values of a (destroyed): s (min(m, n) values, descending), u
// (m x m), v (n x n, the right singular vectors in its columns). rank = min(m, n) when
// s(k)/s(1) >= tol, else the number of s(i) >= tol s(1) (at least 1); 0 for a zero matrix.
// Does not set the status. `ignored` is not read.
void NUMLIB_SVD_RANK(int m, int n, double* a, int lda, int ignored, double tol, int& rank,
                     double* s, double* u, int ldu, double* v, int ldv);

// The full symmetric inverse of a symmetric positive-definite matrix.
void NUMLIB_CHOLESKY_INVERT(int n, const double* a, int lda, double* inv, int ldinv);

// Complex LU and its refined solve: itrans = 1 solves A x = b, any other value A^T x = b;
// r := op(A) x - b, the residual of the system solved.
void NUMLIB_LU_FACTOR_COMPLEX(int n, const std::complex<double>* a, int lda,
                              std::complex<double>* fact, int ldfact, int* ipiv);
void NUMLIB_SOLVE_REFINED_COMPLEX(int n, const std::complex<double>* a, int lda,
                                  const std::complex<double>* fact, int ldfact, const int* ipiv,
                                  const std::complex<double>* b, int itrans,
                                  std::complex<double>* x, std::complex<double>* r);
// Factorise, solve and refine iteratively: itrans = 1 solves A x = b, any other value A^T x = b.
void NUMLIB_SOLVE_REFINED(int n, const double* a, int lda, const double* b, int itrans,
                          double* x);
// Factorise a copy by NUMLIB_SYM_FACTOR's method and solve; x is written only on success.
void NUMLIB_SOLVE_SYMMETRIC(int n, const double* a, int lda, const double* b, double* x);

}  // namespace ardvane::numlib
