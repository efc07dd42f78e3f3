// System matrices of bodies, external systems and constraints (MODALSYS_DEFSYS), against
// rigid-body inertia, the gravity stiffness of a hanging rod, the constraint rows of the
// model and the matrices of the test library's mass-spring chain.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "body/body.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "core/rotations.hpp"
#include "eigen_fixture.hpp"
#include "extsys/esys.hpp"

using namespace eigen_test;

namespace {

// Tube of set 1 of tube.st: outer radius 0.15 m, wall 0.01 m, 71.51835676 kg/m.
constexpr double ROD_MASS = 715.1835676;                     // 10 m [kg]
constexpr double ROD_R2 = (0.15 * 0.15 + 0.14 * 0.14) / 4.0;  // radius of gyration^2 [m^2]

class DefsysTest : public ModelFixture {
protected:
    // A free rod of 10 m, 10 elements, with gravity g along +z (along the rod: it hangs).
    void free_rod(double g) {
        copy_model_files("validation_cantilever", {"tube.st"});
        start(one_per_line(one_step(0.01) + "begin new_vrc_structure;\n" + rod("rod", 1, 10.0, 10, g) + base("rod") +
                           "end new_vrc_structure; exit;\n"));
    }
    core::structure_type& s() { return core::structure_state().structure; }
};

double max_abs(const MatX& a) { return a.size() ? a.cwiseAbs().maxCoeff() : 0.0; }

}  // namespace

// Without constraints nothing is removed, and the reference block of the mass holds the
// rod's rigid-body inertia about its end: m L^2/3 + m r^2 about the transverse axes and
// 2 m r^2 about the rod's own axis.
TEST_F(DefsysTest, FreeRodKeepsEveryCoordinateAndItsRigidInertia) {
    free_rod(0.0);
    const eigen::modalsys_type sys = whole_system();
    const int n = s().BODY[0].NDOF;
    EXPECT_EQ(sys.NDOF, n);
    EXPECT_EQ(sys.NRED, n);
    EXPECT_EQ(max_abs(sys.RMAT - MatX::Identity(n, n)), 0.0);
    const double transverse = ROD_MASS * (100.0 / 3.0 + ROD_R2), axial = 2.0 * ROD_MASS * ROD_R2;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sys.M(i, i), ROD_MASS, 1e-6 * ROD_MASS) << i;
    EXPECT_NEAR(sys.M(3, 3), transverse, 1e-6 * transverse);
    EXPECT_NEAR(sys.M(4, 4), transverse, 1e-6 * transverse);
    EXPECT_NEAR(sys.M(5, 5), axial, 1e-6 * axial);
    // No gravity, no constraint: the reference rows carry no stiffness.
    EXPECT_EQ(max_abs(sys.K.topRows(6)), 0.0);
}

// Hanging from its origin, the rod's weight restores a turn of its frame about a transverse
// axis with the moment m g L/2 per radian. The stiffness of a recorded start-up share of the
// body's KADD is taken out again, so that the load stiffness is counted once.
TEST_F(DefsysTest, HangingRodGravityStiffnessCountedOnce) {
    free_rod(9.81);
    const double mgl2 = ROD_MASS * 9.81 * 5.0;  // 35 079.6 N m/rad
    const eigen::modalsys_type plain = whole_system();
    EXPECT_NEAR(plain.GK_FULL(3, 3), mgl2, 1e-5 * mgl2);
    EXPECT_NEAR(plain.GK_FULL(4, 4), mgl2, 1e-5 * mgl2);

    body::body_type& b = s().BODY[0];
    MatX share;
    body::BODY_ADDED_STIFFNESS(b, share);
    body::BODY_ALLOCATE_ADDITIONAL_STIFFNESS(b);
    *b.KADD += share;
    eigen::modal_state().STARTUP_LOAD_STIFFNESS = {share};
    const eigen::modalsys_type with_share = whole_system();
    EXPECT_LT(max_abs(with_share.GK_FULL - plain.GK_FULL), 1e-9 * mgl2);
}

