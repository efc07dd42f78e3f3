// Constraint records: creation, initial reference geometry, equations and their gradients.
#include <cmath>
#include <numbers>
#include <random>

#include "constraint_fixture.hpp"
#include "core/stop.hpp"

using namespace constraint_test;
using namespace ardvane::constraint;

namespace {

constexpr double kPi = std::numbers::pi;

// A constraint of `type` between b1 and (when given) b2 at the given nodes, FIX written by
// `fix` before the initialisation.
template <class F>
constraint_type make(int type, body_type& b1, int n1, body_type* b2, int n2, F&& fix) {
    constraint_type c;
    CONSTRAINT_CREATE(c, type);
    c.B[0] = &b1;
    c.NODE[0] = n1;
    if (b2) {
        c.B[1] = b2;
        c.NODE[1] = n2;
    } else {
        c.nbodies = 1;
    }
    fix(c);
    CONSTRAINT_INITIALISE(c);
    return c;
}

void set_fix(constraint_type& c, int first, const Vec3& v) {
    for (int m = 0; m < 3; ++m) c.FIX[first - 1 + m] = v(m);
}

}  // namespace

// The analytic gradient blocks of every type against forward differences of the equations,
// away from the initial state (frames turned, nodes displaced), for nodes on the frame
// (node 1), inside and at the end of a body.
TEST_F(ConstraintTest, GradientsMatchFiniteDifferences) {
    struct Case {
        const char* what;
        int type;
        int n1, n2;
        bool two_bodies;
        double ramp;  // FIX(1) of type 4, speed/angle of 12/13
        double time;
    };
    const Case cases[] = {
        {"type 2", 2, 1, 0, false, 0.0, 0.0},
        {"type 4, inner and last node", 4, 2, 3, true, 0.0, 0.0},
        {"type 4, frame node", 4, 1, 2, true, 0.0, 0.0},
        {"type 4, closing ramp", 4, 3, 1, true, 2.0, 0.7},
        {"type 6, two bodies", 6, 2, 3, true, 0.0, 0.0},
        {"type 6, ground", 6, 3, 0, false, 0.0, 0.0},
        {"type 12", 12, 2, 2, true, 0.8, 1.3},
        {"type 13", 13, 1, 3, true, 0.4, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        body_type& b1 = bodies.make(3, Vec3(1, 0, 0), 1.5, Vec3(0.2, 0, 0.1), Vec4(0.9, 0.1, -0.2, 0.3));
        body_type& b2 = bodies.make(2, Vec3(0, 1, 0), 1.0, Vec3(4.5, 0.1, 0), Vec4(0.8, 0.0, 0.3, -0.1));
        const Vec3 a = Vec3(0.3, -0.5, 0.8).normalized();
        Vec3 axis = a, p1, p2;
        core::GET_TWO_PLANE_VECTORS(axis, p1, p2);
        constraint_type c = make(k.type, b1, k.n1, k.two_bodies ? &b2 : nullptr, k.n2, [&](constraint_type& c) {
            if (k.type == 2) c.idir = 2;
            if (k.type == 4) c.FIX[0] = k.ramp;
            if (k.type == 6) {
                set_fix(c, 1, p1);
                set_fix(c, 4, k.two_bodies ? a : p2);
            }
            if (k.type == 12 || k.type == 13) {
                c.FIX[0] = k.ramp;
                set_fix(c, 2, p1);
                set_fix(c, 5, p2);
            }
        });
        bodies.shake(b1, 0.05);
        bodies.shake(b2, 0.05);
        core::global_vars().GLOBAL_TIME = k.time;
        CONSTRAINT_UPDATE_T(c, k.time);
        EXPECT_GT(c.GEQ.norm(), 1e-4) << "the shaken state must violate the constraint";
        constraint_fd_gradients(c, k.time);
        for (int i = 0; i < c.nbodies; ++i) {
            ASSERT_EQ(c.G[i].V.rows(), c.B[i]->NDOF);
            EXPECT_LT((c.G[i].V - c.WRK[i].V).cwiseAbs().maxCoeff(), 1e-5) << "participant " << i + 1;
            EXPECT_GT(c.G[i].V.cwiseAbs().maxCoeff(), 0.1);
        }
    }
}

// The rates of the equations along a motion against central differences of the equations in
// time: each body moves as q0 + tau v + tau^2/2 a (frame origin, rotation and elastic
// coordinates) while its frame turns from its start orientation by the rotation vector
// tau w + tau^2/2 w' in its own axes, so that at tau = 0 its rates are (v, w) and (a, w').
// The angle of type 13, set from outside before each evaluation, turns at a steady rate.
TEST_F(ConstraintTest, EquationRatesMatchTimeDifferences) {
    struct Case {
        const char* what;
        int type;
        int n1, n2;
        bool two_bodies;
        double param;  // FIX(1): ramp time of type 4, speed of 12, angle rate of 13
        double time;
    };
    const Case cases[] = {
        {"type 2", 2, 1, 0, false, 0.0, 0.0},
        {"type 3", 3, 1, 0, false, 0.0, 0.0},
        {"type 4, inner and last node", 4, 2, 3, true, 0.0, 0.0},
        {"type 4, frame node", 4, 1, 2, true, 0.0, 0.0},
        {"type 4, closing ramp", 4, 3, 1, true, 2.0, 0.7},
        {"type 6, two bodies", 6, 2, 3, true, 0.0, 0.0},
        {"type 6, ground", 6, 3, 0, false, 0.0, 0.0},
        {"type 12", 12, 2, 2, true, 0.8, 1.3},
        {"type 13, angle turning", 13, 3, 2, true, -0.6, 1.3},
        {"type 13, frame nodes", 13, 1, 1, true, 0.7, 0.0},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        body_type& b1 = bodies.make(3, Vec3(1, 0, 0), 1.5, Vec3(0.2, 0, 0.1), Vec4(0.9, 0.1, -0.2, 0.3));
        body_type& b2 = bodies.make(2, Vec3(0, 1, 0), 1.0, Vec3(4.5, 0.1, 0), Vec4(0.8, 0.0, 0.3, -0.1));
        const Vec3 a = Vec3(0.3, -0.5, 0.8).normalized();
        Vec3 axis = a, p1, p2;
        core::GET_TWO_PLANE_VECTORS(axis, p1, p2);
        constraint_type c = make(k.type, b1, k.n1, k.two_bodies ? &b2 : nullptr, k.n2, [&](constraint_type& c) {
            if (k.type == 2) c.idir = 2;
            if (k.type == 4) c.FIX[0] = k.param;
            if (k.type == 6) {
                set_fix(c, 1, p1);
                set_fix(c, 4, k.two_bodies ? a : p2);
            }
            if (k.type == 12 || k.type == 13) {
                c.FIX[0] = k.type == 12 ? k.param : 0.0;
                set_fix(c, 2, p1);
                set_fix(c, 5, p2);
            }
        });
        bodies.shake(b1, 0.05);
        bodies.shake(b2, 0.05);
        struct Motion {
            body_type* b;
            VecX q0;
            Vec4 e0;
        };
        Motion motion[2] = {{&b1, b1.QALL, b1.EULER}, {&b2, b2.QALL, b2.EULER}};
        for (Motion& m : motion) {
            m.b->QALLDOT = VecX::Zero(m.b->NDOF);
            m.b->QALLDOT2 = VecX::Zero(m.b->NDOF);
            for (int i = 0; i < m.b->NDOF; ++i) {
                m.b->QALLDOT(i) = 2.0 * u(rng);
                m.b->QALLDOT2(i) = 3.0 * u(rng);
            }
        }
        const auto move_to = [&](double tau) {
            for (Motion& m : motion) {
                body_type& b = *m.b;
                b.QALL = m.q0 + tau * b.QALLDOT + 0.5 * tau * tau * b.QALLDOT2;
                const Vec3 psi = tau * Vec3(b.TDOT()) + 0.5 * tau * tau * Vec3(b.TDOT2());
                const double phi = psi.norm();
                Vec4 turn(1.0, 0.0, 0.0, 0.0);
                if (phi > 0.0) turn << std::cos(0.5 * phi), std::sin(0.5 * phi) * psi / phi;
                HandBodies::set_frame(b, core::SUMROTREL(m.e0, turn));
            }
            core::global_vars().GLOBAL_TIME = k.time + tau;
            if (k.type == 13) c.FIX[0] = 0.3 + k.param * (k.time + tau);  // as an action sets it
            CONSTRAINT_UPDATE_T(c, k.time + tau);
            return VecX(c.GEQ);
        };
        const double h = 1e-4;
        const VecX gp = move_to(h), gm = move_to(-h), g0 = move_to(0.0);
        VecX vel = VecX::Zero(c.neq), acc = VecX::Zero(c.neq);
        ASSERT_TRUE(CONSTRAINT_EQUATION_RATES(c, k.time, vel, acc));
        VecX vel_only = VecX::Zero(c.neq), acc_only = VecX::Zero(c.neq), none;
        ASSERT_TRUE(CONSTRAINT_EQUATION_RATES(c, k.time, vel_only, none));  // one level alone
        ASSERT_TRUE(CONSTRAINT_EQUATION_RATES(c, k.time, none, acc_only));
        EXPECT_EQ(vel_only, vel);
        EXPECT_EQ(acc_only, acc);
        // The last update was at this state: the rates from what it formed are the same.
        VecX vel_kept = VecX::Zero(c.neq), acc_kept = VecX::Zero(c.neq);
        ASSERT_TRUE(CONSTRAINT_EQUATION_RATE(c, k.time, 0, vel_kept.data(), true));
        ASSERT_TRUE(CONSTRAINT_EQUATION_RATE(c, k.time, 1, acc_kept.data(), true));
        EXPECT_LT((vel_kept - vel).norm(), 1e-12 * (1.0 + vel.norm()));
        EXPECT_LT((acc_kept - acc).norm(), 1e-12 * (1.0 + acc.norm()));
        const VecX fd_vel = (gp - gm) / (2.0 * h), fd_acc = (gp - 2.0 * g0 + gm) / (h * h);
        EXPECT_GT(fd_vel.norm(), 0.1);
        EXPECT_GT(fd_acc.norm(), 0.1);
        EXPECT_LT((vel - fd_vel).norm(), 1e-6 * (1.0 + fd_vel.norm())) << vel.transpose() << " / " << fd_vel.transpose();
        EXPECT_LT((acc - fd_acc).norm(), 1e-4 * (1.0 + fd_acc.norm())) << acc.transpose() << " / " << fd_acc.transpose();
    }
}

// The angle of a type 13 changes only when it is set from outside: between the times of its
// evaluations it turns at the backward differences of the values it held, the first (rate)
// over its last two times and the second (acceleration) over its last three; with fewer
// values, and once the angle stays put, it is held. Bodies at rest, so that the equations'
// rates are those of the angle alone: d(Y1 . Y2)/dphi times the angle's rates, and
// d2(Y1 . Y2)/dphi2 times the square of its rate. A released constraint gives no rates,
// and the caller leaves its equations as they are.
TEST_F(ConstraintTest, OutsideAngleTurnsAtItsDifferencesAndReleasedGivesNoRates) {
    body_type& b1 = bodies.make(2);
    body_type& b2 = bodies.make(2, Vec3::UnitX(), 1.0, Vec3(0, 0, 2));
    constraint_type angle = make(13, b1, 3, &b2, 1, [](constraint_type& c) {
        set_fix(c, 2, Vec3::UnitX());
        set_fix(c, 5, Vec3::UnitY());
    });
    constraint_type point = make(4, b1, 3, &b2, 1, [](constraint_type&) {});
    for (body_type* b : {&b1, &b2}) {
        b->QALLDOT = VecX::Zero(b->NDOF);
        b->QALLDOT2 = VecX::Zero(b->NDOF);
    }
    // dGEQ/dphi and d2GEQ/dphi2 at phi = 0.4 by central differences of the equation itself.
    const double h = 1e-4, phi = 0.4;
    const auto geq_at = [&](double a) {
        angle.FIX[0] = a;
        CONSTRAINT_UPDATE_T(angle, 100.0);  // later than the histories below
        return angle.GEQ(0);
    };
    const double d1 = (geq_at(phi + h) - geq_at(phi - h)) / (2 * h);
    const double d2 = (geq_at(phi + h) - 2 * geq_at(phi) + geq_at(phi - h)) / (h * h);
    ASSERT_GT(std::abs(d1), 0.1);
    // Evaluations (time, angle), the angle set before each; a history that starts before the
    // last evaluation starts afresh. Angles 0.1, 0.25, 0.4 at steps of 0.1 s give the rate 1.5
    // and the second difference 2 (1.5 - 1.5) / 0.2 = 0; angles 0.0, 0.2, 0.4 over 0.2 s and
    // 0.1 s give the rate 2 and 2 (2 - 1) / 0.3.
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> history;
        double rate, second;
    };
    const Case cases[] = {
        {"one value", {{1.0, phi}}, 0.0, 0.0},
        {"two values", {{0.9, 0.3}, {1.1, phi}}, 0.5, 0.0},
        {"steady", {{0.8, 0.1}, {0.9, 0.25}, {1.0, phi}}, 1.5, 0.0},
        {"speeding up", {{0.7, 0.0}, {0.9, 0.2}, {1.0, phi}}, 2.0, 2.0 * (2.0 - 1.0) / 0.3},
        {"iterations of one time", {{0.8, 0.1}, {0.9, 0.2}, {1.0, 0.9}, {1.0, phi}}, 2.0, 2.0 * (2.0 - 1.0) / 0.2},
        {"held since", {{0.8, 0.1}, {0.9, phi}, {1.0, phi}}, 0.0, 2.0 * (0.0 - 3.0) / 0.2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const auto& [t, a] : k.history) {
            angle.FIX[0] = a;
            CONSTRAINT_UPDATE_T(angle, t);
        }
        VecX vel = VecX::Zero(1), acc = VecX::Zero(1);
        ASSERT_TRUE(CONSTRAINT_EQUATION_RATES(angle, k.history.back().first, vel, acc));
        EXPECT_NEAR(vel(0), d1 * k.rate, 1e-6);
        EXPECT_NEAR(acc(0), d1 * k.second + d2 * k.rate * k.rate, 1e-5);
    }

    VecX vel = VecX::Constant(3, 7.0), acc = VecX::Constant(3, 7.0);
    EXPECT_TRUE(CONSTRAINT_EQUATION_RATES(point, 0.0, vel, acc));
    point.active = false;
    vel.setConstant(7.0);
    EXPECT_FALSE(CONSTRAINT_EQUATION_RATES(point, 0.0, vel, acc));
    EXPECT_EQ(vel, VecX::Constant(3, 7.0));
    angle.active = false;
    EXPECT_FALSE(CONSTRAINT_EQUATION_RATES(angle, 0.0, vel.head(1), acc.head(1)));
}

