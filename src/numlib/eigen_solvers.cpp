/*
 * Wraps LAPACK's dense eigenvalue routines for real, symmetric, generalized symmetric and complex
 * matrices, and sorts index lists. The drivers check sizes, copy the input because LAPACK
 * overwrites it, call the routine with lwork = -1 to learn the workspace length, call it again to
 * compute, and reorder the results where that is wanted. NUMLIB_EIGEN_GENERAL and
 * NUMLIB_EIGENVALUES_SCHUR go through order_spectrum and assemble, which turn LAPACK's separate
 * real and imaginary arrays into complex values sorted by decreasing modulus. The outcome is left
 * in the shared NUMLIB_STATUS, so callers should test it before using the outputs or calling
 * again.
 */
#include "numlib/eigen_solvers.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/messages.hpp"
#include "numlib/lapack.hpp"
#include "numlib/numlib_state.hpp"
#include "numlib/work.hpp"

namespace ardvane::numlib {

namespace {

using cplx = std::complex<double>;
using detail::copy_columns;
using detail::greater_nan_last;
using detail::illegal_ld;

// One entry of the ordered spectrum: a real eigenvalue, or a complex-conjugate pair whose
// first member (positive imaginary part) stands at LAPACK position k and the second at k + 1.
struct SpectrumUnit {
    int k;
    bool pair;
    double modulus;
};

// Groups LAPACK's eigenvalues (wr, wi) into real values and conjugate pairs and orders them by
// decreasing modulus. A pair is one unit, so a tie of moduli can never split it or take
// another eigenvalue's vector; the sort is stable, so other ties keep LAPACK's order.
std::vector<SpectrumUnit> order_spectrum(int n, const double* wr, const double* wi) {
    std::vector<SpectrumUnit> units;
    units.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The bound on k + 1 keeps a nonzero wi in the last position from claiming a partner past
        // the end. For wi = {0, 2, -2} the units are k = 0 alone and k = 1 as a pair.
        const bool pair = wi[k] != 0.0 && k + 1 < n;
        units.push_back({k, pair, std::hypot(wr[k], wi[k])});
        if (pair) ++k;  // LAPACK stores the conjugate partner next
    }
    std::stable_sort(units.begin(), units.end(), [](const SpectrumUnit& a, const SpectrumUnit& b) {
        return greater_nan_last(a.modulus, b.modulus);
    });
    return units;
}

// Writes the eigenvalues (and, when vr is given, the eigenvectors) in the order of `units`.
void assemble(int n, const std::vector<SpectrumUnit>& units, const double* wr, const double* wi,
              const double* vr, cplx* lam, cplx* vec, int ldvec) {
    // Counts output columns, not units, since a pair fills two. With wr = {1, 3, 3} and wi = {0,
    // 2, -2} the pair has modulus 3.6 and comes first: lam = 3+2i, 3-2i, 1.
    int i = 0;
    for (const SpectrumUnit& u : units) {
        const int k = u.k;
        if (!u.pair) {
            lam[i] = cplx(wr[k], 0.0);
            if (vr) {
                for (int r = 0; r < n; ++r) vec[r + static_cast<long>(i) * ldvec] = cplx(vr[r + static_cast<long>(k) * n], 0.0);
            }
            ++i;
            continue;
        }
        const double im = std::abs(wi[k]);
        lam[i] = cplx(wr[k], im);
        lam[i + 1] = cplx(wr[k], -im);
        if (vr) {
            // LAPACK: real part in column k, imaginary part in column k + 1, for the member
            // with positive imaginary part.
            const double sign = wi[k] > 0.0 ? 1.0 : -1.0;
            // Flipping vi along with the eigenvalue's sign keeps vector and value matched; the
            // partner's vector is the conjugate because the matrix is real.
            for (int r = 0; r < n; ++r) {
                const double re = vr[r + static_cast<long>(k) * n];
                const double vi = sign * vr[r + static_cast<long>(k + 1) * n];
                vec[r + static_cast<long>(i) * ldvec] = cplx(re, vi);
                vec[r + static_cast<long>(i + 1) * ldvec] = cplx(re, -vi);
            }
        }
        i += 2;
    }
}

// NUMLIB_EIGEN_EXPERT sets the status without a message, so NUMLIB_EIGEN_GENERAL calls this to
// print one. A negative info names an illegal argument's position, a positive one a failure inside
// LAPACK.
void report_failure(int info) {
    core::stdout_line("*** ERROR in solving eigenvalue problem");
    numlib_state().NUMLIB_STATUS = info;
}

// Copy of a complex matrix into a work array with leading dimension n.
std::vector<cplx> complex_copy(int n, const cplx* a, int lda) {
    std::vector<cplx> c(static_cast<std::size_t>(std::max(n, 1)) * std::max(n, 1));
    copy_columns(n, n, a, lda, c.data(), n);
    return c;
}

// ZGEEVX with balancing, no left vectors and no condition numbers, after a workspace query.
int zgeevx(const char* jobvr, int n, std::vector<cplx>& a, cplx* w, cplx* vr, int ldvr) {
    const int nn = std::max(n, 1);
    int ilo = 0, ihi = 0, info = 0, lwork = -1;
    double abnrm = 0.0;
    std::vector<double> scale(nn), rconde(nn), rcondv(nn), rwork(2 * nn);
    cplx vl_dummy, query;
    // With lwork = -1 ZGEEVX reports the wanted length in query and does not touch a, so the
    // second call still starts from the input matrix.
    zgeevx_("B", "N", jobvr, "N", &n, a.data(), &nn, w, &vl_dummy, &nn, vr, &ldvr, &ilo, &ihi,
            scale.data(), &abnrm, rconde.data(), rcondv.data(), &query, &lwork, rwork.data(),
            &info, 1, 1, 1, 1);
    if (info != 0) return info;
    lwork = workspace_length(query.real());
    std::vector<cplx> work(lwork);
    zgeevx_("B", "N", jobvr, "N", &n, a.data(), &nn, w, &vl_dummy, &nn, vr, &ldvr, &ilo, &ihi,
            scale.data(), &abnrm, rconde.data(), rcondv.data(), work.data(), &lwork, rwork.data(),
            &info, 1, 1, 1, 1);
    return info;
}

// DGEES has a selection function in its argument list but does not call it when sorting is off
// ("N"), as in NUMLIB_EIGENVALUES_SCHUR.
int select_all(const double*, const double*) { return 1; }

// The matrix copy a values-only driver works on; false (status set) for an empty matrix or
// bad sizes, reported at LAPACK's argument positions n_pos and lda_pos.
bool working_copy(int n, const double* a, int lda, int n_pos, int lda_pos,
                  std::vector<double>& work_a) {
    if (n == 0) {
        numlib_state().NUMLIB_STATUS = 0;
        return false;
    }
    if (n < 0 || lda < n) {
        report_failure(n < 0 ? -n_pos : -lda_pos);
        return false;
    }
    // The cast comes before the product: lda = n = 50000 gives 2.5e9 entries, more than a 32-bit
    // int holds. The copy keeps lda as its column stride, and LAPACK is later given the same lda.
    work_a.resize(static_cast<std::size_t>(lda) * n);
    copy_columns(n, n, a, lda, work_a.data(), lda);
    return true;
}

}  // namespace

