#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "core/rotations.hpp"

using namespace ardvane;
using namespace ardvane::core;
using std::numbers::pi;

namespace {

constexpr double tol = 1e-12;

Vec4 random_unit_ep(std::mt19937& rng) {
    std::normal_distribution<double> g;
    Vec4 e(g(rng), g(rng), g(rng), g(rng));
    return e / e.norm();
}

Vec4 about(const Vec3& axis, double phi) {
    const Vec3 n = axis.normalized();
    return EAA2EP(Vec4(n[0], n[1], n[2], phi));
}

// Equal up to the sign, which Euler parameters do not fix.
void expect_same_rotation(const Vec4& a, const Vec4& b, double t = tol) {
    const double s = a.dot(b) < 0.0 ? -1.0 : 1.0;
    EXPECT_LT((a - s * b).norm(), t) << a.transpose() << " vs " << b.transpose();
}

}  // namespace

TEST(Rotations, MatrixMapsLocalAxesToGlobal) {
    const Mat3 A = CAMAT(Vec4(std::cos(pi / 4), 0.0, 0.0, std::sin(pi / 4)));  // 90 deg about z
    EXPECT_LT((A * Vec3::UnitX() - Vec3::UnitY()).norm(), tol);
    EXPECT_LT((rot_z(0.4) * Vec3::UnitX() - Vec3(std::cos(0.4), std::sin(0.4), 0)).norm(), tol);
    std::mt19937 rng(1);
    for (int i = 0; i < 20; ++i) {
        const Vec4 e = random_unit_ep(rng);
        const Mat3 R = CAMAT(e);
        EXPECT_LT((R.transpose() * R - Mat3::Identity()).norm(), 1e-14);
        EXPECT_NEAR(R.determinant(), 1.0, 1e-14);
        // The axis is left in place, and a vector normal to it turns by the angle.
        const Vec4 eaa = [&] { Vec4 c = e; return EP2EAA(c); }();
        const Vec3 n = eaa.head<3>();
        EXPECT_LT((R * n - n).norm(), 1e-12);
        const Vec3 p = n.unitOrthogonal();
        EXPECT_NEAR(p.dot(R * p), std::cos(eaa[3]), 1e-12);
        EXPECT_NEAR(n.dot(p.cross(R * p)), std::sin(eaa[3]), 1e-12);  // right-hand sense
    }
}

TEST(Rotations, CompositionOrder) {
    // 90 deg about z, then 90 deg about global x: x -> y -> z.
    const Vec4 a = about(Vec3::UnitZ(), pi / 2), b = about(Vec3::UnitX(), pi / 2);
    EXPECT_LT((CAMAT(SUMROT(a, b)) * Vec3::UnitX() - Vec3::UnitZ()).norm(), tol);
    // The second rotation given in the frame of the first: about the body x axis, which
    // after a is the global y axis; 90 deg about y turns z into x.
    EXPECT_LT((CAMAT(SUMROTREL(a, b)) * Vec3::UnitZ() - Vec3::UnitX()).norm(), tol);
    std::mt19937 rng(2);
    for (int i = 0; i < 20; ++i) {
        const Vec4 p = random_unit_ep(rng), q = random_unit_ep(rng);
        EXPECT_LT((CAMAT(SUMROT(p, q)) - CAMAT(q) * CAMAT(p)).norm(), 1e-13);
        EXPECT_LT((CAMAT(SUMROTREL(p, q)) - CAMAT(p) * CAMAT(q)).norm(), 1e-13);
    }
}

TEST(Rotations, MatrixToEulerParameters) {
    struct Case {
        Mat3 A;
        Vec4 e;
    };
    const std::vector<Case> cases = {
        {Mat3::Identity(), Vec4(1, 0, 0, 0)},
        {Vec3(1, -1, -1).asDiagonal(), Vec4(0, 1, 0, 0)},  // 180 deg about x
        {Vec3(-1, 1, -1).asDiagonal(), Vec4(0, 0, 1, 0)},  // about y
        {Vec3(-1, -1, 1).asDiagonal(), Vec4(0, 0, 0, 1)},  // about z
    };
    for (const Case& c : cases) EXPECT_LT((AMAT2EULER(c.A) - c.e).norm(), tol) << c.A;

    // CAMAT(AMAT2EULER(A)) = A over every branch: random rotations, angles near pi about
    // each axis and oblique axes (trace near -1), and near zero.
    std::mt19937 rng(3);
    std::vector<Vec4> es;
    for (int i = 0; i < 50; ++i) es.push_back(random_unit_ep(rng));
    for (const Vec3& n : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 1, 0),
                          Vec3(0, 1, 1), Vec3(1, 2, 3), Vec3(-3, 1, 1)})
        for (double phi : {pi - 1e-9, pi, pi + 1e-6, 1e-12, 2.0})
            es.push_back(about(n, phi));
    for (const Vec4& e : es) {
        const Mat3 A = CAMAT(e);
        const Vec4 back = AMAT2EULER(A);
        EXPECT_LT((CAMAT(back) - A).norm(), 1e-13);
        expect_same_rotation(back, e, 1e-12);
        EXPECT_EQ(AMAT2EULER_SCALE(A), back);
    }
}