// Type 3 holds the frame origin and the rotation coordinates themselves.
TEST_F(ConstraintTest, FixedFrameHoldsInitialCoordinates) {
    body_type& b = bodies.make(2);
    b.QALL.head<6>() << 1, 2, 3, 0.1, 0.2, 0.3;
    constraint_type c = make(3, b, 1, nullptr, 0, [](constraint_type&) {});
    CONSTRAINT_UPDATE(c);
    EXPECT_EQ(c.GEQ.norm(), 0.0);
    b.QALL.head<6>() << 1.5, 2, 3, 0.1, 0.2, 0.1;
    CONSTRAINT_UPDATE(c);
    EXPECT_TRUE(c.GEQ.isApprox((VecX(6) << 0.5, 0, 0, 0, 0, -0.2).finished()));
    EXPECT_TRUE(c.G[0].V.topRows(6).isIdentity());
    EXPECT_EQ(c.G[0].V.bottomRows(12).norm(), 0.0);
}

// Two-point joints start satisfied: body 1's attachment point is moved onto body 2's node,
// node 1 is the frame origin whatever the first element's start, the last node is the end
// of the last element.
TEST_F(ConstraintTest, PointJointStartsSatisfied) {
    body_type& b1 = bodies.make(2, Vec3::UnitX(), 1.0, Vec3(0, 0, 0), Vec4(0.7, 0, 0, 0.7));
    body_type& b2 = bodies.make(3, Vec3::UnitZ(), 2.0, Vec3(5, 1, 0));
    b1.ELEM[0].POS1 = Vec3(0.1, 0.2, 0.3);  // node 1 is still the frame origin
    constraint_type c = make(4, b1, 1, &b2, 4, [](constraint_type&) {});
    EXPECT_TRUE(c.vref.col(1).isApprox(Vec3(0, 0, 6)));  // end of the last element
    CONSTRAINT_UPDATE(c);
    EXPECT_LT(c.GEQ.norm(), 1e-12);
    // Without a ramp the offset is permanent and FIX(2:7) stay zero.
    for (int m = 1; m < 7; ++m) EXPECT_EQ(c.FIX[m], 0.0);
    // The joint point is body 2's node: the offset (5, 1, 6) in body 1's axes.
    EXPECT_TRUE((b1.AMAT * c.vref.col(0)).isApprox(Vec3(5, 1, 6)));
}