int NUMLIB_EIGEN_EXPERT(int n, const double* a, int lda, double* wr, double* wi, double* vr, int ldvr) {
    int info = 0;
    // Sizes are tested before the allocation and copy that depend on them, n first, so a negative
    // n gives -5 whatever the leading dimensions are. With legal leading dimensions n = 0 passes
    // both branches and returns 0, the outputs untouched.
    if (n < 0 || lda < std::max(n, 1) || ldvr < std::max(n, 1)) {
        info = n < 0 ? -5 : (lda < std::max(n, 1) ? -7 : -13);  // DGEEVX's argument positions
    } else if (n > 0) {
        std::vector<double> work_a(static_cast<std::size_t>(lda) * n);
        copy_columns(n, n, a, lda, work_a.data(), lda);
        std::vector<double> scale(n), rconde(n), rcondv(n);
        std::vector<int> iwork(2 * n);
        int ilo = 0, ihi = 0, one = 1, lwork = -1;
        double abnrm = 0.0, vl_dummy = 0.0, query = 0.0;
        dgeevx_("B", "N", "V", "N", &n, work_a.data(), &lda, wr, wi, &vl_dummy, &one, vr, &ldvr, &ilo, &ihi,
                scale.data(), &abnrm, rconde.data(), rcondv.data(), &query, &lwork, iwork.data(), &info, 1, 1,
                1, 1);
        if (info == 0) {
            lwork = workspace_length(query);
            std::vector<double> work(lwork);
            dgeevx_("B", "N", "V", "N", &n, work_a.data(), &lda, wr, wi, &vl_dummy, &one, vr, &ldvr, &ilo,
                    &ihi, scale.data(), &abnrm, rconde.data(), rcondv.data(), work.data(), &lwork,
                    iwork.data(), &info, 1, 1, 1, 1);
        }
    }
    numlib_state().NUMLIB_STATUS = info;
    return info;
}

