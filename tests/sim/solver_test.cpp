#include <gtest/gtest.h>

#include <algorithm>

#include "core/stop.hpp"
#include "structure_fixture.hpp"

using namespace ardvane;
using ardvane::testing::CoreFixture;

namespace {

class SolverTest : public CoreFixture {
protected:
    // A body without elements whose effective Newton matrix is K.
    body::body_type& participant(const std::string& name, const MatX& K) {
        body::body_type& b = rigid_body(name);
        b.KEFFRR = K;
        b.CONDENSED = false;
        return b;
    }
    // A general run (`symmetry` 2) with two such bodies b1, b2 of random K = R R^T + floor I
    // + skew (Q - Q^T).
    std::vector<body::body_type*> general_pair(std::vector<MatX>& K, double floor, double skew) {
        auto& nm = body::newmark_state().NEWMARK;
        nm.symmetry = 2;
        nm.symmetric_solve = false;
        K.assign(2, MatX());
        std::vector<body::body_type*> bodies;
        for (int i = 0; i < 2; ++i) {
            const MatX R = MatX::Random(6, 6);
            K[i] = R * R.transpose() + floor * MatX::Identity(6, 6);
            if (skew != 0.0) {
                const MatX Q = MatX::Random(6, 6);
                K[i] += skew * (Q - Q.transpose());
            }
            bodies.push_back(&participant("b" + std::to_string(i + 1), K[i]));
        }
        return bodies;
    }
    // nb elastic bodies b0, b1, ... at rest, their frames updated.
    std::vector<body::body_type*> beam_chain(int nb) {
        std::vector<body::body_type*> bodies;
        for (int i = 0; i < nb; ++i) {
            std::string name = "b";
            name += std::to_string(i);
            bodies.push_back(&beam_body(name, 2.0));
        }
        for (auto* b : bodies) {
            b->QALLDOT.setZero();
            body::BODY_UPDATE_T(*b, false, true);
        }
        return bodies;
    }
    // A constraint of `type` from the last node (2) of body i to the first node of body i + 1,
    // created but not initialised.
    constraint::constraint_type& node_joint(const std::vector<body::body_type*>& bodies, int i,
                                            int type) {
        auto& c = core::INC_CONSTRAINT_ARRAY(s());
        constraint::CONSTRAINT_CREATE(c, type);
        c.B[0] = bodies[i];
        c.NODE[0] = 2;
        c.B[1] = bodies[i + 1];
        c.NODE[1] = 1;
        return c;
    }
    void start() {
        core::STRUCTURE_INITIALISE_GLOBALS(s());
        core::SOLVER_INITIALISE();
    }
    // Turns the bodies a little (so that the gradients are full in their rows), gives them
    // random residuals and the constraints random values.
    void perturb(const std::vector<body::body_type*>& bodies) {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->EULER = Vec4(1.0, 0.05 * i, -0.02, 0.01).normalized();
            body::BODY_UPDATE_T(*bodies[i], false, true);
            bodies[i]->TOTRES = VecX::Random(bodies[i]->NDOF);
        }
        for (auto& c : s().CSTR) {
            constraint::CONSTRAINT_UPDATE_T(c, 0.0);
            c.GEQ = VecX::Random(c.neq);
        }
    }
    // The correction with the constraints' own (sparse) gradient blocks is the full Newton
    // correction (the Jacobian check returns -TOTRES) and equals the solve with every block
    // taken as general. Returns the bodies' increments and DLAMBDA of the sparse solve.
    std::pair<std::vector<VecX>, VecX> expect_sparse_equals_general(
        const std::vector<body::body_type*>& bodies) {
        core::SOLVER_SOLVE(s());
        std::vector<VecX> inc;
        for (auto* b : bodies) inc.push_back(b->INC);
        const VecX dlambda = core::structure_state().DLAMBDA;
        core::CHECK_JACOBIAN_SOLUTION(s());
        for (auto* b : bodies) EXPECT_LT((b->WRKNDOF + b->TOTRES).norm(), 1e-8 * b->TOTRES.norm());

        core::reset_solver_state();
        core::SOLVER_INITIALISE();
        for (auto& c : s().CSTR)
            for (auto& g : c.G) g.SPARSE = false;
        for (auto* b : bodies) b->CONDENSED = false;
        core::SOLVER_SOLVE(s());
        EXPECT_LT((core::structure_state().DLAMBDA - dlambda).norm(), 1e-9 * dlambda.norm());
        for (std::size_t i = 0; i < bodies.size(); ++i)
            EXPECT_LT((bodies[i]->INC - inc[i]).norm(), 1e-9 * inc[i].norm()) << i;
        return {inc, dlambda};
    }
};

}  // namespace

