#pragma once
// Eigenvalue routines over LAPACK and the index sort.
//
// Complex values are std::complex<double> (real part, then imaginary part); a complex array
// with leading dimension ld holds column j from element j*ld on. Routines set NUMLIB_STATUS.
#include <complex>

namespace ardvane::numlib {

// All eigenvalues and right eigenvectors of the real n x n matrix a (not modified), ordered by
// decreasing modulus: lam(0..n-1), and the eigenvector of lam(j) in column j of vec (n rows,
// leading dimension ldvec >= n). A complex-conjugate pair stays together, positive imaginary
// part first, with conjugate eigenvectors; ties of modulus keep LAPACK's order. Eigenvectors
// keep LAPACK's normalisation (Euclidean length 1, largest component real). On a failure of
// the solver, prints "*** ERROR in solving eigenvalue problem" on the standard output, sets
// the status to LAPACK's INFO and leaves lam and vec untouched.
void NUMLIB_EIGEN_GENERAL(int n, const double* a, int lda, std::complex<double>* lam,
                          std::complex<double>* vec, int ldvec);

// All eigenvalues and right eigenvectors of the real n x n matrix a (not modified) by LAPACK's
// expert driver with balancing (permute and scale), unsorted: wr, wi (n each) and vr (n x n,
// leading dimension ldvr) as DGEEVX returns them (a complex pair in two columns, real part
// first, the member with positive imaginary part first). No condition numbers: nothing reads
// them, and for the eigenvectors they cost more than the eigensolution (the results are the
// same without). Returns DGEEVX's INFO (also the status); no message.
int NUMLIB_EIGEN_EXPERT(int n, const double* a, int lda, double* wr, double* wi, double* vr, int ldvr);

// perm(0..n-1) := the 1-based indices of x in ascending order ('A' or 'a') or descending order
// (any other letter). The sort is stable. x is not modified; `ignored` is not read.
void NUMLIB_SORT_INDEX(char order, int n, const double* x, int ignored, int* perm);

// Eigenvalues only, by the real Schur form, ordered as by NUMLIB_EIGEN_GENERAL.
void NUMLIB_EIGENVALUES_SCHUR(int n, const double* a, int lda, std::complex<double>* lam);

// Eigenvalues only of the symmetric n x n matrix a (upper triangle read, not modified), in
// ascending order: w(0..n-1).
void NUMLIB_EIGENVALUES_SYMMETRIC(int n, const double* a, int lda, double* w);

// Complex general matrix: eigenvalues w and right eigenvectors vr (leading dimension n), as
// LAPACK returns them (unsorted). No message.
void NUMLIB_EIGEN_COMPLEX(int n, const std::complex<double>* a, int lda, std::complex<double>* w,
                          std::complex<double>* vr);

// A z = lambda B z for symmetric a and symmetric positive-definite b (upper triangles read):
// w in decreasing order, column j of z (leading dimension ldz) the eigenvector of w(j),
// scaled to Euclidean length 1.
void NUMLIB_EIGEN_SYMMETRIC(int n, const double* a, int lda, const double* b, int ldb, double* w,
                            double* z, int ldz);

// Complex general matrix, eigenvalues only, by decreasing modulus (stable).
void NUMLIB_EIGENVALUES_COMPLEX(int n, const std::complex<double>* a, int lda,
                                std::complex<double>* w);

}  // namespace ardvane::numlib
