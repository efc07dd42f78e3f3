// Rotor frames, spanwise integrals and the quasi-steady rotor evaluation.
#include <gtest/gtest.h>

#include <cmath>

#include "aero/aero_tools.hpp"
#include "core/rotations.hpp"
#include "induction/induction.hpp"
#include "rotor_fixture.hpp"

using namespace ardvane;
using namespace ardvane::aero;
using ardvane::testing::CapturedMessages;
using ardvane::testing::RotorFixture;

namespace {

constexpr double kPi = 3.141592653589793;

// A blade with sections at the span coordinates S on the straight centre line along z from
// the main body's origin, section axes = global axes, force f and zero moment per unit span.
aero_blade_type straight_blade(const std::vector<double>& S, const Vec3& f) {
    aero_blade_type b;
    b.NSEC = static_cast<int>(S.size());
    b.SEC.resize(S.size());
    b.SECLINKS.resize(S.size());
    for (std::size_t j = 0; j < S.size(); ++j) {
        b.SEC[j].S = S[j];
        b.SEC[j].F = f;
        b.SECLINKS[j].POS = Vec3(0, 0, S[j]);
    }
    return b;
}

}  // namespace

TEST(RotorFrames, FiveAngleRotation) {
    EXPECT_EQ(TRANS_GB(0, 0, 0, 0, 0), Mat3::Identity());
    const double t = 0.4;
    // Ry(-t): x goes to (cos t, 0, sin t).
    EXPECT_NEAR((TRANS_GB(0, 0, t, 0, 0) * Vec3(1, 0, 0) - Vec3(std::cos(t), 0, std::sin(t))).norm(), 0.0, 1e-15);
    // Rz(-t) and Rx(-t) likewise.
    EXPECT_NEAR((TRANS_GB(t, 0, 0, 0, 0) * Vec3(1, 0, 0) - Vec3(std::cos(t), -std::sin(t), 0)).norm(), 0.0, 1e-15);
    EXPECT_NEAR((TRANS_GB(0, t, 0, 0, 0) * Vec3(0, 1, 0) - Vec3(0, std::cos(t), -std::sin(t))).norm(), 0.0, 1e-15);
    // The five turns in sequence: the first angle's turn is applied last.
    const double a[5] = {0.3, -0.7, 1.1, 0.2, -1.4};
    const Mat3 seq = TRANS_GB(0, 0, 0, 0, a[4]) * TRANS_GB(0, 0, 0, a[3], 0) * TRANS_GB(0, 0, a[2], 0, 0) *
                     TRANS_GB(0, a[1], 0, 0, 0) * TRANS_GB(a[0], 0, 0, 0, 0);
    EXPECT_NEAR((TRANS_GB(a[0], a[1], a[2], a[3], a[4]) - seq).norm(), 0.0, 1e-14);
}

// Blade azimuth frames on a tilted hub: a blade along +e3 has azimuth 0, along -e3 pi; before
// the link has written the blade frame both operations give the hub axes; a blade along the
// rotor axis has azimuth 0 only by the root rule.
TEST(RotorFrames, BladeAzimuthFrames) {
    aero_rotor_type rotor;
    rotor.HUB.ROT = core::ROTATE_MAT(Mat3::Identity(), Vec3(1, 1, 0).normalized(), 0.3).transpose();
    rotor.BLADE.resize(1);
    const Mat3& H = rotor.HUB.ROT;
    const Vec3 e1 = H.row(0).transpose(), e2 = H.row(1).transpose(), e3 = H.row(2).transpose();
    auto& amat = rotor.BLADE[0].BASELINK.BASE_AMAT;
    Mat3 TRPG, TGRP;
    const auto set_blade_axis = [&](const Vec3& d) {
        amat.setZero();
        amat.col(2) = d;
    };
    set_blade_axis(0.5 * e2 + 2.0 * e3);
    GET_TRPG_N_TGRP(rotor, 1, TRPG, TGRP);
    EXPECT_NEAR((TRPG - H.transpose()).norm(), 0.0, 1e-14);
    EXPECT_EQ(TGRP, TRPG.transpose());
    set_blade_axis(0.5 * e2 - 2.0 * e3);
    GET_TRPG_N_TGRP(rotor, 1, TRPG, TGRP);
    EXPECT_NEAR((TRPG.col(0) + e1).norm(), 0.0, 1e-14);
    EXPECT_NEAR((TRPG.col(1) - e2).norm(), 0.0, 1e-14);
    EXPECT_NEAR((TRPG.col(2) + e3).norm(), 0.0, 1e-14);
    set_blade_axis(Vec3::Zero());
    GET_TRPG_N_TGRP(rotor, 1, TRPG, TGRP);
    EXPECT_NEAR((TRPG - H.transpose()).norm(), 0.0, 1e-14);
    GET_TRPG_N_TGRP_BLADEROOT(rotor, 1, TRPG, TGRP);
    EXPECT_NEAR((TRPG - H.transpose()).norm(), 0.0, 1e-14);
    set_blade_axis(e2 + 1e-8 * e1);
    GET_TRPG_N_TGRP_BLADEROOT(rotor, 1, TRPG, TGRP);
    EXPECT_NEAR((TRPG - H.transpose()).norm(), 0.0, 1e-14);
    GET_TRPG_N_TGRP(rotor, 1, TRPG, TGRP);
    EXPECT_NEAR((TRPG.col(0) + e3).norm(), 0.0, 1e-7);  // psi about pi/2: e1 turned onto -e3
}

