// Added stiffness and damping of a load link by finite differences, against a pile in a
// Winkler foundation; hub frames of rotor shafts.
#include <gtest/gtest.h>

#include <cmath>

#include "body/newmark.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "link_fixture.hpp"

using namespace link_test;
using ardvane::StopRun;
using loadlink::genlink_type;
using loadlink::seclink_type;

namespace {

// A test load model: linear springs k and dashpots c per unit length acting on every load
// point, F = -k (POS - POS at rest) - c VEL, handed back in section axes.
struct Winkler {
    std::vector<seclink_type>* pts = nullptr;
    std::vector<Vec3> rest;
    double k = 0.0, c = 0.0;
};
Winkler g_soil;

void winkler_load() {
    auto& pts = *g_soil.pts;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec3 f = -g_soil.k * (pts[i].POS - g_soil.rest[i]) - g_soil.c * pts[i].VEL;
        pts[i].FDIST = pts[i].TSEC_T * f;
    }
}

}  // namespace

// A pile of length L along body z in springs k (and dashpots c) per unit length. Translation x
// of the frame and rotation y about the pile head:
//   K_uu = k L, K_u(theta) = k L^2 / 2, K_(theta)(theta) = k L^3 / 3, and the same with c.
// With symmetry 1 the body receives the symmetric part; the link keeps its own matrix.
TEST_F(LinkTest, PileInSpringsGetsWinklerStiffnessAndDamping) {
    const double L = 4.0, k = 2.0e6, c = 3.0e4;
    body_test::set_newmark(0.27, 0.51, 0.02, 1);
    body_type& b = make_beam(bodies, 3, L);
    body_test::start_up(b);
    auto pts = points_at({0.0, 0.5, 1.1, 2.0, 2.9, 3.3, 4.0});
    genlink_type link;
    loadlink::baselink_type base;
    loadlink::GENLINK_CREATE_LINK(link, pts, base, {&b}, 4);
    loadlink::GENLINK_UPDATE_INPUT(link);
    g_soil = Winkler{&pts, {}, k, c};
    for (const auto& p : pts) g_soil.rest.push_back(p.POS);

    const VecX qall = b.QALL;
    const Vec4 euler = b.EULER;
    b.QEXTALL.setZero();
    b.QEXTALL(2) = 123.0;  // loads on entry survive the computation
    loadlink::NUMERICAL_UPDATE_ADDED_STIFFNESS(link, winkler_load);
    loadlink::NUMERICAL_UPDATE_ADDED_DAMPING(link, winkler_load);
    EXPECT_EQ(b.QALL, qall);
    EXPECT_EQ(b.EULER, euler);
    EXPECT_EQ(b.QEXTALL(2), 123.0);
    EXPECT_EQ(b.QEXTALL.norm(), 123.0);

    ASSERT_TRUE(b.KADD && b.CADD);
    ASSERT_EQ(link.ADDED_KCM.size(), 1u);
    for (const auto& [M, s] : {std::pair{*b.KADD, k}, std::pair{*b.CADD, c}}) {
        EXPECT_NEAR(M(0, 0), s * L, 1e-5 * s * L);
        EXPECT_NEAR(M(1, 1), s * L, 1e-5 * s * L);
        EXPECT_NEAR(M(0, 4), s * L * L / 2, 1e-5 * s * L * L);
        EXPECT_NEAR(M(4, 0), s * L * L / 2, 1e-5 * s * L * L);
        EXPECT_NEAR(M(1, 3), -s * L * L / 2, 1e-5 * s * L * L);
        EXPECT_NEAR(M(4, 4), s * L * L * L / 3, 1e-5 * s * L * L * L);
        EXPECT_NEAR(M(3, 3), s * L * L * L / 3, 1e-5 * s * L * L * L);
        // The springs act along the pile too.
        EXPECT_NEAR(M(2, 2), s * L, 1e-5 * s * L);
        EXPECT_NEAR((M - M.transpose()).norm(), 0.0, 1e-12 * M.norm());
    }
    // The rotation about the pile axis moves no centre-line point.
    EXPECT_NEAR((*b.KADD)(5, 5), 0.0, 1e-5 * k * L);

    // A second computation replaces the first in the body instead of adding to it.
    const MatX K1 = *b.KADD;
    loadlink::NUMERICAL_UPDATE_ADDED_STIFFNESS(link, winkler_load);
    EXPECT_NEAR((*b.KADD - K1).norm(), 0.0, 1e-6 * K1.norm());
}

