// Inertia shape integrals and the element mass and quadratic-velocity terms, against the
// textbook consistent mass, rigid-body kinetics and point masses carried by the shapes.
#include <gtest/gtest.h>

#include "beam/fpm_timoshenko.hpp"
#include "beam/mbe_timoshenko.hpp"
#include "beam_fixtures.hpp"

using namespace ardvane;
using namespace ardvane::beam;
using ardvane::beam::testing::make_section;
using ardvane::beam::testing::Props;
using ardvane::beam::testing::some_rotation;

namespace {

// An element of a body: initialised, FPM block built when asked, integrals created.
beam_element_type make_element(const Props& p, double L, const Mat3& axes, const Vec3& pos1,
                               bool fpm, const Mat3& amat) {
    beam_element_type e;
    e.SECTION = make_section(p);
    e.LENGTH = L;
    e.AXES = axes;
    e.POS1 = pos1;
    e.CHORD = axes.col(2) * L;
    if (fpm) {
        Vec6 d;
        d << p.kx * p.G * p.A, p.ky * p.G * p.A, p.E * p.A, p.E * p.Ix, p.E * p.Iy, p.G * p.K;
        Mat6 k = Mat6(d.asDiagonal());
        k(0, 4) = k(4, 0) = 0.3 * std::sqrt(k(0, 0) * k(4, 4));  // a coupled section
        int t = sec::FPM_K;
        for (int i = 0; i < 6; ++i)
            for (int j = i; j < 6; ++j) e.SECTION[t++] = k(i, j);
        e.SECTION[sec::FPM_FLAG] = 1.0;
    }
    MBE_TIMOSHENKO_INITIALISE(e, 3, amat);
    if (fpm) NBE_NITIALISE(e.SECTION, e.LENGTH, e.FPM);
    CREATEINERTIASHAPEINTEGRALS(e);
    return e;
}

Vec12 uniform_translation(const Vec3& d) {
    Vec12 q = Vec12::Zero();
    q.head<3>() = d;
    q.segment<3>(6) = d;
    return q;
}

Mat12 block_T(const Mat3& axes) {
    Mat12 T = Mat12::Zero();
    for (int b = 0; b < 4; ++b) T.block<3, 3>(3 * b, 3 * b) = axes;
    return T;
}

}  // namespace

// Shear-rigid element on the z axis, mass centre on the axis, no rotary inertia: the elastic
// mass is the textbook consistent mass.
TEST(InertiaIntegrals, ConsistentMassOfAShearRigidElement) {
    Props p;
    p.kx = p.ky = 1e12;
    p.ri_x = p.ri_y = 0.0;
    const double L = 1.5, m = p.m;
    const Mat3 amat = Mat3::Identity();
    beam_element_type e = make_element(p, L, Mat3::Identity(), Vec3::Zero(), false, amat);
    SETCURRENTCONFIGURATION(Vec3::Zero(), amat);
    CALCMASSMATRICES(e, Vec12::Zero(), Vec12::Zero());
    const Mat12& M = e.MQQ_E;

    Eigen::Matrix4d bend;
    bend << 156, 22 * L, 54, -13 * L,  //
        22 * L, 4 * L * L, 13 * L, -3 * L * L,  //
        54, 13 * L, 156, -22 * L,  //
        -13 * L, -3 * L * L, -22 * L, 4 * L * L;
    bend *= m * L / 420;
    const int xz[4] = {0, 4, 6, 10};              // u_x, theta_y: theta_y = u_x'
    const int yz[4] = {1, 3, 7, 9};               // u_y, theta_x: theta_x = -u_y'
    const double sign_yz[4] = {1, -1, 1, -1};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(M(xz[i], xz[j]), bend(i, j), 1e-9 * m * L) << i << j;
            EXPECT_NEAR(M(yz[i], yz[j]), sign_yz[i] * sign_yz[j] * bend(i, j), 1e-9 * m * L);
            EXPECT_NEAR(M(xz[i], yz[j]), 0.0, 1e-12 * m * L);
        }
    EXPECT_NEAR(M(2, 2), 2 * m * L / 6, 1e-12 * m * L);
    EXPECT_NEAR(M(2, 8), m * L / 6, 1e-12 * m * L);
    EXPECT_NEAR(M(8, 8), 2 * m * L / 6, 1e-12 * m * L);
    EXPECT_EQ(e.MRR_E, m * L * Mat3::Identity());
    // the same element's undeformed moments
    const auto& in = e.INTEGRALS;
    EXPECT_NEAR((in.SBAR0 - Vec3(0, 0, m * L * L / 2)).norm(), 0.0, 1e-12);
    EXPECT_NEAR(in.IBAR0(2, 2), m * L * L * L / 3, 1e-10);
    EXPECT_NEAR(in.SBAR(2, 2), m * L / 2, 1e-12);
    EXPECT_NEAR(in.SBAR(2, 8), m * L / 2, 1e-12);
}

