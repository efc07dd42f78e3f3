// Elastic bodies: creation, statics of the elastic block against beam theory, free motion
// against the Newmark scheme and rigid-body mechanics, the condensed solve against a dense
// solve, state queries, loads and added matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "body_fixture.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"

using namespace body_test;
using ardvane::StopRun;

namespace {

struct BodyTest : ::testing::Test {
    void SetUp() override {
        reset_all();
        core::reset_message_state();
        core::message_state().capture = &lines;
    }
    void TearDown() override { core::reset_message_state(); }
    std::vector<std::string> lines;
};

// Appends a concentrated mass to a body being filled.
body::body_conc_mass_type& add_mass(body_type& b, int node, double m, const Vec3& offset, const Mat3& J) {
    body::INC_BODY_CONC_MASS_ARRAY(b.CONC_MASS, b.NCONC_MASS);
    auto& cm = b.CONC_MASS.back();
    cm.NODE = node;
    cm.MASS = m;
    cm.OFFSET = offset;
    cm.INERTIA = J;
    return cm;
}

// A rigid body: no elements, one concentrated mass on node 1.
void fill_rigid(body_type& b, double m, const Vec3& offset, const Mat3& J) {
    b.NAME = "rigid";
    b.NELEM = 0;
    add_mass(b, 1, m, offset, J);
}

}  // namespace

// ---- Creation --------------------------------------------------------------------------------

TEST_F(BodyTest, InitialiseSizesViewsAndNumbers) {
    body_type one, three;
    fill_beam(one, 1, 2.0, Vec3::UnitZ(), Section{}, "one");
    fill_beam(three, 3, 3.0, Vec3::UnitZ(), Section{}, "three");
    body::BODY_INITIALISE(one);
    body::BODY_INITIALISE(three);

    EXPECT_EQ(one.NUMBER, 1);
    EXPECT_EQ(three.NUMBER, 2);
    EXPECT_EQ(one.NQ, 6);
    EXPECT_EQ(one.NDOF, 12);
    EXPECT_EQ(one.BANDWIDTH, 6);
    EXPECT_EQ(three.NDOF, 24);
    EXPECT_EQ(three.BANDWIDTH, 12);
    EXPECT_EQ(one.EULER, Vec4(1, 0, 0, 0));
    EXPECT_EQ(one.EULEROLD, Vec4(1, 0, 0, 0));
    EXPECT_FALSE(one.KADD || one.CADD || one.MHYD || one.MHYDC);

    // Node 1 is the frame origin: both bodies' first elements read the same zeros.
    EXPECT_EQ(one.ELEM[0].DOF1, three.ELEM[0].DOF1);
    EXPECT_EQ(one.ELEM[0].DOF2, one.QALL.data() + 6);
    EXPECT_EQ(three.ELEM[1].DOF1, three.ELEM[0].DOF2);
    EXPECT_EQ(three.ELEM[1].DOF1, three.QALL.data() + 6);
    EXPECT_EQ(three.ELEM[2].DOF2, three.QALL.data() + 18);
    EXPECT_EQ(three.ELEM[2].QEXT2, three.QEXTALL.data() + 18);
    EXPECT_EQ(three.ELEM[2].DOFDOT22, three.QALLDOT2.data() + 18);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(three.ELEM[e].INDEX_IN_BODY, e + 1);
    // Writing the state through the body is seen through the element views.
    three.QALL(7) = 0.25;
    EXPECT_EQ(three.ELEM[1].DOF1[1], 0.25);
    EXPECT_EQ(Eigen::Map<const Vec6>(one.ELEM[0].DOF1), Vec6::Zero());

    EXPECT_EQ(body_type{}.GRAVITY, 9.815999984741211);
}

TEST_F(BodyTest, ConcentratedMassArrayGrowsKeepingItems) {
    std::vector<body::body_conc_mass_type> cm;
    int n = 0;
    body::INC_BODY_CONC_MASS_ARRAY(cm, n);
    EXPECT_EQ(n, 1);
    cm[0].MASS = 3.0;
    cm[0].NODE = 2;
    body::INC_BODY_CONC_MASS_ARRAY(cm, n);
    body::INC_BODY_CONC_MASS_ARRAY(cm, n);
    ASSERT_EQ(n, 3);
    ASSERT_EQ(cm.size(), 3u);
    EXPECT_EQ(cm[0].MASS, 3.0);
    EXPECT_EQ(cm[0].NODE, 2);
    EXPECT_EQ(cm[2].MASS, 0.0);
    EXPECT_FALSE(cm[2].PREPARED);
}

// ---- Statics of the elastic block ------------------------------------------------------------

// With the frame held, the elastic block is a cantilever clamped at node 1: a tip load P gives
// delta = P L^3 / (3 E I) + P L / (k G A) and tip rotation P L^2 / (2 E I), whatever the
// direction of the beam in the body; the section force and moment at the root are P and P L.
TEST_F(BodyTest, ElasticBlockIsTheClampedCantilever) {
    const Section s;
    const double L = 2.0, P = 1000.0;
    const double delta = P * L * L * L / (3 * s.E * s.I) + P * L / (s.k * s.G * s.A);
    const double tip_rot = P * L * L / (2 * s.E * s.I);
    const Vec3 dirs[] = {Vec3::UnitZ(), Vec3::UnitX(), Vec3(1, 2, 2) / 3.0};
    for (const Vec3& dir : dirs) {
        reset_all();
        set_newmark(0.27, 0.51, 0.02);
        body_type b;
        fill_beam(b, 3, L, dir, s);
        b.GRAVITY = 0.0;
        body::BODY_INITIALISE(b);
        start_up(b);
        // A load across the beam, at the last node.
        const Vec3 across = b.ELEM[0].AXES.col(0);
        body::BODY_EXTERNAL_FORCE(b, 4, P * across);
        const VecX q = b.KQQ.ldlt().solve(b.QEXTQ());
        b.Q() = q;
        const Vec3 tip = q.segment<3>(12);
        EXPECT_NEAR(tip.dot(across), delta, 1e-9 * delta);
        EXPECT_NEAR((tip - tip.dot(across) * across).norm(), 0.0, 1e-9 * delta);
        const Vec3 rot = q.segment<3>(15);
        EXPECT_NEAR(rot.norm(), tip_rot, 1e-9 * tip_rot);

        // Section loads at the root, element axes (frame code 3): shear P along x, bending P L.
        Vec3 f, m;
        body::BODY_GET_NODE_FORCES(b, b.ELEM[0], 1, 3, f);
        body::BODY_GET_NODE_MOMENTS(b, b.ELEM[0], 1, 3, m);
        EXPECT_NEAR(std::abs(f.x()), P, 1e-6 * P);
        EXPECT_NEAR(f.tail<2>().norm(), 0.0, 1e-6 * P);
        EXPECT_NEAR(std::abs(m.y()), P * L, 1e-6 * P * L);
        // The same force in body axes (code 1) and in global axes (code 2, AMAT = I).
        Vec3 fb, fg;
        body::BODY_GET_NODE_FORCES(b, b.ELEM[0], 1, 1, fb);
        body::BODY_GET_NODE_FORCES(b, b.ELEM[0], 1, 2, fg);
        EXPECT_NEAR((fb - b.ELEM[0].AXES * f).norm(), 0.0, 1e-6 * P);
        EXPECT_NEAR((fg - fb).norm(), 0.0, 1e-6 * P);
        // Node results at the tip.
        Vec3 u;
        body::BODY_GET_NODE_DOFS_DEFL(b, b.ELEM[2], 2, 1, u);
        EXPECT_EQ(u, tip);
        body::BODY_GET_NODE_DOFS_ROT(b, b.ELEM[2], 2, 3, u);
        EXPECT_NEAR(u.norm(), tip_rot, 1e-9 * tip_rot);
        // The section frame: the element axes at the clamped root, turned by the small tip
        // rotation at the tip.
        Mat3 T;
        body::BODY_GET_STATE_ROT2(b, b.ELEM[0], 0.0, T);
        EXPECT_NEAR((T - b.ELEM[0].AXES).norm(), 0.0, 1e-12);
        body::BODY_GET_STATE_ROT2(b, b.ELEM[2], L / 3, T);
        EXPECT_NEAR((T - (Mat3::Identity() + core::ASYM(rot)) * b.ELEM[2].AXES).norm(), 0.0,
                    1e-9 * tip_rot);
    }
}