// Other symmetry settings add the difference matrix unchanged: the link's matrix and the
// body's are the same.
TEST_F(LinkTest, UnsymmetricSettingAddsTheDifferenceMatrix) {
    body_test::set_newmark(0.27, 0.51, 0.02, 2);
    body_type& b = make_beam(bodies, 2, 2.0);
    body_test::start_up(b);
    auto pts = points_at({0.0, 2.0});
    genlink_type link;
    loadlink::baselink_type base;
    loadlink::GENLINK_CREATE_LINK(link, pts, base, {&b}, 3);
    loadlink::GENLINK_UPDATE_INPUT(link);
    g_soil = Winkler{&pts, {}, 1.0e5, 0.0};
    for (const auto& p : pts) g_soil.rest.push_back(p.POS);
    loadlink::NUMERICAL_UPDATE_ADDED_STIFFNESS(link, winkler_load);
    ASSERT_TRUE(link.ADDED_KCM[0].KADD);
    EXPECT_EQ(*b.KADD, *link.ADDED_KCM[0].KADD);
}

// The mass of a load that follows the acceleration of the points, F = -mu ACC per unit length
// on a pile of length L along body z (frame held at rest): the rigid-body mass of the pile
// about its head on the frame's coordinates, M_uu = mu L, M_u(theta) = mu L^2 / 2,
// M_(theta)(theta) = mu L^3 / 3, nothing for the turn about the pile axis. The body keeps no
// added mass of this kind (hydrodynamic added mass has blocks of its own): the matrix stays
// in the link's record, and the body's state and loads are as they were.
TEST_F(LinkTest, AccelerationLoadGivesTheAddedMassOfThePile) {
    const double L = 4.0, mu = 750.0;
    body_test::set_newmark(0.27, 0.51, 0.02, 1);
    body_type& b = make_beam(bodies, 3, L);
    body_test::start_up(b);
    static std::vector<seclink_type> pts;
    pts = points_at({0.0, 0.7, 1.5, 2.0, 3.1, 4.0});
    genlink_type link;
    loadlink::baselink_type base;
    loadlink::GENLINK_CREATE_LINK(link, pts, base, {&b}, 4);
    static double s_mu;
    s_mu = mu;
    const auto inertia = [] {
        for (auto& p : pts) p.FDIST = p.TSEC_T * (-s_mu * p.ACC);
    };
    b.QEXTALL.setZero();
    const VecX acc = b.QALLDOT2;
    loadlink::NUMERICAL_UPDATE_ADDED_MASS(link, inertia);
    EXPECT_EQ(b.QALLDOT2, acc);
    EXPECT_EQ(b.QEXTALL.norm(), 0.0);
    ASSERT_EQ(link.ADDED_KCM.size(), 1u);
    ASSERT_TRUE(link.ADDED_KCM[0].MADD);
    const MatX& M = *link.ADDED_KCM[0].MADD;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(M(i, i), mu * L, 1e-6 * mu * L) << i;
    EXPECT_NEAR(M(3, 3), mu * L * L * L / 3, 1e-6 * mu * L * L * L);
    EXPECT_NEAR(M(4, 4), mu * L * L * L / 3, 1e-6 * mu * L * L * L);
    EXPECT_NEAR(M(5, 5), 0.0, 1e-6 * mu * L);
    EXPECT_NEAR(M(0, 4), mu * L * L / 2, 1e-6 * mu * L * L);
    EXPECT_NEAR(M(4, 0), mu * L * L / 2, 1e-6 * mu * L * L);
    EXPECT_NEAR(M(1, 3), -mu * L * L / 2, 1e-6 * mu * L * L);
    EXPECT_FALSE(b.KADD && b.KADD->norm() > 0.0);
}