// End to end: the cantilever of the validation models (fix0, 20 elements) after one step.
// Its clamp removes the six reference coordinates: the basis satisfies the clamp's rows,
// and the reduced matrices are the elastic blocks of the body. The call leaves the state,
// the constraint gradients and the body matrices as they were.
TEST_F(DefsysTest, ClampedCantileverReducesToItsElasticBlocks) {
    copy_model_files("validation_cantilever", {"tube.st", "free_response.vrc"});
    std::ifstream in(dir.path("free_response.vrc"));
    std::stringstream text;
    text << in.rdbuf();
    std::string vrc = text.str();
    vrc.replace(vrc.find("time_stop 3.0"), 13, "time_stop 0.002");
    start(vrc, true);

    body::body_type& b = s().BODY[0];
    const VecX q0 = b.QALL;
    const Vec4 e0 = b.EULER;
    const MatX g0 = s().CSTR[0].G[0].V;
    const MatX kqq0 = b.KQQ, mrr0 = b.MRR;
    const eigen::modalsys_type sys = whole_system();
    EXPECT_EQ(sys.NDOF, 126);
    EXPECT_EQ(sys.NRED, 120);
    EXPECT_LT(max_abs(s().CSTR[0].G[0].V.transpose() * sys.RMAT), 1e-12);
    EXPECT_LT(max_abs(sys.M - b.MQQ), 1e-12 * max_abs(b.MQQ));
    EXPECT_LT(max_abs(sys.K - b.KQQ), 1e-12 * max_abs(b.KQQ));

    EXPECT_EQ(b.QALL, q0);
    EXPECT_EQ(b.EULER, e0);
    EXPECT_EQ(b.AMAT, core::CAMAT(e0));
    EXPECT_EQ(s().CSTR[0].G[0].V, g0);
    EXPECT_EQ(b.KQQ, kqq0);
    EXPECT_EQ(b.MRR, mrr0);
}

// Extra constraint rows of a caller come first; the rank test drops dependent rows and rows
// whose pivot falls below 1e-6 (exactly 1e-6 still counts).
TEST_F(DefsysTest, ExtraConstraintRows) {
    free_rod(0.0);
    const int n = s().BODY[0].NDOF;
    struct Case {
        const char* name;
        MatX rows;
        int rank;
    };
    MatX twice(2, n);
    twice.row(0) = VecX::LinSpaced(n, 1.0, 2.0).transpose();
    twice.row(1) = twice.row(0);
    MatX units = MatX::Identity(6, n);
    MatX tiny = MatX::Zero(1, n), tinier = MatX::Zero(1, n);
    tiny(0, 2) = 1.0e-6;
    tinier(0, 2) = 0.99e-6;
    const Case cases[] = {
        {"two equal rows", twice, 1},
        {"unit rows on the reference coordinates", units, 6},
        {"pivot of exactly 1e-6", tiny, 1},
        {"pivot of 0.99e-6", tinier, 0},
    };
    for (const Case& c : cases) {
        eigen::modalsys_type sys;
        sys.IBODY_SUBSET = {1};
        sys.ADD_CSTR = c.rows;
        eigen::MODALSYS_DEFSYS(sys);
        EXPECT_EQ(sys.NRED, n - c.rank) << c.name;
        if (c.rank > 0) {
            EXPECT_LT(max_abs(c.rows * sys.RMAT), 1e-12) << c.name;
        }
    }
    // The six unit rows leave the elastic coordinates, each as one column of RMAT.
    eigen::modalsys_type sys;
    sys.IBODY_SUBSET = {1};
    sys.ADD_CSTR = units;
    eigen::MODALSYS_DEFSYS(sys);
    EXPECT_EQ(max_abs(sys.RMAT.topRows(6)), 0.0);
    const MatX elastic = sys.RMAT.bottomRows(n - 6);
    EXPECT_EQ(elastic.cwiseAbs().colwise().sum(), Eigen::RowVectorXd::Ones(n - 6));
    EXPECT_EQ(elastic.cwiseAbs().rowwise().sum(), VecX::Ones(n - 6));
    EXPECT_EQ(elastic.cwiseAbs().maxCoeff(), 1.0);

    sys.ADD_CSTR = MatX::Zero(1, n + 1);
    EXPECT_THROW(eigen::MODALSYS_DEFSYS(sys), std::logic_error);
}