// Twist inertia: the polar radius of gyration gives m (ri_x^2 + ri_y^2) L / 6 [2 1; 1 2].
TEST(InertiaIntegrals, TorsionAndRotaryInertia) {
    Props p;
    const double L = 0.9, m = p.m;
    const Mat3 amat = Mat3::Identity();
    beam_element_type e = make_element(p, L, Mat3::Identity(), Vec3::Zero(), false, amat);
    SETCURRENTCONFIGURATION(Vec3::Zero(), amat);
    CALCMASSMATRICES(e, Vec12::Zero(), Vec12::Zero());
    const double polar = m * (p.ri_x * p.ri_x + p.ri_y * p.ri_y) * L;
    EXPECT_NEAR(e.MQQ_E(5, 5), polar / 3, 1e-12);
    EXPECT_NEAR(e.MQQ_E(5, 11), polar / 6, 1e-12);
    EXPECT_NEAR(e.INTEGRALS.IBAR0(0, 0), m * p.ri_y * p.ri_y * L, 1e-12);
    EXPECT_NEAR(e.INTEGRALS.IBAR0(1, 1), m * p.ri_x * p.ri_x * L, 1e-12);
}

// A rotated, offset element: the integrals follow the rigid geometry, the elastic mass is the
// element-axes mass turned into body axes, and STILDE is antisymmetric.
TEST(InertiaIntegrals, RotatedElement) {
    Props p;
    const double L = 1.2, m = p.m;
    const Mat3 R = some_rotation();
    const Vec3 pos1(0.3, -0.7, 2.0);
    const Mat3 amat = Mat3::Identity();
    beam_element_type straight = make_element(p, L, Mat3::Identity(), Vec3::Zero(), false, amat);
    beam_element_type e = make_element(p, L, R, pos1, false, amat);
    SETCURRENTCONFIGURATION(Vec3::Zero(), amat);
    CALCMASSMATRICES(straight, Vec12::Zero(), Vec12::Zero());
    CALCMASSMATRICES(e, Vec12::Zero(), Vec12::Zero());
    const Mat12 T = block_T(R);
    EXPECT_LT((e.MQQ_E - T * straight.MQQ_E * T.transpose()).norm(), 1e-12 * straight.MQQ_E.norm());

    const Vec3 C = e.CHORD;
    EXPECT_LT((e.INTEGRALS.SBAR0 - m * L * (pos1 + C / 2)).norm(), 1e-12);
    Mat3 J = Mat3::Zero();
    J(0, 0) = m * p.ri_y * p.ri_y;
    J(1, 1) = m * p.ri_x * p.ri_x;
    const Mat3 ibar0 = m * (L * pos1 * pos1.transpose() + L / 2 * (pos1 * C.transpose() + C * pos1.transpose()) +
                            L / 3 * C * C.transpose()) +
                       L * R * J * R.transpose();
    EXPECT_LT((e.INTEGRALS.IBAR0 - ibar0).norm(), 1e-12);
    for (int k = 0; k < 3; ++k)
        EXPECT_LT((e.INTEGRALS.STILDE[k] + e.INTEGRALS.STILDE[k].transpose()).norm(), 1e-12);
}

