#include "numlib/small_kernels.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Core>

namespace ardvane::numlib {

namespace {

// sum_t a[t] b[t]: of a fixed length by Eigen's vectorised product, else in two interleaved
// partial sums (independent chains for the processor).
template <int N>
inline double dot_fixed(const double* __restrict a, const double* __restrict b, int n_run) {
    if constexpr (N > 0) {  // a fixed length: Eigen's vectorised product
        using V = Eigen::Map<const Eigen::Matrix<double, N, 1>>;
        return V(a).dot(V(b));
    }
    const int n = N > 0 ? N : n_run;
    double s0 = 0.0, s1 = 0.0;
    int t = 0;
    for (; t + 1 < n; t += 2) {
        s0 += a[t] * b[t];
        s1 += a[t + 1] * b[t + 1];
    }
    if (t < n) s0 += a[t] * b[t];
    return s0 + s1;
}

// y[t] -= a x[t], t < n.
template <int N>
inline void axpy_fixed(double a, const double* __restrict x, double* __restrict y, int n_run) {
    const int n = N > 0 ? N : n_run;
    for (int t = 0; t < n; ++t) y[t] -= a * x[t];
}

// The two triangular halves of the band solve for one right-hand side; KD > 0 fixes the
// codiagonal count at compile time (the loops of full rows then unroll), KD = 0 takes it from
// kd. Column j of U holds U(i, j), max(0, j - kd) <= i <= j, at fact[kd + i - j + j ldfact]:
// the column's stored entries run from fact[j ldfact + kd - (j - i0)] to its diagonal.
// U^T y = b: row j of U^T is column j of U.
template <int KD>
void band_forward_one(int n, const double* fact, int ldfact, int kd_run, double* v) {
    const int kd = KD > 0 ? KD : kd_run;
    for (int j = 0; j < n; ++j) {
        const double* col = fact + static_cast<long>(j) * ldfact;
        const double r = 1.0 / col[kd];  // off the chain of rows: computed ahead
        double s;
        if (j >= kd)
            s = dot_fixed<KD>(col, v + j - kd, kd);
        else
            s = dot_fixed<0>(col + kd - j, v, j);
        v[j] = (v[j] - s) * r;
    }
}
// U x = y, column by column from the last, down to row `row0` (rows above it keep partial
// sums).
template <int KD>
void band_back_one(int n, const double* fact, int ldfact, int kd_run, double* v, int row0) {
    const int kd = KD > 0 ? KD : kd_run;
    for (int j = n - 1; j >= row0; --j) {
        const double* col = fact + static_cast<long>(j) * ldfact;
        const double xj = v[j] * (1.0 / col[kd]);
        v[j] = xj;
        if (j >= kd)
            axpy_fixed<KD>(xj, col, v + j - kd, kd);
        else
            axpy_fixed<0>(xj, col + kd - j, v, j);
    }
}

// The same for NRHS right-hand sides together: every entry of the factor is loaded once for
// all of them.
template <int KD, int NRHS>
void band_forward_block(int n, const double* fact, int ldfact, double* x, int ldx) {
    double* v[NRHS];
    for (int r = 0; r < NRHS; ++r) v[r] = x + static_cast<long>(r) * ldx;
    // Full rows: a fixed-length (vectorised) dot product per right-hand side.
    using Row = Eigen::Map<const Eigen::Matrix<double, KD, 1>>;
    for (int j = 0; j < n; ++j) {
        const double* col = fact + static_cast<long>(j) * ldfact;
        const double d = 1.0 / col[KD];
        if (j >= KD) {
            const Row u(col);
            for (int r = 0; r < NRHS; ++r) v[r][j] = (v[r][j] - u.dot(Row(v[r] + j - KD))) * d;
            continue;
        }
        const int i0 = 0;
        const double* u = col + KD - j;  // u[i] = U(i, j)
        double s[NRHS];
        for (int r = 0; r < NRHS; ++r) s[r] = v[r][j];
        for (int i = i0; i < j; ++i) {
            const double ui = u[i];
            for (int r = 0; r < NRHS; ++r) s[r] -= ui * v[r][i];
        }
        for (int r = 0; r < NRHS; ++r) v[r][j] = s[r] * d;
    }
}
template <int KD, int NRHS>
void band_back_block(int n, const double* fact, int ldfact, double* x, int ldx, int row0) {
    double* v[NRHS];
    for (int r = 0; r < NRHS; ++r) v[r] = x + static_cast<long>(r) * ldx;
    for (int j = n - 1; j >= row0; --j) {
        const double* col = fact + static_cast<long>(j) * ldfact;
        const int i0 = j >= KD ? j - KD : 0;
        const double* u = col + KD - j;
        double xj[NRHS];
        const double d = 1.0 / u[j];
        for (int r = 0; r < NRHS; ++r) {
            xj[r] = v[r][j] * d;
            v[r][j] = xj[r];
        }
        for (int i = i0; i < j; ++i) {
            const double ui = u[i];
            for (int r = 0; r < NRHS; ++r) v[r][i] -= ui * xj[r];
        }
    }
}

enum class BandHalf { both, forward, back };

// Columns in blocks of six and three where the band is that of two-node beam elements (kd 11),
// the rest one by one.
void band_halves(BandHalf half, int n, const double* fact, int ldfact, int kd, int nrhs,
                 double* x, int ldx, int row0) {
    const bool fw = half != BandHalf::back, bk = half != BandHalf::forward;
    int r = 0;
    if (kd == 11) {
        for (; r + 6 <= nrhs; r += 6) {
            double* v = x + static_cast<long>(r) * ldx;
            if (fw) band_forward_block<11, 6>(n, fact, ldfact, v, ldx);
            if (bk) band_back_block<11, 6>(n, fact, ldfact, v, ldx, row0);
        }
        for (; r + 3 <= nrhs; r += 3) {
            double* v = x + static_cast<long>(r) * ldx;
            if (fw) band_forward_block<11, 3>(n, fact, ldfact, v, ldx);
            if (bk) band_back_block<11, 3>(n, fact, ldfact, v, ldx, row0);
        }
    }
    for (; r < nrhs; ++r) {
        double* v = x + static_cast<long>(r) * ldx;
        if (kd == 11) {
            if (fw) band_forward_one<11>(n, fact, ldfact, kd, v);
            if (bk) band_back_one<11>(n, fact, ldfact, kd, v, row0);
        } else {
            if (fw) band_forward_one<0>(n, fact, ldfact, kd, v);
            if (bk) band_back_one<0>(n, fact, ldfact, kd, v, row0);
        }
    }
}

}  // namespace

void band_cholesky_solve_many(int n, const double* fact, int ldfact, int kd, int nrhs, double* x,
                              int ldx) {
    band_halves(BandHalf::both, n, fact, ldfact, kd, nrhs, x, ldx, 0);
}

void band_cholesky_forward_many(int n, const double* fact, int ldfact, int kd, int nrhs,
                                double* x, int ldx) {
    band_halves(BandHalf::forward, n, fact, ldfact, kd, nrhs, x, ldx, 0);
}

void band_cholesky_back_many(int n, const double* fact, int ldfact, int kd, int nrhs, double* x,
                             int ldx, int row0) {
    band_halves(BandHalf::back, n, fact, ldfact, kd, nrhs, x, ldx, std::max(row0, 0));
}

void band_lu_solve_many(int n, int kl, int ku, const double* fact, int ldfact, const int* ipiv, int nrhs,
                        double* x, int ldx) {
    const int kd = kl + ku;  // row of the diagonal in the band storage, 0-based
    for (int c = 0; c < nrhs; ++c) {
        double* b = x + static_cast<long>(c) * ldx;
        for (int j = 0; j + 1 < n && kl > 0; ++j) {
            const int l = ipiv[j] - 1;
            if (l != j) std::swap(b[l], b[j]);
            const double bj = b[j];
            if (bj == 0.0) continue;
            const double* m = fact + static_cast<long>(j) * ldfact + kd + 1;
            const int lm = std::min(kl, n - 1 - j);
            for (int i = 0; i < lm; ++i) b[j + 1 + i] -= bj * m[i];
        }
        for (int j = n - 1; j >= 0; --j) {
            const double* col = fact + static_cast<long>(j) * ldfact;
            const double bj = (b[j] /= col[kd]);
            const int i0 = std::max(0, j - kd);
            for (int i = i0; i < j; ++i) b[i] -= bj * col[kd + i - j];
        }
    }
}

namespace {

// Whether any of a[0 .. n) is other than zero (a NaN counts): a sum of the comparisons without
// an early exit, which the compiler vectorises.
bool any_entry(const double* a, int n) {
    int count = 0;
    for (int i = 0; i < n; ++i) count += a[i] != 0.0;
    return count != 0;
}

}  // namespace

void band_widths(int n, const double* a, int lda, int& kl, int& ku) {
    kl = ku = 0;
    for (int j = 0; j < n; ++j) {
        const double* col = a + static_cast<long>(j) * lda;
        // Only the rows beyond the band found so far can widen it.
        if (j - ku > 0 && any_entry(col, j - ku))
            for (int i = 0; i < j - ku; ++i)
                if (col[i] != 0.0) {
                    ku = j - i;
                    break;
                }
        if (n - 1 - j - kl > 0 && any_entry(col + j + kl + 1, n - 1 - j - kl))
            for (int i = n - 1; i > j + kl; --i)
                if (col[i] != 0.0) {
                    kl = i - j;
                    break;
                }
    }
}

void band_lu_pack(int n, int kl, int ku, const double* a, int lda, double* fact, int ldfact) {
    const int kd = kl + ku;
    for (int j = 0; j < n; ++j) {
        const double* col = a + static_cast<long>(j) * lda;
        double* f = fact + static_cast<long>(j) * ldfact;
        std::fill(f, f + kd + 1 + kl, 0.0);
        const int i0 = std::max(0, j - ku), i1 = std::min(n - 1, j + kl);
        for (int i = i0; i <= i1; ++i) f[kd + i - j] = col[i];
    }
}

// ---- Node-block band factors --------------------------------------------------------------
//
// A beam of two-node elements with six coordinates a node couples each node only with its
// neighbours: its matrix is block tridiagonal in 6 x 6 node blocks, inside the band of 11
// codiagonals, and so is its Cholesky factor (the envelope does not fill). In the band storage
// (leading dimension 12) the blocks of node b are matrices of leading dimension 11: the
// diagonal block U_bb at fact + 72 b + 11 (upper triangle) and the block above it, U_(b-1)b,
// at fact + 72 b + 5. The solves by node blocks skip the band's zeros and keep the recurrence
// of a column to its own block.

namespace {

constexpr int NODE = 6;
// Band storage of leading dimension LD (12, or 6 for a single node): the node blocks are
// matrices of leading dimension LD - 1.
template <int LD>
inline const double* node_diagonal(const double* fact, int b) { return fact + 6L * LD * b + LD - 1; }
template <int LD>
inline const double* node_above(const double* fact, int b) { return node_diagonal<LD>(fact, b) - NODE; }

// The rows of node b of R right-hand sides into t (Load) or back from t.
template <int R, bool Load>
inline void node_values(double (&t)[R][NODE], double* const* v, int b) {
    #pragma GCC unroll 6
    for (int r = 0; r < R; ++r)
        #pragma GCC unroll 6
        for (int c = 0; c < NODE; ++c) {
            if constexpr (Load)
                t[r][c] = v[r][NODE * b + c];
            else
                v[r][NODE * b + c] = t[r][c];
        }
}

// U^T Y = B for R right-hand sides together: per node, the coupling to the node before as six
// dot products, then the lower triangle of U_bb^T by rows, each solved row subtracted at once
// from the rows below it.
template <int R, int LD>
void node_forward(int nb, const double* fact, double* const* v) {
    for (int b = 0; b < nb; ++b) {
        const double* D = node_diagonal<LD>(fact, b);
        double t[R][NODE];
        node_values<R, true>(t, v, b);
        if (b > 0) {  // t -= U_(b-1)b^T y_(b-1): six vectorised dot products
            using Block = Eigen::Map<const Eigen::Matrix<double, NODE, NODE>, 0, Eigen::OuterStride<LD - 1>>;
            using Vec = Eigen::Matrix<double, NODE, 1>;
            const Block O(node_above<LD>(fact, b));
            #pragma GCC unroll 6
            for (int r = 0; r < R; ++r) {
                const Vec s = O.transpose() * Eigen::Map<const Vec>(v[r] + NODE * (b - 1));
                #pragma GCC unroll 6
                for (int c = 0; c < NODE; ++c) t[r][c] -= s[c];
            }
        }
        #pragma GCC unroll 6
        for (int k = 0; k < NODE; ++k) {
            const double inv = 1.0 / D[k + (LD - 1) * k];
            #pragma GCC unroll 6
            for (int r = 0; r < R; ++r) {
                const double yk = t[r][k] * inv;
                t[r][k] = yk;
                #pragma GCC unroll 6
                for (int c = k + 1; c < NODE; ++c) t[r][c] -= D[k + (LD - 1) * c] * yk;
            }
        }
        node_values<R, false>(t, v, b);
    }
}

// U X = Y for R right-hand sides from node b0 on, columns from the last as the band kernel
// takes them (the same sums in the same order, without the band's zeros); the node above b0
// is left with the partial sums of the band kernel.
template <int R, int LD>
void node_back(int nb, const double* fact, double* const* v, int b0) {
    for (int b = nb - 1; b >= b0; --b) {
        const double* D = node_diagonal<LD>(fact, b);
        double t[R][NODE];
        node_values<R, true>(t, v, b);
        #pragma GCC unroll 6
        for (int c = NODE - 1; c >= 0; --c) {
            const double inv = 1.0 / D[c + (LD - 1) * c];
            #pragma GCC unroll 6
            for (int r = 0; r < R; ++r) {
                const double xc = t[r][c] * inv;
                t[r][c] = xc;
                #pragma GCC unroll 6
                for (int k = 0; k < c; ++k) t[r][k] -= xc * D[k + (LD - 1) * c];
            }
        }
        node_values<R, false>(t, v, b);
        if (b > 0) {  // the node above: its coupling to this node's columns, last column first
            const double* O = node_above<LD>(fact, b);
            #pragma GCC unroll 6
            for (int r = 0; r < R; ++r) {
                double* y = v[r] + NODE * (b - 1);
                double u[NODE];  // in registers: y and the factor may not alias for the compiler
                #pragma GCC unroll 6
                for (int k = 0; k < NODE; ++k) u[k] = y[k];
                #pragma GCC unroll 6
                for (int c = NODE - 1; c >= 0; --c) {
                    const double xc = t[r][c];
                    #pragma GCC unroll 6
                    for (int k = 0; k < NODE; ++k) u[k] -= xc * O[k + (LD - 1) * c];
                }
                #pragma GCC unroll 6
                for (int k = 0; k < NODE; ++k) y[k] = u[k];
            }
        }
    }
}

template <bool Forward, int LD>
void node_halves(int n, const double* fact, int nrhs, double* x, int ldx, int b0) {
    const int nb = n / NODE;
    int r = 0;
    for (; r + 3 <= nrhs; r += 3) {
        double* v[3] = {x + static_cast<long>(r) * ldx, x + static_cast<long>(r + 1) * ldx,
                        x + static_cast<long>(r + 2) * ldx};
        if constexpr (Forward) node_forward<3, LD>(nb, fact, v); else node_back<3, LD>(nb, fact, v, b0);
    }
    for (; r < nrhs; ++r) {
        double* v[1] = {x + static_cast<long>(r) * ldx};
        if constexpr (Forward) node_forward<1, LD>(nb, fact, v); else node_back<1, LD>(nb, fact, v, b0);
    }
}

template <bool Forward>
void node_halves(int n, const double* fact, int ldfact, int nrhs, double* x, int ldx, int b0) {
    if (ldfact == NODE)  // a single node: its dense triangle
        node_halves<Forward, NODE>(n, fact, nrhs, x, ldx, b0);
    else
        node_halves<Forward, 2 * NODE>(n, fact, nrhs, x, ldx, b0);
}

}  // namespace

bool node_band_pattern(int n, int kd, const double* fact, int ldfact) {
    if (n == NODE && kd == NODE - 1 && ldfact == NODE) return true;  // a single node
    if (kd != 11 || ldfact != 12 || n < 2 * NODE || n % NODE != 0) return false;
    // Column 6 b + c holds rows 6 b + c - 11 .. 6 b + c: those above row 6 (b - 1) are zero.
    for (int b = 1; b < n / NODE; ++b)
        for (int c = 0; c < NODE - 1; ++c)
            for (int p = 0; p < NODE - 1 - c; ++p)
                if (fact[(NODE * b + c) * 12L + p] != 0.0) return false;
    return true;
}

void node_band_forward_many(int n, const double* fact, int ldfact, int nrhs, double* x, int ldx) {
    node_halves<true>(n, fact, ldfact, nrhs, x, ldx, 0);
}

void node_band_back_many(int n, const double* fact, int ldfact, int nrhs, double* x, int ldx,
                         int row0) {
    node_halves<false>(n, fact, ldfact, nrhs, x, ldx, std::max(row0, 0) / NODE);
}

namespace {

// S(c, j) -= z_c . z_j for the columns j0 <= j < j1, c <= j, of six columns: one pass over
// the rows, four at a time, the products of the pairs in registers.
template <int J0, int J1>
void gram_pass6(int n, const double* z, int ldz, double* s, int lds) {
    using P = Eigen::Array<double, 4, 1>;
    constexpr int PAIRS = (J1 * (J1 + 1) - J0 * (J0 + 1)) / 2;
    P acc[PAIRS];
    #pragma GCC unroll 21
    for (int k = 0; k < PAIRS; ++k) acc[k].setZero();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        P zc[J1];
        #pragma GCC unroll 6
        for (int c = 0; c < J1; ++c) zc[c] = Eigen::Map<const P>(z + static_cast<long>(c) * ldz + i);
        #pragma GCC unroll 6
        for (int j = J0; j < J1; ++j)
            #pragma GCC unroll 6
            for (int c = 0; c <= j; ++c) acc[(j * (j + 1) - J0 * (J0 + 1)) / 2 + c] += zc[c] * zc[j];
    }
    double g[PAIRS];
    #pragma GCC unroll 21
    for (int k = 0; k < PAIRS; ++k) g[k] = acc[k].sum();
    for (; i < n; ++i) {  // the last rows one by one
        double zr[J1];
        #pragma GCC unroll 6
        for (int c = 0; c < J1; ++c) zr[c] = z[i + static_cast<long>(c) * ldz];
        #pragma GCC unroll 6
        for (int j = J0; j < J1; ++j)
            #pragma GCC unroll 6
            for (int c = 0; c <= j; ++c) g[(j * (j + 1) - J0 * (J0 + 1)) / 2 + c] += zr[c] * zr[j];
    }
    #pragma GCC unroll 6
    for (int j = J0; j < J1; ++j)
        #pragma GCC unroll 6
        for (int c = 0; c <= j; ++c)
            s[c + static_cast<long>(j) * lds] -= g[(j * (j + 1) - J0 * (J0 + 1)) / 2 + c];
}

}  // namespace