void NUMLIB_EIGEN_GENERAL(int n, const double* a, int lda, cplx* lam, cplx* vec, int ldvec) {
    // NUMLIB_EIGEN_EXPERT sees the local vr with stride n and cannot notice a short ldvec, so it
    // is tested here. A negative n is left to that call, which answers -5.
    if (n > 0 && ldvec < n) {
        report_failure(-13);  // DGEEVX's argument position of the vectors' leading dimension
        return;
    }
    std::vector<double> wr(std::max(n, 0)), wi(std::max(n, 0)), vr(static_cast<std::size_t>(std::max(n, 1)) * std::max(n, 1));
    const int info = NUMLIB_EIGEN_EXPERT(n, a, lda, wr.data(), wi.data(), vr.data(), std::max(n, 1));
    if (info != 0) {
        report_failure(info);
        return;
    }
    if (n == 0) return;
    assemble(n, order_spectrum(n, wr.data(), wi.data()), wr.data(), wi.data(), vr.data(), lam,
             vec, ldvec);
    numlib_state().NUMLIB_STATUS = 0;
}

void NUMLIB_EIGENVALUES_SYMMETRIC(int n, const double* a, int lda, double* w) {
    std::vector<double> work_a;
    if (!working_copy(n, a, lda, 3, 5, work_a)) return;  // DSYEV's argument positions
    int info = 0, lwork = -1;
    double query = 0.0;
    // "U" makes DSYEV read the upper triangle alone, so a lower triangle that differs goes
    // unnoticed. Its ascending order is kept, unlike the decreasing order of
    // NUMLIB_EIGEN_SYMMETRIC.
    dsyev_("N", "U", &n, work_a.data(), &lda, w, &query, &lwork, &info, 1, 1);
    if (info == 0) {
        lwork = workspace_length(query);
        std::vector<double> work(lwork);
        dsyev_("N", "U", &n, work_a.data(), &lda, w, work.data(), &lwork, &info, 1, 1);
    }
    if (info != 0) {
        report_failure(info);
        return;
    }
    numlib_state().NUMLIB_STATUS = 0;
}

void NUMLIB_EIGENVALUES_SCHUR(int n, const double* a, int lda, cplx* lam) {
    std::vector<double> work_a;
    if (!working_copy(n, a, lda, 4, 6, work_a)) return;  // DGEES's argument positions
    std::vector<double> wr(n), wi(n);
    std::vector<int> bwork(n);
    int sdim = 0, info = 0, lwork = -1, one = 1;
    double vs_dummy = 0.0, query = 0.0;
    dgees_("N", "N", select_all, &n, work_a.data(), &lda, &sdim, wr.data(), wi.data(), &vs_dummy,
           &one, &query, &lwork, bwork.data(), &info, 1, 1);
    if (info == 0) {
        lwork = workspace_length(query);
        std::vector<double> work(lwork);
        dgees_("N", "N", select_all, &n, work_a.data(), &lda, &sdim, wr.data(), wi.data(),
               &vs_dummy, &one, work.data(), &lwork, bwork.data(), &info, 1, 1);
    }
    if (info != 0) {
        report_failure(info);
        return;
    }
    assemble(n, order_spectrum(n, wr.data(), wi.data()), wr.data(), wi.data(), nullptr, lam,
             nullptr, n);
    numlib_state().NUMLIB_STATUS = 0;
}

