/*
 * Solves and factorises dense, band and symmetric systems, and inverts dense matrices, usually by
 * handing LAPACK a copy of the caller's matrix, since its routines work in place. One group keeps
 * the factors in caller arrays for later solves; the other factorises in workspaces held by
 * numlib_state(). Outcomes go through the shared NUMLIB_STATUS, which a later call overwrites, so
 * it has to be read after each step. A solve relies on a factorisation that ended with status 0
 * and on the same pivots, triangle and band width.
 */
#include "numlib/linear_solvers.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "numlib/lapack.hpp"
#include "numlib/numlib_state.hpp"
#include "numlib/work.hpp"

namespace ardvane::numlib {

namespace {

int& status() { return numlib_state().NUMLIB_STATUS; }

using detail::copy_columns;
using detail::copy_vector;
using detail::grow;
using detail::illegal_ld;

// itrans 2 asks for the transposed system here, while normal_if_one() takes every value but 1 as
// transposed. The two differ for other values: 0 gives "N" here and "T" there.
const char* trans_if_two(int itrans) { return itrans == 2 ? "T" : "N"; }
const char* normal_if_one(int itrans) { return itrans == 1 ? "N" : "T"; }

const int ONE = 1;

}  // namespace

// A positive status i means that the pivot U(i,i) is exactly zero: the factors are complete, but a
// solve with them would divide by zero. ipiv is 1-based, as LAPACK leaves it.
void NUMLIB_LU_FACTOR(int n, const double* a, int lda, double* fact, int ldfact, int* ipiv) {
    if (illegal_ld(lda, n)) return;
    int info = 0;
    copy_columns(n, n, a, lda, fact, ldfact);
    if (n != 0) dgetrf_(&n, &n, fact, &ldfact, ipiv, &info);
    status() = info;
}

void NUMLIB_LU_SOLVE(int n, const double* fact, int ldfact, const int* ipiv, const double* b,
                     int itrans, double* x) {
    int info = 0;
    copy_vector(n, b, x);
    if (n != 0) dgetrs_(trans_if_two(itrans), &n, &ONE, fact, &ldfact, ipiv, x, &n, &info, 1);
    status() = info;
}

namespace {

// Factorise a copy of a (leading dimension lda) and, when that succeeds, solve in x := b.
template <class T, class Getrf, class Getrs>
void solve_copy(int n, const T* a, int lda, const T* b, int itrans, T* x, std::vector<T>& work_v,
                Getrf getrf, Getrs getrs) {
    // Done before the checks, so x holds b when the leading dimension is rejected or the matrix
    // turns out singular.
    copy_vector(n, b, x);
    if (illegal_ld(lda, n)) return;
    NumlibState& s = numlib_state();
    int info = 0;
    if (n != 0) {
        // The copy keeps the leading dimension lda, so it takes lda * n elements. The product is
        // formed in long because it can pass the range of int: 50000 * 50000 is 2500000000.
        T* work = grow(work_v, static_cast<long>(std::max(lda, 1)) * std::max(n, 1));
        int* piv = grow(s.work_pivots, n);
        copy_columns(n, n, a, lda, work, lda);
        getrf(&n, &n, work, &lda, piv, &info);
        if (info == 0) getrs(trans_if_two(itrans), &n, &ONE, work, &lda, piv, x, &n, &info, 1);
    }
    s.NUMLIB_STATUS = info;
}

}  // namespace

namespace {

// LU with partial pivoting of a tiny system (n <= 8) on the stack, solved in x := b; the
// status as LAPACK's: 0, or the first zero pivot (1-based), x then left at b. For the 4 x 4
// systems of every body update, a LAPACK call costs far more than the arithmetic.
constexpr int tiny_order = 8;
// The right-hand side goes through the elimination with the matrix, so neither multipliers nor a
// pivot list are kept. For rows (0, 2), (4, 1) and b = (2, 6) the rows are exchanged, then v[1] =
// 2 / 2 = 1 and v[0] = (6 - 1) / 4 = 1.25.
void solve_tiny(int n, const double* a, int lda, const double* b, int itrans, double* x) {
    double m[tiny_order][tiny_order];  // m[i][j] = A(i, j), or A(j, i) for the transposed system
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            m[i][j] = itrans == 2 ? a[j + static_cast<long>(i) * lda]
                                  : a[i + static_cast<long>(j) * lda];
    double v[tiny_order];
    for (int i = 0; i < n; ++i) v[i] = x[i] = b[i];
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::abs(m[i][k]) > std::abs(m[p][k])) p = i;
        if (m[p][k] == 0.0) {
            numlib_state().NUMLIB_STATUS = k + 1;
            return;
        }
        if (p != k) {
            for (int j = 0; j < n; ++j) std::swap(m[k][j], m[p][j]);
            std::swap(v[k], v[p]);
        }
        // Column k below the diagonal is not cleared, as its old values take no part in later
        // arithmetic.
        for (int i = k + 1; i < n; ++i) {
            const double l = m[i][k] / m[k][k];
            for (int j = k + 1; j < n; ++j) m[i][j] -= l * m[k][j];
            v[i] -= l * v[k];
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = v[i];
        for (int j = i + 1; j < n; ++j) s -= m[i][j] * v[j];
        v[i] = s / m[i][i];
    }
    for (int i = 0; i < n; ++i) x[i] = v[i];
    numlib_state().NUMLIB_STATUS = 0;
}

}  // namespace

