#include "beam/mbe_timoshenko.hpp"

#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"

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

// Stacked matrices with 12 columns are kept in panels of four rows: panel p holds rows 4p to
// 4p + 3, column after column (48 reals). A product with a vector then runs down the columns
// of each panel with four accumulators in vector registers, with no horizontal sums.
constexpr int PANEL_ROWS = 4;
constexpr int PANEL_SIZE = PANEL_ROWS * 12;

// Writes the 12 x 12 matrix M into rows row0 to row0 + 11 of a stacked panel matrix.
void store_panel_rows(const Mat12& M, int row0, double* panels) {
    for (int i = 0; i < 12; ++i) {
        const int r = row0 + i;
        double* panel = panels + (r / PANEL_ROWS) * PANEL_SIZE + r % PANEL_ROWS;
        for (int j = 0; j < 12; ++j) panel[PANEL_ROWS * j] = M(i, j);
    }
}

// y = A x for a stacked panel matrix A of ROWS rows (a multiple of four) and 12 columns.
//
// Where the machine has fused multiply-adds (a build for the building machine's instruction
// set), each column step is one fused multiply-add of a four-row column: this kernel is
// about half of the element's instructions and every element calls it in every residual
// pass. The products are then rounded once instead of twice, a change at the level of
// rounding; the rest of our arithmetic stays uncontracted (-ffp-contract=off). Without the
// hardware instruction std::fma would be a slow library call, so the plain multiply and add
// remain there.
template <int ROWS>
void panel_product(const double* panels, const Vec12& x, double* y) {
    static_assert(ROWS % PANEL_ROWS == 0);
#if defined(__FMA__) && defined(__AVX__)
    static_assert(PANEL_ROWS == 4);  // one column of a panel is one 256-bit register
    __m256d xb[12];
    for (int j = 0; j < 12; ++j) xb[j] = _mm256_set1_pd(x(j));
    for (int p = 0; p < ROWS / PANEL_ROWS; ++p) {
        const double* a = panels + p * PANEL_SIZE;
        __m256d acc = _mm256_mul_pd(_mm256_loadu_pd(a), xb[0]);
        for (int j = 1; j < 12; ++j)
            acc = _mm256_fmadd_pd(_mm256_loadu_pd(a + PANEL_ROWS * j), xb[j], acc);
        _mm256_storeu_pd(y + p * PANEL_ROWS, acc);
    }
#else
    using Col = Eigen::Array<double, PANEL_ROWS, 1>;
    for (int p = 0; p < ROWS / PANEL_ROWS; ++p) {
        const double* a = panels + p * PANEL_SIZE;
        Col acc = Eigen::Map<const Col>(a) * x(0);
        for (int j = 1; j < 12; ++j) acc += Eigen::Map<const Col>(a + PANEL_ROWS * j) * x(j);
        Eigen::Map<Col>(y + p * PANEL_ROWS) = acc;
    }
#endif
}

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
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l)
                store_panel_rows(in.SBARKL[k][l].transpose(), 12 * (3 * k + l),
                                 ELEM.SBARKL_PANELS.data());
        for (int m = 0; m < 3; ++m) store_panel_rows(in.STILDE[m], 12 * m, ELEM.STILDE_PANELS.data());
        ELEM.SBAR_ROWS = in.SBAR;
        for (int k = 0; k < 3; ++k)
            for (int l = k; l < 3; ++l) ELEM.IBSYM[k][l] = in.IBARKL[k][l] + in.IBARKL[l][k];
    }
    const Mat3x12R& sbar = ELEM.SBAR_ROWS;

    // Current first moment int rho u dV, u = x + S q, and int rho S qdot dV.
    Vec3 st_q, sqdot;
    for (int i = 0; i < 3; ++i) {
        st_q(i) = in.SBAR0(i) + sbar.row(i).dot(Q.transpose());
        sqdot(i) = sbar.row(i).dot(QDOT.transpose());
    }
    ELEM.MRT.noalias() = -A * core::ASYM(st_q);
    for (int i = 0; i < 3; ++i)
        ELEM.MRQ_E.row(i) = A(i, 0) * sbar.row(0) + A(i, 1) * sbar.row(1) + A(i, 2) * sbar.row(2);

    // u_kl = IBARKL(k,l) + SBARKL(k,l)^T q = int rho S_l^T u_k dV and its contractions: with
    // qdot (V), with W W (the centrifugal part of the elastic force), and q^T SBARKL(k,l) q
    // for the inertia tensor (k <= l).
    Eigen::Matrix<double, 108, 1> sq_all;
    panel_product<108>(ELEM.SBARKL_PANELS.data(), Q, sq_all.data());
    const auto sqkl = [&](int k, int l) { return sq_all.segment<12>(12 * (3 * k + l)); };
    Mat3 qsq;  // q^T SBARKL(k,l) q, upper triangle
    Mat3 V;    // u_kl . qdot
    Vec12 qvq = Vec12::Zero();
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            const Vec12 sq = sqkl(k, l);
            if (l >= k) qsq(k, l) = sq.dot(Q);
            const Vec12 u = in.IBARKL[k][l] + sq;
            V(k, l) = u.dot(QDOT);
            qvq.noalias() += WW(k, l) * u;
        }

    // Inertia tensor of the deformed element: J = trace(I_t) I - I_t, I_t = int rho u u^T dV.
    Mat3 It;
    for (int k = 0; k < 3; ++k)
        for (int l = k; l < 3; ++l) It(k, l) = in.IBAR0(k, l) + qsq(k, l) + ELEM.IBSYM[k][l].dot(Q);
    Mat3 J;
    J(0, 0) = It(1, 1) + It(2, 2);
    J(1, 1) = It(0, 0) + It(2, 2);
    J(2, 2) = It(0, 0) + It(1, 1);
    J(0, 1) = J(1, 0) = -It(0, 1);
    J(0, 2) = J(2, 0) = -It(0, 2);
    J(1, 2) = J(2, 1) = -It(1, 2);
    ELEM.MTT = J;

    // STILDE[m]^T q from the products above (STILDE[m] is a difference of two SBARKL).
    ELEM.MTQ.row(0) = (in.ITILDE.col(0) + (sqkl(1, 2) - sqkl(2, 1))).transpose();
    ELEM.MTQ.row(1) = (in.ITILDE.col(1) + (sqkl(2, 0) - sqkl(0, 2))).transpose();
    ELEM.MTQ.row(2) = (in.ITILDE.col(2) + (sqkl(0, 1) - sqkl(1, 0))).transpose();

    // Quadratic-velocity forces (inertia sign, left-hand side).
    ELEM.QVR_E.noalias() = A * (WW * st_q + W * (2.0 * sqdot));

    const double trV = V.trace();
    Mat3 D = -V.transpose();
    D.diagonal().array() += trV;
    ELEM.QVT.noalias() = 2.0 * D * w + W * (J * w);

    // sum_m w_m STILDE[m] qdot (the weighted sum of the matrices is not formed).
    Eigen::Matrix<double, 36, 1> sdot;
    panel_product<36>(ELEM.STILDE_PANELS.data(), QDOT, sdot.data());
    const Vec12 wsq = w(0) * sdot.segment<12>(0) + w(1) * sdot.segment<12>(12) +
                      w(2) * sdot.segment<12>(24);
    qvq.noalias() -= 2.0 * wsq;
    ELEM.QVQ_E = qvq;
}

}  // namespace ardvane::beam
