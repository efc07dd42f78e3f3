#include <gtest/gtest.h>

#include "core/stop.hpp"
#include "sim/initial_state.hpp"
#include "structure_fixture.hpp"

using namespace ardvane;
using ardvane::testing::CoreFixture;

using StructureTest = CoreFixture;

TEST_F(StructureTest, AppendingKeepsEarlierBodiesInPlaceAndBodiesCoversAll) {
    body::body_type& b1 = rigid_body("one");
    b1.QALL(2) = 4.5;
    const double* q1 = b1.QALL.data();
    for (int i = 0; i < 20; ++i) core::INC_BODY_ARRAY(s());
    EXPECT_EQ(s().NBODY, 21);
    EXPECT_EQ(&s().BODY[0], &b1);
    EXPECT_EQ(s().BODY[0].QALL.data(), q1);
    EXPECT_EQ(s().BODY[0].QALL(2), 4.5);
    EXPECT_EQ(s().BODY[20].NDOF, 0);  // the new record holds the defaults
    const auto& bodies = body::body_state().BODIES;
    ASSERT_EQ(bodies.size(), 21u);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(bodies[i], &s().BODY[i]);
}

// A reset container leaves the body module no pointer into the bodies it has freed: a later
// name lookup finds nothing instead of reading freed records.
TEST_F(StructureTest, ResetLeavesNoBodyPointers) {
    rigid_body("one");
    ASSERT_EQ(body::body_state().BODIES.size(), 1u);
    core::reset_structure_state();
    EXPECT_TRUE(body::body_state().BODIES.empty());
    EXPECT_EQ(body::BODY_GET_FROM_NAME("one"), nullptr);
}

TEST_F(StructureTest, MultiplierSlicesFollowConstraintOrder) {
    body::body_type& b = rigid_body("b");
    hand_constraint(3, {&b}, 6);
    hand_constraint(100, {&b}, 0);
    hand_constraint(4, {&b, &b}, 3);
    core::STRUCTURE_INITIALISE_GLOBALS(s());
    auto& ss = core::structure_state();
    EXPECT_EQ(ss.NLAMBDA, 9);
    EXPECT_EQ(ss.LAMBDA.size(), 9);
    EXPECT_EQ(ss.DLAMBDA.size(), 9);
    EXPECT_TRUE((ss.LAMBDA.array() == 0.0).all());
    EXPECT_EQ(s().CSTR[0].LAMBDA.data(), ss.LAMBDA.data());
    EXPECT_EQ(s().CSTR[0].LAMBDA.size(), 6u);
    EXPECT_EQ(s().CSTR[1].LAMBDA.size(), 0u);
    EXPECT_EQ(s().CSTR[2].LAMBDA.data(), ss.LAMBDA.data() + 6);
    s().CSTR[2].LAMBDA[1] = 1.5;
    EXPECT_EQ(ss.LAMBDA(7), 1.5);
}

TEST_F(StructureTest, NoConstraintsGiveEmptyMultipliers) {
    rigid_body("b");
    core::STRUCTURE_INITIALISE_GLOBALS(s());
    EXPECT_EQ(core::structure_state().NLAMBDA, 0);
    EXPECT_EQ(core::structure_state().LAMBDA.size(), 0);
}

TEST_F(StructureTest, IncrementAppliesRelaxedStepToBodiesAndMultipliers) {
    body::body_type& b = rigid_body("b");
    hand_constraint(2, {&b}, 1);
    core::STRUCTURE_INITIALISE_GLOBALS(s());
    auto& ss = core::structure_state();
    for (double relax : {1.0, 0.5}) {
        b.QALL.setConstant(1.0);
        b.INC.setLinSpaced(6, 1.0, 6.0);
        ss.LAMBDA(0) = 2.0;
        ss.DLAMBDA(0) = -4.0;
        core::STRUCTURE_INCREMENT(s(), relax);
        for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(b.QALL(i), 1.0 + relax * (i + 1));
        EXPECT_DOUBLE_EQ(ss.LAMBDA(0), 2.0 - 4.0 * relax);
    }
}

// Constraint forces G lambda of every constraint a body takes part in, at every position.
TEST_F(StructureTest, ResidualAddsConstraintForcesOfEveryConstraint) {
    body::body_type& a = rigid_body("a");
    body::body_type& b = rigid_body("b");
    auto& c1 = hand_constraint(4, {&a, &b}, 2);
    auto& c2 = hand_constraint(2, {&a}, 1);
    auto& c3 = hand_constraint(6, {&b, &b}, 1);  // one body at two positions
    c1.G[0].V << 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0;
    c1.G[1].V << -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0;
    c2.G[0].V(2, 0) = 1.0;
    c3.G[0].V(4, 0) = 2.0;
    c3.G[1].V(4, 0) = -0.5;
    core::STRUCTURE_INITIALISE_GLOBALS(s());
    auto& lam = core::structure_state().LAMBDA;
    lam << 3.0, 5.0, 7.0, 11.0;
    a.QEXTALL << 1, 2, 3, 4, 5, 6;  // a body at rest: its own residual is -QEXTALL
    core::STRUCTURE_RESIDUAL(s());

    VecX ga(6), gb(6);
    ga << 3, 5, 7, 0, 0, 0;
    gb << -3, -5, 0, 0, 11 * (2.0 - 0.5), 0;
    EXPECT_TRUE(a.GRES.isApprox(ga));
    EXPECT_TRUE(b.GRES.isApprox(gb));
    EXPECT_TRUE(a.TOTRES.isApprox(ga - a.QEXTALL));
    EXPECT_TRUE(b.TOTRES.isApprox(gb));

    // Nothing accumulates from one call to the next.
    core::STRUCTURE_RESIDUAL(s());
    EXPECT_TRUE(b.GRES.isApprox(gb));
}