TEST(Rotations, AnglesToEulerParameters) {
    // t1 about z first, then t2 about y, then t3 about x, about global axes.
    const Vec3 t(0.3, -0.5, 0.7);
    const Vec4 chain = SUMROT(SUMROT(about(Vec3::UnitZ(), t[0]), about(Vec3::UnitY(), t[1])),
                              about(Vec3::UnitX(), t[2]));
    const Vec4 e = EV2EP(t);
    expect_same_rotation(e, chain);
    EXPECT_NEAR(e.norm(), 1.0, tol);
    EXPECT_LT((EV2EP(Vec3(0.8, 0, 0)) - Vec4(std::cos(0.4), 0, 0, std::sin(0.4))).norm(), tol);
}

TEST(Rotations, AxisAngle) {
    Vec4 e(-0.5, 0.5, 0.5, 0.5);
    e *= 2.0;  // not normalised on input
    const Vec4 eaa = EP2EAA(e);
    EXPECT_LT((eaa.head<3>() - Vec3(1, 1, 1) / std::sqrt(3.0)).norm(), tol);
    EXPECT_NEAR(eaa[3], 4 * pi / 3, tol);
    EXPECT_LT((e - Vec4(-0.5, 0.5, 0.5, 0.5)).norm(), tol);  // left normalised

    Vec4 id(1, 0, 0, 0);
    EXPECT_EQ(EP2EAA(id), Vec4(0, 0, 0, 0));
    Vec4 zero(1e-10, 0, 0, 0);
    EXPECT_EQ(EP2EAA(zero), Vec4(0, 0, 0, pi));
    EXPECT_EQ(zero, Vec4::Zero());

    // Round trip over the whole range, including angles near 0 and near 2 pi.
    const Vec3 n = Vec3(2, -1, 0.5).normalized();
    for (double phi : {1e-10, 1e-6, 0.5, pi - 1e-9, pi, 4.0, 2 * pi - 1e-7}) {
        Vec4 ep = EAA2EP(Vec4(n[0], n[1], n[2], phi));
        const Vec4 back = EP2EAA(ep);
        EXPECT_NEAR(back[3], phi, 1e-9 * phi) << phi;
        EXPECT_LT((back.head<3>() - n).norm(), 1e-6) << phi;
    }
}