// fix4's ramp: the joint is met when the gap between the two nodes is cos^2(pi t / 2T) |d|
// (d the initial gap), closed from T on; a ramp time of 1e-6 is no ramp.
TEST_F(ConstraintTest, ClosingRampFollowsCosineSquared) {
    body_type& b1 = bodies.make(1);
    const Vec3 start(0.3, -0.4, 1.0);
    body_type& b2 = bodies.make(1, Vec3::UnitZ(), 1.0, start);  // node 1 at d = (0.3, -0.4, 0) from b1's node 2
    const Vec3 d(0.3, -0.4, 0.0);
    const double T = 2.0;
    constraint_type c = make(4, b1, 2, &b2, 1, [&](constraint_type& c) { c.FIX[0] = T; });
    EXPECT_TRUE(Vec3(c.FIX[1], c.FIX[2], c.FIX[3]).isApprox(d));
    for (double t : {0.0, 0.3, 1.0, 1.7, 2.0, 5.0}) {
        const double closing = t < T ? std::pow(std::cos(kPi * t / (2 * T)), 2) : 0.0;
        b2.QALL.head<3>() = start - d + closing * d;
        core::global_vars().GLOBAL_TIME = t;
        CONSTRAINT_UPDATE_T(c, t);
        EXPECT_LT(c.GEQ.norm(), 1e-12) << "t = " << t;
    }
    constraint_type off = make(4, b1, 2, &b2, 1, [](constraint_type& c) { c.FIX[0] = 1e-6; });
    core::global_vars().GLOBAL_TIME = 0.5;
    CONSTRAINT_UPDATE_T(off, 0.5);
    EXPECT_LT(off.GEQ.norm(), 1e-14);
    EXPECT_EQ(off.FIX[1], 0.0);
}