// The constraints are evaluated at the time of the analysis: a quarter turn into the run,
// the prescribed turn of the bearing3 shaft is where the shaft is, and the constraint rows
// keep the rank they have at the start. Afterwards the bodies' states and the constraints'
// equations and gradients are those of the state of the analysis, bit for bit.
TEST_F(DefsysTest, RunningBearingAtTheTimeOfTheAnalysis) {
    copy_model_files("hot_path", {"rotor.vrc", "tube.st", "hot.ae", "hot.pc"});
    std::ifstream in(dir.path("rotor.vrc"));
    std::stringstream text;
    text << in.rdbuf();
    std::string vrc = text.str();
    vrc.replace(vrc.find("time_stop 0.2"), 13, "time_stop 0.25");

    start(vrc);
    const int nred_start = whole_system().NRED;
    reset();
    core::message_state().capture = &lines;
    start(vrc, true);
    ASSERT_NEAR(core::global_vars().GLOBAL_TIME, 0.25, 1e-9);
    std::vector<VecX> q0, geq0;
    std::vector<Vec4> e0;
    std::vector<MatX> g0;
    for (const body::body_type& b : s().BODY) {
        q0.push_back(b.QALL);
        e0.push_back(b.EULER);
    }
    for (const constraint::constraint_type& c : s().CSTR) {
        geq0.push_back(c.GEQ);
        for (const auto& g : c.G) g0.push_back(g.V);
    }
    EXPECT_EQ(whole_system().NRED, nred_start);
    for (std::size_t i = 0; i < q0.size(); ++i) {
        const body::body_type& b = s().BODY[i];
        EXPECT_EQ(b.QALL, q0[i]) << i;
        EXPECT_EQ(b.EULER, e0[i]) << i;
        EXPECT_EQ(b.AMAT, core::CAMAT(e0[i])) << i;
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < geq0.size(); ++i) {
        const constraint::constraint_type& c = s().CSTR[i];
        EXPECT_EQ(c.GEQ, geq0[i]) << "constraint " << i + 1 << " type " << c.type;
        for (const auto& g : c.G) EXPECT_EQ(g.V, g0[k++]) << "constraint " << i + 1;
    }
}

namespace {

// A clamped tower of 6 m (5 elements) standing up from the origin, a chain of two unit masses
// on unit springs with dampers of 0.1 (all internal) and a point mass of three coordinates at
// the tower top, optionally tied to the tower's node 6 by the constraint library.
std::string tower_and_systems(bool tie) {
    return one_per_line(
        one_step(0.01) + "begin new_vrc_structure;\n" + rod("tower", 1, -6.0, 5, 0.0) + base("tower") +
        "begin ext_sys; name chain; dll ./msdplug.so; ndata 5; data n 2; data m 1; data k 1; data c 0.1; data g 0;"
        " end ext_sys;\n"
        "begin ext_sys; name point; dll ./msdplug.so; ndata 5; data n 1; data dim 3; data nr 3; data k 10;"
        " data x0 0 0 -6; end ext_sys;\n"
        "begin constraint; begin fix0; mbdy tower; end fix0;\n" +
        (tie ? "begin dll; dll ./tieplug.so; neq 3; nbodies 1; nesys 1; mbdy_node tower 6; esys_node point 1; end dll;\n"
             : "") +
        "end constraint;\nend new_vrc_structure; exit;\n");
}

}  // namespace