void gram_subtract_upper(int n, int ncol, const double* z, int ldz, double* s, int lds) {
    if (ncol == 6) {  // a body's frame coordinates: three passes of at most 12 pairs
        gram_pass6<0, 3>(n, z, ldz, s, lds);
        gram_pass6<3, 5>(n, z, ldz, s, lds);
        gram_pass6<5, 6>(n, z, ldz, s, lds);
        return;
    }
    using Col = Eigen::Map<const Eigen::VectorXd>;  // vectorised dot products of whole columns
    for (int j = 0; j < ncol; ++j) {
        const Col zj(z + static_cast<long>(j) * ldz, n);
        for (int i = 0; i <= j; ++i)
            s[i + static_cast<long>(j) * lds] -= Col(z + static_cast<long>(i) * ldz, n).dot(zj);
    }
}

void band_multiply_add(int n, int kd, const double* a, int lda, const double* x, double* y) {
    for (int j = 0; j < n; ++j) {
        const int i0 = std::max(0, j - kd), i1 = std::min(n - 1, j + kd);
        const double* col = a + static_cast<long>(j) * lda;
        axpy_fixed<0>(-x[j], col + i0, y + i0, i1 - i0 + 1);
    }
}

void band_multiply_add3(int n, int kd, const double* a1, const double* x1, const double* a2,
                        const double* x2, const double* a3, const double* x3, int lda,
                        double* y) {
    for (int j = 0; j < n; ++j) {
        const int i0 = std::max(0, j - kd), m = std::min(n - 1, j + kd) - i0 + 1;
        const long off = static_cast<long>(j) * lda + i0;
        const double* __restrict c1 = a1 + off;
        const double* __restrict c2 = a2 + off;
        const double* __restrict c3 = a3 + off;
        double* __restrict out = y + i0;
        const double v1 = x1[j], v2 = x2[j], v3 = x3[j];
        for (int t = 0; t < m; ++t) out[t] += c1[t] * v1 + c2[t] * v2 + c3[t] * v3;
    }
}