// A bar stretched by Delta: both ends report the axial force E A Delta / L, positive in tension.
TEST_F(BodyTest, AxialSectionForceIsPositiveInTension) {
    set_newmark(0.27, 0.51, 0.02);
    const Section s;
    body_type b;
    fill_beam(b, 1, 2.0, Vec3::UnitY(), s);
    body::BODY_INITIALISE(b);
    start_up(b);
    const double Delta = 1e-4;
    b.Q().segment<3>(0) = Delta * Vec3::UnitY();
    for (auto& el : b.ELEM) el.ELOAD.setZero();  // no weight in this reading
    b.QALLDOT2.setZero();
    Vec3 f1, f2;
    body::BODY_GET_NODE_FORCES(b, b.ELEM[0], 1, 3, f1);
    body::BODY_GET_NODE_FORCES(b, b.ELEM[0], 2, 3, f2);
    const double N = s.E * s.A * Delta / 2.0;
    EXPECT_NEAR(f1.z(), N, 1e-9 * N);
    EXPECT_NEAR(f2.z(), N, 1e-9 * N);
}

// ---- Free motion -----------------------------------------------------------------------------

namespace {

// The Newmark recurrence for a constant acceleration g switched on at t = 0 from rest with
// zero initial acceleration: position and velocity after n steps.
std::pair<double, double> newmark_free_fall(double beta, double gamma, double dt, double g,
                                            int n) {
    double x = 0, v = 0, a = 0;
    for (int i = 0; i < n; ++i) {
        const double an = g;
        x += dt * v + dt * dt * ((0.5 - beta) * a + beta * an);
        v += dt * ((1 - gamma) * a + gamma * an);
        a = an;
    }
    return {x, v};
}

}  // namespace

// Free fall under gravity for 1 s: the exact discrete Newmark result, for a rigid body whose
// mass centre is off the frame origin, for an elastic beam, and for an elastic beam carrying
// an off-centre concentrated mass at its middle node; none of them rotates or deforms.
TEST_F(BodyTest, FreeFallFollowsTheNewmarkScheme) {
    struct Case {
        double beta, gamma, dt;
        bool elastic, mass_on_beam;
    } cases[] = {{0.27, 0.51, 0.02, false, false},
                 {0.25, 0.5, 0.05, false, false},
                 {0.27, 0.51, 0.01, true, false},
                 {0.25, 0.5, 0.02, true, true}};
    for (const auto& c : cases) {
        reset_all();
        set_newmark(c.beta, c.gamma, c.dt);
        body_type b;
        if (c.elastic)
            fill_beam(b, 2, 3.0, Vec3(1, 0, 1), Section{});
        else
            fill_rigid(b, 5.0, Vec3(0.7, -0.3, 0.4), Vec3(1, 2, 3).asDiagonal().toDenseMatrix());
        if (c.mass_on_beam) {
            body::INC_BODY_CONC_MASS_ARRAY(b.CONC_MASS, b.NCONC_MASS);
            auto& cm = b.CONC_MASS.back();
            cm.NODE = 2;
            cm.MASS = 20.0;
            cm.OFFSET = Vec3(0.3, 0.5, -0.2);
            cm.INERTIA = Vec3(2, 3, 1).asDiagonal();
        }
        body::BODY_INITIALISE(b);
        start_up(b);
        const int n = static_cast<int>(std::lround(1.0 / c.dt));
        for (int i = 0; i < n; ++i) time_step(b);
        const auto [x, v] = newmark_free_fall(c.beta, c.gamma, c.dt, b.GRAVITY, n);
        EXPECT_NEAR(b.QALL(2), x, 1e-8) << "elastic " << c.elastic << " mass " << c.mass_on_beam;
        EXPECT_NEAR(b.QALLDOT(2), v, 1e-8);
        EXPECT_NEAR(b.QALL.head<2>().norm(), 0.0, 1e-10);
        EXPECT_NEAR(b.TDOT().norm(), 0.0, 1e-10);
        EXPECT_NEAR((b.EULER - Vec4(1, 0, 0, 0)).norm(), 0.0, 1e-12);
        if (c.elastic) {
            EXPECT_NEAR(b.Q().norm(), 0.0, 1e-10);
        }
    }
}

// Torque-free rotation of a rigid body about a direction that is not a principal axis: the
// Euler parameters stay of unit length, and with beta = 1/4, gamma = 1/2 the kinetic energy
// and the angular momentum in global axes, A J omega, stay constant over many revolutions.
TEST_F(BodyTest, TorqueFreeSpinConservesEnergy) {
    const double dt = 0.005;
    set_newmark(0.25, 0.5, dt);
    body_type b;
    const Mat3 J = Vec3(2.0, 3.0, 4.0).asDiagonal();
    fill_rigid(b, 1.0, Vec3::Zero(), J);
    b.GRAVITY = 0.0;
    body::BODY_INITIALISE(b);
    b.TDOT() = Vec3(0.3, 0.2, 6.0);
    start_up(b);
    auto energy = [&] { return 0.5 * b.TDOT().dot(J * b.TDOT()); };
    auto momentum = [&] { return Vec3(core::CAMAT(b.EULER) * (J * b.TDOT())); };
    const double e0 = energy();
    const Vec3 h0 = momentum();
    double worst_norm = 0, worst_e = 0, worst_h = 0;
    const int steps = 4000;  // 20 s, about 19 revolutions
    for (int i = 0; i < steps; ++i) {
        time_step(b, {}, 1e-11);
        worst_norm = std::max(worst_norm, std::abs(b.EULER.norm() - 1.0));
        worst_e = std::max(worst_e, std::abs(energy() - e0) / e0);
        worst_h = std::max(worst_h, (momentum() - h0).norm() / h0.norm());
    }
    EXPECT_LT(worst_norm, 1e-14);
    // Second-order accurate in (omega dt)^2 = 1e-3: a wrong gyroscopic term or frame update
    // turns the momentum by order one.
    EXPECT_LT(worst_e, 1e-5);
    EXPECT_LT(worst_h, 1e-4);
}

