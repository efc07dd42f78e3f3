#pragma once
// Small dense linear algebra of the plug-ins over LAPACK (the wave body's and the gearbox's
// orientation updates solve a 4 x 4 system in every update with LINALG_LU_SOLVE).
//
// Matrices are stored column by column, each with its own leading dimension (at least the
// rows in use); pivots are 1-based, as LAPACK writes them. Every routine first copies what
// LAPACK would overwrite (a work copy, or the caller's output matrix, addressed with its own
// leading dimension throughout), so the caller's inputs stay as they are; a solve copies b
// into x and solves there, one right-hand side per call.
//
// Each routine leaves a status in linalg_state().LINALG_STATUS: 0 on success, the INFO of the
// LAPACK routine that failed (positive: LAPACK's failure index, such as the first zero pivot
// or the order of the first leading minor that is not positive definite), or -k when the
// routine's own k-th argument is a negative order or a leading dimension below the rows in
// use (then nothing is touched and LAPACK is not called). Nothing prints, nothing stops: the
// caller reads the status. Work storage lives for one call: LINALG_LU_SOLVE of order 8 or
// less works in fixed local arrays and never allocates; the others allocate per call (an
// allocation failure follows the plug-ins' stop rule). A plug-in using these links LAPACK.
#include <complex>

namespace ardvane::plugins {

using linalg_complex = std::complex<double>;

struct LinalgState {
    int LINALG_STATUS = 0;
};
LinalgState& linalg_state();
void reset_linalg_state();

// ---- LU -------------------------------------------------------------------------------------
// x := op(A)^-1 b, op(A) = A^T for trans 2, A for any other value. The solve runs whatever the
// factorisation reports: an exactly singular A gives non-finite x, and the status is the
// factorisation's INFO (else the solve's). When b and A are the same storage, A itself is
// factorised in place and is left holding its LU factors.
void LINALG_LU_SOLVE(int n, const double* A, int lda, const double* b, int trans, double* x);
// The same in single precision.
void LINALG_SOLVE_SINGLE(int n, const float* A, int lda, const float* b, int trans, float* x);
// F := the LU factors of A, with their pivots.
void LINALG_LU_FACTOR(int n, const double* A, int lda, double* F, int ldf, int* pivots);
// x := op(A)^-1 b from the factors of LINALG_LU_FACTOR (trans as in LINALG_LU_SOLVE).
void LINALG_LU_FACTORED_SOLVE(int n, const double* F, int ldf, const int* pivots, const double* b, int trans,
                              double* x);
// x := A^-1 b; when the factorisation fails x is left unchanged.
void LINALG_SOLVE(int n, const double* A, int lda, const double* b, double* x);
// Ainv := A^-1; a singular A leaves its LU factors in Ainv.
void LINALG_INVERT(int n, const double* A, int lda, double* Ainv, int ldinv);
// x := op(A)^-1 b with one step of iterative refinement; op(A) = A for trans 1, A^T for any
// other value (the other way round from LINALG_LU_SOLVE). Stops after a failed factorisation.
void LINALG_SOLVE_REFINED(int n, const double* A, int lda, const double* b, int trans, double* x);

// ---- Complex LU -----------------------------------------------------------------------------
void LINALG_LU_FACTOR_COMPLEX(int n, const linalg_complex* A, int lda, linalg_complex* F, int ldf, int* pivots);
// x := op(A)^-1 b from the factors F of A, refined against A; r := op(A) x - b. op as in
// LINALG_SOLVE_REFINED.
void LINALG_SOLVE_COMPLEX_REFINED(int n, const linalg_complex* A, int lda, const linalg_complex* F, int ldf,
                                  const int* pivots, const linalg_complex* b, int trans, linalg_complex* x,
                                  linalg_complex* r);

// ---- Symmetric --------------------------------------------------------------------------------
// Upper Cholesky factor F of a positive-definite A (the strict lower triangle of F keeps the
// copy of A).
void LINALG_CHOLESKY_FACTOR(int n, const double* A, int lda, double* F, int ldf);
void LINALG_CHOLESKY_SOLVE(int n, const double* F, int ldf, const double* b, double* x);
// Band Cholesky of a positive-definite band matrix in LAPACK's upper band storage: kd
// diagonals above the main one, element (i, j) in row kd + 1 + i - j of column j (kd + 1 rows
// of each column are copied).
void LINALG_BAND_CHOLESKY_FACTOR(int n, const double* AB, int ldab, int kd, double* F, int ldf);
void LINALG_BAND_CHOLESKY_SOLVE(int n, const double* F, int ldf, int kd, const double* b, double* x);
// F := the full symmetric inverse of a positive-definite A.
void LINALG_CHOLESKY_INVERT(int n, const double* A, int lda, double* F, int ldf);
// Symmetric indefinite (Bunch-Kaufman, upper triangle) factors and their solve.
void LINALG_SYM_FACTOR(int n, const double* A, int lda, double* F, int ldf, int* pivots);
void LINALG_SYM_SOLVE(int n, const double* F, int ldf, const int* pivots, const double* b, double* x);
// x := A^-1 b for a symmetric indefinite A, factorised in a work copy; the status is the
// factorisation's.
void LINALG_SYM_SOLVE_COPY(int n, const double* A, int lda, const double* b, double* x);

// ---- Rank-revealing -------------------------------------------------------------------------
// F := the QR factorisation with column pivoting of the m x n matrix A (R on and above the
// diagonal, Householder vectors below), tau its min(m, n) scalars; jpvt (n entries) in: a
// nonzero entry fixes its column at the front, out: the column of A at each position.
void LINALG_QR_PIVOTED(int m, int n, const double* A, int lda, int ignored, int* jpvt, double* F, int ldf,
                       double* tau);
// Singular values S (min(m, n), descending), U (m x m) and V (n x n, the right singular vectors
// in its columns) of the m x n matrix A, and its numerical rank: min(m, n) when the smallest
// value over the largest exceeds tol, else the number of leading values S(j) with
// S(j)/S(1) >= tol; 0 for a zero matrix, and 0 when the decomposition fails.
void LINALG_SVD_RANK(int m, int n, const double* A, int lda, int ignored, double tol, int& rank, double* S,
                     double* U, int ldu, double* V, int ldv);

}  // namespace ardvane::plugins
