#include "beam/mbe_timoshenko.hpp"

#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"

#include <algorithm>
#include <cmath>

#if defined(__FMA__) && defined(__AVX__)
#include <immintrin.h>
#endif

namespace ardvane::beam {

MbeState& mbe_state() {
    static MbeState state;
    return state;
}

void reset_mbe_state() { mbe_state() = MbeState{}; }

namespace {

std::string element_label(const beam_element_type& e, const std::string& body, int index) {
    std::string label = core::cat("Beam element ", e.NUMBER);
    if (index > 0) label += core::cat(" (element ", index, " of body ", body, ")");
    else if (!body.empty()) label += core::cat(" of body ", body);
    return label;
}

// Stops the run when a section value that a denominator of the element depends on is zero.
void refuse_zero(double value, const char* what, const std::string& label) {
    if (value == 0.0)
        throw StopRun{1, core::cat("*** ERROR *** ", label, ": ", what,
                                   " is zero; the element cannot be built")};
}

// The element's distinct SBARKL (SBARKL[l][k] = SBARKL[k][l]^T) are kept by columns: for the
// three off the diagonal the products with the coordinates and rates then come in one pass
// over each matrix, X v as a sum of columns and X^T v as dot products of the columns, so the
// element reads half the data it would from all nine.
constexpr int OFF_DIAGONAL_PAIRS[3][2] = {{1, 2}, {2, 0}, {0, 1}};  // m -> (a, b) = (m+1, m+2)

// Products of the element's SBARKL with its coordinates q and rates qd.
struct sbarkl_products {
    // For m = 0, 1, 2 and X = SBARKL[a][b], (a, b) = OFF_DIAGONAL_PAIRS[m]: X q = SBARKL[b][a]^T q,
    // X^T q = SBARKL[a][b]^T q and the same with qd.
    Vec12 xq[3], xtq[3], xqd[3], xtqd[3];
    Vec12 dq[3];  // SBARKL[k][k] q
};

// Where the machine has fused multiply-adds (a build for the building machine's instruction
// set), the products run as 256-bit fused multiply-adds of four rows of a column: they are
// about half of the element's instructions and every element calls them in every residual
// pass. The products are then rounded once instead of twice, a change at the level of
// rounding; the rest of our arithmetic stays uncontracted (-ffp-contract=off). Without the
// hardware instruction std::fma would be a slow library call, so Eigen's plain products
// remain there.
#if defined(__FMA__) && defined(__AVX__)

// (sum of a's four elements, of b's, of c's, of d's)
inline __m256d sum_each(__m256d a, __m256d b, __m256d c, __m256d d) {
    const __m256d ab = _mm256_hadd_pd(a, b);  // a0+a1, b0+b1, a2+a3, b2+b3
    const __m256d cd = _mm256_hadd_pd(c, d);
    return _mm256_add_pd(_mm256_permute2f128_pd(ab, cd, 0x21), _mm256_blend_pd(ab, cd, 0b1100));
}

// (a0 . v0, a1 . v1, a2 . v2, a3 . v3) of 12-vectors into out[0..3].
inline __m256d lane_products(const double* a, const double* v) {
    return _mm256_fmadd_pd(_mm256_loadu_pd(a + 8), _mm256_loadu_pd(v + 8),
                           _mm256_fmadd_pd(_mm256_loadu_pd(a + 4), _mm256_loadu_pd(v + 4),
                                           _mm256_mul_pd(_mm256_loadu_pd(a), _mm256_loadu_pd(v))));
}
inline void four_dots(const double* a0, const double* v0, const double* a1, const double* v1,
                      const double* a2, const double* v2, const double* a3, const double* v3,
                      double* out) {
    _mm256_storeu_pd(out, sum_each(lane_products(a0, v0), lane_products(a1, v1),
                                   lane_products(a2, v2), lane_products(a3, v3)));
}

// X v and X^T v of one 12 x 12 matrix X stored by columns.
inline void both_products(const double* X, const double* v, double* xv, double* xtv) {
    const __m256d v0 = _mm256_loadu_pd(v), v1 = _mm256_loadu_pd(v + 4), v2 = _mm256_loadu_pd(v + 8);
    __m256d y0 = _mm256_setzero_pd(), y1 = y0, y2 = y0;
    for (int g = 0; g < 3; ++g) {  // four columns at a time
        __m256d t[4];
        for (int i = 0; i < 4; ++i) {
            const int j = 4 * g + i;
            const double* c = X + 12 * j;
            const __m256d c0 = _mm256_loadu_pd(c), c1 = _mm256_loadu_pd(c + 4),
                          c2 = _mm256_loadu_pd(c + 8);
            const __m256d b = _mm256_broadcast_sd(v + j);
            y0 = _mm256_fmadd_pd(c0, b, y0);
            y1 = _mm256_fmadd_pd(c1, b, y1);
            y2 = _mm256_fmadd_pd(c2, b, y2);
            t[i] = _mm256_fmadd_pd(c2, v2, _mm256_fmadd_pd(c1, v1, _mm256_mul_pd(c0, v0)));
        }
        _mm256_storeu_pd(xtv + 4 * g, sum_each(t[0], t[1], t[2], t[3]));
    }
    _mm256_storeu_pd(xv, y0);
    _mm256_storeu_pd(xv + 4, y1);
    _mm256_storeu_pd(xv + 8, y2);
}

// X q, X^T q, X qd and X^T qd of one 12 x 12 matrix X stored by columns.
void transposed_pair_products(const double* X, const double* q, const double* qd, double* xq,
                              double* xtq, double* xqd, double* xtqd) {
    both_products(X, q, xq, xtq);
    both_products(X, qd, xqd, xtqd);
}

// D_k q for three 12 x 12 matrices stored by columns one after the other.
void three_products(const double* D, const double* q, double* dq0, double* dq1, double* dq2) {
    __m256d y[9];
    for (auto& v : y) v = _mm256_setzero_pd();
    for (int j = 0; j < 12; ++j) {
        const __m256d b = _mm256_set1_pd(q[j]);
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < 3; ++r)
                y[3 * k + r] = _mm256_fmadd_pd(_mm256_loadu_pd(D + 144 * k + 12 * j + 4 * r), b,
                                               y[3 * k + r]);
    }
    double* out[3] = {dq0, dq1, dq2};
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 3; ++r) _mm256_storeu_pd(out[k] + 4 * r, y[3 * k + r]);
}