// Two springs k1 and k2 in parallel, tied by q1 = q2, loaded by P on the first: the linear
// system is solved in one correction with q = P/(k1+k2) and |lambda| = k2 P/(k1+k2).
TEST_F(SolverTest, TwoSpringsTiedByAConstraint) {
    const double k1 = 300.0, k2 = 100.0, P = 8.0;
    body::body_type& a = participant("a", k1 * MatX::Identity(6, 6));
    body::body_type& b = participant("b", k2 * MatX::Identity(6, 6));
    auto& c = hand_constraint(4, {&a, &b}, 1);
    c.G[0].V(0, 0) = 1.0;
    c.G[1].V(0, 0) = -1.0;
    start();
    a.TOTRES.setZero();
    a.TOTRES(0) = -P;  // k1 q1 - P at q = 0
    b.TOTRES.setZero();
    core::SOLVER_SOLVE(s());
    core::CHECK_JACOBIAN_SOLUTION(s());
    EXPECT_TRUE(a.WRKNDOF.isApprox(-a.TOTRES, 1e-12));
    EXPECT_NEAR(b.WRKNDOF.norm(), 0.0, 1e-12);
    core::STRUCTURE_INCREMENT(s(), 1.0);

    EXPECT_NEAR(a.QALL(0), P / (k1 + k2), 1e-14);
    EXPECT_NEAR(b.QALL(0), P / (k1 + k2), 1e-14);
    EXPECT_NEAR(std::abs(core::structure_state().LAMBDA(0)), k2 * P / (k1 + k2), 1e-12);
    // The residuals of both springs and the constraint vanish after this one correction.
    const double lam = core::structure_state().LAMBDA(0);
    EXPECT_NEAR(k1 * a.QALL(0) - P + lam, 0.0, 1e-12);
    EXPECT_NEAR(k2 * b.QALL(0) - lam, 0.0, 1e-12);
    EXPECT_NEAR(a.QALL.tail(5).norm() + b.QALL.tail(5).norm(), 0.0, 1e-15);
}

TEST_F(SolverTest, WithoutConstraintsEachBodySolvesItsOwnSystem) {
    MatX K = MatX::Random(6, 6);
    K = K * K.transpose() + 6.0 * MatX::Identity(6, 6);
    body::body_type& a = participant("a", K);
    start();
    a.TOTRES = VecX::Random(6);
    core::SOLVER_SOLVE(s());
    EXPECT_TRUE((K * a.INC).isApprox(-a.TOTRES, 1e-12));
}

