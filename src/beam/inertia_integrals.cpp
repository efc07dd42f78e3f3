// Time-constant inertia shape integrals of a beam element.
//
// A material point at s along the element with section coordinates r = (r1, r2, 0) sits,
// undeformed and in body axes, at x = x0(s) + AXES r, x0(s) = POS1 + (s/L) CHORD; its elastic
// displacement is S q with S = AXES Pm(r) N(s) T^T, Pm(r) = [I | -skew(r)] (so Pm (u; theta)
// = u + theta x r), N the element's shape matrix and T = diag(AXES, AXES, AXES, AXES).
// The section integrals over r come from the section's moments: int rho dA = M,
// int rho (x, y) dA = M (x_cg, y_cg), int rho x^2 dA = M ri_y^2, int rho y^2 dA = M ri_x^2,
// int rho x y dA = M r_xy^2.
#include "beam/mbe_timoshenko.hpp"
#include "numlib/gauss_rules.hpp"

namespace ardvane::beam {

namespace {

using Mat3x6 = Eigen::Matrix<double, 3, 6>;

// Second-order section moments of the element's density distribution.
struct SectionMoments {
    double m, mx, my, mxx, myy, mxy;  // int rho {1, x, y, x^2, y^2, x y} dA
};

SectionMoments section_moments(const section_type& s) {
    const double m = s[sec::M];
    const double p = s[sec::R_XY];
    return {m,
            m * s[sec::X_CG],
            m * s[sec::Y_CG],
            m * s[sec::RI_Y] * s[sec::RI_Y],
            m * s[sec::RI_X] * s[sec::RI_X],
            m * p * p};
}

// Pm(r) = P0 + x Px + y Py.
struct PointMatrixParts {
    Mat3x6 P0, Px, Py;
    PointMatrixParts() {
        P0.setZero();
        P0.leftCols<3>().setIdentity();
        Px.setZero();  // theta x (x, 0, 0) = (0, x theta_z, -x theta_y)
        Px(1, 5) = 1.0;
        Px(2, 4) = -1.0;
        Py.setZero();  // theta x (0, y, 0) = (-y theta_z, 0, y theta_x)
        Py(0, 5) = -1.0;
        Py(2, 3) = 1.0;
    }
};

// int rho Pm^T P Pm dA (6 x 6) for a 3 x 3 matrix P.
Mat6 section_quadratic(const SectionMoments& sm, const PointMatrixParts& pm, const Mat3& P) {
    const Mat3x6 pp0 = P * pm.P0, ppx = P * pm.Px, ppy = P * pm.Py;
    Mat6 r = sm.m * pm.P0.transpose() * pp0;
    r += sm.mx * (pm.Px.transpose() * pp0 + pm.P0.transpose() * ppx);
    r += sm.my * (pm.Py.transpose() * pp0 + pm.P0.transpose() * ppy);
    r += sm.mxx * pm.Px.transpose() * ppx;
    r += sm.myy * pm.Py.transpose() * ppy;
    r += sm.mxy * (pm.Px.transpose() * ppy + pm.Py.transpose() * ppx);
    return r;
}

// int rho r^T P Pm dA (a row of 6) for a 3 x 3 matrix P.
Eigen::Matrix<double, 1, 6> section_linear(const SectionMoments& sm, const PointMatrixParts& pm,
                                           const Mat3& P) {
    const Eigen::RowVector3d e1 = Vec3::UnitX().transpose(), e2 = Vec3::UnitY().transpose();
    return sm.mx * e1 * P * pm.P0 + sm.my * e2 * P * pm.P0 + sm.mxx * e1 * P * pm.Px +
           sm.myy * e2 * P * pm.Py + sm.mxy * (e1 * P * pm.Py + e2 * P * pm.Px);
}

// The n-point Gauss-Legendre rule mapped onto [0, L]: points s_i and weights w_i L/2.
struct ElementRule {
    int n = 0;
    double s[10] = {}, w[10] = {};
    ElementRule(int points, double L) : n(points) {
        double t[10], wt[10];
        numlib::NUMLIB_GAUSS_RULE(n, numlib::GAUSS_LEGENDRE, 0.0, 0.0, 0, nullptr, t, wt);
        for (int i = 0; i < n; ++i) {
            s[i] = (t[i] + 1.0) * 0.5 * L;
            w[i] = wt[i] * 0.5 * L;
        }
    }
};

// Right product with T^T = diag(AXES^T, ..) of a matrix with 12 columns.
template <class Mat>
void times_Tt(Mat& a, const Mat3& axes) {
    for (int b = 0; b < 4; ++b) a.template middleCols<3>(3 * b) = a.template middleCols<3>(3 * b) * axes.transpose();
}

Mat12 block_T(const Mat3& axes) {
    Mat12 T = Mat12::Zero();
    for (int b = 0; b < 4; ++b) T.block<3, 3>(3 * b, 3 * b) = axes;
    return T;
}

}  // namespace

void CREATEINERTIASHAPEINTEGRALS(beam_element_type& ELEM) {
    inertia_shape_integrals_type& in = ELEM.INTEGRALS;
    const double L = ELEM.LENGTH;
    const Mat3& axes = ELEM.AXES;
    const SectionMoments sm = section_moments(ELEM.SECTION);
    const PointMatrixParts pm;
    const Vec3 c(sm.mx, sm.my, 0.0);  // first moment of the section
    Mat3 J;                           // second moment int rho r r^T dA
    J << sm.mxx, sm.mxy, 0.0, sm.mxy, sm.myy, 0.0, 0.0, 0.0, 0.0;
    const Mat3x6 mbar = sm.m * pm.P0 + sm.mx * pm.Px + sm.my * pm.Py;  // int rho Pm dA
    const Mat12 T = block_T(axes);
    auto x0 = [&](double s) -> Vec3 { return ELEM.POS1 + (s / L) * ELEM.CHORD; };
    const Vec3 axes_c = axes * c;
    Mat6x12 N;

    in.MASS = sm.m * L;

    const ElementRule r1(1, L);
    in.SBAR0.setZero();
    for (int i = 0; i < r1.n; ++i) in.SBAR0 += r1.w[i] * (sm.m * x0(r1.s[i]) + axes_c);

    const ElementRule r2(2, L);
    in.IBAR0.setZero();
    Mat6x12 NI = Mat6x12::Zero();  // int N ds
    for (int i = 0; i < r2.n; ++i) {
        const Vec3 x = x0(r2.s[i]);
        in.IBAR0 += r2.w[i] * (sm.m * x * x.transpose() + axes_c * x.transpose() +
                               x * axes_c.transpose() + axes * J * axes.transpose());
        element_shape_function(r2.s[i], ELEM, N);
        NI += r2.w[i] * N;
    }
    in.IBAR0 = 0.5 * (in.IBAR0 + in.IBAR0.transpose()).eval();  // exactly symmetric
    in.SBAR = axes * mbar * NI;
    times_Tt(in.SBAR, axes);

    // Products of the rows of AXES: P_kl = a_k a_l^T with a_k = row k as a column.
    Mat3 P[3][3];
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) P[k][l] = axes.row(k).transpose() * axes.row(l);