// A free body spun up from rest by a constant moment about a principal axis turns about that
// axis by the integral of its angular velocity: the angle of its Euler parameters, advanced by
// their own Newmark relations, follows its rotation coordinate to second order in the step,
// also with the numerical damping of gamma above 1/2 (the predictor's rates of the Euler
// parameters take (1 - gamma) dt of their acceleration, as the coordinates' do).
TEST_F(BodyTest, EulerParametersFollowTheIntegratedAngularVelocity) {
    for (const double gamma : {0.51, 0.6}) {
        reset_all();
        set_newmark(0.25 * (gamma + 0.5) * (gamma + 0.5), gamma, 0.01);
        body_type b;
        fill_rigid(b, 1.0, Vec3::Zero(), Vec3(2.0, 3.0, 4.0).asDiagonal());
        b.GRAVITY = 0.0;
        body::BODY_INITIALISE(b);
        start_up(b);
        double worst = 0.0;
        for (int i = 0; i < 200; ++i) {  // 2 s, to about 4 rad
            time_step(b, [](body_type& free) { body::BODY_EXTERNAL_MOMENT(free, 1, Vec3(0, 0, 8.0)); }, 1e-11);
            worst = std::max(worst, std::abs(2.0 * std::atan2(b.EULER(3), b.EULER(0)) - b.T()(2)));
        }
        EXPECT_NEAR(b.T()(2), 4.0, 0.03) << gamma;  // 1/2 (8 / 4) t^2, less the start's lag
        EXPECT_LT(worst, 2e-4) << gamma;
        EXPECT_NEAR(b.EULER.head<3>().tail<2>().norm(), 0.0, 1e-12);
    }
}

// The velocity terms of a concentrated mass on a turned, tilting node against a rigid cloud
// of six point masses with the mass's inertia (two points on each principal axis), turned by
// the exact rotation of the node: the frame spins at w, the node turns at theta' relative to
// it. The points accelerate by w x (w x r) + 2 w x (theta' x r) + theta' x (theta' x r)
// about the mass centre. The node and the frame get the moment of the points' inertia forces
// about the centre beside the moment of the centre's own force; the mass's inertia about the
// frame origin is that of the points. The rates are small against w, so that the terms of
// second order in the node's rotation and its rate, which the mass leaves out, stay below the
// tolerance; the rate terms are 1e-3 of w x (J w), the tilt's 5e-4.
TEST_F(BodyTest, ConcentratedMassTurnsWithItsNode) {
    set_newmark(0.27, 0.51, 0.02);
    const double m = 2.0;
    const Vec3 d(0.1, -0.2, 0.3);
    Mat3 J0;
    J0 << 3.0, -0.2, 0.1, -0.2, 2.0, -0.3, 0.1, -0.3, 4.0;
    const Vec3 w(0.7, -1.1, 2.3), theta(0.5e-3, -0.3e-3, 0.4e-3), thetadot(2e-3, -1e-3, 1.5e-3);
    const Vec3 u(0.01, 0.02, -0.01);

    body_type b;
    fill_beam(b, 1, 1.0, Vec3::UnitZ(), Section{});
    auto& cm = add_mass(b, 2, m, d, J0);
    body::BODY_INITIALISE(b);
    b.EULER = core::EV2EP(Vec3(0.3, -0.2, 0.5));
    b.TDOT() = w;
    b.Q().segment<3>(0) = u;
    b.Q().segment<3>(3) = theta;
    b.QDOT().segment<3>(3) = thetadot;
    body::BODY_UPDATE_T(b, false, true);

    // The cloud: second moments S = sum mu r r^T = tr(J)/2 I - J on the principal axes.
    const Eigen::SelfAdjointEigenSolver<Mat3> eig(0.5 * J0.trace() * Mat3::Identity() - J0);
    const double mu = m / 6.0;
    const Mat3 R = Eigen::AngleAxisd(theta.norm(), theta.normalized()).toRotationMatrix();
    const Vec3 node(0, 0, 1.0);
    const Vec3 centre = node + u + R * d;  // exactly turned, unlike the mass's theta x d
    Vec3 moment = Vec3::Zero();
    Mat3 inertia = Mat3::Zero();  // about the frame origin
    for (int k = 0; k < 3; ++k)
        for (const double sign : {1.0, -1.0}) {
            const Vec3 r = sign * std::sqrt(eig.eigenvalues()(k) / (2.0 * mu)) * (R * eig.eigenvectors().col(k));
            const Vec3 a = w.cross(w.cross(r)) + 2.0 * w.cross(thetadot.cross(r)) + thetadot.cross(thetadot.cross(r));
            moment += mu * r.cross(a);
            const Vec3 x = centre + r;
            inertia += mu * (x.squaredNorm() * Mat3::Identity() - x * x.transpose());
        }
    const double scale = J0.norm() * w.squaredNorm();
    const Vec3 f = cm.CQVQ.head<3>();
    EXPECT_NEAR((cm.CQVQ.tail<3>() - d.cross(f) - moment).norm(), 0.0, 2e-6 * scale);
    EXPECT_NEAR((cm.CQVT - cm.POS.cross(f) - moment).norm(), 0.0, 2e-6 * scale);
    EXPECT_NEAR((cm.CMTT - inertia).norm(), 0.0, 2e-6 * (J0.norm() + m * centre.squaredNorm()));

    // A disc, Jd about its diameters and Jp about its axis, spinning with the frame at W about
    // its axis and tilted at p about a diameter: Euler's equations give the moment
    // (2 Jd - Jp) W p about the other diameter, and nothing from the tilt rate alone.
    const double Jd = 1.0, Jp = 1.6, W = 20.0, p = 0.3;
    cm.INERTIA0 = Vec3(Jd, Jd, Jp).asDiagonal();
    cm.MASS = 0.0;
    b.Q().setZero();
    b.QDOT().setZero();
    b.QDOT()(3) = p;
    for (const double spin : {W, 0.0}) {
        b.TDOT() = Vec3(0, 0, spin);
        body::BODY_UPDATE_T(b, false, true);
        EXPECT_NEAR((cm.CQVQ.tail<3>() - Vec3(0, (2 * Jd - Jp) * spin * p, 0)).norm(), 0.0, 1e-12) << spin;
        EXPECT_NEAR((cm.CQVT - cm.CQVQ.tail<3>()).norm(), 0.0, 1e-12);
    }
}

// A free elastic beam set tumbling: kinetic energy 1/2 v^T M v over all coordinates plus the
// strain energy 1/2 q^T K q stays constant with beta = 1/4, gamma = 1/2, also with a lumped
// mass beside its middle; the soft beam stretches under its centrifugal load, also as a
// single element (whose first node is the frame origin: its coordinates and rates are those
// of the body's first elastic node).
TEST_F(BodyTest, TumblingElasticBeamConservesEnergy) {
    struct Case {
        int nelem;
        bool soft;
    };
    for (const Case& c : {Case{3, true}, Case{1, true}, Case{3, false}}) {
        const bool soft = c.soft;
        reset_all();
        set_newmark(0.25, 0.5, 0.002);
        Section s;
        if (soft) s.E = 2e9;  // soft enough to stretch visibly
        body_type b;
        fill_beam(b, c.nelem, 3.0, Vec3::UnitX(), s);
        b.GRAVITY = 0.0;
        if (!soft) {
            body::INC_BODY_CONC_MASS_ARRAY(b.CONC_MASS, b.NCONC_MASS);
            b.CONC_MASS[0].NODE = 3;
            b.CONC_MASS[0].MASS = 5.0;
            b.CONC_MASS[0].OFFSET = Vec3(0.1, 0.2, 0.1);
            b.CONC_MASS[0].INERTIA = Vec3(0.5, 0.2, 0.4).asDiagonal();
        }
        body::BODY_INITIALISE(b);
        b.TDOT() = Vec3(0.4, 0.3, 5.0);
        start_up(b);
        auto energy = [&] {
            const int nr = b.NR;
            MatX M(b.NDOF, b.NDOF);
            M.topLeftCorner(nr, nr) = b.MRR.selfadjointView<Eigen::Upper>();
            M.bottomLeftCorner(b.NQ, nr) = b.MQR;
            M.topRightCorner(nr, b.NQ) = b.MQR.transpose();
            M.bottomRightCorner(b.NQ, b.NQ) = b.MQQ;
            return 0.5 * b.QALLDOT.dot(M * b.QALLDOT) + 0.5 * b.Q().dot(b.KQQ * b.Q());
        };
        const double e0 = energy();
        double worst = 0, longest = 0;
        for (int i = 0; i < 1000; ++i) {  // 2 s, more than one revolution
            time_step(b, {}, 1e-8);
            worst = std::max(worst, std::abs(energy() - e0) / e0);
            longest = std::max(longest, b.Q()(b.NQ - 6));  // the far end along the bar
        }
        EXPECT_LT(worst, 1e-4) << "soft " << soft << ", " << c.nelem << " elements";
        EXPECT_LT(std::abs(b.EULER.norm() - 1.0), 1e-14);
        if (soft) {
            // Spinning about its mass centre at w = 5 rad/s the bar stretches by
            // m w^2 L^3 / (12 E A); released unstretched, it overshoots to about twice that.
            const double stretch = s.m * 25.0 * 27.0 / (12 * s.E * s.A);
            EXPECT_GT(longest, 1.5 * stretch);
            EXPECT_LT(longest, 2.2 * stretch);
        }
    }
}