void sbarkl_times(const double* cols, const Vec12& q, const Vec12& qd, sbarkl_products& p) {
    for (int m = 0; m < 3; ++m)
        transposed_pair_products(cols + 144 * m, q.data(), qd.data(), p.xq[m].data(),
                                 p.xtq[m].data(), p.xqd[m].data(), p.xtqd[m].data());
    three_products(cols + 432, q.data(), p.dq[0].data(), p.dq[1].data(), p.dq[2].data());
}

#else

inline void four_dots(const double* a0, const double* v0, const double* a1, const double* v1,
                      const double* a2, const double* v2, const double* a3, const double* v3,
                      double* out) {
    const double* a[4] = {a0, a1, a2, a3};
    const double* v[4] = {v0, v1, v2, v3};
    for (int i = 0; i < 4; ++i)
        out[i] = Eigen::Map<const Vec12>(a[i]).dot(Eigen::Map<const Vec12>(v[i]));
}

void sbarkl_times(const double* cols, const Vec12& q, const Vec12& qd, sbarkl_products& p) {
    for (int m = 0; m < 3; ++m) {
        const Eigen::Map<const Mat12> X(cols + 144 * m);
        p.xq[m].noalias() = X * q;
        p.xtq[m].noalias() = X.transpose() * q;
        p.xqd[m].noalias() = X * qd;
        p.xtqd[m].noalias() = X.transpose() * qd;
    }
    for (int k = 0; k < 3; ++k) p.dq[k].noalias() = Eigen::Map<const Mat12>(cols + 144 * (3 + k)) * q;
}

