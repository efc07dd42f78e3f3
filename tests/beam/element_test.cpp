// Beam element record: initialisation, numbering, refused sections, shape functions.
#include <gtest/gtest.h>

#include "beam/mbe_timoshenko.hpp"
#include "beam/timoshenko.hpp"
#include "beam_fixtures.hpp"
#include "core/stop.hpp"

#include <cmath>

using namespace ardvane;
using namespace ardvane::beam;
using ardvane::beam::testing::make_section;
using ardvane::beam::testing::Props;
using ardvane::beam::testing::some_rotation;

namespace {

beam_element_type classic_element(const Props& p, double L) {
    beam_element_type e;
    e.SECTION = make_section(p);
    e.LENGTH = L;
    e.CHORD = Vec3(0, 0, L);
    e.AXES = Mat3::Identity();
    return e;
}

}  // namespace

TEST(BeamElementInit, NumbersRunOnAcrossBodies) {
    reset_mbe_state();
    const Mat3 amat = Mat3::Identity();
    std::vector<beam_element_type> body1(3, classic_element(Props{}, 1.0));
    std::vector<beam_element_type> body2(4, classic_element(Props{}, 1.0));
    for (auto& e : body1) MBE_TIMOSHENKO_INITIALISE(e, 3, amat);
    for (auto& e : body2) MBE_TIMOSHENKO_INITIALISE(e, 3, amat);
    EXPECT_EQ(body1[0].NUMBER, 1);
    EXPECT_EQ(body2[0].NUMBER, 4);
    EXPECT_EQ(body2[3].NUMBER, 7);
    EXPECT_EQ(mbe_state().AMAT, &amat);
    EXPECT_TRUE(body2[3].FIRST_CALL);
}

// Sections that would make the shape functions non-finite are refused, naming the element.
TEST(BeamElementInit, RefusesDegenerateSections) {
    struct Case {
        const char* what;
        int entry;  // section entry set to zero, or -1 for the length
        const char* expect;
    };
    const Case cases[] = {{"area", sec::AREA, "AREA"},
                          {"shear modulus", sec::GMOD, "GMOD"},
                          {"shear factor x", sec::KX, "KX"},
                          {"shear factor y", sec::KY, "KY"},
                          {"length", -1, "length"}};
    const Mat3 amat = Mat3::Identity();
    for (const Case& c : cases) {
        reset_mbe_state();
        beam_element_type e = classic_element(Props{}, 1.0);
        if (c.entry < 0) e.LENGTH = 0.0;
        else e.SECTION[c.entry] = 0.0;
        try {
            MBE_TIMOSHENKO_INITIALISE(e, 3, amat, "blade1", 5);
            ADD_FAILURE() << c.what << " accepted";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_NE(stop.message.find("element 5 of body blade1"), std::string::npos) << stop.message;
            EXPECT_NE(stop.message.find(c.expect), std::string::npos) << stop.message;
        }
    }
    // a fully populated element takes no isotropic properties; only its length matters
    beam_element_type fpm = classic_element(Props{}, 1.0);
    fpm.SECTION[sec::AREA] = 0.0;
    fpm.SECTION[sec::FPM_FLAG] = 1.0;
    EXPECT_NO_THROW(MBE_TIMOSHENKO_INITIALISE(fpm, 3, amat));
    fpm.SECTION[sec::FPM_FLAG] = 0.9999;  // anything but exactly 1.0 is the classic element
    EXPECT_THROW(MBE_TIMOSHENKO_INITIALISE(fpm, 3, amat), StopRun);
}

TEST(ShapeFunctions, InterpolateTheNodesExactly) {
    Props p;
    p.xsc = 0.05;
    p.ysc = -0.03;
    p.kx = 0.02;
    section_type s = make_section(p);
    const double L = 1.9;
    Mat6x12 N;
    GETSHAPEFUNCTION_ORI(0.0, s, L, N);
    Mat6x12 expect = Mat6x12::Zero();
    expect.leftCols<6>().setIdentity();
    EXPECT_LT((N - expect).norm(), 1e-15);
    GETSHAPEFUNCTION_ORI(L, s, L, N);
    expect.setZero();
    expect.rightCols<6>().setIdentity();
    EXPECT_LT((N - expect).norm(), 1e-14);
    // eta_x and eta_y kept in the section data
    const double cx = p.E * p.Ix / (p.ky * p.G * p.A * L * L);
    EXPECT_DOUBLE_EQ(s[sec::ETA_X], 1.0 / (1.0 + 12.0 * cx));
    // no shear-centre offset: the twist columns touch only theta_z
    p.xsc = p.ysc = 0.0;
    s = make_section(p);
    GETSHAPEFUNCTION_ORI(0.3 * L, s, L, N);
    for (int r : {0, 1, 3, 4}) EXPECT_EQ(N(r, 5), 0.0);
    for (int r : {0, 1, 3, 4}) EXPECT_EQ(N(r, 11), 0.0);
}