// The condensed solve of a body's own matrices (the update keeps the translational coupling
// U^-T c_M C and turns it by the frame) equals a dense solve of the assembled effective
// matrix, for a frame turned between two updates, deflected nodes and a lumped mass off its
// node; the coupling solution's rows from a node on equal those of KEFFQQ^-1 KEFFQR.
TEST_F(BodyTest, CondensedSolveOfUpdatedMatricesEqualsDenseSolve) {
    set_newmark(0.27, 0.51, 0.02);
    body_type b;
    fill_beam(b, 4, 4.0, Vec3(0.3, 0.2, 1.0), Section{});
    body::INC_BODY_CONC_MASS_ARRAY(b.CONC_MASS, b.NCONC_MASS);
    b.CONC_MASS[0].NODE = 3;
    b.CONC_MASS[0].MASS = 50.0;
    b.CONC_MASS[0].OFFSET = Vec3(0.3, -0.2, 0.1);
    b.CONC_MASS[0].INERTIA = Vec3(0.5, 0.2, 0.4).asDiagonal();
    body::BODY_INITIALISE(b);
    start_up(b);
    const int n = b.NDOF, nr = b.NR, nq = b.NQ;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Vec4& e : {Vec4(0.9, 0.1, -0.3, 0.2), Vec4(0.5, -0.6, 0.2, 0.4)}) {
        b.EULER = e.normalized();
        b.TDOT() = Vec3(0.4, -1.0, 2.0);
        for (int i = nr; i < n; ++i) b.QALL(i) = 0.01 * u(rng);
        body::BODY_UPDATE_T(b, false, true);
        EXPECT_TRUE(b.TRANSLATION_FIXED);
        const MatX K = dense_effective_matrix(b);
        MatX B(n, 7);
        for (int j = 0; j < 7; ++j)
            for (int i = 0; i < n; ++i) B(i, j) = u(rng);
        MatX X(n, 7);
        body::BODY_SOLVE(b, 7, B.data(), n, X.data(), n);
        const MatX Xd = K.partialPivLu().solve(B);
        EXPECT_LT((X - Xd).norm(), 1e-10 * Xd.norm());

        const MatX W = b.KEFFQQ.partialPivLu().solve(b.KEFFQR);
        MatX out = MatX::Zero(nq, nr);
        body::BODY_COUPLING_SOLUTION(b, 12, out);
        EXPECT_LT((out.bottomRows(nq - 12) - W.bottomRows(nq - 12)).norm(), 1e-10 * W.norm());

        // The split solve: B's solution on the frame rows and from elastic row 12 on, then
        // -B + V and V alone, V zero on the elastic rows above 6.
        VecX x1 = VecX::Constant(n, 99.0);
        body::BODY_SOLVE_KEEP_FORWARD(b, B.col(0).data(), x1.data(), 12);
        EXPECT_LT((x1.head(nr) - Xd.col(0).head(nr)).norm(), 1e-10 * Xd.col(0).norm());
        EXPECT_LT((x1.tail(nq - 12) - Xd.col(0).tail(nq - 12)).norm(), 1e-10 * Xd.col(0).norm());
        VecX v = B.col(1);
        v.segment(nr, 6).setZero();
        const VecX x2d = K.partialPivLu().solve(v - B.col(0)), x3d = K.partialPivLu().solve(v);
        VecX x2(n), x3 = v;
        body::BODY_SOLVE_FROM_ROW(b, -1.0, v.data(), x2.data(), 6);
        EXPECT_LT((x2 - x2d).norm(), 1e-10 * x2d.norm());
        body::BODY_SOLVE_FROM_ROW(b, 0.0, x3.data(), x3.data(), 6);  // in place
        EXPECT_LT((x3 - x3d).norm(), 1e-10 * x3d.norm());
    }
}

// ---- Rigid global mass -----------------------------------------------------------------------

// A uniform rod of mass m and length L: mass centre at L/2 along the rod, transverse inertia
// m (L^2/12 + ri^2) and axial inertia 2 m ri^2 about the centre, in global axes for a frame
// that is turned and moved.
TEST_F(BodyTest, RigidGlobalMassOfAUniformRod) {
    set_newmark(0.27, 0.51, 0.02);
    const Section s;
    const double L = 4.0, m = s.m * L;
    body_type b;
    fill_beam(b, 4, L, Vec3::UnitZ(), s);
    body::BODY_INITIALISE(b);
    b.EULER = core::EV2EP(Vec3(0.3, -0.4, 1.1));
    b.R() = Vec3(5, -2, 7);
    body::BODY_TRANSFORMATIONS_T(b, false);
    start_up(b);
    const Mat3 A = b.AMAT;
    const Vec3 xc = b.R() + A * Vec3(0, 0, L / 2);
    Mat6 M;
    body::BODY_RIGID_GLOBAL_MASS(b, xc - Vec3(1, 0, 0), M);
    const Mat3 Mtt = M.topLeftCorner<3, 3>();
    EXPECT_NEAR((Mtt - m * Mat3::Identity()).norm(), 0.0, 1e-9 * m);
    const Vec3 c(M(1, 5), M(2, 3), M(0, 4));
    EXPECT_NEAR((c / m - Vec3(1, 0, 0)).norm(), 0.0, 1e-9);

    body::BODY_RIGID_GLOBAL_MASS(b, xc, M);
    const double It = m * (L * L / 12 + s.ri * s.ri), Ia = 2 * m * s.ri * s.ri;
    const Mat3 Ic = A * Vec3(It, It, Ia).asDiagonal() * A.transpose();
    const Mat3 Mrr = M.bottomRightCorner<3, 3>(), Mtr = M.topRightCorner<3, 3>();
    EXPECT_NEAR((Mrr - Ic).norm(), 0.0, 1e-9 * It);
    EXPECT_NEAR(Mtr.norm(), 0.0, 1e-9 * m);
    EXPECT_NEAR((M - M.transpose()).norm(), 0.0, 1e-9 * It);
}

// ---- Condensed solve -------------------------------------------------------------------------