// The release test: never with the default, at the first call whose time reaches the release
// time otherwise; a released constraint holds its multipliers and keeps its gradients.
TEST_F(ConstraintTest, ReleaseHoldsMultipliersAndKeepsGradients) {
    body_type& b = bodies.make(1);
    constraint_type c = make(2, b, 1, nullptr, 0, [](constraint_type& c) { c.idir = 3; });
    double lambda = 7.5;
    c.LAMBDA = std::span<double>(&lambda, 1);
    CONSTRAINT_UPDATE_T(c, 1e9);
    EXPECT_TRUE(c.active);
    c.release_time = 2.0;
    b.QALL(2) = 0.25;
    CONSTRAINT_UPDATE_T(c, 1.9);
    EXPECT_TRUE(c.active);
    EXPECT_EQ(c.GEQ(0), 0.25);
    CONSTRAINT_UPDATE_T(c, 2.0);
    EXPECT_FALSE(c.active);
    EXPECT_EQ(c.GEQ(0), 7.5);
    EXPECT_EQ(c.G[0].V(2, 0), 1.0);
    c.release_time = 0.0;
    CONSTRAINT_UPDATE_T(c, 0.0);
    EXPECT_FALSE(c.active);  // stays released

    constraint_type at_start = make(2, b, 1, nullptr, 0, [](constraint_type& c) { c.idir = 1; });
    at_start.release_time = 0.0;
    at_start.LAMBDA = std::span<double>(&lambda, 1);
    CONSTRAINT_UPDATE(at_start);
    EXPECT_FALSE(at_start.active);
}