// Hub frames: ROT maps the shaft direction to rotor y; tilt and yaw of the shaft.
TEST_F(LinkTest, HubFrameOfTheShaft) {
    body_type& b = make_beam(bodies, 2, 2.0);
    loadlink::hublink_type hub;
    hub.SHAFT = &b;
    struct Case {
        Mat3 A;
        int axis;
        Mat3 rot;   // expected ROT (NaN: only ROT a = e_y is checked)
    } cases[] = {
        {Mat3::Identity(), 2, Mat3::Identity()},
        {Mat3::Identity(), -2, Vec3(-1, -1, 1).asDiagonal()},
        {Mat3::Identity(), 3, Mat3::Constant(NAN)},                 // vertical shaft
        {core::rot_x(0.2), 2, core::rot_x(-0.2)},                   // tilted up by 0.2
        {core::rot_z(0.4) * core::rot_x(0.1), -1, Mat3::Constant(NAN)},
    };
    for (const Case& c : cases) {
        b.AMAT = c.A;
        hub.AXIS = c.axis;
        const auto h = loadlink::hublink_frame(hub);
        const int k = std::abs(c.axis) - 1;
        const Vec3 a = (c.axis > 0 ? 1.0 : -1.0) * c.A.col(k);
        EXPECT_NEAR((h.ROT * a - Vec3::UnitY()).norm(), 0.0, 1e-12) << c.axis;
        EXPECT_NEAR((h.ROT * h.ROT.transpose() - Mat3::Identity()).norm(), 0.0, 1e-12);
        EXPECT_EQ(h.ROT_T, h.ROT.transpose());
        if (!std::isnan(c.rot(0, 0))) {
            EXPECT_NEAR((h.ROT - c.rot).norm(), 0.0, 1e-12) << c.axis;
        }
    }
}

// The hub point: node 0 ("last") and the last node are one point; the angular velocity is
// given in rotor axes.
TEST_F(LinkTest, HubPositionAndSpeed) {
    body_type& b = make_beam(bodies, 2, 2.0);
    b.QALL.head<3>() = Vec3(1, 2, 3);
    b.QALLDOT.segment<3>(3) = Vec3(0, 0, 1.5);
    loadlink::hublink_type hub;
    hub.SHAFT = &b;
    hub.AXIS = 3;
    hub.HUBNODE = 0;
    const auto h0 = loadlink::hublink_frame(hub);
    hub.HUBNODE = 3;
    const auto h3 = loadlink::hublink_frame(hub);
    hub.HUBNODE = 1;
    const auto h1 = loadlink::hublink_frame(hub);
    EXPECT_NEAR((h0.HUBPOS - Vec3(1, 2, 5)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((h3.HUBPOS - h0.HUBPOS).norm(), 0.0, 1e-12);
    EXPECT_NEAR((h1.HUBPOS - Vec3(1, 2, 3)).norm(), 0.0, 1e-12);
    // Spin about the vertical shaft is spin about rotor y.
    EXPECT_NEAR((h0.HUBOMEGA - Vec3(0, 1.5, 0)).norm(), 0.0, 1e-12);
    // The update writes the rotor's hub data.
    loadlink::hub_frame_type hd;
    hub.HLD = &hd;
    hub.HUBNODE = 0;
    loadlink::HUBLINK_UPDATE_INPUT(hub, false);
    EXPECT_EQ(hd.HUBPOS, h0.HUBPOS);
    EXPECT_EQ(hd.HUBOMEGA, h0.HUBOMEGA);
    EXPECT_EQ(hd.ROT, h0.ROT);
    EXPECT_EQ(hd.ROT_T, h0.ROT_T);

    // Axes and nodes that are not there are refused when the link is filled.
    for (auto [axis, node] : {std::pair{0, 0}, std::pair{4, 0}, std::pair{-4, 1},
                              std::pair{2, 4}, std::pair{2, -1}}) {
        hub.AXIS = axis;
        hub.HUBNODE = node;
        EXPECT_THROW(loadlink::HUBLINK_CHECK(hub, "rotor1"), StopRun) << axis << " " << node;
    }
    hub.AXIS = -3;
    hub.HUBNODE = 3;
    EXPECT_NO_THROW(loadlink::HUBLINK_CHECK(hub, "rotor1"));
}