#endif

}  // namespace

void MBE_TIMOSHENKO_INITIALISE(beam_element_type& ELEM, int NROT, const Mat3& AMAT,
                               const std::string& body_name, int index_in_body) {
    MbeState& st = mbe_state();
    st.AMAT = &AMAT;
    ++st.element_counter;
    ELEM.NUMBER = st.element_counter;
    const std::string label = element_label(ELEM, body_name, index_in_body);
    if (NROT != 3)
        throw StopRun{1, core::cat("*** ERROR *** ", label, ": ", NROT,
                                   " rotational reference coordinates, only 3 are supported")};
    if (!(ELEM.LENGTH > 0.0) || !std::isfinite(ELEM.LENGTH))
        throw StopRun{1, core::cat("*** ERROR *** ", label, ": element length ", ELEM.LENGTH,
                                   " is not positive; the element cannot be built")};
    if (is_fpm(ELEM.SECTION)) return;  // its stiffness and shapes come from the 6x6 matrix
    const section_type& s = ELEM.SECTION;
    refuse_zero(s[sec::AREA], "cross-section area (AREA)", label);
    refuse_zero(s[sec::GMOD], "shear modulus (GMOD)", label);
    refuse_zero(s[sec::KX], "shear factor for x (KX)", label);
    refuse_zero(s[sec::KY], "shear factor for y (KY)", label);
}

void GETSHAPEFUNCTION_ORI(double X, section_type& SECTION, double LENGTH, Mat6x12& N) {
    const double L = LENGTH;
    const double ga_l2 = SECTION[sec::GMOD] * SECTION[sec::AREA] * L * L;
    const double cx = SECTION[sec::EMOD] * SECTION[sec::IX] / (SECTION[sec::KY] * ga_l2);
    const double cy = SECTION[sec::EMOD] * SECTION[sec::IY] / (SECTION[sec::KX] * ga_l2);
    const double ex = 1.0 / (1.0 + 12.0 * cx);
    const double ey = 1.0 / (1.0 + 12.0 * cy);
    SECTION[sec::ETA_X] = ex;
    SECTION[sec::ETA_Y] = ey;
    const double xsc = SECTION[sec::XSC];
    const double ysc = SECTION[sec::YSC];

    const double xi = X / L;
    const double s = 1.0 - xi;
    const double hx1 = ex * s * (12.0 * cx + s * (3.0 - 2.0 * s));
    const double hx2 = ex * xi * (12.0 * cx + xi * (3.0 - 2.0 * xi));
    const double hy1 = ey * s * (12.0 * cy + s * (3.0 - 2.0 * s));
    const double hy2 = ey * xi * (12.0 * cy + xi * (3.0 - 2.0 * xi));
    const double rx1 = -ex * L * xi * s * (s + 6.0 * cx);
    const double rx2 = ex * L * xi * s * (xi + 6.0 * cx);
    const double ry1 = ey * L * xi * s * (s + 6.0 * cy);
    const double ry2 = -ey * L * xi * s * (xi + 6.0 * cy);
    const double gx = 6.0 * ex * xi * s / L;
    const double gy = 6.0 * ey * xi * s / L;
    const double tx1 = ex * s * (3.0 * s - 2.0 * (1.0 - 6.0 * cx));
    const double tx2 = ex * xi * (3.0 * xi - 2.0 * (1.0 - 6.0 * cx));
    const double ty1 = ey * s * (3.0 * s - 2.0 * (1.0 - 6.0 * cy));
    const double ty2 = ey * xi * (3.0 * xi - 2.0 * (1.0 - 6.0 * cy));

    N.setZero();
    // u_x: bending in the x-z plane, plus the elastic centre's share of a twist about the
    // shear centre (zero at both nodes)
    N(0, 0) = hy1;
    N(0, 4) = ry1;
    N(0, 5) = (s - hy1) * ysc;
    N(0, 6) = hy2;
    N(0, 10) = ry2;
    N(0, 11) = (xi - hy2) * ysc;
    // u_y: bending in the y-z plane
    N(1, 1) = hx1;
    N(1, 3) = rx1;
    N(1, 5) = -(s - hx1) * xsc;
    N(1, 7) = hx2;
    N(1, 9) = rx2;
    N(1, 11) = -(xi - hx2) * xsc;
    // u_z: axial, linear
    N(2, 2) = s;
    N(2, 8) = xi;
    // theta_x
    N(3, 1) = gx;
    N(3, 3) = tx1;
    N(3, 5) = xsc * gx;
    N(3, 7) = -gx;
    N(3, 9) = tx2;
    N(3, 11) = -xsc * gx;
    // theta_y
    N(4, 0) = -gy;
    N(4, 4) = ty1;
    N(4, 5) = ysc * gy;
    N(4, 6) = gy;
    N(4, 10) = ty2;
    N(4, 11) = -ysc * gy;
    // theta_z: twist, linear
    N(5, 5) = s;
    N(5, 11) = xi;
}