// Creation sizes by type; type 0 stores only its code; type 100 keeps the caller's counts.
TEST_F(ConstraintTest, CreationSizesByType) {
    struct Case {
        int type, neq, nbodies, nfix;
    };
    for (const Case& k : {Case{2, 1, 1, 1}, Case{3, 6, 1, 6}, Case{4, 3, 2, 7}, Case{6, 1, 2, 6},
                          Case{12, 1, 2, 16}, Case{13, 1, 2, 16}}) {
        constraint_type c;
        CONSTRAINT_CREATE(c, k.type);
        EXPECT_EQ(c.neq, k.neq);
        EXPECT_EQ(c.nbodies, k.nbodies);
        EXPECT_EQ(static_cast<int>(c.FIX.size()), k.nfix);
        EXPECT_EQ(c.G.size(), static_cast<std::size_t>(k.nbodies));
        EXPECT_EQ(c.NODE.size(), 2u);
        EXPECT_EQ(c.GEQ.size(), k.neq);
    }
    constraint_type none;
    CONSTRAINT_CREATE(none, 0);
    EXPECT_TRUE(none.G.empty() && none.NODE.empty() && none.REACTION.empty());

    constraint_type lib;
    lib.neq = 0;
    lib.nbodies = 0;
    lib.nesys = 2;
    CONSTRAINT_CREATE(lib, 100);
    EXPECT_TRUE(lib.B.empty());
    EXPECT_EQ(lib.E.size(), 2u);
    EXPECT_EQ(lib.G.size(), 2u);
    EXPECT_EQ(lib.NODE.size(), 2u);
    EXPECT_TRUE(lib.FIX.empty());

    constraint_type bad;
    EXPECT_THROW(CONSTRAINT_CREATE(bad, 5), StopRun);
}

