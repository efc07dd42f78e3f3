/*
 * Solves, factorises and inverts dense, banded and symmetric systems through LAPACK, on
 * column-major arrays. The usual path is to check the dimensions, copy the input to where LAPACK
 * may overwrite it, run the factorisation and then solve in x, which starts as a copy of b. The
 * outcome goes to one status shared by the process: zero for success, minus an argument position
 * for refused dimensions, positive for a numerical failure such as a zero pivot. The next call
 * overwrites it, so it has to be read between a factorisation and the solve that uses its factors.
 */
#include "plugins/common/linalg.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "numlib/lapack.hpp"

namespace ardvane::plugins {

namespace {

constexpr int ONE = 1;
constexpr int QUERY = -1;                    // workspace length of a workspace query
constexpr int SMALL = 8;                     // LINALG_LU_SOLVE works in local arrays up to this order
constexpr std::size_t L = 1;                 // hidden length of a one-letter argument
const linalg_complex C_ONE(1.0), C_MINUS_ONE(-1.0);

int& status() { return linalg_state().LINALG_STATUS; }

// A negative order, a negative band width or a leading dimension below the rows in use: the
// status is minus the argument's position in the routine's own list, and the routine returns
// without touching anything (LAPACK would end the process on it).
bool refused(bool bad, int position) {
    // The status is written on a refusal only; a passed check leaves the previous value until
    // LAPACK's result replaces it.
    if (bad) status() = -position;
    return bad;
}
bool bad_order(int n, int position) { return refused(n < 0, position); }
// LAPACK wants a leading dimension of at least 1 even for an empty matrix, so n = 0 with ld = 0 is
// refused as well.
bool bad_ld(int ld, int rows, int position) { return refused(ld < std::max(rows, 1), position); }

// The leading m rows of n columns from src (leading dimension lds) to dst (ldd); nothing when
// they are the same storage.
template <class T>
void copy_block(int m, int n, const T* src, int lds, T* dst, int ldd) {
    using Matrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
    // Equal pointers mean the caller wants the work done in place; the data is then taken to be
    // laid out with the destination's leading dimension already.
    if (m <= 0 || n <= 0 || src == dst) return;
    Eigen::Map<Matrix, 0, Eigen::OuterStride<>>(dst, m, n, Eigen::OuterStride<>(ldd)) =
        Eigen::Map<const Matrix, 0, Eigen::OuterStride<>>(src, m, n, Eigen::OuterStride<>(lds));
}

// x := b (n values).
template <class T>
void copy_vector(int n, const T* b, T* x) {
    // memmove, because b and x may overlap.
    if (n > 0 && b != x) std::memmove(x, b, static_cast<std::size_t>(n) * sizeof(T));
}

// The letter of op(A): the LU routines take 2 for the transpose, the refined ones 1 for A.
char lu_letter(int trans) { return trans == 2 ? 'T' : 'N'; }
// The two conventions agree on 1 (A) and 2 (transpose) but not elsewhere: 0 gives 'N' for the LU
// routines and 'T' here, so the two functions are not interchangeable.
char refined_letter(int trans) { return trans == 1 ? 'N' : 'T'; }

// A work matrix of n columns of n rows (leading dimension at least 1) and n pivots for one call.
struct square_work {
    // Declared first because the vectors below are sized from it, and members are initialised in
    // declaration order.
    int ld;
    std::vector<double> copy;
    std::vector<int> pivots;
    explicit square_work(int n)
        : ld(std::max(n, 1)), copy(static_cast<std::size_t>(ld) * static_cast<std::size_t>(ld)),
          pivots(static_cast<std::size_t>(ld)) {}
};

// Runs `call(work, lwork)` once as a workspace query and once with the workspace LAPACK asked
// for; returns the INFO of the last call made.
template <class Call>
int with_workspace(Call call) {
    // With a length of -1 LAPACK computes nothing and just writes the best workspace length into
    // the first work element, so a single double is enough for the query.
    double optimal = 0.0;
    const int info = call(&optimal, QUERY);
    if (info != 0) return info;
    const int lwork = numlib::workspace_length(optimal);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    return call(work.data(), lwork);
}

// These overloads let lu_solve pick the precision from the pointer type.
void getrf(const int* n, double* a, const int* lda, int* ipiv, int* info) { dgetrf_(n, n, a, lda, ipiv, info); }
void getrf(const int* n, float* a, const int* lda, int* ipiv, int* info) { sgetrf_(n, n, a, lda, ipiv, info); }
void getrs(const char* t, const int* n, const double* a, const int* lda, const int* ipiv, double* b, const int* ldb,
           int* info) {
    dgetrs_(t, n, &ONE, a, lda, ipiv, b, ldb, info, L);
}
void getrs(const char* t, const int* n, const float* a, const int* lda, const int* ipiv, float* b, const int* ldb,
           int* info) {
    sgetrs_(t, n, &ONE, a, lda, ipiv, b, ldb, info, L);
}

// LU solve in double or single precision: the solve runs whatever the factorisation reports.
template <class T>
void lu_solve(int n, const T* A, int lda, const T* b, int trans, T* x) {
    if (bad_order(n, 1) || bad_ld(lda, n, 3)) return;
    const char letter = lu_letter(trans);
    T local_copy[SMALL * SMALL];
    int local_pivots[SMALL];
    std::vector<T> heap_copy;
    std::vector<int> heap_pivots;
    // Up to order 8 the 64-element matrix and the pivots stay on the stack, which spares small,
    // frequent solves an allocation; order 9 is the first to use the heap.
    const bool small = n <= SMALL;
    if (!small) heap_pivots.resize(static_cast<std::size_t>(n));
    int* pivots = small ? local_pivots : heap_pivots.data();
    const int ldx = std::max(n, 1);
    copy_vector(n, b, x);  // first: b may be A's storage
    T* work;
    int ldw;
    if (static_cast<const void*>(b) == static_cast<const void*>(A)) {
        // The caller's b is A's storage: A is factorised where it stands.
        work = const_cast<T*>(A);
        // The factors overwrite A here, so its own leading dimension must be kept. x already holds
        // the right-hand side, which was A's first n values.
        ldw = lda;
    } else {
        if (!small) heap_copy.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
        work = small ? local_copy : heap_copy.data();
        ldw = ldx;
        copy_block(n, n, A, lda, work, ldw);
    }
    // Two variables, because the solve sets its own INFO to zero on success and would erase a zero
    // pivot reported by the factorisation.
    int factor_info = 0, solve_info = 0;
    getrf(&n, work, &ldw, pivots, &factor_info);
    getrs(&letter, &n, work, &ldw, pivots, x, &ldx, &solve_info);
    // The factorisation's report takes precedence. When it is positive, x has still been written
    // and may hold infinities or NaN, so the status must be tested before x is used.
    status() = factor_info != 0 ? factor_info : solve_info;
}

}  // namespace

LinalgState& linalg_state() {
    static LinalgState s;
    return s;
}

void reset_linalg_state() { linalg_state() = LinalgState{}; }

// ---- LU -------------------------------------------------------------------------------------

void LINALG_LU_SOLVE(int n, const double* A, int lda, const double* b, int trans, double* x) {
    lu_solve(n, A, lda, b, trans, x);
}

void LINALG_SOLVE_SINGLE(int n, const float* A, int lda, const float* b, int trans, float* x) {
    lu_solve(n, A, lda, b, trans, x);
}

// Leaves both triangles in F and the row exchanges in pivots; LINALG_LU_FACTORED_SOLVE needs the
// two together and unchanged. When F is A, lda and ldf must be equal, since nothing is copied.
void LINALG_LU_FACTOR(int n, const double* A, int lda, double* F, int ldf, int* pivots) {
    if (bad_order(n, 1) || bad_ld(lda, n, 3) || bad_ld(ldf, n, 5)) return;
    copy_block(n, n, A, lda, F, ldf);
    dgetrf_(&n, &n, F, &ldf, pivots, &status());
}

// Does not look at how the factorisation ended, and replaces its status with that of the solve.
// One factorisation serves repeated solves, as F and pivots are only read.
void LINALG_LU_FACTORED_SOLVE(int n, const double* F, int ldf, const int* pivots, const double* b, int trans,
                              double* x) {
    if (bad_order(n, 1) || bad_ld(ldf, n, 3)) return;
    const char letter = lu_letter(trans);
    const int ldx = std::max(n, 1);
    copy_vector(n, b, x);
    dgetrs_(&letter, &n, &ONE, F, &ldf, pivots, x, &ldx, &status(), L);
}

// Unlike LINALG_LU_SOLVE, this stops at a zero pivot before b is copied, so x keeps its old
// contents when the matrix is singular. A itself is preserved because a copy is factorised.
void LINALG_SOLVE(int n, const double* A, int lda, const double* b, double* x) {
    if (bad_order(n, 1) || bad_ld(lda, n, 3)) return;
    square_work w(n);
    copy_block(n, n, A, lda, w.copy.data(), w.ld);
    dgetrf_(&n, &n, w.copy.data(), &w.ld, w.pivots.data(), &status());
    if (status() != 0) return;
    // Kept apart from the status: this solve can report nothing but a bad argument, so the status
    // stays that of the factorisation.
    int info = 0;
    copy_vector(n, b, x);
    dgetrs_("N", &n, &ONE, w.copy.data(), &w.ld, w.pivots.data(), x, &w.ld, &info, L);
}

// Ainv serves first as the storage of the factors and is then turned into the inverse in place.
// After a positive status it holds the factors, not an inverse.
void LINALG_INVERT(int n, const double* A, int lda, double* Ainv, int ldinv) {
    if (bad_order(n, 1) || bad_ld(lda, n, 3) || bad_ld(ldinv, n, 5)) return;
    std::vector<int> pivots(static_cast<std::size_t>(std::max(n, 1)));
    copy_block(n, n, A, lda, Ainv, ldinv);
    dgetrf_(&n, &n, Ainv, &ldinv, pivots.data(), &status());
    if (status() != 0) return;
    // The returned INFO is not needed: a positive one would mean a zero pivot, which the test
    // above has already excluded.
    with_workspace([&](double* work, int lwork) {
        int info = 0;
        dgetri_(&n, Ainv, &ldinv, pivots.data(), work, &lwork, &info);
        return info;
    });
}

// The refinement measures the residual against the original A and b, so the factors go into a copy
// and x must not share storage with b, which has to survive the first solve.
void LINALG_SOLVE_REFINED(int n, const double* A, int lda, const double* b, int trans, double* x) {
    if (bad_order(n, 1) || bad_ld(lda, n, 3)) return;
    const char letter = refined_letter(trans);
    square_work w(n);
    copy_block(n, n, A, lda, w.copy.data(), w.ld);
    int& info = status();
    dgetrf_(&n, &n, w.copy.data(), &w.ld, w.pivots.data(), &info);
    if (info != 0) return;
    copy_vector(n, b, x);
    dgetrs_(&letter, &n, &ONE, w.copy.data(), &w.ld, w.pivots.data(), x, &w.ld, &info, L);
    if (info != 0) return;
    std::vector<double> work(3 * static_cast<std::size_t>(w.ld));
    std::vector<int> iwork(static_cast<std::size_t>(w.ld));
    // Error bounds that dgerfs insists on returning; they are not passed on.
    double ferr = 0.0, berr = 0.0;
    dgerfs_(&letter, &n, &ONE, A, &lda, w.copy.data(), &w.ld, w.pivots.data(), b, &w.ld, x, &w.ld, &ferr, &berr,
            work.data(), iwork.data(), &info, L);
}

// ---- Complex LU -----------------------------------------------------------------------------

void LINALG_LU_FACTOR_COMPLEX(int n, const linalg_complex* A, int lda, linalg_complex* F, int ldf, int* pivots) {
    if (bad_order(n, 1) || bad_ld(lda, n, 3) || bad_ld(ldf, n, 5)) return;
    copy_block(n, n, A, lda, F, ldf);
    zgetrf_(&n, &n, F, &ldf, pivots, &status());
}

// Takes the original A as well as the factors that LINALG_LU_FACTOR_COMPLEX made of it: F gives
// the first solution, A the residuals that improve it. For that reason b must stay intact while x
// is written. 'T' is the plain transpose, without conjugation.
void LINALG_SOLVE_COMPLEX_REFINED(int n, const linalg_complex* A, int lda, const linalg_complex* F, int ldf,
                                  const int* pivots, const linalg_complex* b, int trans, linalg_complex* x,
                                  linalg_complex* r) {
    if (bad_order(n, 1) || bad_ld(lda, n, 3) || bad_ld(ldf, n, 5)) return;
    const char letter = refined_letter(trans);
    const int ldx = std::max(n, 1);
    int& info = status();
    copy_vector(n, b, x);
    zgetrs_(&letter, &n, &ONE, F, &ldf, pivots, x, &ldx, &info, L);
    if (info != 0) return;
    std::vector<linalg_complex> work(2 * static_cast<std::size_t>(ldx));
    std::vector<double> rwork(static_cast<std::size_t>(ldx));
    double ferr = 0.0, berr = 0.0;
    zgerfs_(&letter, &n, &ONE, A, &lda, F, &ldf, pivots, b, &ldx, x, &ldx, &ferr, &berr, work.data(), rwork.data(),
            &info, L);
    // r := op(A) x - b, with the op of the solve.
    copy_vector(n, b, r);
    // r holds b on entry, so the product computes 1 * op(A) x + (-1) * b. If the first solve
    // fails, the return above leaves r unwritten.
    zgemv_(&letter, &n, &n, &C_ONE, A, &lda, x, &ONE, &C_MINUS_ONE, r, &ONE, L);
}

// ---- Symmetric --------------------------------------------------------------------------------

void LINALG_CHOLESKY_FACTOR(int n, const double* A, int lda, double* F, int ldf) {
    // Only the upper triangle is used, but the whole square is copied, so below its diagonal F
    // keeps A's values and not zeros. A positive status k says that the leading block of order k
    // is not positive definite.
    if (bad_order(n, 1) || bad_ld(lda, n, 3) || bad_ld(ldf, n, 5)) return;
    copy_block(n, n, A, lda, F, ldf);
    dpotrf_("U", &n, F, &ldf, &status(), L);
}

void LINALG_CHOLESKY_SOLVE(int n, const double* F, int ldf, const double* b, double* x) {
    if (bad_order(n, 1) || bad_ld(ldf, n, 3)) return;
    const int ldx = std::max(n, 1);
    copy_vector(n, b, x);
    dpotrs_("U", &n, &ONE, F, &ldf, x, &ldx, &status(), L);
}

void LINALG_BAND_CHOLESKY_FACTOR(int n, const double* AB, int ldab, int kd, double* F, int ldf) {
    // The band width is tested before kd + 1 is used as a row count. Upper band storage keeps
    // element (i, j) in row kd + 1 + i - j of column j, counted from 1: with kd = 1 the diagonal
    // is in row 2 and the entries above it in row 1.
    if (bad_order(n, 1) || refused(kd < 0, 4) || bad_ld(ldab, kd + 1, 3) || bad_ld(ldf, kd + 1, 6)) return;
    copy_block(kd + 1, n, AB, ldab, F, ldf);
    dpbtrf_("U", &n, &kd, F, &ldf, &status(), L);
}

void LINALG_BAND_CHOLESKY_SOLVE(int n, const double* F, int ldf, int kd, const double* b, double* x) {
    if (bad_order(n, 1) || refused(kd < 0, 4) || bad_ld(ldf, kd + 1, 3)) return;
    const int ldx = std::max(n, 1);
    copy_vector(n, b, x);
    dpbtrs_("U", &n, &kd, &ONE, F, &ldf, x, &ldx, &status(), L);
}

void LINALG_CHOLESKY_INVERT(int n, const double* A, int lda, double* F, int ldf) {
    if (bad_order(n, 1) || bad_ld(lda, n, 3) || bad_ld(ldf, n, 5)) return;
    copy_block(n, n, A, lda, F, ldf);
    dpotrf_("U", &n, F, &ldf, &status(), L);
    if (status() != 0) return;
    dpotri_("U", &n, F, &ldf, &status(), L);
    // dpotri fills just the upper triangle, so each element above the diagonal is mirrored below
    // it; for n = 3 these are (0,1), (0,2) and (1,2). The index is widened to long before the
    // multiplication.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < j; ++i) F[j + static_cast<long>(i) * ldf] = F[i + static_cast<long>(j) * ldf];
}

// For symmetric matrices that need not be positive definite. A negative entry in pivots marks a 2
// x 2 diagonal block, so the array must reach LINALG_SYM_SOLVE with its signs intact.
void LINALG_SYM_FACTOR(int n, const double* A, int lda, double* F, int ldf, int* pivots) {
    if (bad_order(n, 1) || bad_ld(lda, n, 3) || bad_ld(ldf, n, 5)) return;
    copy_block(n, n, A, lda, F, ldf);
    status() = with_workspace([&](double* work, int lwork) {
        int info = 0;
        dsytrf_("U", &n, F, &ldf, pivots, work, &lwork, &info, L);
        return info;
    });
}

void LINALG_SYM_SOLVE(int n, const double* F, int ldf, const int* pivots, const double* b, double* x) {
    if (bad_order(n, 1) || bad_ld(ldf, n, 3)) return;
    const int ldx = std::max(n, 1);
    copy_vector(n, b, x);
    dsytrs_("U", &n, &ONE, F, &ldf, pivots, x, &ldx, &status(), L);
}

void LINALG_SYM_SOLVE_COPY(int n, const double* A, int lda, const double* b, double* x) {
    if (bad_order(n, 1) || bad_ld(lda, n, 3)) return;
    square_work w(n);
    // The dimensions passed here cannot be refused, since w.ld is at least n, so the status tested
    // next does come from this factorisation. If it is not zero, x is left as it was.
    LINALG_SYM_FACTOR(n, A, lda, w.copy.data(), w.ld, w.pivots.data());
    if (status() != 0) return;
    int info = 0;
    copy_vector(n, b, x);
    dsytrs_("U", &n, &ONE, w.copy.data(), &w.ld, w.pivots.data(), x, &w.ld, &info, L);
}

// ---- Rank-revealing -------------------------------------------------------------------------

void LINALG_QR_PIVOTED(int m, int n, const double* A, int lda, int /*ignored*/, int* jpvt, double* F, int ldf,
                       double* tau) {
    // jpvt is input as well as output: a nonzero entry moves that column to the front before
    // pivoting starts, so the caller must set it, with zeros for columns that may move freely.
    if (bad_order(m, 1) || bad_order(n, 2) || bad_ld(lda, m, 4) || bad_ld(ldf, m, 8)) return;
    copy_block(m, n, A, lda, F, ldf);
    status() = with_workspace([&](double* work, int lwork) {
        int info = 0;
        dgeqp3_(&m, &n, F, &ldf, jpvt, tau, work, &lwork, &info);
        return info;
    });
}

void LINALG_SVD_RANK(int m, int n, const double* A, int lda, int /*ignored*/, double tol, int& rank, double* S,
                     double* U, int ldu, double* V, int ldv) {
    // Set before the checks, so that a refused call or a failed decomposition also reports rank 0.
    rank = 0;
    if (bad_order(m, 1) || bad_order(n, 2) || bad_ld(lda, m, 4) || bad_ld(ldu, m, 10) || bad_ld(ldv, n, 12)) return;
    const int k = std::min(m, n);
    const int ldc = std::max(m, 1);
    // dgesvd destroys its input, hence the copy. U must have room for m columns and V for n,
    // because the full orthogonal matrices are asked for.
    std::vector<double> copy(static_cast<std::size_t>(ldc) * static_cast<std::size_t>(std::max(n, 1)));
    copy_block(m, n, A, lda, copy.data(), ldc);
    // The minimum workspace, without a query: for m = 3 and n = 2, k is 2 and the length is the
    // largest of 9, 10 and 1, which is 10.
    int lwork = std::max({3 * k + std::max(m, n), 5 * k, 1});
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgesvd_("A", "A", &m, &n, copy.data(), &ldc, S, U, &ldu, V, &ldv, work.data(), &lwork, &status(), L, L);
    if (status() != 0) return;
    // DGESVD returns V^T: V's columns are to hold the right singular vectors.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < j; ++i) std::swap(V[i + static_cast<long>(j) * ldv], V[j + static_cast<long>(i) * ldv]);
    // k is tested first because S has no first element when a dimension is zero; the second test
    // protects the divisions below.
    if (k == 0 || S[0] == 0.0) return;  // a zero matrix has rank 0
    // Singular values come in descending order, so if the smallest passes, they all do and the
    // rank is full.
    if (S[k - 1] / S[0] > tol) {
        rank = k;
        return;
    }
    // Counts on from the largest value, whose ratio is 1. With S = 10, 1, 0.001 and tol = 0.01 the
    // ratios are 1, 0.1 and 0.0001, so the rank becomes 2. A ratio equal to tol still counts.
    rank = 1;
    while (rank < k && S[rank] / S[0] >= tol) ++rank;
}

}  // namespace ardvane::plugins