void GETSHAPEFUNCTION(double X, const fpm_element_type& FPM, Mat6x12& N) {
    // N(r, c) = sum_p X^p NALPHA(r + 6p, c)
    N.setZero();
    double power = 1.0;
    for (int p = 0; p < NPOL; ++p) {
        N.noalias() += power * FPM.NALPHA.middleRows<6>(6 * p);
        power *= X;
    }
}

void element_shape_function(double X, beam_element_type& ELEM, Mat6x12& N) {
    if (is_fpm(ELEM.SECTION)) GETSHAPEFUNCTION(X, ELEM.FPM, N);
    else GETSHAPEFUNCTION_ORI(X, ELEM.SECTION, ELEM.LENGTH, N);
}

void GETS(beam_element_type& ELEM, double XS, double YS, double X, Mat3x12& SOUT) {
    // P = [I | -skew(r)], r = (XS, YS, 0): P (u; theta) = u + theta x r
    Eigen::Matrix<double, 3, 6> P = Eigen::Matrix<double, 3, 6>::Zero();
    P.leftCols<3>().setIdentity();
    P(2, 3) = YS;
    P(2, 4) = -XS;
    P(0, 5) = -YS;
    P(1, 5) = XS;
    Mat6x12 N;
    element_shape_function(X, ELEM, N);
    const Mat3x12 apn = ELEM.AXES * P * N;
    for (int b = 0; b < 4; ++b)
        SOUT.middleCols<3>(3 * b).noalias() = apn.middleCols<3>(3 * b) * ELEM.AXES.transpose();
}

void SETCURRENTCONFIGURATION(const Vec3& OMEGA_IN, const Mat3& AMAT) {
    MbeState& st = mbe_state();
    st.AMAT = &AMAT;
    st.OMEGA = OMEGA_IN;
    st.OMEGA_OUTER = OMEGA_IN * OMEGA_IN.transpose();
    st.OMEGA_SKEW = core::ASYM(OMEGA_IN);
    // W W = omega omega^T - |omega|^2 I, the diagonal formed from the other two components
    st.OMEGA_SKEW2 = st.OMEGA_OUTER;
    for (int i = 0; i < 3; ++i) {
        const double a = OMEGA_IN((i + 1) % 3), b = OMEGA_IN((i + 2) % 3);
        st.OMEGA_SKEW2(i, i) = -(a * a + b * b);
    }
}