// A type-13 joint at angle phi holds body 2 turned by phi about the axis; the equation is
// sin(psi - phi) for body 2 turned by psi, with body 1 at rest.
TEST_F(ConstraintTest, PrescribedAngleTurnsBodyTwoAboutTheAxis) {
    body_type& b1 = bodies.make(1);
    body_type& b2 = bodies.make(1);
    Vec3 axis(0, 0, 1), p1, p2;
    core::GET_TWO_PLANE_VECTORS(axis, p1, p2);
    constraint_type c = make(13, b1, 1, &b2, 1, [&](constraint_type& c) {
        set_fix(c, 2, p1);
        set_fix(c, 5, p2);
    });
    for (double phi : {0.0, 0.4, -2.0}) {
        c.FIX[0] = phi;
        for (double psi : {0.0, 0.4, 1.0, -2.0}) {
            HandBodies::set_frame(b2, Vec4(std::cos(psi / 2), 0, 0, std::sin(psi / 2)));
            CONSTRAINT_UPDATE(c);
            EXPECT_NEAR(c.GEQ(0), std::sin(psi - phi), 1e-12) << phi << " " << psi;
        }
    }
}

// bearing3's speed: the angle is speed x time; a speed changed at a step goes on from the
// angle of the previous step, so the angle never jumps.
TEST_F(ConstraintTest, SpeedChangeKeepsAngleContinuous) {
    body_type& b1 = bodies.make(1);
    body_type& b2 = bodies.make(1);
    Vec3 axis(0, 0, 1), p1, p2;
    core::GET_TWO_PLANE_VECTORS(axis, p1, p2);
    constraint_type c = make(12, b1, 1, &b2, 1, [&](constraint_type& c) {
        c.FIX[0] = 1.0;
        set_fix(c, 2, p1);
        set_fix(c, 5, p2);
    });
    const double dt = 0.1;
    core::global_vars().GLOBAL_DELTAT = dt;
    // The held angle psi solves sin(psi - phi) = 0: read phi back from the equation.
    auto angle_at = [&](double t) {
        HandBodies::set_frame(b2, Vec4(1, 0, 0, 0));
        CONSTRAINT_UPDATE_T(c, t);
        return -std::asin(c.GEQ(0));
    };
    EXPECT_NEAR(angle_at(0.0), 0.0, 1e-14);
    EXPECT_NEAR(angle_at(0.5), 0.5, 1e-12);
    EXPECT_NEAR(angle_at(1.0), 1.0, 1e-12);
    c.FIX[0] = 1.5;  // a controller changes the speed before the step to t = 1.1
    EXPECT_NEAR(angle_at(1.1), 1.0 + 1.5 * dt, 1e-12);
    EXPECT_NEAR(angle_at(1.1), 1.0 + 1.5 * dt, 1e-12);  // later iterations of the step agree
    EXPECT_NEAR(angle_at(1.3), 1.0 + 1.5 * 3 * dt, 1e-12);
}

// Node positions: frame origin, element starts, end of the last element.
TEST_F(ConstraintTest, NodePositions) {
    body_type& b = bodies.make(3, Vec3::UnitY(), 2.0);
    EXPECT_EQ(node_position(b, 0), Vec3::Zero());
    EXPECT_EQ(node_position(b, 1), Vec3::Zero());
    EXPECT_EQ(node_position(b, 3), Vec3(0, 4, 0));
    EXPECT_EQ(node_position(b, 4), Vec3(0, 6, 0));
}