// The correction of every participant and multiplier against one dense solve of the whole
// constrained Newton system [K G; G^T 0] [dq; dl] = [-r; -g]. Constraints share bodies, one
// constraint names the same body at two positions, and one constraint is released: its
// multipliers go to zero (dl = -lambda) and its gradients take no part.
TEST_F(SolverTest, MatchesDenseSolveOfTheConstrainedSystem) {
    std::srand(11);
    std::vector<MatX> K(3);
    std::vector<body::body_type*> bodies;
    for (int i = 0; i < 3; ++i) {
        MatX A = MatX::Random(6, 6);
        K[i] = A * A.transpose() + 6.0 * MatX::Identity(6, 6);
        bodies.push_back(&participant("b" + std::to_string(i + 1), K[i]));
    }
    body::body_type &a = *bodies[0], &b = *bodies[1], &c = *bodies[2];
    auto& c1 = hand_constraint(4, {&a, &b}, 2);
    auto& c2 = hand_constraint(2, {&a}, 1);
    auto& c3 = hand_constraint(100, {&b, &b, &c}, 2);  // body b at two positions
    auto& c4 = hand_constraint(2, {&c}, 1);             // released below
    auto& c5 = hand_constraint(100, {&c}, 0);           // no equations
    for (auto* cs : {&c1, &c2, &c3, &c4})
        for (auto& g : cs->G) g.V = MatX::Random(6, cs->neq);
    (void)c5;
    start();
    auto& ss = core::structure_state();
    for (auto* p : bodies) p->TOTRES = VecX::Random(6);
    c1.GEQ = VecX::Random(2);
    c2.GEQ = VecX::Random(1);
    c3.GEQ = VecX::Random(2);
    ss.LAMBDA = VecX::Random(6);
    c4.active = false;
    c4.GEQ(0) = c4.LAMBDA[0];
    const double lam4 = ss.LAMBDA(5);

    // Dense system of the 18 body coordinates and the 5 active equations.
    const int n = 18, m = 5;
    MatX A = MatX::Zero(n + m, n + m);
    VecX rhs = VecX::Zero(n + m);
    for (int i = 0; i < 3; ++i) {
        A.block(6 * i, 6 * i, 6, 6) = K[i];
        rhs.segment(6 * i, 6) = -bodies[i]->TOTRES;
    }
    MatX G = MatX::Zero(n, m);
    G.block(0, 0, 6, 2) = c1.G[0].V;
    G.block(6, 0, 6, 2) = c1.G[1].V;
    G.block(0, 2, 6, 1) = c2.G[0].V;
    G.block(6, 3, 6, 2) = c3.G[0].V + c3.G[1].V;
    G.block(12, 3, 6, 2) = c3.G[2].V;
    A.topRightCorner(n, m) = G;
    A.bottomLeftCorner(m, n) = G.transpose();
    rhs.segment(n, 2) = -c1.GEQ;
    rhs.segment(n + 2, 1) = -c2.GEQ;
    rhs.segment(n + 3, 2) = -c3.GEQ;
    const VecX x = A.fullPivLu().solve(rhs);

    core::SOLVER_SOLVE(s());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(bodies[i]->INC.isApprox(x.segment(6 * i, 6), 1e-10)) << "body " << i + 1;
    EXPECT_TRUE(ss.DLAMBDA.head(5).isApprox(x.tail(5), 1e-10));
    EXPECT_EQ(ss.DLAMBDA(5), -lam4);
}

// The general solve of the effective matrices, which a hydrodynamic model's added mass asks
// for: no body is solved through an interface compliance, and the correction is that of the
// dense solve of [K G; G^T 0].
TEST_F(SolverTest, GeneralMatricesMatchTheDenseSolve) {
    std::srand(5);
    std::vector<MatX> K;
    const std::vector<body::body_type*> bodies = general_pair(K, 6.0, 0.0);
    auto& c = hand_constraint(4, {bodies[0], bodies[1]}, 2);
    for (auto& g : c.G) g.V = MatX::Random(6, 2);
    start();
    for (auto* p : bodies) p->TOTRES = VecX::Random(6);
    c.GEQ = VecX::Random(2);

    MatX A = MatX::Zero(14, 14);
    VecX rhs = VecX::Zero(14);
    for (int i = 0; i < 2; ++i) {
        A.block(6 * i, 6 * i, 6, 6) = K[i];
        A.block(6 * i, 12, 6, 2) = c.G[i].V;
        A.block(12, 6 * i, 2, 6) = c.G[i].V.transpose();
        rhs.segment(6 * i, 6) = -bodies[i]->TOTRES;
    }
    rhs.tail(2) = -c.GEQ;
    const VecX x = A.fullPivLu().solve(rhs);

    core::SOLVER_SOLVE(s());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(bodies[i]->INC.isApprox(x.segment(6 * i, 6), 1e-10)) << "body " << i + 1;
    EXPECT_TRUE(core::structure_state().DLAMBDA.isApprox(x.tail(2), 1e-10));
}