void NUMLIB_SORT_INDEX(char order, int n, const double* x, int /*ignored*/, int* perm) {
    if (n < 0) {
        numlib_state().NUMLIB_STATUS = -2;
        return;
    }
    // perm holds 1-based indices, hence the i - 1 in the comparisons. For x = {3, 1, 2} order 'A'
    // gives perm = {2, 3, 1}; any letter but A or a gives {1, 3, 2}. Equal values keep their input
    // order.
    std::iota(perm, perm + n, 1);
    if (order == 'A' || order == 'a') {
        std::stable_sort(perm, perm + n, [x](int i, int j) {
            return detail::less_nan_last(x[i - 1], x[j - 1]);
        });
    } else {
        std::stable_sort(perm, perm + n, [x](int i, int j) {
            return greater_nan_last(x[i - 1], x[j - 1]);
        });
    }
    numlib_state().NUMLIB_STATUS = 0;
}

void NUMLIB_EIGEN_COMPLEX(int n, const cplx* a, int lda, cplx* w, cplx* vr) {
    if (illegal_ld(lda, n)) return;
    std::vector<cplx> c = complex_copy(n, a, lda);
    // Values stay in ZGEEVX's order so that w[j] and column j of vr, stored with stride n, belong
    // together; NUMLIB_EIGENVALUES_COMPLEX is free to sort because it returns no vectors.
    numlib_state().NUMLIB_STATUS = n == 0 ? 0 : zgeevx("V", n, c, w, vr, std::max(n, 1));
}

void NUMLIB_EIGENVALUES_COMPLEX(int n, const cplx* a, int lda, cplx* w) {
    if (illegal_ld(lda, n)) return;
    std::vector<cplx> c = complex_copy(n, a, lda);
    cplx vr_dummy;
    const int info = n == 0 ? 0 : zgeevx("N", n, c, w, &vr_dummy, 1);
    numlib_state().NUMLIB_STATUS = info;
    if (info != 0) return;
    std::vector<cplx> sorted(w, w + n);
    std::stable_sort(sorted.begin(), sorted.end(), [](const cplx& p, const cplx& q) {
        return greater_nan_last(std::abs(p), std::abs(q));
    });
    std::copy(sorted.begin(), sorted.end(), w);
}

void NUMLIB_EIGEN_SYMMETRIC(int n, const double* a, int lda, const double* b, int ldb, double* w,
                            double* z, int ldz) {
    if (illegal_ld(lda, n)) return;
    if (ldb < std::max(1, n)) {
        // Counts ldb's place in this function's own argument list, where DSYGV would number it 8.
        numlib_state().NUMLIB_STATUS = -5;
        return;
    }
    if (n == 0) {
        numlib_state().NUMLIB_STATUS = 0;
        return;
    }
    std::vector<double> ca(static_cast<std::size_t>(n) * n), cb(static_cast<std::size_t>(n) * n),
        wa(n);
    copy_columns(n, n, a, lda, ca.data(), n);
    copy_columns(n, n, b, ldb, cb.data(), n);
    // itype 1 is the problem a x = lambda b x with b positive definite. Both copies are
    // overwritten, ca with the eigenvectors. An info above n points at b: n = 4 and info = 6 mean
    // its leading minor of order 2 is not positive definite.
    int itype = 1, info = 0, lwork = -1;
    double query = 0.0;
    dsygv_(&itype, "V", "U", &n, ca.data(), &n, cb.data(), &n, wa.data(), &query, &lwork, &info, 1,
           1);
    if (info == 0) {
        lwork = workspace_length(query);
        std::vector<double> work(lwork);
        dsygv_(&itype, "V", "U", &n, ca.data(), &n, cb.data(), &n, wa.data(), work.data(), &lwork,
               &info, 1, 1);
    }
    numlib_state().NUMLIB_STATUS = info;
    if (info != 0) return;
    // LAPACK's ascending order reversed; each eigenvector scaled to length 1.
    for (int j = 0; j < n; ++j) {
        const int src = n - 1 - j;
        w[j] = wa[src];
        const double* col = ca.data() + static_cast<long>(src) * n;
        // DSYGV scales its vectors so that x^T b x = 1, which in general is not unit length, hence
        // the second scaling.
        double len = 0.0;
        for (int r = 0; r < n; ++r) len += col[r] * col[r];
        len = std::sqrt(len);
        // ldz has to be at least n, or the columns written here overlap.
        for (int r = 0; r < n; ++r) z[r + static_cast<long>(j) * ldz] = col[r] / len;
    }
}

}  // namespace ardvane::numlib