void NUMLIB_SOLVE_IPATH(int n, const double* a, int lda, const double* b, int itrans, double* x) {
    // Orders 1 to 8 stay on the stack. n = 0 and a leading dimension below n are left to
    // solve_copy(), which deals with both.
    if (n >= 1 && n <= tiny_order && lda >= n) {
        solve_tiny(n, a, lda, b, itrans, x);
        return;
    }
    solve_copy(n, a, lda, b, itrans, x, numlib_state().work_matrix, dgetrf_, dgetrs_);
}

void NUMLIB_SOLVE_SINGLE(int n, const float* a, int lda, const float* b, int itrans, float* x) {
    solve_copy(n, a, lda, b, itrans, x, numlib_state().work_single, sgetrf_, sgetrs_);
}

void NUMLIB_SOLVE(int n, const double* a, int lda, const double* b, double* x) {
    if (illegal_ld(lda, n)) return;
    NumlibState& s = numlib_state();
    int info = 0;
    if (n != 0) {
        double* work = grow(s.work_matrix, static_cast<long>(std::max(n, 1)) * std::max(n, 1));
        int* piv = grow(s.work_pivots, n);
        copy_columns(n, n, a, lda, work, n);
        dgetrf_(&n, &n, work, &n, piv, &info);
        if (info == 0) {
            int info_solve = 0;
            // Unlike in solve_copy(), x is written only after a successful factorisation; for a
            // singular matrix it keeps what the caller had in it.
            copy_vector(n, b, x);
            dgetrs_("N", &n, &ONE, work, &n, piv, x, &n, &info_solve, 1);
        }
    }
    s.NUMLIB_STATUS = info;
}

void NUMLIB_BAND_CHOLESKY_FACTOR(int n, const double* a, int lda, int kd, double* fact,
                                 int ldfact) {
    if (illegal_ld(lda, kd + 1)) return;
    int info = 0;
    // Upper band storage: A(i,j), 0-based, sits in row kd + i - j of column j, so the diagonal is
    // row kd. For kd = 2, A(3,4) is in row 1. Hence kd + 1 rows are copied, not n.
    copy_columns(kd + 1, n, a, lda, fact, ldfact);
    if (n != 0) dpbtrf_("U", &n, &kd, fact, &ldfact, &info, 1);
    status() = info;
}

void NUMLIB_BAND_CHOLESKY_SOLVE(int n, const double* fact, int ldfact, int kd, const double* b,
                                double* x) {
    int info = 0;
    copy_vector(n, b, x);
    if (n != 0) dpbtrs_("U", &n, &kd, &ONE, fact, &ldfact, x, &n, &info, 1);
    status() = info;
}