// External systems follow the bodies with the matrices of their last update. A tie of three
// equations between a system and a body node removes three more coordinates.
TEST_F(DefsysTest, ExternalSystemsFollowTheBodies) {
    link_plugins();
    copy_model_files("validation_cantilever", {"tube.st"});
    for (const bool tie : {false, true}) {
        SCOPED_TRACE(tie ? "tied" : "free");
        reset();
        core::message_state().capture = &lines;
        start(tower_and_systems(tie));
        const eigen::modalsys_type sys = whole_system();
        const int nb = s().BODY[0].NDOF;
        ASSERT_EQ(sys.NDOF, nb + 2 + 3);
        EXPECT_EQ(sys.NRED, sys.NDOF - 6 - (tie ? 3 : 0));
        const eigen::modal_member_type& chain = sys.MODAL_ESYSS[0];
        EXPECT_EQ(chain.NINDEX.first, nb);
        Eigen::Matrix2d k;
        k << 2, -1, -1, 1;
        const auto block = [&](const MatX& full) { return full.block(nb, nb, 2, 2); };
        EXPECT_EQ(block(sys.GM_FULL), MatX(Eigen::Matrix2d::Identity()));
        EXPECT_EQ(block(sys.GC_FULL), MatX(0.1 * Eigen::Matrix2d::Identity()));
        EXPECT_EQ(block(sys.GK_FULL), MatX(k));
        EXPECT_EQ(chain.QINIT, extsys::esys_state().ESYSS[0].QALL);
        // The tied system got its added stiffness; the chain, in no constraint, did not.
        EXPECT_EQ(extsys::esys_state().ESYSS[1].KADD_ALLOCATED, tie);
        EXPECT_FALSE(extsys::esys_state().ESYSS[0].KADD_ALLOCATED);
    }
}

namespace {

// A rigid pendulum of two tubes (set 1 of tube.st): arm a of 1 m hangs from a hinge about
// global x at the origin, leaning `lean` degrees towards +x, and arm b of 2 m is welded to
// its lower end, level along +x. Gravity 9.81 along +z (down).
std::string leaning_pendulum(double lean) {
    const auto arm = [](const char* name, double length, double gravity) {
        return core::cat("begin main_body; name ", name, "; type timoschenko; nbodies 1; node_distribution uniform 5;"
                         " damping 0 0 0 2e-3 2e-3 2e-3; gravity ", gravity, "; begin timoschenko_input; filename ./tube.st;"
                         " set 1 1; end timoschenko_input; begin c2_def; nsec 2; sec 1 0 0 0 0; sec 2 0 0 ", length,
                         " 0; end c2_def; end main_body;\n");
    };
    return one_per_line(
        "begin simulation; time_stop 1.0; convergence_limits 1e-6 1e-9 1e-9; begin newmark; deltat 0.01; end newmark;"
        " end simulation;\nbegin new_vrc_structure;\n" + arm("ground", 0.5, 0.0) + arm("a", 1.0, 9.81) +
        arm("b", 2.0, 9.81) +
        core::cat("begin orientation; begin base; mbdy ground; inipos 0 0 -0.5; mbdy_eulerang 0 0 0; end base;\n"
                  "begin relative; mbdy1 ground last; mbdy2 a 1; mbdy2_eulerang 0 ", lean, " 0; end relative;\n"
                  "begin relative; mbdy1 a last; mbdy2 b 1; mbdy2_eulerang 0 ", 90.0 - lean, " 0; end relative;\n"
                  "end orientation;\n") +
        "begin constraint; begin fix0; mbdy ground; end fix0;\n"
        "begin bearing1; name hinge; mbdy1 ground last; mbdy2 a 1; bearing_vector 1 1 0 0; end bearing1;\n"
        "begin fix1; mbdy1 a last; mbdy2 b 1; end fix1; end constraint;\n"
        "end new_vrc_structure; exit;\n");
}

}  // namespace