// Kinetic and strain energy against the full mass and stiffness matrices formed here: only
// the upper triangles of MRR and KQQ may be read.
TEST_F(StructureTest, EnergiesUseTheAssembledMassAndStiffness) {
    body::body_type& b = core::INC_BODY_ARRAY(s());
    b.NR = 6;
    b.NQ = 6;
    b.NDOF = 12;
    std::srand(7);
    MatX A = MatX::Random(12, 12);
    const MatX M = A * A.transpose() + 12.0 * MatX::Identity(12, 12);
    MatX C = MatX::Random(6, 6);
    const MatX K = C * C.transpose();
    b.MRR = M.topLeftCorner(6, 6);
    b.MRR.triangularView<Eigen::StrictlyLower>().setConstant(1e6);
    b.MQR = M.bottomLeftCorner(6, 6);
    b.MQQ = M.bottomRightCorner(6, 6);
    b.KQQ = K;
    b.KQQ.triangularView<Eigen::StrictlyLower>().setConstant(-1e6);
    b.QALL = VecX::Random(12);
    b.QALLDOT = VecX::Random(12);
    b.WRKNDOF = VecX::Zero(12);

    const VecX& v = b.QALLDOT;
    const VecX q = b.QALL.tail(6);
    EXPECT_NEAR(core::STRUCTURE_EKIN(s()), 0.5 * v.dot(M * v), 1e-12);
    EXPECT_NEAR(core::STRUCTURE_EPOT(s()), 0.5 * q.dot(K * q), 1e-12);

    b.QALLDOT.setZero();
    b.QALL.tail(6).setZero();
    EXPECT_EQ(core::STRUCTURE_EKIN(s()), 0.0);
    EXPECT_EQ(core::STRUCTURE_EPOT(s()), 0.0);
}

// Initial accelerations: a free body loaded by F accelerates by M^-1 F.
TEST_F(StructureTest, InitialAccelerationBalancesTheLoads) {
    const double m = 4.0;
    const Mat3 J = Vec3(2.0, 3.0, 5.0).asDiagonal();
    body::body_type& b = rigid_body("b", m, J);
    set_newmark(0.25, 0.5, 0.1);
    b.QEXTALL << 1, -2, 3, 0.5, 0, 1;
    VecX a(6);
    a << 1.0 / m, -2.0 / m, 3.0 / m, 0.5 / 2.0, 0.0, 1.0 / 5.0;
    core::STRUCTURE_INITIAL_ACCELERATION(s());
    EXPECT_TRUE(b.QALLDOT2.isApprox(a, 1e-12)) << b.QALLDOT2.transpose();
    EXPECT_LT(b.TOTRES.norm(), 1e-12);
}

// Initial multipliers of one constraint: least squares of G lambda = -QRES.
TEST_F(StructureTest, InitialLagrangeOfTheFirstConstraint) {
    body::body_type& b = rigid_body("b", 1.0);
    auto& c = hand_constraint(3, {&b}, 3);
    c.G[0].V.topRows(3).setIdentity();
    auto& other = hand_constraint(2, {&b}, 1);
    other.G[0].V(4, 0) = 1.0;
    core::STRUCTURE_INITIALISE_GLOBALS(s());
    auto& lam = core::structure_state().LAMBDA;
    lam(3) = 9.0;
    b.QEXTALL << 1, 2, 3, 0, 0, 0;  // a body at rest: QRES = -QEXTALL
    core::STRUCTURE_INITIAL_LAGRANGE(s());
    EXPECT_TRUE(lam.head(3).isApprox(Vec3(1, 2, 3)));
    EXPECT_EQ(lam(3), 9.0);
}

// Accelerations and multipliers by least squares: every body's residual vanishes and the
// multipliers are kept small (here towards 0, since every body is free to accelerate; the
// objective is lambda^2 inside a sum of squares, so it is flat near 0).
TEST_F(StructureTest, InitialAccelerationsAndMultipliersByLeastSquares) {
    const double m = 4.0;
    body::body_type& b = rigid_body("b", m, 2.0 * Mat3::Identity());
    b.QEXTALL << 1, -2, 3, 0.5, 0, 1;
    const VecX F = b.QEXTALL;
    auto& c = hand_constraint(2, {&b}, 1);
    c.G[0].V(0, 0) = 1.0;
    core::STRUCTURE_INITIALISE_GLOBALS(s());
    core::STRUCTURE_INITIAL_LAGACC(s());
    const double lam = core::structure_state().LAMBDA(0);
    VecX Ma(6);
    Ma << m * b.QALLDOT2.head(3), 2.0 * b.QALLDOT2.tail(3);
    Ma(0) += lam;
    EXPECT_LT(b.TOTRES.norm(), 1e-4);
    EXPECT_TRUE(Ma.isApprox(F, 1e-4));
    EXPECT_LT(std::abs(lam), 0.05);
    EXPECT_EQ(count_lines("*** ERROR *** Not all constraints are satisfied"), 0);
}

TEST_F(StructureTest, InitialiseFromCountsNumbersTheBodies) {
    s().NBODY = 3;
    s().NCSTR = 2;
    s().NDST = 0;
    core::STRUCTUR_INITIALISE(s());
    ASSERT_EQ(s().BODY.size(), 3u);
    EXPECT_EQ(s().CSTR.size(), 2u);
    const auto& bodies = body::body_state().BODIES;
    ASSERT_EQ(bodies.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s().BODY[i].NUMBER, i + 1);
        EXPECT_EQ(bodies[i], &s().BODY[i]);
    }
}