// A chain of elastic bodies in a general run (`symmetry` 2), some with unsymmetric added
// stiffness in their coupling blocks: those go through the compliance of the general solve
// (S_rq from KEFFRQ), the others through that of the symmetric solve, and the correction is
// that of the dense matrices: GMG(c, k) = sum G_c^T (K^-1 + K^-T)/2 G_k (the symmetric part,
// positive definite), LG = g - sum G^T K^-1 r, INC = K^-1 (-r - sum G dlambda). An added stiffness that appears later on a symmetric body
// moves it over to the general compliance.
TEST_F(SolverTest, GeneralRunSolvesUnsymmetricBodiesThroughTheirCompliance) {
    auto& nm = body::newmark_state().NEWMARK;
    nm.symmetry = 2;
    nm.symmetric_solve = false;
    const std::vector<body::body_type*> bodies = beam_chain(4);
    for (int i : {2, 0, 1}) constraint::CONSTRAINT_INITIALISE(node_joint(bodies, i, 4));
    auto& hold = core::INC_CONSTRAINT_ARRAY(s());
    constraint::CONSTRAINT_CREATE(hold, 3);
    hold.B[0] = bodies[0];
    constraint::CONSTRAINT_INITIALISE(hold);
    const auto unsymmetric = [](body::body_type& b, int seed) {
        std::srand(seed);
        body::BODY_ALLOCATE_ADDITIONAL_STIFFNESS(b);
        b.KADD->topRows(b.NR) += 200.0 * MatX::Random(b.NR, b.NDOF);
        b.KADD->bottomLeftCorner(b.NQ, b.NR) += 200.0 * MatX::Random(b.NQ, b.NR);
    };
    unsymmetric(*bodies[0], 3);
    unsymmetric(*bodies[2], 4);
    start();
    for (int round = 0; round < 2; ++round) {
        if (round == 1) unsymmetric(*bodies[1], 5);
        perturb(bodies);
        core::SOLVER_SOLVE(s());
        const auto& st = core::solver_state();
        ASSERT_EQ(st.INTERFACES.size(), bodies.size());
        for (const auto& f : st.INTERFACES)
            EXPECT_EQ(f.general, f.body->KADD.has_value()) << f.body->NAME << " round " << round;

        // The dense reference.
        std::vector<MatX> K;
        for (auto* b : bodies) {
            const int n = b->NDOF, nr = b->NR, nq = b->NQ;
            MatX k(n, n);
            k.topLeftCorner(nr, nr) = b->KEFFRR;
            k.bottomLeftCorner(nq, nr) = b->KEFFQR;
            k.topRightCorner(nr, nq) = body::symmetric_solve(*b) ? MatX(b->KEFFQR.transpose()) : b->KEFFRQ;
            if (b->KADD) {
                EXPECT_GT((b->KEFFRQ - b->KEFFQR.transpose()).norm(), 1e-2 * b->KEFFQR.norm());
            }
            k.bottomRightCorner(nq, nq) = b->KEFFQQ;
            K.push_back(k);
        }
        std::vector<MatX> Kinv;
        for (const auto& k : K) Kinv.push_back(k.inverse());
        const auto index = [&](const body::body_type* b) {
            return static_cast<int>(std::find(bodies.begin(), bodies.end(), b) - bodies.begin());
        };
        const auto& C = s().CSTR;
        std::vector<int> row(C.size() + 1, 0);
        for (std::size_t c = 0; c < C.size(); ++c) row[c + 1] = row[c] + C[c].neq;
        const int nc = row.back();
        MatX GMG = MatX::Zero(nc, nc);
        VecX LG(nc);
        for (std::size_t c = 0; c < C.size(); ++c) {
            LG.segment(row[c], C[c].neq) = C[c].GEQ;
            for (int j = 0; j < C[c].nbodies; ++j) {
                const int p = index(C[c].B[j]);
                LG.segment(row[c], C[c].neq) -= C[c].G[j].V.transpose() * K[p].partialPivLu().solve(bodies[p]->TOTRES);
                for (std::size_t k = c; k < C.size(); ++k)
                    for (int l = 0; l < C[k].nbodies; ++l)
                        if (C[k].B[l] == C[c].B[j] && (k != c || l == j))
                            GMG.block(row[c], row[k], C[c].neq, C[k].neq) +=
                                0.5 * C[c].G[j].V.transpose() * (Kinv[p] + Kinv[p].transpose()) * C[k].G[l].V;
            }
        }
        for (int j = 0; j < nc; ++j)
            for (int i = j + 1; i < nc; ++i) GMG(i, j) = GMG(j, i);
        const VecX dlambda = GMG.partialPivLu().solve(LG);
        EXPECT_LT((core::structure_state().DLAMBDA - dlambda).norm(), 1e-9 * dlambda.norm()) << round;
        for (std::size_t p = 0; p < bodies.size(); ++p) {
            VecX rhs = -bodies[p]->TOTRES;
            for (std::size_t c = 0; c < C.size(); ++c)
                for (int j = 0; j < C[c].nbodies; ++j)
                    if (C[c].B[j] == bodies[p]) rhs -= C[c].G[j].V * dlambda.segment(row[c], C[c].neq);
            const VecX inc = K[p].partialPivLu().solve(rhs);
            EXPECT_LT((bodies[p]->INC - inc).norm(), 1e-9 * inc.norm()) << p << " round " << round;
        }
    }
}