// A weld carries the moment of the level arm's weight, m_b g L_b / 2; as the rigid pendulum
// swings about the hinge both sides of the weld turn together, so its reaction adds no
// stiffness, however the weld's axes stand to the hinge. The lowest mode of the hanging
// pendulum is then the compound pendulum's, omega^2 = g L_a cos(lean) (m_a / 2 + m_b) / I with
//   I = m_a (L_a^2 cos^2(lean) / 3 + r^2 (1 + sin^2(lean))) + m_b (L_a^2 cos^2(lean) + 2 r^2)
// about the hinge (r^2 the tubes' squared radius of gyration of a transverse axis, twice that
// about their own axis): 3.2061 rad/s upright, 3.4300 rad/s at 30 degrees, 4.3641 rad/s at 60.
// With the lean, the hinge axis has components along two axes of arm a, about which the weld
// carries the moment: counting the reaction's change only on the side that turns would stiffen
// the swing by 2 M cos(lean) sin(lean), 80 % of its gravity stiffness at 30 degrees.
TEST_F(DefsysTest, WeldedPendulumSwingsAtItsCompoundFrequencyAtAnyLean) {
    copy_model_files("validation_cantilever", {"tube.st"});
    for (const double lean : {0.0, 30.0, 60.0}) {
        SCOPED_TRACE(lean);
        reset();
        core::message_state().capture = &lines;
        start(leaning_pendulum(lean), true);
        eigen::modalsys_type sys = whole_system();
        eigen::MODALSYS_SOLVE(sys, false, 1);
        ASSERT_GE(sys.EVAL.size(), 1);
        const double lowest = sys.EVAL.cwiseAbs().minCoeff();
        const double c = std::cos(lean * M_PI / 180.0), sn = std::sin(lean * M_PI / 180.0);
        const double ma = ROD_MASS / 10.0, mb = 2.0 * ma;
        const double inertia = ma * (c * c / 3.0 + ROD_R2 * (1.0 + sn * sn)) + mb * (c * c + 2.0 * ROD_R2);
        const double omega = std::sqrt(9.81 * c * (ma / 2.0 + mb) / inertia);
        EXPECT_NEAR(lowest, omega, 1e-3 * omega);
    }
}

// The reaction stiffness: zero with zero multipliers, and with CSTR_STIFFNESS false none is
// formed at all (no KADD made, no reaction or gradient written). The constraints end as they
// were.
TEST_F(DefsysTest, ReactionStiffnessNeedsMultipliersAndTheSwitch) {
    link_plugins();
    copy_model_files("validation_cantilever", {"tube.st"});
    start(tower_and_systems(true));
    const VecX tie_geq = s().CSTR.back().GEQ;
    const eigen::modalsys_type sys = whole_system();  // multipliers of the start: zero
    for (const eigen::modal_member_type& m : sys.MODAL_BODIES) EXPECT_EQ(max_abs(*m.KADD), 0.0);
    for (const eigen::modal_member_type& m : sys.MODAL_ESYSS) EXPECT_EQ(max_abs(*m.KADD), 0.0);
    // The tie's equations depend on the system's last coordinate, the last one perturbed:
    // they are evaluated again at the state of the analysis.
    EXPECT_EQ(s().CSTR.back().GEQ, tie_geq);

    reset();
    core::message_state().capture = &lines;
    start(tower_and_systems(true));
    core::structure_state().LAMBDA.setConstant(3.0);
    constraint::constraint_type& tie = s().CSTR.back();
    const MatX g0 = tie.G[0].V;
    const VecX r0 = tie.REACTION[0].V;
    const eigen::modalsys_type off = whole_system(false);
    EXPECT_FALSE(extsys::esys_state().ESYSS[1].KADD_ALLOCATED);
    EXPECT_EQ(tie.G[0].V, g0);
    EXPECT_EQ(tie.REACTION[0].V, r0);
    for (const eigen::modal_member_type& m : off.MODAL_BODIES) EXPECT_EQ(max_abs(*m.KADD), 0.0);
}