    const ElementRule r4(4, L);
    Mat6x12 N4[4];
    for (int i = 0; i < r4.n; ++i) element_shape_function(r4.s[i], ELEM, N4[i]);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            const Mat6 m6 = section_quadratic(sm, pm, P[k][l]);
            Mat12 G = Mat12::Zero();
            for (int i = 0; i < r4.n; ++i) G.noalias() += r4.w[i] * N4[i].transpose() * m6 * N4[i];
            in.SBARKL[k][l].noalias() = T * G * T.transpose();
        }

    const ElementRule r3(3, L);
    Mat6x12 N3[3];
    for (int i = 0; i < r3.n; ++i) element_shape_function(r3.s[i], ELEM, N3[i]);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            // section part: int rho (a_k . r) a_l^T Pm dA over the integrated shapes
            Eigen::Matrix<double, 1, 12> row = section_linear(sm, pm, P[k][l]) * NI;
            // axis part: x0_k a_l^T Mbar N
            const Eigen::Matrix<double, 1, 6> al_mbar = axes.row(l) * mbar;
            for (int i = 0; i < r3.n; ++i)
                row.noalias() += r3.w[i] * x0(r3.s[i])(k) * (al_mbar * N3[i]);
            times_Tt(row, axes);
            in.IBARKL[k][l] = row.transpose();
        }

    for (int m = 0; m < 3; ++m) {
        const int a = (m + 1) % 3, b = (m + 2) % 3;
        in.STILDE[m] = in.SBARKL[a][b] - in.SBARKL[b][a];
        in.ITILDE.col(m) = in.IBARKL[a][b] - in.IBARKL[b][a];
    }
}

}  // namespace ardvane::beam