namespace {

template <int KD>
void band3_padded(int n, int kd_run, const double* bands, const double* x1, const double* x2,
                  const double* x3, double* ypad) {
    constexpr int H = 2 * KD + 1;
    const int h = KD > 0 ? H : 2 * kd_run + 1;
    for (int j = 0; j < n; ++j) {
        const double* c1 = bands + 3L * h * j;
        const double* c2 = c1 + h;
        const double* c3 = c2 + h;
        double* out = ypad + j;  // rows j - kd .. j + kd
        const double v1 = x1[j], v2 = x2[j], v3 = x3[j];
        if constexpr (KD > 0) {
            using Col = Eigen::Map<const Eigen::Matrix<double, H, 1>>;
            Eigen::Map<Eigen::Matrix<double, H, 1>>(out) += Col(c1) * v1 + Col(c2) * v2 + Col(c3) * v3;
        } else {
            for (int t = 0; t < h; ++t) out[t] += c1[t] * v1 + c2[t] * v2 + c3[t] * v3;
        }
    }
}

}  // namespace

namespace {

// y(rows) += A1 x1 + A2 x2 + A3 x3 over the six columns of a node from column j0 (its
// columns at `cols`), the L entries of each from entry lo; the rows' sums kept in registers
// across the columns, added to in the order of the columns.
template <int L>
inline void node_columns3(const double* cols, int lo, int j0, const double* x1, const double* x2,
                          const double* x3, double* out) {
    using Col = Eigen::Map<const Eigen::Matrix<double, L, 1>>;
    Eigen::Matrix<double, L, 1> acc = Eigen::Map<const Eigen::Matrix<double, L, 1>>(out);
    #pragma GCC unroll 6
    for (int c = 0; c < NODE; ++c) {
        const double* c1 = cols + 9L * NODE * c + lo;
        const double* c2 = c1 + 3 * NODE;
        const double* c3 = c2 + 3 * NODE;
        const int j = j0 + c;
        acc += Col(c1) * x1[j] + Col(c2) * x2[j] + Col(c3) * x3[j];
    }
    Eigen::Map<Eigen::Matrix<double, L, 1>> y(out);
    y = acc;
}

}  // namespace