// Participants of unsymmetric K solved in full (a skew part of a tenth of the symmetric
// part's smallest stiffness and more, as gyroscopic terms give) in a general run: the
// multiplier matrix takes the symmetric part of K^-1, positive definite, while the residuals
// stay exact, so that repeated corrections of the linear problem K q + G lambda = P,
// G^T q = h reach the dense unsymmetric solve of [K G; G^T 0].
TEST_F(SolverTest, UnsymmetricParticipantsConvergeToTheDenseSolve) {
    std::srand(11);
    std::vector<MatX> K;
    const std::vector<body::body_type*> bodies = general_pair(K, 0.05, 0.02);
    auto& tie = hand_constraint(4, {bodies[0], bodies[1]}, 4);
    for (auto& g : tie.G) g.V = MatX::Random(6, 4);
    auto& hold = hand_constraint(3, {bodies[0]}, 2);
    hold.G[0].V = MatX::Random(6, 2);
    start();
    const VecX P0 = VecX::Random(6), P1 = VecX::Random(6), h = VecX::Random(6);

    // The dense reference.
    MatX A = MatX::Zero(18, 18);
    VecX rhs(18);
    A.topLeftCorner(6, 6) = K[0];
    A.block(6, 6, 6, 6) = K[1];
    A.block(0, 12, 6, 4) = tie.G[0].V;
    A.block(6, 12, 6, 4) = tie.G[1].V;
    A.block(0, 16, 6, 2) = hold.G[0].V;
    A.bottomLeftCorner(6, 12) = A.topRightCorner(12, 6).transpose();
    rhs << P0, P1, h;
    const VecX x = A.fullPivLu().solve(rhs);

    VecX q0 = VecX::Zero(6), q1 = VecX::Zero(6), lambda = VecX::Zero(6);
    auto& ss = core::structure_state();
    int corrections = 0;
    double error = 1.0;
    for (; corrections < 40 && error > 1e-12; ++corrections) {
        bodies[0]->TOTRES = K[0] * q0 + tie.G[0].V * lambda.head(4) + hold.G[0].V * lambda.tail(2) - P0;
        bodies[1]->TOTRES = K[1] * q1 + tie.G[1].V * lambda.head(4) - P1;
        tie.GEQ = tie.G[0].V.transpose() * q0 + tie.G[1].V.transpose() * q1 - h.head(4);
        hold.GEQ = hold.G[0].V.transpose() * q0 - h.tail(2);
        ASSERT_NO_THROW(core::SOLVER_SOLVE(s())) << "correction " << corrections + 1;
        q0 += bodies[0]->INC;
        q1 += bodies[1]->INC;
        lambda += ss.DLAMBDA;
        VecX y(18);
        y << q0, q1, lambda;
        error = (y - x).norm() / x.norm();
    }
    EXPECT_LT(error, 1e-12);
    EXPECT_GT(corrections, 2);  // the constraints' part of the correction is approximate
}

// Two constraints that hold the same coordinate: the multiplier system is singular. The run
// stops and names the constraints involved, also when it is to continue on no convergence.
TEST_F(SolverTest, RedundantConstraintsStopTheRun) {
    body::body_type& a = participant("a", 10.0 * MatX::Identity(6, 6));
    body::body_type& b = participant("b", 10.0 * MatX::Identity(6, 6));
    auto& free = hand_constraint(2, {&b}, 1);
    auto& c1 = hand_constraint(2, {&a}, 1);
    auto& c2 = hand_constraint(2, {&a}, 1);
    free.G[0].V(1, 0) = 1.0;
    c1.G[0].V(0, 0) = 1.0;
    c2.G[0].V(0, 0) = 1.0;
    core::simulation_settings().continue_on_no_convergence = true;
    start();
    a.TOTRES.setOnes();
    b.TOTRES.setOnes();
    try {
        core::SOLVER_SOLVE(s());
        FAIL() << "a singular constraint system must stop the run";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_NE(stop.message.find("constraint 3"), std::string::npos) << stop.message;
        EXPECT_NE(stop.message.find("participants: 2"), std::string::npos) << stop.message;
    }
}

TEST_F(SolverTest, MalformedConstraintIsRefused) {
    body::body_type& a = participant("a", MatX::Identity(6, 6));
    auto& c = hand_constraint(2, {&a}, 1);
    c.G[0].V.resize(5, 1);
    start();
    EXPECT_THROW(core::SOLVER_SOLVE(s()), StopRun);
}