// Works on the caller's array itself: fact comes in holding the band, with A(i,j), 0-based, in row
// kl + ku + i - j, below kl rows of room for fill. For kl = 1 and ku = 2 that makes 5 rows with
// the diagonal in row 3.
void NUMLIB_BAND_LU_FACTOR(int n, int kl, int ku, double* fact, int ldfact, int* ipiv) {
    if (illegal_ld(ldfact, 2 * kl + ku + 1)) return;
    int info = 0;
    if (n != 0) dgbtrf_(&n, &n, &kl, &ku, fact, &ldfact, ipiv, &info);
    status() = info;
}

void NUMLIB_CHOLESKY_FACTOR(int n, const double* a, int lda, double* fact, int ldfact) {
    if (illegal_ld(lda, n)) return;
    int info = 0;
    copy_columns(n, n, a, lda, fact, ldfact);
    // Only the upper triangle becomes the factor; below the diagonal fact keeps what was copied
    // from a. A positive status i means the leading minor of order i is not positive definite.
    if (n != 0) dpotrf_("U", &n, fact, &ldfact, &info, 1);
    status() = info;
}

void NUMLIB_CHOLESKY_SOLVE(int n, const double* fact, int ldfact, const double* b, double* x) {
    int info = 0;
    copy_vector(n, b, x);
    if (n != 0) dpotrs_("U", &n, &ONE, fact, &ldfact, x, &n, &info, 1);
    status() = info;
}

namespace {

// DSYTRF with a workspace query.
int sym_factor(int n, double* fact, int ldfact, int* ipiv) {
    NumlibState& s = numlib_state();
    int info = 0;
    int lwork = -1;
    double query = 0.0;
    dsytrf_("U", &n, fact, &ldfact, ipiv, &query, &lwork, &info, 1);
    if (info != 0) return info;
    lwork = workspace_length(query);
    double* work = grow(s.work_lapack, lwork);
    dsytrf_("U", &n, fact, &ldfact, ipiv, work, &lwork, &info, 1);
    return info;
}

}  // namespace

void NUMLIB_SYM_FACTOR(int n, const double* a, int lda, double* fact, int ldfact, int* ipiv) {
    if (illegal_ld(lda, n)) return;
    int info = 0;
    copy_columns(n, n, a, lda, fact, ldfact);
    if (n != 0) info = sym_factor(n, fact, ldfact, ipiv);
    status() = info;
}

void NUMLIB_SYM_SOLVE(int n, const double* fact, int ldfact, const int* ipiv, const double* b,
                      double* x) {
    int info = 0;
    copy_vector(n, b, x);
    if (n != 0) dsytrs_("U", &n, &ONE, fact, &ldfact, ipiv, x, &n, &info, 1);
    status() = info;
}

// jpvt is read as well as written: a nonzero entry moves that column to the front, zero leaves it
// free to be pivoted. On return jpvt(j) is the 1-based original column now at place j. With m or n
// zero nothing but the status is set.
void NUMLIB_QR_PIVOTED(int m, int n, const double* a, int lda, int /*pivot*/, int* jpvt,
                       double* fact, int ldfact, double* tau, const double* /*work*/) {
    if (illegal_ld(lda, m)) return;
    NumlibState& s = numlib_state();
    int info = 0;
    if (m != 0 && n != 0) {
        copy_columns(m, n, a, lda, fact, ldfact);
        int lwork = -1;
        double query = 0.0;
        dgeqp3_(&m, &n, fact, &ldfact, jpvt, tau, &query, &lwork, &info);
        if (info == 0) {
            lwork = workspace_length(query);
            double* work = grow(s.work_lapack, lwork);
            dgeqp3_(&m, &n, fact, &ldfact, jpvt, tau, work, &lwork, &info);
        }
    }
    s.NUMLIB_STATUS = info;
}

