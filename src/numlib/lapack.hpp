/*
 * Hand-written prototypes for the Fortran routines, plus a helper that turns a workspace query
 * into an array length. Names with C linkage carry no argument types, so a wrong pointer type or a
 * left-out character length can still link and then go wrong at run time; each prototype has to
 * match its routine argument by argument. Routines with an lwork argument can be called twice:
 * with lwork = -1 they only store the best length in work[0], which workspace_length() converts
 * for the second call.
 */
#pragma once
// The Fortran LAPACK and BLAS routines the numerical library calls (reference LAPACK, gfortran
// calling convention: every argument by reference, the length of each character argument
// appended by value as size_t). Internal to src/numlib.
#include <complex>
#include <cstddef>

extern "C" {

using lapack_complex = std::complex<double>;

// Dense LU
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t);
// Overwrites the factors with the inverse, so a caller that still needs the LU has to keep its own
// copy.
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
// Needs both the untouched matrix a and its factors af: residuals come from a, corrections from
// af.
void dgerfs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const double* af, const int* ldaf, const int* ipiv, const double* b, const int* ldb,
             double* x, const int* ldx, double* ferr, double* berr, double* work, int* iwork,
             int* info, std::size_t);
// The single-precision pair takes its arguments in the same order as the double one, so one
// template can be handed either.
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void sgetrs_(const char* trans, const int* n, const int* nrhs, const float* a, const int* lda,
             const int* ipiv, float* b, const int* ldb, int* info, std::size_t);
void zgetrf_(const int* m, const int* n, lapack_complex* a, const int* lda, int* ipiv, int* info);
// For complex matrices "T" transposes without conjugating; the conjugate transpose is "C".
void zgetrs_(const char* trans, const int* n, const int* nrhs, const lapack_complex* a,
             const int* lda, const int* ipiv, lapack_complex* b, const int* ldb, int* info,
             std::size_t);
void zgerfs_(const char* trans, const int* n, const int* nrhs, const lapack_complex* a,
             const int* lda, const lapack_complex* af, const int* ldaf, const int* ipiv,
             const lapack_complex* b, const int* ldb, lapack_complex* x, const int* ldx,
             double* ferr, double* berr, lapack_complex* work, double* rwork, int* info,
             std::size_t);

// Cholesky, band Cholesky, symmetric indefinite
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             double* b, const int* ldb, int* info, std::size_t);
// Writes only the triangle named by uplo; the other half of the symmetric inverse has to be filled
// in by the caller.
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
// ab needs kl extra rows above the band for the fill that row exchanges create, hence ldab of at
// least 2 kl + ku + 1.
void dgbtrf_(const int* m, const int* n, const int* kl, const int* ku, double* ab, const int* ldab,
             int* ipiv, int* info);
void dpbtrf_(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info,
             std::size_t);
void dpbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const double* ab,
             const int* ldab, double* b, const int* ldb, int* info, std::size_t);
// Negative ipiv entries mark 2 x 2 diagonal blocks, so ipiv has to reach dsytrs_ unaltered.
void dsytrf_(const char* uplo, const int* n, double* a, const int* lda, int* ipiv, double* work,
             const int* lwork, int* info, std::size_t);
void dsytrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t);

// QR with column pivoting, singular values
void dgeqp3_(const int* m, const int* n, double* a, const int* lda, int* jpvt, double* tau,
             double* work, const int* lwork, int* info);
// Destroys a in this form, and hands back V transposed, its rows being the right singular vectors.
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, std::size_t, std::size_t);

// Eigenproblems
void dgeevx_(const char* balanc, const char* jobvl, const char* jobvr, const char* sense,
             const int* n, double* a, const int* lda, double* wr, double* wi, double* vl,
             const int* ldvl, double* vr, const int* ldvr, int* ilo, int* ihi, double* scale,
             double* abnrm, double* rconde, double* rcondv, double* work, const int* lwork,
             int* iwork, int* info, std::size_t, std::size_t, std::size_t, std::size_t);
void zgeevx_(const char* balanc, const char* jobvl, const char* jobvr, const char* sense,
             const int* n, lapack_complex* a, const int* lda, lapack_complex* w,
             lapack_complex* vl, const int* ldvl, lapack_complex* vr, const int* ldvr, int* ilo,
             int* ihi, double* scale, double* abnrm, double* rconde, double* rcondv,
             lapack_complex* work, const int* lwork, double* rwork, int* info, std::size_t,
             std::size_t, std::size_t, std::size_t);
using lapack_select2 = int (*)(const double*, const double*);
// select and bwork are used only when sort is "S".
void dgees_(const char* jobvs, const char* sort, lapack_select2 select, const int* n, double* a,
            const int* lda, int* sdim, double* wr, double* wi, double* vs, const int* ldvs,
            double* work, const int* lwork, int* bwork, int* info, std::size_t, std::size_t);
// Overwrites both matrices, b with its Cholesky factor; an info above n tells that b was not
// positive definite.
void dsygv_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a,
            const int* lda, double* b, const int* ldb, double* w, double* work, const int* lwork,
            int* info, std::size_t, std::size_t);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t, std::size_t);

// BLAS
void zgemv_(const char* trans, const int* m, const int* n, const lapack_complex* alpha,
            const lapack_complex* a, const int* lda, const lapack_complex* x, const int* incx,
            const lapack_complex* beta, lapack_complex* y, const int* incy, std::size_t);
}

namespace ardvane::numlib {

// Optimal workspace length of a LAPACK workspace query: rounded to the nearest integer
// (halves away from zero), not below 1 (LAPACK asks for at least one element).
inline int workspace_length(double query) {
    // Adding 0.5 and truncating rounds a value that is not negative: 132.9999 becomes 133.4999 and
    // then 133, where plain truncation would give 132. A query of 0 or less ends as 1.
    const double r = query < 0.0 ? 0.0 : query + 0.5;
    const int len = static_cast<int>(r);
    return len < 1 ? 1 : len;
}

}  // namespace ardvane::numlib