void node_band3_multiply_add(int n, const double* bands, const double* x1, const double* x2,
                             const double* x3, double* y) {
    const int nb = n / NODE;
    for (int b = 0; b < nb; ++b) {
        // Entries lo .. lo + len of a column of node b lie in the matrix (rows 6 (b - 1) on).
        const int lo = b > 0 ? 0 : NODE;
        const int len = (b < nb - 1 ? 3 * NODE : 2 * NODE) - lo;
        double* out = y + (NODE * (b - 1) + lo);
        const int j0 = NODE * b;
        const double* cols = bands + 9L * NODE * j0;
        if (len == 3 * NODE)
            node_columns3<3 * NODE>(cols, lo, j0, x1, x2, x3, out);
        else if (len == 2 * NODE)
            node_columns3<2 * NODE>(cols, lo, j0, x1, x2, x3, out);
        else
            node_columns3<NODE>(cols, lo, j0, x1, x2, x3, out);
    }
}

void band3_multiply_add_padded(int n, int kd, const double* bands, const double* x1,
                               const double* x2, const double* x3, double* ypad) {
    if (kd == 11)  // two-node beam elements
        band3_padded<11>(n, kd, bands, x1, x2, x3, ypad);
    else
        band3_padded<0>(n, kd, bands, x1, x2, x3, ypad);
}

