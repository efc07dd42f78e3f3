#include "numlib/small_kernels.hpp"

#include <algorithm>
#include <cmath>

namespace ardvane::numlib {

namespace {

// The band solve for one right-hand side; KD > 0 fixes the codiagonal count at compile time
// (the inner loops of full rows then unroll), KD = 0 takes it from kd.
template <int KD>
void band_solve_one(int n, const double* fact, int ldfact, int kd_run, double* v) {
    const int kd = KD > 0 ? KD : kd_run;
    // Column j of U holds U(i, j), max(0, j - kd) <= i <= j, at fact[kd + i - j + j ldfact].
    // U^T y = b: row j of U^T is column j of U.
    for (int j = 0; j < n; ++j) {
        const double* u = fact + static_cast<long>(j) * ldfact + kd - j;  // u[i] = U(i, j)
        double s = v[j];
        if (j >= kd) {
            for (int t = 0; t < kd; ++t) s -= u[j - kd + t] * v[j - kd + t];
        } else {
            for (int i = 0; i < j; ++i) s -= u[i] * v[i];
        }
        v[j] = s / u[j];
    }
    // U x = y, column by column from the last.
    for (int j = n - 1; j >= 0; --j) {
        const double* u = fact + static_cast<long>(j) * ldfact + kd - j;
        const double xj = v[j] / u[j];
        v[j] = xj;
        if (j >= kd) {
            for (int t = 0; t < kd; ++t) v[j - kd + t] -= u[j - kd + t] * xj;
        } else {
            for (int i = 0; i < j; ++i) v[i] -= u[i] * xj;
        }
    }
}

}  // namespace

void band_cholesky_solve_many(int n, const double* fact, int ldfact, int kd, int nrhs, double* x,
                              int ldx) {
    for (int r = 0; r < nrhs; ++r) {
        double* v = x + static_cast<long>(r) * ldx;
        if (kd == 11)  // two-node beam elements of six coordinates a node
            band_solve_one<11>(n, fact, ldfact, kd, v);
        else
            band_solve_one<0>(n, fact, ldfact, kd, v);
    }
}

void band_multiply_add(int n, int kd, const double* a, int lda, const double* x, double* y) {
    for (int j = 0; j < n; ++j) {
        const int i0 = std::max(0, j - kd), i1 = std::min(n - 1, j + kd);
        const double* col = a + static_cast<long>(j) * lda;
        const double xj = x[j];
        for (int i = i0; i <= i1; ++i) y[i] += col[i] * xj;
    }
}

void cholesky_solve_many(int n, const double* fact, int ldfact, int nrhs, double* x, int ldx) {
    for (int r = 0; r < nrhs; ++r) {
        double* v = x + static_cast<long>(r) * ldx;
        for (int j = 0; j < n; ++j) {
            const double* u = fact + static_cast<long>(j) * ldfact;
            double s = v[j];
            for (int i = 0; i < j; ++i) s -= u[i] * v[i];
            v[j] = s / u[j];
        }
        for (int j = n - 1; j >= 0; --j) {
            const double* u = fact + static_cast<long>(j) * ldfact;
            const double xj = v[j] / u[j];
            v[j] = xj;
            for (int i = 0; i < j; ++i) v[i] -= u[i] * xj;
        }
    }
}

int cholesky_factor_small(int n, double* a, int lda) {
    for (int j = 0; j < n; ++j) {
        double* cj = a + static_cast<long>(j) * lda;
        for (int i = 0; i < j; ++i) {
            const double* ci = a + static_cast<long>(i) * lda;
            double s = cj[i];
            for (int k = 0; k < i; ++k) s -= ci[k] * cj[k];
            cj[i] = s / ci[i];
        }
        double d = cj[j];
        for (int k = 0; k < j; ++k) d -= cj[k] * cj[k];
        if (!(d > 0.0)) return j + 1;
        cj[j] = std::sqrt(d);
    }
    return 0;
}

void envelope_shape(envelope_matrix& m, const std::vector<int>& first) {
    m.n = static_cast<int>(first.size());
    m.first.resize(m.n);
    m.start.resize(m.n + 1);
    m.start[0] = 0;
    for (int j = 0; j < m.n; ++j) {
        m.first[j] = std::clamp(first[j], 0, j);
        m.start[j + 1] = m.start[j] + j - m.first[j] + 1;
    }
    m.value.assign(m.start[m.n], 0.0);
}

int envelope_cholesky_factor(envelope_matrix& m) {
    for (int j = 0; j < m.n; ++j) {
        const int fj = m.first[j];
        double* cj = m.value.data() + m.start[j] - fj;  // cj[i] = U(i, j)
        for (int i = fj; i < j; ++i) {
            const int fi = m.first[i];
            const double* ci = m.value.data() + m.start[i] - fi;
            double s = cj[i];
            for (int k = std::max(fi, fj); k < i; ++k) s -= ci[k] * cj[k];
            cj[i] = s / ci[i];
        }
        double d = cj[j];
        for (int k = fj; k < j; ++k) d -= cj[k] * cj[k];
        if (!(d > 0.0)) return j + 1;
        cj[j] = std::sqrt(d);
    }
    return 0;
}

void envelope_cholesky_solve(const envelope_matrix& m, double* x) {
    for (int j = 0; j < m.n; ++j) {
        const int fj = m.first[j];
        const double* cj = m.value.data() + m.start[j] - fj;
        double s = x[j];
        for (int k = fj; k < j; ++k) s -= cj[k] * x[k];
        x[j] = s / cj[j];
    }
    for (int j = m.n - 1; j >= 0; --j) {
        const int fj = m.first[j];
        const double* cj = m.value.data() + m.start[j] - fj;
        const double xj = x[j] / cj[j];
        x[j] = xj;
        for (int k = fj; k < j; ++k) x[k] -= cj[k] * xj;
    }
}

}  // namespace ardvane::numlib