TEST(Rotations, PlaneVectors) {
    struct Case {
        Vec3 n, p, q;
    };
    const double r2 = std::sqrt(2.0), r6 = std::sqrt(6.0);
    const std::vector<Case> cases = {
        {Vec3(1, 1, 1), Vec3(0, 1, -1) / r2, Vec3(-2, 1, 1) / r6},
        {Vec3(0, 0, 5), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(2, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(0, 3, 0), Vec3(1, 0, 0), Vec3(0, 0, -1)},
    };
    for (const Case& c : cases) {
        Vec3 n = c.n, p(9, 9, 9), q;
        GET_TWO_PLANE_VECTORS(n, p, q);
        EXPECT_LT((p - c.p).norm(), tol) << c.n.transpose();
        EXPECT_LT((q - c.q).norm(), tol) << c.n.transpose();
        EXPECT_LT((n - c.n.normalized()).norm(), tol);
    }
    std::mt19937 rng(4);
    std::normal_distribution<double> g;
    for (int i = 0; i < 20; ++i) {
        Vec3 n(g(rng), g(rng), g(rng)), p, q;
        GET_TWO_PLANE_VECTORS(n, p, q);
        Mat3 F;
        F << p, q, n;
        EXPECT_LT((F.transpose() * F - Mat3::Identity()).norm(), 1e-13);
        EXPECT_NEAR(F.determinant(), 1.0, 1e-13);
    }
    // A zero normal gives no NaN: p is kept (normalised), q is zero.
    Vec3 n = Vec3::Zero(), p(0, 2, 0), q;
    GET_TWO_PLANE_VECTORS(n, p, q);
    EXPECT_EQ(p, Vec3(0, 1, 0));
    EXPECT_EQ(q, Vec3::Zero());
    EXPECT_EQ(n, Vec3::Zero());
}

TEST(Rotations, VectorHelpers) {
    const Vec3 a(1, 2, 3), b(-2, 0.5, 4);
    EXPECT_EQ(CROSSPROD(Vec3::UnitX(), Vec3::UnitY()), Vec3::UnitZ());
    EXPECT_LT((CROSSPROD(a, b) - a.cross(b)).norm(), tol);
    EXPECT_LT((ASYM(a) * b - a.cross(b)).norm(), tol);
    EXPECT_EQ(ASYMMAT(a), ASYM(a));
    EXPECT_DOUBLE_EQ(DISTANCE(Vec3(0, 0, 1), Vec3::Zero(), Vec3(3, 4, 10)), 5.0);

    const double v[] = {3, 4, 12};
    EXPECT_DOUBLE_EQ(LENGTH(2, v), 5.0);
    EXPECT_DOUBLE_EQ(VEC_LENGTH(std::vector<double>{3, 4, 12}), 13.0);
    EXPECT_DOUBLE_EQ(VEC_LENGTH(Vec3(3, 4, 12)), 13.0);
    EXPECT_FLOAT_EQ(VEC_LENGTH_R4(std::vector<float>{3, 4}), 5.0f);
    EXPECT_EQ(VEC_NORM(Vec3(1e-10, 0, 0)), Vec3::Zero());
    EXPECT_EQ(VEC_NORM(VecX(Eigen::Vector2d(2e-9, 0))), VecX(Eigen::Vector2d(1, 0)));
    EXPECT_DOUBLE_EQ(AVERAGE(Vec4(1, 2, 3, 6)), 3.0);

    EXPECT_DOUBLE_EQ(INTPOL(3, 1, 2, 10, 20), 30.0);  // extrapolates
    EXPECT_DOUBLE_EQ(INTPOL(3, 1, 1 + 5e-8, 10, 20), 10.0);
    EXPECT_LT((INTPOL_V(1.5, 1, 2, Vec3(0, 10, -2), Vec3(2, 20, 2)) - Vec3(1, 15, 0)).norm(), tol);
}

TEST(Rotations, RodriguesAgreesWithEulerParameters) {
    EXPECT_LT((ROTATE(Vec3::UnitX(), Vec3::UnitZ(), pi / 2) - Vec3::UnitY()).norm(), tol);
    const Vec3 n = Vec3(1, -2, 2) / 3.0;
    const Mat3 R = CAMAT(EAA2EP(Vec4(n[0], n[1], n[2], 1.1)));
    const Mat3 M = rot_x(0.3) * rot_y(-0.2) * 2.0;
    EXPECT_LT((ROTATE(Vec3(0.3, 1, -4), n, 1.1) - R * Vec3(0.3, 1, -4)).norm(), 1e-13);
    EXPECT_LT((ROTATE_MAT(M, n, 1.1) - R * M).norm(), 1e-13);
}

TEST(Rotations, AngleTriples) {
    const Vec3 t(0.3, -0.5, 0.7);
    EXPECT_LT((EV2AMAT(t) - rot_z(0.3) * rot_y(-0.5) * rot_x(0.7)).norm(), tol);
    EXPECT_LT((EV2AMAT_2(t) - rot_z(0.7) * rot_y(-0.5) * rot_x(0.3)).norm(), tol);
    // The angle extraction divides by A22 (not A11), so it inverts the matrices exactly only
    // while the angle about z, or the one about y and x, vanishes.
    for (const Vec3& s : {Vec3(0, -0.5, 0.7), Vec3(0.3, 0, 0)})
        EXPECT_LT((AMAT2EV(EV2AMAT(s)) - s).norm(), tol) << s.transpose();
    for (const Vec3& s : {Vec3(0.7, -0.5, 0), Vec3(0, 0, 0.3)})
        EXPECT_LT((AMAT2EV_2(EV2AMAT_2(s)) - s).norm(), tol) << s.transpose();
}