namespace {

// N > 0 fixes the order, LD > 0 the factor's leading dimension: the loops then unroll with
// constant offsets.
template <int N, int LD = 0>
void cholesky_solve_columns(int n_run, const double* fact, int ld_run, int nrhs, double* x,
                            int ldx) {
    const int n = N > 0 ? N : n_run;
    const int ldfact = LD > 0 ? LD : ld_run;
    for (int r = 0; r < nrhs; ++r) {
        double* v = x + static_cast<long>(r) * ldx;
        for (int j = 0; j < n; ++j) {
            const double* u = fact + static_cast<long>(j) * ldfact;
            const double d = 1.0 / u[j];
            double s = v[j];
            for (int i = 0; i < j; ++i) s -= u[i] * v[i];
            v[j] = s * d;
        }
        for (int j = n - 1; j >= 0; --j) {
            const double* u = fact + static_cast<long>(j) * ldfact;
            const double xj = v[j] * (1.0 / u[j]);
            v[j] = xj;
            for (int i = 0; i < j; ++i) v[i] -= u[i] * xj;
        }
    }
}

}  // namespace

void cholesky_solve_many(int n, const double* fact, int ldfact, int nrhs, double* x, int ldx) {
    if (n == 6 && ldfact == 6)  // the frame coordinates of a body, their own 6 x 6 factor
        cholesky_solve_columns<6, 6>(n, fact, ldfact, nrhs, x, ldx);
    else if (n == 6)
        cholesky_solve_columns<6>(n, fact, ldfact, nrhs, x, ldx);
    else
        cholesky_solve_columns<0>(n, fact, ldfact, nrhs, x, ldx);
}

namespace {

// V = U^-1 (upper triangular) in the upper triangle of out, column by column from the
// diagonal up; then A^-1(i, j) = sum over k >= j of V(i, k) V(j, k), i <= j, written over
// V(i, j) (row i's entries left of j are not read again), and mirrored.
template <int N>
void cholesky_inverse_fixed(int n_run, const double* fact, int ldfact, double* out, int ldout) {
    const int n = N > 0 ? N : n_run;
    const auto u = [&](int i, int j) { return fact[i + static_cast<long>(j) * ldfact]; };
    const auto v = [&](int i, int j) -> double& { return out[i + static_cast<long>(j) * ldout]; };
    for (int j = 0; j < n; ++j) {
        v(j, j) = 1.0 / u(j, j);
        for (int i = j - 1; i >= 0; --i) {
            double s = 0.0;
            for (int k = i + 1; k <= j; ++k) s += u(i, k) * v(k, j);
            v(i, j) = -s / u(i, i);
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double s = 0.0;
            for (int k = j; k < n; ++k) s += v(i, k) * v(j, k);
            v(i, j) = s;
        }
    for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i) v(i, j) = v(j, i);
}

}  // namespace

namespace {

// V = U^-1 for an upper triangular 6 x 6 matrix held by columns (u[j][i] = U(i, j), the same
// for v; v's entries below the diagonal are left as they are): U v_j = e_j, from the diagonal up.
void upper_inverse6(const double u[6][6], double v[6][6]) {
    for (int j = 0; j < 6; ++j) {
        v[j][j] = 1.0 / u[j][j];
        for (int i = j - 1; i >= 0; --i) {
            double s = 0.0;
            for (int k = i + 1; k <= j; ++k) s += u[k][i] * v[j][k];
            v[j][i] = -s / u[i][i];
        }
    }
}

// The inverse for six unknowns in local arrays by columns (u[j][i] = U(i, j)): the loops
// unroll, and the inverse's columns are sums of whole columns of V, vectorised.
void cholesky_inverse6(const double* fact, int ldfact, double* out, int ldout) {
    constexpr int N = 6;
    double u[N][N] = {}, v[N][N] = {};
    for (int j = 0; j < N; ++j)
        for (int i = 0; i <= j; ++i) u[j][i] = fact[i + static_cast<long>(j) * ldfact];
    upper_inverse6(u, v);
    // A^-1 = V V^T: column j is sum over k >= j of V(j, k) v_k (v_k zero below row k).
    for (int j = 0; j < N; ++j) {
        double a[N] = {};
        for (int k = j; k < N; ++k) {
            const double w = v[k][j];
            for (int i = 0; i < N; ++i) a[i] += w * v[k][i];
        }
        for (int i = 0; i < N; ++i) out[i + static_cast<long>(j) * ldout] = a[i];
    }
}

}  // namespace

void cholesky_inverse_small(int n, const double* fact, int ldfact, double* out, int ldout) {
    if (n == 6)  // the frame coordinates of a body
        cholesky_inverse6(fact, ldfact, out, ldout);
    else
        cholesky_inverse_fixed<0>(n, fact, ldfact, out, ldout);
}