TEST(RotorFrames, ElementIntegrals) {
    EXPECT_NEAR(INT_REAL8_ELEMENT_LINEAR(1, 3, 2, 4, 2), 38.0 / 3.0, 1e-14);
    // r x f with linear r and f: a quadratic integrand, integrated exactly by Simpson's rule.
    const Vec3 f1(1, 2, -1), f2(0, -3, 2), r1(0.5, 0, 1), r2(-1, 2, 3);
    const double L = 1.7;
    const auto g = [&](double s) {
        const double u = s / L;
        return CROSS(r1 + u * (r2 - r1), f1 + u * (f2 - f1));
    };
    const Vec3 simpson = L / 6.0 * (g(0) + 4.0 * g(L / 2) + g(L));
    EXPECT_NEAR((INT_VEC3_ELEMENT_LINEAR(f1, f2, r1, r2, L) - simpson).norm(), 0.0, 1e-13);
}

// A uniform force f per unit span on a blade with uneven sections over [0, 10], and a section
// moment that grows along the span.
TEST(RotorFrames, SpanwiseIntegralsOfAUniformForce) {
    RotorFixture fx;
    CapturedMessages messages;
    fx.straight("b", 10.0);
    const Vec3 f(3, 0, 0);
    fx.input.NBLADES = 1;
    fx.input.BLADE_INPUT = {{1, "b", "b"}};
    fx.rotor.BLADE.push_back(straight_blade({0, 2, 5, 9, 10}, f));
    // A section moment about the span growing along it, mu s with mu = 0.5: outboard of r it
    // adds mu (100 - r^2) / 2 about z, beside the force's moment about y.
    for (auto& sec : fx.rotor.BLADE[0].SEC) sec.M = Vec3(0, 0, 0.5 * sec.S);
    const auto& b = fx.rotor.BLADE[0];
    for (double r : {0.0, 1.0, 2.0, 4.5, 9.0, 9.99}) {
        SCOPED_TRACE(r);
        EXPECT_NEAR((GET_INTFORCE(b, r) - f * (10 - r)).norm(), 0.0, 1e-12);
        EXPECT_NEAR((GET_NORMALIZEDFORCE(b, r) - f).norm(), 0.0, 1e-12);
        const Vec3 m = GET_INTMOMENT(fx.rotor, fx.input, 1, r);
        EXPECT_NEAR(m(1), 3.0 * (10 - r) * (10 - r) / 2, 1e-9);  // (s - r) e_z x f e_x points along +y
        EXPECT_NEAR(m(0), 0.0, 1e-12);
        EXPECT_NEAR(m(2), 0.5 * (100 - r * r) / 2, 1e-9);
    }
    for (double r : {10.0, 12.0}) {
        EXPECT_EQ(GET_INTFORCE(b, r), Vec3::Zero());
        EXPECT_EQ(GET_NORMALIZEDFORCE(b, r), Vec3::Zero());
        EXPECT_EQ(GET_INTMOMENT(fx.rotor, fx.input, 1, r), Vec3::Zero());
    }
}

TEST(RotorFrames, NearestSection) {
    const aero_blade_type b = straight_blade({1, 2, 4, 7, 10, 12}, Vec3::Zero());
    EXPECT_EQ(GETNEARESTSECNUMBER_AE(b, 0.5), 1);
    EXPECT_EQ(GETNEARESTSECNUMBER_AE(b, 8.0), 4);   // a third of the way from 4 to 5
    EXPECT_EQ(GETNEARESTSECNUMBER_AE(b, 8.5), 5);   // half-way: the outer one
    EXPECT_EQ(GETNEARESTSECNUMBER_AE(b, 9.5), 5);
    EXPECT_EQ(GETNEARESTSECNUMBER_AE(b, 13.0), 6);
}

// A uniform inflow W = (0, 8, 0) through a rotor with an identity hub frame: every section and
// momentum grid point gets W and every grid point the speed 8. A one-bladed rotor whose tip
// lies on the first hub axis has radius 0. A rotor without a momentum record is reported.
TEST(RotorFrames, QuasiSteadyRotor) {
    RotorFixture fx;
    CapturedMessages messages;
    fx.straight("b", 40.0);
    fx.blades({"b", "b", "b"}, ardvane::testing::constant_ae(40, 2), ardvane::testing::constant_pc(1, 0, 0));
    fx.input.INDUCTION_METHOD = 1;
    fx.init();
    const Vec3 W(0, 8, 0);
    GET_AEROLOAD_QUASI(fx.rotor, fx.input, W);
    for (const auto& b : fx.rotor.BLADE)
        for (const auto& s : b.SEC) EXPECT_EQ(s.V_FREE, W);
    for (const auto& g : fx.rotor.DYN_INDUC->BEM->GRID) {
        EXPECT_EQ(g.WSP_GLOBAL, W);
        EXPECT_EQ(g.WSP_NORM, 8.0);
    }

    aero_rotor_type one;
    one.BLADE.resize(1);
    one.BLADE[0].SECLINKS.resize(2);
    one.HUB.HUBPOS = Vec3(1, 2, 3);
    one.BLADE[0].SECLINKS[1].POS = Vec3(1, 2, 3) + 5.0 * Vec3(1, 0, 0);
    GET_AEROLOAD_QUASI(one, fx.input, W);
    EXPECT_EQ(one.RADIUS, 0.0);
    EXPECT_TRUE(messages.has("has no blade-element momentum induction"));
}