void NUMLIB_INVERT(int n, const double* a, int lda, double* inv, int ldinv) {
    if (illegal_ld(lda, n)) return;
    NumlibState& s = numlib_state();
    int info = 0;
    if (n != 0) {
        copy_columns(n, n, a, lda, inv, ldinv);
        int* piv = grow(s.work_pivots, n);
        dgetrf_(&n, &n, inv, &ldinv, piv, &info);
        if (info == 0) {
            // info_inv stays apart from the status: dgetri_ would report a zero pivot, and dgetrf_
            // has already ruled that out. After a failed factorisation inv holds the factors, not
            // an inverse.
            int lwork = -1, info_inv = 0;
            double query = 0.0;
            dgetri_(&n, inv, &ldinv, piv, &query, &lwork, &info_inv);
            lwork = workspace_length(query);
            double* work = grow(s.work_lapack, lwork);
            dgetri_(&n, inv, &ldinv, piv, work, &lwork, &info_inv);
        }
    }
    s.NUMLIB_STATUS = info;
}

void NUMLIB_SVD_RANK(int m, int n, double* a, int lda, int /*ignored*/, double tol, int& rank,
                     double* s, double* u, int ldu, double* v, int ldv) {
    NumlibState& st = numlib_state();
    const int k = std::min(m, n);
    rank = 0;
    if (k <= 0) return;
    // The smallest workspace DGESVD accepts, taken without a query: m = 10 and n = 3 give k = 3
    // and max(9 + 10, 15) = 19.
    int lwork = std::max(3 * k + std::max(m, n), 5 * k);
    double* work = grow(st.work_lapack, lwork);
    int info = 0;
    // a is passed without a copy and its contents are lost. s comes back in descending order,
    // which the rank tests below rely on.
    dgesvd_("A", "A", &m, &n, a, &lda, s, u, &ldu, v, &ldv, work, &lwork, &info, 1, 1);
    // v holds V^T: transpose its n x n block so that the columns are the right singular vectors.
    for (int j = 0; j < n; ++j) {
        for (int i = j + 1; i < n; ++i) {
            std::swap(v[i + static_cast<long>(j) * ldv], v[j + static_cast<long>(i) * ldv]);
        }
    }
    if (s[0] == 0.0) return;  // a zero matrix has rank 0
    // When the smallest singular value passes the relative limit, the rank is full. Otherwise
    // values are counted against tol * s[0]: for s = (10, 1, 1e-9) and tol = 1e-6 the limit is
    // 1e-5 and the rank 2.
    if (s[k - 1] / s[0] >= tol) {
        rank = k;
        return;
    }
    rank = 1;
    for (int i = 1; i < k; ++i) {
        if (s[i] >= tol * s[0]) ++rank;
    }
}

void NUMLIB_CHOLESKY_INVERT(int n, const double* a, int lda, double* inv, int ldinv) {
    if (illegal_ld(lda, n)) return;
    int info = 0;
    if (n != 0) {
        copy_columns(n, n, a, lda, inv, ldinv);
        dpotrf_("U", &n, inv, &ldinv, &info, 1);
        if (info == 0) {
            dpotri_("U", &n, inv, &ldinv, &info, 1);
            // Mirrors the upper triangle, the only one DPOTRI fills, over the elements of a that
            // the copy left below the diagonal.
            for (int j = 0; j < n; ++j) {
                for (int i = j + 1; i < n; ++i) {
                    inv[i + static_cast<long>(j) * ldinv] = inv[j + static_cast<long>(i) * ldinv];
                }
            }
        }
    }
    status() = info;
}

void NUMLIB_LU_FACTOR_COMPLEX(int n, const std::complex<double>* a, int lda,
                              std::complex<double>* fact, int ldfact, int* ipiv) {
    if (illegal_ld(lda, n)) return;
    int info = 0;
    copy_columns(n, n, a, lda, fact, ldfact);
    if (n != 0) zgetrf_(&n, &n, fact, &ldfact, ipiv, &info);
    status() = info;
}