// On a random well-conditioned effective matrix the condensed solve equals a dense solve of
// the full system, on the symmetric (band Cholesky) and the general (LU) path, for more
// right-hand sides than the work storage first holds; B is left unchanged.
TEST_F(BodyTest, CondensedSolveEqualsDenseSolve) {
    for (int symmetry : {1, 2}) {
        reset_all();
        set_newmark(0.27, 0.51, 0.02, symmetry);
        body_type b;
        fill_beam(b, 3, 3.0, Vec3::UnitZ(), Section{});
        body::BODY_INITIALISE(b);
        const int n = b.NDOF, nr = b.NR, nq = b.NQ;
        std::mt19937 rng(42 + symmetry);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        MatX K(n, n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) K(i, j) = u(rng);
        if (symmetry == 1) {
            K = (K + K.transpose()).eval();
            // The elastic block couples coordinates at most 11 apart (band of the factor).
            for (int j = 0; j < nq; ++j)
                for (int i = 0; i < nq; ++i)
                    if (std::abs(i - j) > 11) K(nr + i, nr + j) = 0.0;
        }
        K += 3.0 * n * MatX::Identity(n, n);
        b.KEFFRR = K.topLeftCorner(nr, nr);
        b.KEFFRQ = K.topRightCorner(nr, nq);
        b.KEFFQR = K.bottomLeftCorner(nq, nr);
        b.KEFFQQ = K.bottomRightCorner(nq, nq);
        body::BODY_FACTORISE_ELASTIC_BLOCK(b);
        b.CONDENSED = false;

        const int ncol = 13;
        MatX B(n, ncol);
        for (int j = 0; j < ncol; ++j)
            for (int i = 0; i < n; ++i) B(i, j) = u(rng);
        const MatX B0 = B;
        MatX X(n, ncol);
        body::BODY_SOLVE(b, ncol, B.data(), n, X.data(), n);
        EXPECT_EQ(b.NWORKCOL, 13);
        EXPECT_EQ(B, B0);
        const MatX Xd = K.partialPivLu().solve(B);
        EXPECT_NEAR((X - Xd).norm(), 0.0, 1e-12 * Xd.norm()) << "symmetry " << symmetry;
        // A second solve before the next update reuses the condensed matrix.
        MatX X2(n, 1);
        body::BODY_SOLVE(b, 1, B.data() + n, n, X2.data(), n);
        EXPECT_NEAR((X2.col(0) - Xd.col(1)).norm(), 0.0, 1e-12 * Xd.norm());
    }
}

// A general run (a hydrodynamic model's `symmetry` 2) solves a body on the symmetric path
// exactly when its effective matrix is symmetric: its elastic block takes the band Cholesky
// factor when it is exactly symmetric, and the whole body the symmetric solve unless an added
// matrix or a concentrated mass's Coriolis rate terms join its coupling blocks. An added
// matrix allocated after the first update moves the body to the general solve from the next
// update on. On either path the solve is that of the dense matrix of the blocks (the general
// path's KEFFRQ, the symmetric path's KEFFQR^T).
TEST_F(BodyTest, GeneralRunTakesTheSymmetricSolveForSymmetricBodies) {
    struct Case {
        const char* what;
        std::function<void(body_type&)> before;  // before the first update
        bool cholesky, symmetric;
    } cases[] = {
        {"plain beam", [](body_type&) {}, true, true},
        {"concentrated mass on node 3",
         [](body_type& b) {
             body::INC_BODY_CONC_MASS_ARRAY(b.CONC_MASS, b.NCONC_MASS);
             b.CONC_MASS[0].NODE = 3;
             b.CONC_MASS[0].MASS = 50.0;
             b.CONC_MASS[0].OFFSET = Vec3(0.3, -0.2, 0.1);
             b.CONC_MASS[0].INERTIA = Vec3(0.5, 0.2, 0.4).asDiagonal();
         },
         true, false},
        {"symmetric added mass",
         [](body_type& b) {
             body::BODY_ALLOCATE_MHYD(b);  // banded, exactly symmetric, positive definite
             for (int i = 0; i < b.NDOF; ++i) {
                 (*b.MHYDC)(i, i) = 4.0;
                 if (i + 1 < b.NDOF) (*b.MHYDC)(i, i + 1) = (*b.MHYDC)(i + 1, i) = 1.0;
             }
         },
         true, true},
        {"added mass unsymmetric in its last digits",
         [](body_type& b) {
             body::BODY_ALLOCATE_MHYD(b);
             for (int i = 0; i < b.NDOF; ++i) {
                 (*b.MHYDC)(i, i) = 4.0;
                 if (i + 1 < b.NDOF) (*b.MHYDC)(i, i + 1) = (*b.MHYDC)(i + 1, i) = 1.0;
             }
             (*b.MHYDC)(1, 0) = 1.0 + 1e-15;  // frame block only: the elastic block stays symmetric
         },
         true, false},
        {"unsymmetric added stiffness in the elastic block",
         [](body_type& b) {
             body::BODY_ALLOCATE_ADDITIONAL_STIFFNESS(b);
             for (int i = b.NR; i + 1 < b.NDOF; ++i) (*b.KADD)(i, i + 1) = 1.0e3;
         },
         false, false},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const auto& c : cases) {
        reset_all();
        set_newmark(0.27, 0.51, 0.02, 2);
        body_type b;
        fill_beam(b, 4, 4.0, Vec3(0.3, 0.2, 1.0), Section{});
        body::BODY_INITIALISE(b);
        c.before(b);
        start_up(b);
        EXPECT_EQ(b.BAND_CHOLESKY, c.cholesky) << c.what;
        EXPECT_EQ(body::symmetric_solve(b), c.symmetric) << c.what;
        const int n = b.NDOF, nr = b.NR;
        for (int late = 0; late < 2; ++late) {
            if (late) {  // an added stiffness after the start: the general solve from now on
                body::BODY_ALLOCATE_ADDITIONAL_STIFFNESS(b);
                for (int i = 0; i < nr; ++i) (*b.KADD)(i, nr + 2 * i) += 200.0 * (i + 1);
            }
            b.EULER = Vec4(0.9, 0.1, -0.3, 0.2).normalized();
            b.TDOT() = Vec3(0.4, -1.0, 2.0);
            for (int i = nr; i < n; ++i) {
                b.QALL(i) = 0.01 * u(rng);
                b.QALLDOT(i) = 0.1 * u(rng);
            }
            body::BODY_UPDATE_T(b, false, true);
            const bool symmetric = body::symmetric_solve(b);
            if (late) {
                EXPECT_FALSE(symmetric) << c.what;
            }
            const MatX K = dense_effective_matrix(b);
            if (symmetric) {
                EXPECT_EQ(K, K.transpose()) << c.what;
            }
            MatX B(n, 3);
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < n; ++i) B(i, j) = u(rng);
            MatX X(n, 3);
            body::BODY_SOLVE(b, 3, B.data(), n, X.data(), n);
            const MatX Xd = K.partialPivLu().solve(B);
            EXPECT_LT((X - Xd).norm(), 1e-10 * Xd.norm()) << c.what << (late ? ", late added stiffness" : "");
        }
    }
}

// ---- Update: elastic block and its checks ----------------------------------------------------

TEST_F(BodyTest, FirstUpdateFormsTheElasticBlockOnce) {
    set_newmark(0.27, 0.51, 0.02);
    body_type b;
    fill_beam(b, 2, 2.0, Vec3::UnitX(), Section{});
    body::BODY_INITIALISE(b);
    start_up(b);
    const auto& nm = body::newmark_state().NEWMARK;
    const MatX K = b.KQQ, Keff = b.KEFFQQ, Bf = b.BFACKEFFQQ;
    EXPECT_NEAR((Keff - (b.KQQ + nm.acc_factor * b.MQQ + nm.damp_factor * b.CQQ)).norm(), 0.0,
                1e-9 * Keff.norm());
    EXPECT_NEAR((b.KQQ - b.KQQ.transpose()).norm(), 0.0, 0.0);
    // The second element's stiffness adds to the first's at the shared node.
    EXPECT_NEAR((b.KQQ.topLeftCorner<6, 6>() - b.ELEM[0].KBODY.bottomRightCorner<6, 6>() -
                 b.ELEM[1].KBODY.topLeftCorner<6, 6>()).norm(),
                0.0, 1e-6);
    // Another configuration changes the mass blocks, never the elastic block.
    b.Q().setConstant(1e-3);
    b.TDOT() = Vec3(0.1, 0.2, 0.3);
    const MatX MRR0 = b.MRR;
    body::BODY_UPDATE(b);
    EXPECT_EQ(b.KQQ, K);
    EXPECT_EQ(b.KEFFQQ, Keff);
    EXPECT_EQ(b.BFACKEFFQQ, Bf);
    EXPECT_NE(b.MRR, MRR0);
}