// Rigid-body kinetics of the current configuration, for a classic and a fully populated
// element, rotated, offset, with an eccentric mass centre and a rotating, moved frame.
TEST(ElementMassMatrices, RigidBodyKinetics) {
    Props p;
    p.xcg = 0.04;
    p.ycg = -0.03;
    const double L = 1.4, mL = p.m * L;
    const Mat3 amat = some_rotation().transpose();
    for (bool fpm : {false, true}) {
        SCOPED_TRACE(fpm ? "fully populated element" : "classic element");
        beam_element_type e = make_element(p, L, some_rotation(), Vec3(0.5, 0.2, 1.0), fpm, amat);
        const auto& in = e.INTEGRALS;
        const Vec3 w(0.3, -1.1, 2.0);

        // no rotation: no quadratic-velocity forces at all, whatever q and qdot are
        SETCURRENTCONFIGURATION(Vec3::Zero(), amat);
        Vec12 q, qd;
        for (int i = 0; i < 12; ++i) {
            q(i) = 0.01 * (i - 5);
            qd(i) = 0.2 * (3 - i);
        }
        CALCMASSMATRICES(e, q, qd);
        EXPECT_EQ(e.QVR_E.norm() + e.QVT.norm() + e.QVQ_E.norm(), 0.0);
        const Mat12 mqq_first = e.MQQ_E;

        // the element moved by a uniform translation d: the elastic coordinates displace every
        // material point by d exactly (parallel-axis theorem)
        SETCURRENTCONFIGURATION(w, amat);
        const Vec3 d(0.05, -0.02, 0.04), v(1.5, 0.7, -0.4);
        CALCMASSMATRICES(e, uniform_translation(d), Vec12::Zero());
        EXPECT_EQ(e.MQQ_E, mqq_first);  // formed once
        const Vec3 St = in.SBAR0 + mL * d;
        const Mat3 It = in.IBAR0 + in.SBAR0 * d.transpose() + d * in.SBAR0.transpose() +
                        mL * d * d.transpose();
        const Mat3 Jt = It.trace() * Mat3::Identity() - It;
        EXPECT_LT((e.MTT - Jt).norm(), 1e-10 * Jt.norm());
        Mat3 skew_st;
        skew_st << 0, -St(2), St(1), St(2), 0, -St(0), -St(1), St(0), 0;
        EXPECT_LT((e.MRT + amat * skew_st).norm(), 1e-10 * St.norm());
        // centrifugal force and gyroscopic moment of a rigid body
        EXPECT_LT((e.QVR_E - amat * w.cross(w.cross(St))).norm(), 1e-10 * mL);
        EXPECT_LT((e.QVT - w.cross(Jt * w)).norm(), 1e-10 * Jt.norm());
        // the centrifugal force's work on a uniform virtual translation
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(uniform_translation(Vec3::Unit(k)).dot(e.QVQ_E), w.cross(w.cross(St))(k),
                        1e-9 * mL);

        // every material point moving with a uniform velocity v: Coriolis terms
        CALCMASSMATRICES(e, Vec12::Zero(), uniform_translation(v));
        const Vec3 S0 = in.SBAR0;
        const Mat3 J0 = in.IBAR0.trace() * Mat3::Identity() - in.IBAR0;
        EXPECT_LT((e.QVR_E - amat * (w.cross(w.cross(S0)) + 2 * mL * w.cross(v))).norm(), 1e-10 * mL);
        EXPECT_LT((e.QVT - (w.cross(J0 * w) + 2 * S0.cross(w.cross(v)))).norm(), 1e-10 * J0.norm());
        Vec12 qvq_still;
        {
            beam_element_type e2 = e;
            CALCMASSMATRICES(e2, Vec12::Zero(), Vec12::Zero());
            qvq_still = e2.QVQ_E;
        }
        const Vec12 coriolis = 2 * in.SBAR.transpose() * w.cross(v);
        EXPECT_LT((e.QVQ_E - qvq_still - coriolis).norm(), 1e-10 * coriolis.norm());
        EXPECT_LT((e.MRQ_E - amat * in.SBAR).norm(), 1e-12);

        // the element spinning rigidly at rate W about its first node: every material point
        // moves with W x (x - POS1), so the elastic mass gives the rigid inertia about node 1
        const Vec3 W(0.7, -0.4, 1.3);
        Vec12 spin = Vec12::Zero();
        spin.segment<3>(3) = W;
        spin.segment<3>(6) = W.cross(e.CHORD);
        spin.segment<3>(9) = W;
        const Vec3 p1 = e.POS1;
        const Mat3 I1 = in.IBAR0 - p1 * in.SBAR0.transpose() - in.SBAR0 * p1.transpose() +
                        mL * p1 * p1.transpose();
        const Mat3 J1 = I1.trace() * Mat3::Identity() - I1;
        EXPECT_NEAR(spin.dot(e.MQQ_E * spin), W.dot(J1 * W), 1e-10 * W.dot(J1 * W));
        EXPECT_LT((in.SBAR * spin - W.cross(in.SBAR0 - mL * p1)).norm(), 1e-10 * mL);
    }
}