// fact and ipiv must be the factorisation of this same a: the first solve uses the factors, while
// refinement measures its residual with a. r is not touched for n = 0 or when the first solve
// reports an error.
void NUMLIB_SOLVE_REFINED_COMPLEX(int n, const std::complex<double>* a, int lda,
                                  const std::complex<double>* fact, int ldfact, const int* ipiv,
                                  const std::complex<double>* b, int itrans,
                                  std::complex<double>* x, std::complex<double>* r) {
    NumlibState& s = numlib_state();
    int info = 0;
    const char* trans = normal_if_one(itrans);
    copy_vector(n, b, x);
    if (n != 0) {
        zgetrs_(trans, &n, &ONE, fact, &ldfact, ipiv, x, &n, &info, 1);
        if (info != 0) {
            s.NUMLIB_STATUS = info;
            return;
        }
        std::complex<double>* work = grow(s.work_complex, 2L * n);
        double* bounds = grow(s.work_vector, 2L + n);  // ferr, berr, real workspace
        zgerfs_(trans, &n, &ONE, a, &lda, fact, &ldfact, ipiv, b, &n, x, &n, &bounds[0],
                &bounds[1], work, bounds + 2, &info, 1);
        const std::complex<double> alpha(1.0, 0.0), beta(-1.0, 0.0);
        copy_vector(n, b, r);
        // ZGEMV forms alpha op(A) x + beta r; with r loaded with b and beta = -1 the result is
        // op(A) x - b, the opposite sign to the usual b - op(A) x.
        zgemv_(trans, &n, &n, &alpha, a, &lda, x, &ONE, &beta, r, &ONE, 1);
    }
    s.NUMLIB_STATUS = info;
}

void NUMLIB_SOLVE_REFINED(int n, const double* a, int lda, const double* b, int itrans,
                          double* x) {
    if (illegal_ld(lda, n)) return;
    NumlibState& s = numlib_state();
    int info = 0;
    if (n != 0) {
        const char* trans = normal_if_one(itrans);
        double* work = grow(s.work_matrix, static_cast<long>(n) * n);
        int* piv = grow(s.work_pivots, 2L * n);  // pivots, then the integer workspace
        copy_columns(n, n, a, lda, work, n);
        dgetrf_(&n, &n, work, &n, piv, &info);
        if (info != 0) {
            s.NUMLIB_STATUS = info;
            return;
        }
        copy_vector(n, b, x);
        dgetrs_(trans, &n, &ONE, work, &n, piv, x, &n, &info, 1);
        if (info != 0) {
            s.NUMLIB_STATUS = info;
            return;
        }
        double* rwork = grow(s.work_vector, 2L + 3L * n);  // ferr, berr, workspace
        // The caller's a, with its own lda, serves for the residual; the packed factors in work,
        // with leading dimension n, for the corrections. piv + n keeps the integer workspace clear
        // of the pivots still being read.
        dgerfs_(trans, &n, &ONE, a, &lda, work, &n, piv, b, &n, x, &n, &rwork[0], &rwork[1],
                rwork + 2, piv + n, &info, 1);
    }
    s.NUMLIB_STATUS = info;
}

void NUMLIB_SOLVE_SYMMETRIC(int n, const double* a, int lda, const double* b, double* x) {
    if (illegal_ld(lda, n)) return;
    NumlibState& s = numlib_state();
    int info = 0;
    if (n != 0) {
        double* work = grow(s.work_matrix, static_cast<long>(n) * n);
        int* piv = grow(s.work_pivots, n);
        copy_columns(n, n, a, lda, work, n);
        // Only the upper triangle takes part, so whatever a holds below the diagonal has no effect
        // on x.
        info = sym_factor(n, work, n, piv);
        if (info == 0) {
            int info_solve = 0;
            copy_vector(n, b, x);
            dsytrs_("U", &n, &ONE, work, &n, piv, x, &n, &info_solve, 1);
        }
    }
    s.NUMLIB_STATUS = info;
}

}  // namespace ardvane::numlib