namespace {

// N > 0 fixes the order and the leading dimension (both N): the loops unroll.
template <int N>
int cholesky_factor_fixed(int n_run, double* a, int lda_run) {
    const int n = N > 0 ? N : n_run;
    const int lda = N > 0 ? N : lda_run;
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

}  // namespace

int cholesky_factor_small(int n, double* a, int lda) {
    if (n == 6 && lda == 6)  // the condensed frame matrix of a body
        return cholesky_factor_fixed<6>(n, a, lda);
    return cholesky_factor_fixed<0>(n, a, lda);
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
    m.chain6 = m.n > 0 && m.n % 6 == 0;
    for (int j = 0; j < m.n && m.chain6; ++j) {
        const int own = j - j % 6;
        m.chain6 = m.first[j] == m.first[own] && (m.first[j] == own || m.first[j] == own - 6);
    }
    m.chain6_blocks.assign(m.chain6 ? 72 * (m.n / 6) : 0, 0.0);
    m.tree = {};
}

namespace {
constexpr int kTreeBlock = 16;  // largest block of a block tree
}  // namespace

void envelope_block_tree(envelope_matrix& m, const std::vector<int>& block_row,
                         const std::vector<std::vector<int>>& coupled) {
    auto& t = m.tree;
    t = {};
    const int nb = static_cast<int>(block_row.size()) - 1;
    if (m.chain6 || nb < 2 || block_row[0] != 0 || block_row[nb] != m.n) return;
    // The factor's blocks: U(j, k) for the later blocks k coupled with j or filled by the
    // elimination of an earlier block (the later blocks of j's pivot column pass on to the
    // first of them).
    std::vector<std::vector<int>> later(nb);
    for (int k = 0; k < nb; ++k) {
        if (block_row[k + 1] <= block_row[k] || block_row[k + 1] - block_row[k] > kTreeBlock) return;
        for (int j : coupled[k]) {
            if (j < 0 || j >= k) return;
            later[j].push_back(k);
        }
    }
    long entries = 0;
    for (int j = 0; j < nb; ++j) {
        auto& l = later[j];
        std::sort(l.begin(), l.end());
        l.erase(std::unique(l.begin(), l.end()), l.end());
        if (!l.empty())
            for (std::size_t i = 1; i < l.size(); ++i) later[l[0]].push_back(l[i]);
        const long nj = block_row[j + 1] - block_row[j];
        entries += nj * (nj + 1) / 2;
        for (int c = block_row[j]; c < block_row[j + 1]; ++c)
            if (m.first[c] > block_row[j]) return;
        for (int k : l) {
            // The block must lie inside the envelope (it does for an envelope of this pattern).
            for (int c = block_row[k]; c < block_row[k + 1]; ++c)
                if (m.first[c] > block_row[j]) return;
            entries += nj * (block_row[k + 1] - block_row[k]);
        }
    }
    if (entries >= m.start[m.n]) return;  // no holes to skip: the envelope loops are cheaper
    t.row = block_row;
    t.diag.resize(nb);
    t.inverse.resize(nb);
    t.off_begin.assign(1, 0);
    int at = 0;
    for (int j = 0; j < nb; ++j) {
        const int nj = block_row[j + 1] - block_row[j];
        t.diag[j] = at;
        at += nj * nj;
        t.inverse[j] = at;
        at += nj * nj;
        for (int k : later[j]) {
            t.off_block.push_back(k);
            t.off_at.push_back(at);
            at += nj * (block_row[k + 1] - block_row[k]);
        }
        t.off_begin.push_back(static_cast<int>(t.off_block.size()));
    }
    const auto offset = [&](int a, int b) {  // storage of U(a, b), a <= b
        if (a == b) return t.diag[a];
        for (int e = t.off_begin[a]; e < t.off_begin[a + 1]; ++e)
            if (t.off_block[e] == b) return t.off_at[e];
        return -1;
    };
    t.update_begin.assign(1, 0);
    for (int j = 0; j < nb; ++j) {
        for (int e = t.off_begin[j]; e < t.off_begin[j + 1]; ++e)
            for (int f = e; f < t.off_begin[j + 1]; ++f) {
                const int target = offset(t.off_block[e], t.off_block[f]);
                if (target < 0) {  // cannot happen with the fill above
                    t = {};
                    return;
                }
                const int ka = t.off_block[e], kb = t.off_block[f];
                t.update.insert(t.update.end(),
                                {t.off_at[e], t.off_at[f], target, block_row[ka + 1] - block_row[ka],
                                 block_row[kb + 1] - block_row[kb]});
            }
        t.update_begin.push_back(static_cast<int>(t.update.size()));
    }
    t.value.assign(at, 0.0);
    t.on = true;
}

namespace {

constexpr int B6 = 6;

// Column pointers of block b of a chain6 envelope: c[t][r] = U(r, 6 b + t) for the stored rows.
inline void block_columns(envelope_matrix& m, int b, double* c[B6]) {
    for (int t = 0; t < B6; ++t) {
        const int j = B6 * b + t;
        c[t] = m.value.data() + m.start[j] - m.first[j];
    }
}
inline void block_columns(const envelope_matrix& m, int b, const double* c[B6]) {
    for (int t = 0; t < B6; ++t) {
        const int j = B6 * b + t;
        c[t] = m.value.data() + m.start[j] - m.first[j];
    }
}

// sum_{k < len} a[k] b[k] for a length below six (known through the unrolled loop index).
inline double dot_below6(const double* a, const double* b, int len) {
    double s = 0.0;
    for (int k = 0; k < B6; ++k)
        if (k < len) s += a[k] * b[k];
    return s;
}

// Block by block: with X = U(b-1, b) = U_{b-1}^-T A(b-1, b) (U_{b-1} the factor of the block
// before), U_b is the factor of A(b, b) - X^T X. The inverses of the diagonal factors and the
// coupling blocks are kept as fixed 6 x 6 matrices (chain6_blocks), so that the coupling
// blocks and the solves are products of whole 6 x 6 matrices; the envelope gets the factor
// as the column-wise loops leave it.
using Mat6 = Eigen::Matrix<double, B6, B6>;
using Vec6 = Eigen::Matrix<double, B6, 1>;

int envelope_factor_chain6(envelope_matrix& m) {
    const int nb = m.n / B6;
    for (int b = 0; b < nb; ++b) {
        double* c[B6];
        block_columns(m, b, c);
        const int r0 = B6 * b;
        Eigen::Map<Mat6> vinv(m.chain6_blocks.data() + 72L * b);
        Eigen::Map<Mat6> x(m.chain6_blocks.data() + 72L * b + 36);
        double d[B6][B6];  // d[t][s] = D(s, t), upper triangle
        for (int t = 0; t < B6; ++t)
            for (int s = 0; s < B6; ++s) d[t][s] = s <= t ? c[t][r0 + s] : 0.0;
        if (m.first[r0] < r0) {
            const int p0 = r0 - B6;
            Mat6 a;
            for (int t = 0; t < B6; ++t) a.col(t) = Eigen::Map<const Vec6>(c[t] + p0);
            const Eigen::Map<const Mat6> vprev(m.chain6_blocks.data() + 72L * (b - 1));
            x.noalias() = vprev.transpose().lazyProduct(a);
            const Mat6 xx = x.transpose().lazyProduct(x);
            for (int t = 0; t < B6; ++t) {
                Eigen::Map<Vec6>(c[t] + p0) = x.col(t);
                for (int s = 0; s <= t; ++s) d[t][s] -= xx(s, t);
            }
        } else {
            x.setZero();
        }
        // Dense Cholesky of the block, column by column as the envelope loop does.
        for (int t = 0; t < B6; ++t) {
            for (int s = 0; s < t; ++s) d[t][s] = (d[t][s] - dot_below6(d[s], d[t], s)) / d[s][s];
            const double p = d[t][t] - dot_below6(d[t], d[t], t);
            if (!(p > 0.0)) return r0 + t + 1;
            d[t][t] = std::sqrt(p);
        }
        for (int t = 0; t < B6; ++t)
            for (int s = 0; s <= t; ++s) c[t][r0 + s] = d[t][s];
        double v[B6][B6] = {};  // U_b^-1, zero below the diagonal
        upper_inverse6(d, v);
        for (int t = 0; t < B6; ++t) vinv.col(t) = Eigen::Map<const Vec6>(v[t]);
    }
    return 0;
}

void envelope_solve_chain6(const envelope_matrix& m, double* x) {
    const int nb = m.n / B6;
    const double* blocks = m.chain6_blocks.data();
    Vec6 prev = Vec6::Zero();
    for (int b = 0; b < nb; ++b) {  // U^T y = x
        const Eigen::Map<const Mat6> vinv(blocks + 72L * b), xb(blocks + 72L * b + 36);
        const int r0 = B6 * b;
        Eigen::Map<Vec6> y(x + r0);
        Vec6 r = y;
        if (m.first[r0] < r0) r.noalias() -= xb.transpose() * prev;
        prev.noalias() = vinv.transpose() * r;
        y = prev;
    }
    for (int b = nb - 1; b >= 0; --b) {  // U x = y
        const Eigen::Map<const Mat6> vinv(blocks + 72L * b), xb(blocks + 72L * b + 36);
        const int r0 = B6 * b;
        Eigen::Map<Vec6> y(x + r0);
        const Vec6 xv = vinv * y;
        y = xv;
        if (m.first[r0] < r0) Eigen::Map<Vec6>(x + r0 - B6).noalias() -= xb * xv;
    }
}

// Kernels of the block tree with the block sizes fixed (6: the equations of a weld) or run
// time (N = 0). Blocks are held by columns with their row count as leading dimension.
template <int N>
using TreeMat = Eigen::Matrix<double, N == 0 ? Eigen::Dynamic : N, N == 0 ? Eigen::Dynamic : N>;
template <int N>
using TreeVec = Eigen::Matrix<double, N == 0 ? Eigen::Dynamic : N, 1>;

// Dense upper Cholesky factor of an n x n block in place (upper triangle) and the inverse of
// the factor into vi (zero below the diagonal). Returns 0 or the 1-based failing column.
template <int N>
int tree_diagonal(double* d, double* vi, int n_run) {
    const int n = N > 0 ? N : n_run;
    if (const int failed = cholesky_factor_fixed<N>(n, d, n)) return failed;
    if constexpr (N == 6) {
        double v[6][6] = {};
        upper_inverse6(reinterpret_cast<const double(*)[6]>(d), v);
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 6; ++r) vi[r + 6 * c] = v[c][r];
    } else {
        for (int c = 0; c < n; ++c) {
            for (int r = c + 1; r < n; ++r) vi[r + c * n] = 0.0;
            vi[c + c * n] = 1.0 / d[c + c * n];
            for (int r = c - 1; r >= 0; --r) {
                double s = 0.0;
                for (int k = r + 1; k <= c; ++k) s += d[r + k * n] * vi[k + c * n];
                vi[r + c * n] = -s / d[r + r * n];
            }
        }
    }
    return 0;
}

// A coupling block is kept transposed, C = U(j, k)^T (k's rows by j's columns), so that the
// products below run down contiguous columns. C = C V for the pivot block's V = U_jj^-1.
template <int N>
void tree_scale(const double* vi, double* cm, int n, int nc) {
    using M = Eigen::Matrix<double, N == 0 ? Eigen::Dynamic : N, N == 0 ? Eigen::Dynamic : N, 0,
                            N == 0 ? kTreeBlock : N, N == 0 ? kTreeBlock : N>;
    Eigen::Map<TreeMat<N>> c(cm, nc, n);
    const M a = c;
    c.noalias() = a.lazyProduct(Eigen::Map<const TreeMat<N>>(vi, n, n));
}

// T -= Cb Ca^T (Ca: ra x k, Cb: rb x k, T: rb x ra): U(a, b)^T -= U(j, b)^T U(j, a), or the
// diagonal block of a with Ca = Cb.
template <int N>
void tree_update(double* t, const double* ca, const double* cb, int k, int ra, int rb) {
    Eigen::Map<TreeMat<N>>(t, rb, ra).noalias() -=
        Eigen::Map<const TreeMat<N>>(cb, rb, k).lazyProduct(
            Eigen::Map<const TreeMat<N>>(ca, ra, k).transpose());
}

// The block factor of a block tree (envelope_block_tree), row of blocks by row of blocks:
// U_jj is the factor of the updated A(j, j), U(j, k) = U_jj^-T A(j, k), and each pair of
// j's coupling blocks updates A(a, b) -= U(j, a)^T U(j, b). Only the upper triangles of the
// diagonal blocks are used.
int envelope_factor_tree(envelope_matrix& m) {
    auto& t = m.tree;
    const int nb = static_cast<int>(t.row.size()) - 1;
    double* v = t.value.data();
    const auto size = [&](int j) { return t.row[j + 1] - t.row[j]; };
    const auto column = [&](int c) { return m.value.data() + m.start[c] - m.first[c]; };
    // The matrix's blocks from the envelope (a coupling block's stored rows of its columns).
    for (int j = 0; j < nb; ++j) {
        const int r0 = t.row[j], nj = size(j);
        double* d = v + t.diag[j];
        for (int c = 0; c < nj; ++c) {
            const double* col = column(r0 + c) + r0;
            for (int r = 0; r <= c; ++r) d[r + c * nj] = col[r];
        }
        for (int e = t.off_begin[j]; e < t.off_begin[j + 1]; ++e) {
            const int k = t.off_block[e], c0 = t.row[k];
            double* b = v + t.off_at[e];
            const int nk = size(k);
            for (int c = 0; c < nk; ++c) {
                const double* col = column(c0 + c) + r0;
                for (int r = 0; r < nj; ++r) b[c + r * nk] = col[r];
            }
        }
    }
    for (int j = 0; j < nb; ++j) {
        const int nj = size(j), r0 = t.row[j];
        double* d = v + t.diag[j];
        double* vi = v + t.inverse[j];
        const int info = nj == 6 ? tree_diagonal<6>(d, vi, nj) : tree_diagonal<0>(d, vi, nj);
        if (info != 0) return r0 + info;
        for (int c = 0; c < nj; ++c) column(r0 + c)[r0 + c] = d[c + c * nj];
        for (int e = t.off_begin[j]; e < t.off_begin[j + 1]; ++e) {
            const int nk = size(t.off_block[e]);
            if (nj == 6 && nk == 6)
                tree_scale<6>(vi, v + t.off_at[e], nj, nk);
            else
                tree_scale<0>(vi, v + t.off_at[e], nj, nk);
        }
        for (int u = t.update_begin[j]; u < t.update_begin[j + 1]; u += 5) {
            const int a = t.update[u], b = t.update[u + 1], target = t.update[u + 2];
            const int ca = t.update[u + 3], cb = t.update[u + 4];
            if (nj == 6 && ca == 6 && cb == 6)
                tree_update<6>(v + target, v + a, v + b, nj, ca, cb);
            else
                tree_update<0>(v + target, v + a, v + b, nj, ca, cb);
        }
    }
    return 0;
}

// y -= C x (C: r x c) or, with transpose, y -= C^T x.
template <int N>
void tree_product(const double* cm, int r, int c, const double* x, double* y, bool transpose) {
    const Eigen::Map<const TreeMat<N>> am(cm, r, c);
    if (transpose)
        Eigen::Map<TreeVec<N>>(y, c).noalias() -=
            am.transpose().lazyProduct(Eigen::Map<const TreeVec<N>>(x, r));
    else
        Eigen::Map<TreeVec<N>>(y, r).noalias() -= am.lazyProduct(Eigen::Map<const TreeVec<N>>(x, c));
}

// x = V^T x (transpose) or V x with the kept inverse of a diagonal factor.
template <int N>
void tree_inverse(const double* vi, int n, double* x, bool transpose) {
    const Eigen::Map<const TreeMat<N>> vm(vi, n, n);
    Eigen::Map<TreeVec<N>> xm(x, n);
    using V = Eigen::Matrix<double, N == 0 ? Eigen::Dynamic : N, 1, 0, N == 0 ? kTreeBlock : N, 1>;
    V y(n);
    if (transpose)
        y.noalias() = vm.transpose().lazyProduct(xm);
    else
        y.noalias() = vm.lazyProduct(xm);
    xm = y;
}

// U^T y = x block by block with the kept inverses, each y_j passed on to the later blocks it
// is coupled with; then U x = y from the last block back.
void envelope_solve_tree(const envelope_matrix& m, double* x) {
    const auto& t = m.tree;
    const int nb = static_cast<int>(t.row.size()) - 1;
    const double* v = t.value.data();
    for (int j = 0; j < nb; ++j) {
        const int r0 = t.row[j], nj = t.row[j + 1] - r0;
        if (nj == 6)
            tree_inverse<6>(v + t.inverse[j], nj, x + r0, true);
        else
            tree_inverse<0>(v + t.inverse[j], nj, x + r0, true);
        for (int e = t.off_begin[j]; e < t.off_begin[j + 1]; ++e) {
            const int k = t.off_block[e], nk = t.row[k + 1] - t.row[k];
            if (nj == 6 && nk == 6)
                tree_product<6>(v + t.off_at[e], nk, nj, x + r0, x + t.row[k], false);
            else
                tree_product<0>(v + t.off_at[e], nk, nj, x + r0, x + t.row[k], false);
        }
    }
    for (int j = nb - 1; j >= 0; --j) {
        const int r0 = t.row[j], nj = t.row[j + 1] - r0;
        for (int e = t.off_begin[j]; e < t.off_begin[j + 1]; ++e) {
            const int k = t.off_block[e], nk = t.row[k + 1] - t.row[k];
            if (nj == 6 && nk == 6)
                tree_product<6>(v + t.off_at[e], nk, nj, x + t.row[k], x + r0, true);
            else
                tree_product<0>(v + t.off_at[e], nk, nj, x + t.row[k], x + r0, true);
        }
        if (nj == 6)
            tree_inverse<6>(v + t.inverse[j], nj, x + r0, false);
        else
            tree_inverse<0>(v + t.inverse[j], nj, x + r0, false);
    }
}

}  // namespace

int envelope_cholesky_factor(envelope_matrix& m) {
    if (m.chain6) return envelope_factor_chain6(m);
    if (m.tree.on) return envelope_factor_tree(m);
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
    if (m.chain6) {
        envelope_solve_chain6(m, x);
        return;
    }
    if (m.tree.on) {
        envelope_solve_tree(m, x);
        return;
    }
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