// A deformed, moving element against the volume integrals done directly: material points of a
// section that has the element's moments of mass (four points about the mass centre), the
// displacement S of each from GETS, four Gauss points along the element. Checks every term of
// the routine for general coordinates, rates and angular velocity: MRT (first moment), MTT
// (inertia tensor), MTQ x = int rho u x (S x), and the quadratic-velocity forces of the
// acceleration a = w x (w x u) + 2 w x (S qdot) of every point.
TEST(ElementMassMatrices, DeformedElementAgainstPointMasses) {
    Props p;
    p.xcg = 0.04;
    p.ycg = -0.03;
    p.xsc = 0.02;
    p.ysc = -0.01;
    const double L = 1.4;
    const Mat3 amat = some_rotation().transpose();
    // section points: mass centre +- the columns of chol(C) times sqrt(2), m/4 each, so that
    // they carry m, m (x_cg, y_cg) and the second moments m ri_y^2, m ri_x^2 (no product)
    Eigen::Matrix2d C;
    C << p.ri_y * p.ri_y - p.xcg * p.xcg, -p.xcg * p.ycg, -p.xcg * p.ycg,
        p.ri_x * p.ri_x - p.ycg * p.ycg;
    const Eigen::Matrix2d Lc = C.llt().matrixL();
    std::vector<Eigen::Vector2d> pts;
    for (int c = 0; c < 2; ++c)
        for (double s : {-1.0, 1.0})
            pts.push_back(Eigen::Vector2d(p.xcg, p.ycg) + s * std::sqrt(2.0) * Lc.col(c));
    const double gx[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                          0.8611363115940526};
    const double gw[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                          0.3478548451374538};
    for (bool fpm : {false, true}) {
        SCOPED_TRACE(fpm ? "fully populated element" : "classic element");
        beam_element_type e = make_element(p, L, some_rotation(), Vec3(0.5, 0.2, 1.0), fpm, amat);
        const Vec3 w(0.3, -1.1, 2.0);
        Vec12 q, qd, x;
        for (int i = 0; i < 12; ++i) {
            q(i) = 0.02 * std::sin(1.0 + i);
            qd(i) = 0.5 * std::cos(2.0 * i);
            x(i) = 0.3 - 0.05 * i;
        }
        SETCURRENTCONFIGURATION(w, amat);
        CALCMASSMATRICES(e, q, qd);

        Vec3 first = Vec3::Zero(), force = Vec3::Zero(), moment = Vec3::Zero(), mtqx = Vec3::Zero();
        Mat3 J = Mat3::Zero();
        Vec12 qvq = Vec12::Zero();
        for (int g = 0; g < 4; ++g) {
            const double s = 0.5 * L * (gx[g] + 1.0);
            for (const auto& r : pts) {
                const double dm = 0.5 * L * gw[g] * p.m / 4.0;
                Mat3x12 S;
                GETS(e, r(0), r(1), s, S);
                const Vec3 u = e.POS1 + (s / L) * e.CHORD + e.AXES * Vec3(r(0), r(1), 0.0) + S * q;
                const Vec3 a = w.cross(w.cross(u)) + 2.0 * w.cross(S * qd);
                first += dm * u;
                J += dm * (u.squaredNorm() * Mat3::Identity() - u * u.transpose());
                mtqx += dm * u.cross(S * x);
                force += dm * a;
                moment += dm * u.cross(a);
                qvq += dm * S.transpose() * a;
            }
        }
        const double scale = p.m * L;
        Mat3 skew_first;
        skew_first << 0, -first(2), first(1), first(2), 0, -first(0), -first(1), first(0), 0;
        EXPECT_LT((e.MRT + amat * skew_first).norm(), 1e-10 * scale);
        EXPECT_LT((e.MTT - J).norm(), 1e-10 * J.norm());
        EXPECT_LT((e.MTQ * x - mtqx).norm(), 1e-10 * mtqx.norm());
        EXPECT_LT((e.QVR_E - amat * force).norm(), 1e-10 * force.norm());
        EXPECT_LT((e.QVT - moment).norm(), 1e-10 * moment.norm());
        EXPECT_LT((e.QVQ_E - qvq).norm(), 1e-10 * qvq.norm());
    }
}