TEST_F(SolverTest, NonFiniteConstraintSystemIsReported) {
    body::body_type& a = participant("a", MatX::Identity(6, 6));
    auto& c = hand_constraint(2, {&a}, 1);
    c.G[0].V(0, 0) = std::nan("");
    start();
    try {
        core::SOLVER_SOLVE(s());
        FAIL();
    } catch (const StopRun& stop) {
        EXPECT_NE(stop.message.find("not finite"), std::string::npos) << stop.message;
    }
}

// A chain of elastic bodies welded node to node (built-in constraints, given out of chain
// order) with the first body held: the correction through the bodies' interface compliance
// and the ordered envelope of the multiplier system is the full Newton correction (the
// Jacobian check returns -TOTRES) and equals the solve with the gradients taken as general.
TEST_F(SolverTest, SparseChainEqualsGeneralSolve) {
    const std::vector<body::body_type*> bodies = beam_chain(5);
    for (int i : {2, 0, 3, 1}) constraint::CONSTRAINT_INITIALISE(node_joint(bodies, i, 4));
    auto& hold = core::INC_CONSTRAINT_ARRAY(s());
    constraint::CONSTRAINT_CREATE(hold, 3);
    hold.B[0] = bodies[0];
    constraint::CONSTRAINT_INITIALISE(hold);
    start();
    perturb(bodies);
    ASSERT_TRUE(s().CSTR[0].G[0].SPARSE);
    const VecX dlambda = expect_sparse_equals_general(bodies).second;

    // A released weld is decoupled alike on both paths (its multipliers go to zero).
    s().CSTR[1].active = false;
    std::vector<VecX> released;
    VecX released_dlambda;
    for (const bool sparse : {true, false}) {
        core::reset_solver_state();
        core::SOLVER_INITIALISE();
        for (auto& c : s().CSTR)
            for (auto& g : c.G) g.SPARSE = sparse;
        for (auto* b : bodies) b->CONDENSED = false;
        core::SOLVER_SOLVE(s());
        if (sparse) {
            for (auto* b : bodies) released.push_back(b->INC);
            released_dlambda = core::structure_state().DLAMBDA;
            continue;
        }
        const VecX& dl = core::structure_state().DLAMBDA;
        EXPECT_LT((dl - released_dlambda).norm(), 1e-9 * dl.norm());
        EXPECT_GT((dl - dlambda).norm(), 1e-3 * dl.norm());  // the release changed the system
        for (std::size_t i = 0; i < bodies.size(); ++i)
            EXPECT_LT((bodies[i]->INC - released[i]).norm(), 1e-9 * released[i].norm()) << i;
    }
}

// Chains welded in full (a point joint and three perpendicular joints a weld: six equations,
// each interior body held at its frame by one weld and at its last node by the next), the
// welds given in chain order and out of it: the fixed-size Gram products of the interface
// bodies and the block factor of the multiplier system give the general solve's correction.
TEST_F(SolverTest, FullWeldChainEqualsGeneralSolve) {
    for (const auto& order : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 0, 1}}) {
        TearDown();
        SetUp();
        const std::vector<body::body_type*> bodies = beam_chain(4);
        auto& hold = core::INC_CONSTRAINT_ARRAY(s());
        constraint::CONSTRAINT_CREATE(hold, 3);
        hold.B[0] = bodies[0];
        constraint::CONSTRAINT_INITIALISE(hold);
        const Mat3 e = Mat3::Identity();
        for (int i : order) {
            constraint::CONSTRAINT_INITIALISE(node_joint(bodies, i, 4));
            for (int k = 0; k < 3; ++k) {  // body i's axis k against body i+1's axis k+1
                auto& perp = node_joint(bodies, i, 6);
                for (int m = 0; m < 3; ++m) {
                    perp.FIX[m] = e(m, k);
                    perp.FIX[3 + m] = e(m, (k + 1) % 3);
                }
                constraint::CONSTRAINT_INITIALISE(perp);
            }
        }
        start();
        perturb(bodies);
        core::SOLVER_SOLVE(s());
        EXPECT_TRUE(core::solver_state().GMG.chain6 || order[0] != 0);  // in order: a chain
        core::reset_solver_state();
        core::SOLVER_INITIALISE();
        expect_sparse_equals_general(bodies);
    }
}