void CALCMASSMATRICES(beam_element_type& ELEM, const Eigen::Ref<const Vec12>& Q_in,
                      const Eigen::Ref<const Vec12>& QDOT_in) {
    // Fixed-size copies and coefficient-wise products: the small products below then
    // unroll instead of calling the general matrix-vector kernel for every one.
    const Vec12 Q = Q_in;
    const Vec12 QDOT = QDOT_in;
    const MbeState& st = mbe_state();
    const Mat3& A = *st.AMAT;
    const Mat3& W = st.OMEGA_SKEW;
    const Mat3& WW = st.OMEGA_SKEW2;
    const Vec3& w = st.OMEGA;
    const inertia_shape_integrals_type& in = ELEM.INTEGRALS;

    if (ELEM.FIRST_CALL) {
        ELEM.FIRST_CALL = false;
        ELEM.MRR_E = in.MASS * Mat3::Identity();
        ELEM.MQQ_E = in.SBARKL[0][0] + in.SBARKL[1][1] + in.SBARKL[2][2];
        double* cols = ELEM.SBARKL_COLS.data();
        for (int m = 0; m < 3; ++m)
            Eigen::Map<Mat12>(cols + 144 * m) =
                in.SBARKL[OFF_DIAGONAL_PAIRS[m][0]][OFF_DIAGONAL_PAIRS[m][1]];
        for (int k = 0; k < 3; ++k) Eigen::Map<Mat12>(cols + 144 * (3 + k)) = in.SBARKL[k][k];
        ELEM.SBAR_ROWS = in.SBAR;
        for (int k = 0; k < 3; ++k)
            for (int l = k; l < 3; ++l) ELEM.IBSYM[k][l] = in.IBARKL[k][l] + in.IBARKL[l][k];
    }
    const Mat3x12R& sbar = ELEM.SBAR_ROWS;
    sbarkl_products p;
    sbarkl_times(ELEM.SBARKL_COLS.data(), Q, QDOT, p);

    // The dot products with q and qdot, four at a time: d[i] for
    //   0-2 SBAR_i . q, 3-5 SBAR_i . qdot,
    //   6-11 (IBARKL[k][l] + IBARKL[l][k]) . q for (k, l) = (0,0), (1,1), (2,2), then the pairs
    //        m, sorted: (1,2), (0,2), (0,1),
    //   12-20 IBARKL[k][l] . qdot at 12 + 3k + l,
    //   21-23 q^T SBARKL[k][k] q, 24-26 q^T SBARKL[a][b] q,
    //   27-29 qdot^T SBARKL[k][k] q, 30-32 qdot^T SBARKL[a][b]^T q, 33-35 qdot^T SBARKL[b][a]^T q.
    const double* q = Q.data();
    const double* qd = QDOT.data();
    const auto sb = [&](int i) { return sbar.data() + 12 * i; };
    const auto ibs = [&](int k, int l) { return ELEM.IBSYM[k][l].data(); };
    const auto ib = [&](int k, int l) { return in.IBARKL[k][l].data(); };
    double d[36];
    four_dots(sb(0), q, sb(1), q, sb(2), q, sb(0), qd, d);
    four_dots(sb(1), qd, sb(2), qd, ibs(0, 0), q, ibs(1, 1), q, d + 4);
    four_dots(ibs(2, 2), q, ibs(1, 2), q, ibs(0, 2), q, ibs(0, 1), q, d + 8);
    four_dots(ib(0, 0), qd, ib(0, 1), qd, ib(0, 2), qd, ib(1, 0), qd, d + 12);
    four_dots(ib(1, 1), qd, ib(1, 2), qd, ib(2, 0), qd, ib(2, 1), qd, d + 16);
    four_dots(ib(2, 2), qd, p.dq[0].data(), q, p.dq[1].data(), q, p.dq[2].data(), q, d + 20);
    four_dots(p.xtq[0].data(), q, p.xtq[1].data(), q, p.xtq[2].data(), q, p.dq[0].data(), qd, d + 24);
    four_dots(p.dq[1].data(), qd, p.dq[2].data(), qd, p.xtq[0].data(), qd, p.xtq[1].data(), qd, d + 28);
    four_dots(p.xtq[2].data(), qd, p.xq[0].data(), qd, p.xq[1].data(), qd, p.xq[2].data(), qd, d + 32);

    // Current first moment int rho u dV, u = x + S q, and int rho S qdot dV.
    const Vec3 st_q(in.SBAR0(0) + d[0], in.SBAR0(1) + d[1], in.SBAR0(2) + d[2]);
    const Vec3 sqdot(d[3], d[4], d[5]);
    ELEM.MRT.noalias() = -A * core::ASYM(st_q);
    for (int i = 0; i < 3; ++i)
        ELEM.MRQ_E.row(i) = A(i, 0) * sbar.row(0) + A(i, 1) * sbar.row(1) + A(i, 2) * sbar.row(2);

    // u_kl = IBARKL(k,l) + SBARKL(k,l)^T q = int rho S_l^T u_k dV and its contractions: with
    // qdot (V), with W W (the centrifugal part of the elastic force; W W is symmetric, so a
    // pair k != l enters through u_kl + u_lk), and q^T SBARKL(k,l) q for the inertia tensor
    // I_t = int rho u u^T dV (upper triangle).
    Mat3 It, V;
    for (int k = 0; k < 3; ++k) {
        It(k, k) = in.IBAR0(k, k) + d[21 + k] + d[6 + k];
        V(k, k) = d[12 + 4 * k] + d[27 + k];
    }
    It(1, 2) = in.IBAR0(1, 2) + d[24] + d[9];
    It(0, 2) = in.IBAR0(0, 2) + d[25] + d[10];
    It(0, 1) = in.IBAR0(0, 1) + d[26] + d[11];
    for (int m = 0; m < 3; ++m) {
        const int a = OFF_DIAGONAL_PAIRS[m][0], b = OFF_DIAGONAL_PAIRS[m][1];
        V(a, b) = d[12 + 3 * a + b] + d[30 + m];
        V(b, a) = d[12 + 3 * b + a] + d[33 + m];
    }
    Vec12 qvq = WW(0, 0) * (in.IBARKL[0][0] + p.dq[0]) + WW(1, 1) * (in.IBARKL[1][1] + p.dq[1]) +
                WW(2, 2) * (in.IBARKL[2][2] + p.dq[2]);
    qvq.noalias() += WW(1, 2) * (ELEM.IBSYM[1][2] + (p.xtq[0] + p.xq[0]));
    qvq.noalias() += WW(0, 2) * (ELEM.IBSYM[0][2] + (p.xtq[1] + p.xq[1]));
    qvq.noalias() += WW(0, 1) * (ELEM.IBSYM[0][1] + (p.xtq[2] + p.xq[2]));
    // STILDE[m] qdot, in the Coriolis part of the elastic force
    qvq.noalias() -= (2.0 * w(0)) * (p.xqd[0] - p.xtqd[0]) + (2.0 * w(1)) * (p.xqd[1] - p.xtqd[1]) +
                     (2.0 * w(2)) * (p.xqd[2] - p.xtqd[2]);
    // STILDE[m]^T q = SBARKL[a][b]^T q - SBARKL[b][a]^T q
    for (int m = 0; m < 3; ++m)
        ELEM.MTQ.row(m) = (in.ITILDE.col(m) + (p.xtq[m] - p.xq[m])).transpose();

    // Inertia tensor of the deformed element: J = trace(I_t) I - I_t.
    Mat3 J;
    J(0, 0) = It(1, 1) + It(2, 2);
    J(1, 1) = It(0, 0) + It(2, 2);
    J(2, 2) = It(0, 0) + It(1, 1);
    J(0, 1) = J(1, 0) = -It(0, 1);
    J(0, 2) = J(2, 0) = -It(0, 2);
    J(1, 2) = J(2, 1) = -It(1, 2);
    ELEM.MTT = J;

    // Quadratic-velocity forces (inertia sign, left-hand side).
    ELEM.QVR_E.noalias() = A * (WW * st_q + W * (2.0 * sqdot));

    const double trV = V.trace();
    Mat3 D = -V.transpose();
    D.diagonal().array() += trV;
    ELEM.QVT.noalias() = 2.0 * D * w + W * (J * w);
    ELEM.QVQ_E = qvq;
}

}  // namespace ardvane::beam