TEST(ShapeFunctions, HermiteCubicsWhenShearRigid) {
    Props p;
    p.kx = p.ky = 1e14;
    section_type s = make_section(p);
    const double L = 2.0;
    Mat6x12 N;
    for (double x : {0.25, 0.9, 1.6}) {
        const double xi = x / L;
        GETSHAPEFUNCTION_ORI(x, s, L, N);
        EXPECT_NEAR(N(0, 0), 1 - 3 * xi * xi + 2 * xi * xi * xi, 1e-9);
        EXPECT_NEAR(N(0, 4), L * xi * (1 - xi) * (1 - xi), 1e-9);
        EXPECT_NEAR(N(0, 6), 3 * xi * xi - 2 * xi * xi * xi, 1e-9);
        EXPECT_NEAR(N(0, 10), -L * xi * xi * (1 - xi), 1e-9);
        EXPECT_NEAR(N(1, 3), -L * xi * (1 - xi) * (1 - xi), 1e-9);  // u_y' = -theta_x
    }
}

// The Timoshenko shape functions are the exact static fields of a beam loaded at its ends: the
// nodal solution of a clamped element under a tip force, interpolated, is the analytic field.
TEST(ShapeFunctions, ReproduceTheExactCantileverField) {
    Props p;
    p.kx = 0.1;  // strong shear deflection
    p.ky = 0.2;
    const double L = 1.4, P = 5.0e4;
    section_type s = make_section(p);
    Mat12 K;
    ELSTIF_SYM(s, L, K);
    const Mat6 k22 = K.bottomRightCorner<6, 6>();
    Vec12 qx = Vec12::Zero(), qy = Vec12::Zero();
    Vec6 f = Vec6::Zero();
    f(0) = P;
    qx.tail<6>() = k22.fullPivLu().solve(f);
    f.setZero();
    f(1) = P;
    qy.tail<6>() = k22.fullPivLu().solve(f);
    Mat6x12 N;
    for (double x : {0.2, 0.7, 1.1}) {
        GETSHAPEFUNCTION_ORI(x, s, L, N);
        const Vec6 ux = N * qx, uy = N * qy;
        // x-z plane: EI theta' = P (L - x), u' - theta = P / (k G A)
        EXPECT_NEAR(ux(4), P * (L * x - x * x / 2) / (p.E * p.Iy), 1e-12);
        EXPECT_NEAR(ux(0), P * x * x * (3 * L - x) / (6 * p.E * p.Iy) + P * x / (p.kx * p.G * p.A),
                    1e-12);
        // y-z plane: theta_x = -(bending slope)
        EXPECT_NEAR(uy(3), -P * (L * x - x * x / 2) / (p.E * p.Ix), 1e-12);
        EXPECT_NEAR(uy(1), P * x * x * (3 * L - x) / (6 * p.E * p.Ix) + P * x / (p.ky * p.G * p.A),
                    1e-12);
    }
}

// A small rigid rotation of the element about its first node moves every material point by
// theta x (its position relative to node 1), in body axes, whatever the element axes are.
TEST(ShapeFunctions, PointMatrixFollowsRigidRotation) {
    Props p;
    p.xsc = 0.04;
    p.ysc = 0.02;
    beam_element_type e = classic_element(p, 1.6);
    e.AXES = some_rotation();
    e.CHORD = e.AXES.col(2) * e.LENGTH;
    const Vec3 theta(0.01, -0.02, 0.015);
    Vec12 q = Vec12::Zero();
    q.segment<3>(3) = theta;
    q.segment<3>(6) = theta.cross(e.CHORD);
    q.segment<3>(9) = theta;
    Mat3x12 S;
    for (auto [xs, ys, x] : {std::tuple{0.0, 0.0, 0.5}, {0.3, -0.2, 0.0}, {-0.1, 0.25, 1.2}}) {
        GETS(e, xs, ys, x, S);
        const Vec3 r = e.AXES * Vec3(xs, ys, 0.0) + (x / e.LENGTH) * e.CHORD;
        EXPECT_LT((S * q - theta.cross(r)).norm(), 1e-15);
    }
    // on the axis: AXES * (rows 1-3 of N) * diag(AXES^T ...)
    Mat6x12 N;
    GETSHAPEFUNCTION_ORI(0.6, e.SECTION, e.LENGTH, N);
    GETS(e, 0.0, 0.0, 0.6, S);
    Mat12 T = Mat12::Zero();
    for (int b = 0; b < 4; ++b) T.block<3, 3>(3 * b, 3 * b) = e.AXES;
    EXPECT_LT((S - e.AXES * N.topRows<3>() * T.transpose()).norm(), 1e-14);
}