TEST_F(BodyTest, DefinitenessAndFactorisationFailuresStopNamingTheBody) {
    struct Case {
        const char* what;
        std::function<void(body_type&)> spoil;
        std::string message;
    } cases[] = {
        {"negative damping coefficients mixed with positive ones",
         [](body_type& b) {
             b.DAMPING_CODE = "stf";
             for (auto& el : b.ELEM) {
                 el.SECTION[beam::sec::DAMP + 0] = 0.01;
                 el.SECTION[beam::sec::DAMP + 1] = -0.01;
             }
         },
         "*** ERROR *** MATRIX IS NOT DEFINITE: DAMPING MATRIX IN BODY: bad"},
        {"negative mass",
         [](body_type& b) {
             for (auto& el : b.ELEM) el.SECTION[beam::sec::M] = -10.0;
         },
         "*** ERROR *** MATRIX IS NOT DEFINITE: MASS MATRIX IN BODY: bad"},
        {"negative modulus of elasticity",
         [](body_type& b) {
             for (auto& el : b.ELEM) el.SECTION[beam::sec::EMOD] = -2.1e11;
         },
         "*** ERROR *** MATRIX IS NOT DEFINITE: STIFNESS MATRIX IN BODY: bad"},
    };
    for (const auto& c : cases) {
        reset_all();
        set_newmark(0.27, 0.51, 0.02);
        body_type b;
        fill_beam(b, 2, 2.0, Vec3::UnitZ(), Section{}, "bad");
        c.spoil(b);
        body::BODY_INITIALISE(b);
        try {
            start_up(b);
            ADD_FAILURE() << c.what << ": no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_EQ(stop.message, c.message) << c.what;
        }
    }
    // A singular elastic block.
    reset_all();
    set_newmark(0.27, 0.51, 0.02, 1, 0.0);
    body_type b;
    fill_beam(b, 1, 2.0, Vec3::UnitZ(), Section{}, "soft");
    b.ELEM[0].SECTION[beam::sec::EMOD] = 0.0;
    body::BODY_INITIALISE(b);
    EXPECT_THROW(start_up(b), StopRun);
}

// Stiffness-proportional damping C = b K, by the "stf" model (all six factors b) and by the
// "ray" model (mass factors 0, stiffness factors b), reaches the body as b KQQ for an element
// turned arbitrarily in the body: the element matrices are turned into body axes exactly once.
TEST_F(BodyTest, StiffnessProportionalDampingIsTurnedOnce) {
    const double beta = 0.01;
    for (const char* code : {"stf", "ray"}) {
        reset_all();
        set_newmark(0.27, 0.51, 0.02);
        body_type b;
        fill_beam(b, 2, 2.0, Vec3(1, 2, 2), Section{});
        b.DAMPING_CODE = code;
        for (auto& el : b.ELEM)
            for (int k = 0; k < 6; ++k)
                el.SECTION[beam::sec::DAMP + k] = (std::string(code) == "ray" && k % 2 == 0) ? 0.0 : beta;
        body::BODY_INITIALISE(b);
        start_up(b);
        EXPECT_NEAR((b.CQQ - beta * b.KQQ).norm(), 0.0, 1e-12 * b.KQQ.norm()) << code;
    }
}

// Semi-definite matrices pass the check: no rotary inertia (a torsion coordinate without mass)
// and no damping, whatever the rounding of their zero eigenvalues.
TEST_F(BodyTest, SemiDefiniteMassAndZeroDampingPass) {
    for (int n : {1, 5, 20}) {
        reset_all();
        set_newmark(0.27, 0.51, 0.02);
        Section s;
        s.ri = 0.0;
        body_type b;
        fill_beam(b, n, 30.0, Vec3(0.2, 0.3, 1.0), s);
        b.DAMPING_CODE = "ray";
        body::BODY_INITIALISE(b);
        EXPECT_NO_THROW(start_up(b)) << n;
        EXPECT_EQ(b.CQQ.norm(), 0.0);
    }
}

// A body without elements has only its frame coordinates; its update and solve work.
TEST_F(BodyTest, BodyWithoutElementsIsARigidBody) {
    set_newmark(0.25, 0.5, 0.1);
    body_type b;
    fill_rigid(b, 2.0, Vec3::Zero(), Mat3::Identity());
    body::BODY_INITIALISE(b);
    EXPECT_EQ(b.NDOF, 6);
    EXPECT_EQ(b.BANDWIDTH, 0);
    start_up(b);
    VecX rhs = VecX::Zero(6), x(6);
    rhs(0) = 1.0;
    body::BODY_SOLVE(b, 1, rhs.data(), 6, x.data(), 6);
    const auto& nm = body::newmark_state().NEWMARK;
    EXPECT_NEAR(x(0), 1.0 / (2.0 * nm.acc_factor), 1e-15);
}

// ---- Loads and state queries -----------------------------------------------------------------

TEST_F(BodyTest, ExternalLoadsOnNodesAndFrame) {
    set_newmark(0.27, 0.51, 0.02);
    body_type b;
    fill_beam(b, 2, 2.0, Vec3::UnitZ(), Section{});
    body::BODY_INITIALISE(b);
    b.EULER = core::EV2EP(Vec3(0.5, 0, 0));
    body::BODY_TRANSFORMATIONS_T(b, false);
    const Mat3& A = b.AMAT;
    const Vec3 F(1, 2, 3), M(-1, 0.5, 2);

    b.QEXTALL.setZero();
    body::BODY_EXTERNAL_FORCE(b, 1, F);
    EXPECT_EQ(b.QEXTALL.head<3>(), F);
    EXPECT_EQ(b.QEXTALL.tail(b.NDOF - 3).norm(), 0.0);

    b.QEXTALL.setZero();
    body::BODY_EXTERNAL_FORCE(b, 3, F);
    const Vec3 f = A.transpose() * F;
    EXPECT_NEAR((b.QEXTALL.segment<3>(3) - Vec3(0, 0, 2).cross(f)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((b.QEXTALL.segment<3>(12) - f).norm(), 0.0, 1e-12);
    EXPECT_EQ(b.QEXTALL.segment<6>(6).norm(), 0.0);
    EXPECT_EQ(b.QEXTALL.segment<3>(15).norm(), 0.0);

    // A force on a deflected node whose line of action passes through the frame origin has no
    // moment about it: the lever is the node's deflected place.
    b.QEXTALL.setZero();
    b.Q().segment<3>(6) = Vec3(0.05, -0.03, 0.02);
    const Vec3 place = Vec3(0, 0, 2) + b.Q().segment<3>(6);
    body::BODY_EXTERNAL_FORCE(b, 3, 7.0 * (A * place));
    EXPECT_NEAR(b.QEXTALL.segment<3>(3).norm(), 0.0, 1e-12);
    EXPECT_NEAR((b.QEXTALL.segment<3>(12) - 7.0 * place).norm(), 0.0, 1e-12);
    b.Q().setZero();

    b.QEXTALL.setZero();
    body::BODY_EXTERNAL_MOMENT(b, 1, M);
    EXPECT_NEAR((b.QEXTALL.segment<3>(3) - A.transpose() * M).norm(), 0.0, 1e-12);
    EXPECT_EQ(b.QEXTALL.tail(b.NDOF - 6).norm(), 0.0);
    body::BODY_EXTERNAL_MOMENT(b, 2, M);
    EXPECT_NEAR((b.QEXTALL.segment<3>(9) - A.transpose() * M).norm(), 0.0, 1e-12);

    // Node numbers outside the body stop with a message naming the body.
    for (int bad : {0, 4}) EXPECT_THROW(body::BODY_EXTERNAL_FORCE(b, bad, F), StopRun);
    EXPECT_THROW(body::BODY_EXTERNAL_MOMENT(b, -1, M), StopRun);
}

// A rigid rotation about the frame origin: position, velocity omega x r and centripetal
// acceleration omega x (omega x r) of a point, and the section frame A E.
TEST_F(BodyTest, StateOfAPointOnARotatingBody) {
    set_newmark(0.27, 0.51, 0.02);
    body_type b;
    fill_beam(b, 2, 2.0, Vec3::UnitX(), Section{});
    body::BODY_INITIALISE(b);
    b.EULER = core::EV2EP(Vec3(0.2, 0.1, -0.3));
    b.R() = Vec3(1, 2, 3);
    b.RDOT() = Vec3(0.5, 0, 0);
    b.TDOT() = Vec3(0, 0, 2.0);
    body::BODY_TRANSFORMATIONS_T(b, false);
    const Mat3 A = b.AMAT;
    const double xy[2] = {0.0, 0.0};
    Vec3 pos, vel, acc;
    body::BODY_GET_STATE(b, b.ELEM[1], 0.5, xy, true, true, true, pos, vel, acc);
    const Vec3 r(1.5, 0, 0), w(0, 0, 2.0);
    EXPECT_NEAR((pos - (b.R() + A * r)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((vel - (b.RDOT() + A * w.cross(r))).norm(), 0.0, 1e-12);
    EXPECT_NEAR((acc - A * w.cross(w.cross(r))).norm(), 0.0, 1e-12);

    Vec3 untouched(7, 7, 7);
    body::BODY_GET_STATE(b, b.ELEM[1], 0.5, xy, false, false, false, untouched, untouched,
                         untouched);
    EXPECT_EQ(untouched, Vec3(7, 7, 7));

    // The tip moving elastically at v relative to the turning frame feels the Coriolis
    // acceleration 2 w x v besides the centripetal one; v is what the velocity query reports
    // beyond the frame's motion.
    b.ELEM[1].DOFDOT2[0] = 0.3;
    b.ELEM[1].DOFDOT2[1] = 0.2;
    b.ELEM[1].DOFDOT2[2] = 0.1;
    const Vec3 tip(2.0, 0, 0);
    body::BODY_GET_STATE(b, b.ELEM[1], b.ELEM[1].LENGTH, xy, true, true, true, pos, vel, acc);
    const Vec3 v = A.transpose() * (vel - b.RDOT()) - w.cross(tip);
    ASSERT_NEAR(v.norm(), std::sqrt(0.14), 1e-12);
    EXPECT_NEAR((acc - A * (2.0 * w.cross(v) + w.cross(w.cross(tip)))).norm(), 0.0, 1e-12);

    Mat3 T;
    body::BODY_GET_STATE_ROT2(b, b.ELEM[0], 0.3, T);
    EXPECT_NEAR((T - A * b.ELEM[0].AXES).norm(), 0.0, 1e-12);
    Vec4 e;
    Vec3 om, al;
    body::BODY_GET_STATE_ROT(b, b.ELEM[0], 0.3, true, true, e, om, al);
    EXPECT_NEAR((core::CAMAT(e) - T).norm(), 0.0, 1e-12);
    EXPECT_NEAR((om - A * w).norm(), 0.0, 1e-12);
    EXPECT_NEAR(al.norm(), 0.0, 1e-12);
}

// A cross-section of a body whose frame turns at w (accelerating at w') while its nodes turn
// elastically at theta' (accelerating at theta''): the angular velocity the query reports is
// the rate of turn of the section's axes, and its angular acceleration the rate of that
// angular velocity, both by central differences over the motion, which carries the frame by
// A(t) = A0 exp(S(w t + w' t^2 / 2)) and the nodes along their rates. That rate has
// A (w x theta') beside A (w' + theta'').
TEST_F(BodyTest, SectionRatesAreTheRatesOfItsAxes) {
    set_newmark(0.27, 0.51, 0.02);
    body_type b;
    fill_beam(b, 2, 2.0, Vec3::UnitX(), Section{});
    body::BODY_INITIALISE(b);
    const Mat3 A0 = core::CAMAT(core::EV2EP(Vec3(0.2, 0.1, -0.3)));
    const Vec3 w(0.5, -1.0, 2.0), wdot(0.3, 0.2, -0.4);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    VecX qdot(b.NQ), qddot(b.NQ);
    for (int i = 0; i < b.NQ; ++i) {
        qdot(i) = 0.5 * u(rng);
        qddot(i) = 2.0 * u(rng);
    }
    const auto move_to = [&](double t) {
        const Vec3 phi = w * t + 0.5 * wdot * t * t;
        const Mat3 A = phi.norm() > 0.0 ? Mat3(A0 * Eigen::AngleAxisd(phi.norm(), phi.normalized()).toRotationMatrix()) : A0;
        const Eigen::Quaterniond e(A);
        b.EULER = Vec4(e.w(), e.x(), e.y(), e.z());
        body::BODY_TRANSFORMATIONS_T(b, false);
        b.TDOT() = w + wdot * t;
        b.TDOT2() = wdot;
        b.Q() = qdot * t + 0.5 * qddot * t * t;
        b.QDOT() = qdot + qddot * t;
        b.QDOT2() = qddot;
    };
    const auto& el = b.ELEM[1];
    const double z = 0.7, h = 1e-4;
    Vec4 euler;
    Vec3 omega[3], alpha, unused;
    Mat3 T[3];
    for (int k = 0; k < 3; ++k) {
        move_to((k - 1) * h);
        body::BODY_GET_STATE_ROT2(b, el, z, T[k]);
        body::BODY_GET_STATE_ROT(b, el, z, true, true, euler, omega[k], k == 1 ? alpha : unused);
    }
    const Mat3 turn = (T[2] - T[0]) / (2 * h) * T[1].transpose();
    const Mat3 skew = 0.5 * (turn - turn.transpose());
    EXPECT_NEAR((omega[1] - Vec3(skew(2, 1), skew(0, 2), skew(1, 0))).norm(), 0.0, 1e-6);
    EXPECT_NEAR((alpha - (omega[2] - omega[0]) / (2 * h)).norm(), 0.0, 1e-6);
    // Without the elastic rates the section turns with the frame.
    EXPECT_GT((omega[1] - b.AMAT * w).norm(), 0.1);
}

TEST_F(BodyTest, LookupByNameIgnoresTrailingBlanksOnly) {
    body_type a, c;
    a.NAME = "tower";
    c.NAME = "blade1";
    body::body_state().BODIES = {&a, &c};
    EXPECT_EQ(body::BODY_GET_FROM_NAME("blade1   "), &c);
    EXPECT_EQ(body::BODY_GET_FROM_NAME("tower"), &a);
    EXPECT_EQ(body::BODY_GET_FROM_NAME("Tower"), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "*** ERROR *** Body Tower not found");
}

// ---- Added matrices --------------------------------------------------------------------------

TEST_F(BodyTest, AllocateEntriesCreateOnceAndAlias) {
    body_type b;
    fill_beam(b, 1, 1.0, Vec3::UnitZ(), Section{});
    body::BODY_INITIALISE(b);
    body::BODY_ALLOCATE_ADDITIONAL_STIFFNESS(b);
    ASSERT_TRUE(b.KADD);
    EXPECT_EQ(b.KADD->rows(), 12);
    EXPECT_EQ(b.KADD->norm(), 0.0);
    b.KADDQR()(0, 0) = 1.0;
    EXPECT_EQ((*b.KADD)(6, 0), 1.0);
    body::BODY_ALLOCATE_ADDITIONAL_STIFFNESS(b);
    EXPECT_EQ((*b.KADD)(6, 0), 1.0);
    body::BODY_ALLOCATE_MHYD(b);
    ASSERT_TRUE(b.MHYD && b.MHYDC);
    b.MHYDCQQ()(0, 0) = 2.0;
    body::BODY_ALLOCATE_MHYD(b);
    EXPECT_EQ((*b.MHYDC)(6, 6), 2.0);
    EXPECT_FALSE(b.CADD);
}

// The hydrodynamic added mass is set up in body axes. For a body turned by A that moves with
// the frame-origin velocity v and angular velocity w in its own axes (global origin velocity
// A v) and elastic rates qd, the added momentum on the origin is that of the body-axes matrix
// turned by A; on the rotations and the nodes it stays in body axes, whatever the turn.
TEST_F(BodyTest, HydrodynamicAddedMassTurnsWithTheFrame) {
    set_newmark(0.27, 0.51, 0.02, 2);
    body_type b;
    fill_beam(b, 2, 2.0, Vec3::UnitZ(), Section{});
    body::BODY_INITIALISE(b);
    body::BODY_ALLOCATE_MHYD(b);
    const int n = b.NDOF;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    MatX C(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) C(i, j) = u(rng);
    *b.MHYDC = C * C.transpose() + n * MatX::Identity(n, n);
    start_up(b);
    VecX body_rates(n);  // (v, w, qd), all in body axes
    for (int i = 0; i < n; ++i) body_rates(i) = u(rng);
    const VecX p_body = *b.MHYDC * body_rates;
    for (const Vec3& turn : {Vec3(0.0, 0.0, 0.0), Vec3(0.4, -1.2, 0.7), Vec3(0.0, 2.5, 0.0)}) {
        b.EULER = core::EV2EP(turn);
        body::BODY_UPDATE_T(b, false, true);
        const Mat3 A = b.AMAT;
        VecX rates = body_rates;
        rates.head<3>() = A * body_rates.head<3>();
        const VecX p = *b.MHYD * rates;
        EXPECT_NEAR((p.head<3>() - A * p_body.head<3>()).norm(), 0.0, 1e-12 * p_body.norm()) << turn.transpose();
        EXPECT_NEAR((p.tail(n - 3) - p_body.tail(n - 3)).norm(), 0.0, 1e-12 * p_body.norm()) << turn.transpose();
    }
}

// The stiffness of the weight of a mass at offset d from the frame origin: the moment
// d x (m g A^T e_z) on the rotation coordinates gives K_rot = -m g S(d) S(e_z); the weight does
// not depend on where the frame lies. State, loads and matrices are restored afterwards.
TEST_F(BodyTest, AddedStiffnessOfTheWeight) {
    set_newmark(0.27, 0.51, 0.02);
    body_type b;
    const double m = 3.0;
    const Vec3 d(0.4, -0.2, 0.5);
    fill_rigid(b, m, d, Mat3::Identity());
    body::BODY_INITIALISE(b);
    start_up(b);
    b.QEXTALL.setConstant(0.125);
    const VecX q0 = b.QALL, qext0 = b.QEXTALL;
    const Vec4 e0 = b.EULER;
    const MatX MRR0 = b.MRR;
    MatX K(8, 8);
    K.setConstant(9.0);
    body::BODY_ADDED_STIFFNESS(b, K);
    const double g = b.GRAVITY;
    const Mat3 expected = -m * g * core::ASYM(d) * core::ASYM(Vec3::UnitZ());
    EXPECT_NEAR((K.block<3, 3>(3, 3) - expected).norm(), 0.0, 1e-5 * m * g);
    EXPECT_EQ(K.leftCols<3>().norm(), 0.0);
    EXPECT_EQ(K.rightCols<2>().norm(), 0.0);
    EXPECT_EQ(b.QALL, q0);
    EXPECT_EQ(b.QEXTALL, qext0);
    EXPECT_EQ(b.EULER, e0);
    EXPECT_EQ(b.MRR, MRR0);
    EXPECT_EQ(b.AMAT, core::CAMAT(e0));

    b.GRAVITY = 0.0;
    body::BODY_ADDED_STIFFNESS(b, K);
    EXPECT_EQ(K.norm(), 0.0);
}

// A body whose angular velocity (body axes) turns linearly over a step: the step's turn from
// the increment of the rotation coordinates must match the orientation integrated finely from
// e' = 1/2 Omega(w) e. Without the second-order term the error is dt^2/12 |w0 x w1|.
TEST(BodyTurn, StepTurnFollowsAnAngularVelocityThatChangesItsAxis) {
    const double dt = 0.05;
    const Vec3 w0(2.0, -0.5, 1.0);
    const Vec3 w1(-0.5, 1.5, 2.0);
    const auto wdot = [&](double t) { return Vec3(w0 + (w1 - w0) * (t / dt)); };
    const auto rate = [&](const Vec4& e, double t) {
        const Vec3 w = wdot(t);
        Mat4 om;
        om << 0, -w(0), -w(1), -w(2), w(0), 0, w(2), -w(1), w(1), -w(2), 0, w(0), w(2), w(1),
            -w(0), 0;
        return Vec4(0.5 * (om * e));
    };
    // Classical Runge-Kutta, 400 sub-steps: far more accurate than the turn under test.
    Vec4 e(1.0, 0.0, 0.0, 0.0);
    const int n = 400;
    const double h = dt / n;
    for (int i = 0; i < n; ++i) {
        const double t = i * h;
        const Vec4 k1 = rate(e, t);
        const Vec4 k2 = rate(e + 0.5 * h * k1, t + 0.5 * h);
        const Vec4 k3 = rate(e + 0.5 * h * k2, t + 0.5 * h);
        const Vec4 k4 = rate(e + h * k3, t + h);
        e += (h / 6.0) * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
    }
    const Vec3 dT = 0.5 * dt * (w0 + w1);  // exact integral of a linear rate
    const Vec4 turn = body::step_turn(dT, w0, w1, dt);
    const Mat3 diff = core::CAMAT(turn) - core::CAMAT(e);
    const double first_order_error = dt * dt / 12.0 * w0.cross(w1).norm();  // about 1e-3
    EXPECT_GT(first_order_error, 5e-4);
    EXPECT_LT(diff.cwiseAbs().maxCoeff(), 2e-5);
    // A steady rotation about any axis is exact.
    const Vec4 steady = body::step_turn(dt * w0, w0, w0, dt);
    const double phi = dt * w0.norm();
    const Vec3 axis = w0.normalized();
    EXPECT_NEAR(steady(0), std::cos(0.5 * phi), 1e-15);
    EXPECT_LT((steady.tail<3>() - std::sin(0.5 * phi) * axis).norm(), 1e-15);
}
