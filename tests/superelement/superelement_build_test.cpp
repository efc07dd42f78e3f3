// The start of the superelement build: when it happens, the interface numbering, and the
// change of the member system to interface coordinates.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <string>
#include <vector>

#include "body/body.hpp"
#include "extsys/esys.hpp"
#include "superelement/superelement_build.hpp"
#include "superelement_fixture.hpp"

using namespace superelement_test;

namespace {

// The lowest `count` eigenvalues of (K, M), ascending, from the largest ones of M phi = mu K phi
// (mu = 1/lambda): the low modes to the accuracy of the largest, also beside the very high
// axial and torsion modes of a slender beam.
VecX lowest_eigenvalues(const MatX& K, const MatX& M, int count) {
    const VecX mu = Eigen::GeneralizedSelfAdjointEigenSolver<MatX>(M, K, Eigen::EigenvaluesOnly).eigenvalues();
    VecX lambda(count);
    for (int i = 0; i < count; ++i) lambda(i) = 1.0 / mu(mu.size() - 1 - i);
    return lambda;
}

}  // namespace

// Interface numbers by member (bodies in structure order, then external systems), each body
// node giving its six coordinates; names or numbers that match no member stop the build.
TEST(SuperelementInterface, NumberedByMemberAndCheckedAgainstIt) {
    struct Iface { std::string name; int number; };
    struct Case {
        std::vector<int> nelem;            // bodies "a", "b", ...
        int esys_ntot;                     // external system "float" (0: none)
        std::vector<Iface> bodies, systems;
        std::vector<int> expected;         // 1-based member coordinates
        std::string error;                 // when the build must stop
    };
    const std::vector<Case> cases = {
        // Nodes 1 and 3 of the second body after a body of 30 coordinates.
        {{4, 5}, 0, {{"b", 1}, {"b", 3}}, {}, {31, 32, 33, 34, 35, 36, 43, 44, 45, 46, 47, 48}, ""},
        // Ordered by member, not by input.
        {{1, 1}, 0, {{"b", 2}, {"a", 1}}, {}, {1, 2, 3, 4, 5, 6, 19, 20, 21, 22, 23, 24}, ""},
        // Coordinate 2 of the external system after bodies of 120 coordinates.
        {{9, 9}, 4, {}, {{"float", 2}}, {122}, ""},
        {{2}, 0, {{"ghost", 1}}, {}, {}, "interface body ghost is not a body of the structure"},
        {{2}, 0, {{"a", 4}}, {}, {}, "interface node 4 of body a is not one of its nodes 1 .. 3"},
        {{2}, 0, {{"a", 0}}, {}, {}, "interface node 0 of body a"},
        {{2}, 3, {}, {{"float", 4}}, {}, "interface degree of freedom 4 of external system float is not one of"},
        {{2}, 0, {}, {{"float", 1}}, {}, "interface system float is not an external system"},
    };
    for (const Case& c : cases) {
        ardvane::testing::reset_run_states();
        auto& s = core::structure_state().structure;
        for (std::size_t i = 0; i < c.nelem.size(); ++i) {
            body::body_type& b = core::INC_BODY_ARRAY(s);
            b.NAME = std::string(1, static_cast<char>('a' + i));
            b.NELEM = c.nelem[i];
            b.NDOF = 6 + 6 * b.NELEM;
        }
        if (c.esys_ntot > 0) {
            extsys::esys_type& e = extsys::ESYS_ADD();
            e.NAME = "float";
            e.NTOT = c.esys_ntot;
        }
        superelement::superelement_type se;
        se.number = 1;
        for (const Iface& i : c.bodies) {
            se.BODY_IFACE_BODY.push_back(i.name);
            se.BODY_IFACE_NODE.push_back(i.number);
        }
        for (const Iface& i : c.systems) {
            se.ESYS_IFACE_BODY.push_back(i.name);
            se.ESYS_IFACE_NODE.push_back(i.number);
        }
        eigen::select_whole_model(se.member_system);
        try {
            superelement::interface_dofs(se);
            EXPECT_TRUE(c.error.empty()) << "no stop for: " << c.error;
            std::vector<int> one_based;
            for (int d : se.IFACE_GLOBAL_DOFS) one_based.push_back(d + 1);
            EXPECT_EQ(one_based, c.expected);
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_NE(stop.message.find("*** ERROR *** Superelement 1: " + c.error), std::string::npos)
                << stop.message;
        }
    }
    ardvane::testing::reset_run_states();
}

// T from the interface rows G of a null-space basis: G T = [I 0] with T regular, whatever
// order the pivoting puts the columns in; with the columns left in place (a dominant
// diagonal block first, decreasing), T = [G1^-1, -G1^-1 G2; 0, I].
TEST(SuperelementInterface, TransformationMakesTheInterfaceCoordinatesTheFirst) {
    MatX G(3, 5);
    G << 9.0, 0.3, -0.2, 0.1, 0.2,
         0.1, 7.0, 0.4, -0.1, 0.3,
         -0.3, 0.2, 5.0, 0.2, 0.1;
    MatX T;
    ASSERT_TRUE(superelement::interface_transformation(G, T));
    const MatX G1inv = G.leftCols(3).inverse();
    MatX expected = MatX::Zero(5, 5);
    expected.topLeftCorner(3, 3) = G1inv;
    expected.topRightCorner(3, 2) = -G1inv * G.rightCols(2);
    expected.bottomRightCorner(2, 2).setIdentity();
    EXPECT_LT((T - expected).cwiseAbs().maxCoeff(), 1e-14);

    // The same rows with the columns in another order (a cycle of three): the pivoting moves
    // them, and the rows of T go back to the coordinates they belong to.
    MatX Gp(3, 5);
    Gp << G.col(3), G.col(0), G.col(4), G.col(1), G.col(2);
    ASSERT_TRUE(superelement::interface_transformation(Gp, T));
    MatX unit = MatX::Zero(3, 5);
    unit.leftCols(3).setIdentity();
    EXPECT_LT((Gp * T - unit).cwiseAbs().maxCoeff(), 1e-14);
    EXPECT_GT(std::abs(T.determinant()), 1e-6);

    // Dependent rows (one coordinate named twice; a row of rounding noise) have no interface
    // coordinates.
    MatX twice(2, 5);
    twice << G.row(0), G.row(0);
    EXPECT_FALSE(superelement::interface_transformation(twice, T));
    MatX noise = G;
    noise.row(1).setConstant(1e-17);
    EXPECT_FALSE(superelement::interface_transformation(noise, T));
}

class SuperelementBuild : public CantileverFixture {};

// The cantilever with its tip node as the interface: after the change the interface rows of
// RMAT are [I 0], and the member system keeps the eigenvalues it had before (the twelve lowest).
TEST_F(SuperelementBuild, InterfaceCoordinatesKeepTheMemberSystem) {
    run(cantilever());
    ASSERT_TRUE(se().initialised);
    const eigen::modalsys_type& ms = se().member_system;
    ASSERT_EQ(ms.NDOF, 66);
    ASSERT_EQ(ms.NRED, 60);
    ASSERT_EQ(se().IFACE_GLOBAL_DOFS.size(), 6u);
    MatX rows(6, ms.NRED);
    for (int i = 0; i < 6; ++i) rows.row(i) = ms.RMAT.row(se().IFACE_GLOBAL_DOFS[static_cast<std::size_t>(i)]);
    MatX unit = MatX::Zero(6, ms.NRED);
    unit.leftCols(6).setIdentity();
    EXPECT_LT((rows - unit).cwiseAbs().maxCoeff(), 1e-12);

    // The structure is frozen at the build: a member system set up now is the one before the change.
    eigen::modalsys_type before;
    eigen::select_whole_model(before);
    eigen::MODALSYS_DEFSYS(before);
    ASSERT_EQ(before.NRED, ms.NRED);
    const VecX a = lowest_eigenvalues(before.K, before.M, 12);
    const VecX b = lowest_eigenvalues(ms.K, ms.M, 12);
    for (Eigen::Index i = 0; i < a.size(); ++i) EXPECT_NEAR(b(i), a(i), 1e-10 * a(i)) << i;
}

// The build happens once, at the end of the first step at or after init_at: init_at 0 builds in
// step 1, after its output; a time beyond time_stop never builds.
TEST_F(SuperelementBuild, BuiltOnceAtTheFirstStepFromInitAt) {
    struct Case { const char* init_at; const char* message; };
    for (const Case& c : {Case{"init_at 0.0;", "*** INFO *** Superelement 1 is built at time 0.01"},
                          Case{"init_at 0.02;", "*** INFO *** Superelement 1 is built at time 0.02"},
                          Case{"init_at 0.5;", nullptr}}) {
        SCOPED_TRACE(c.init_at);
        TearDown();
        SetUp();
        run(cantilever({{"init_at 0.02;", c.init_at}}));
        EXPECT_EQ(se().initialised, c.message != nullptr);
        EXPECT_EQ(core::structure_state().FULL_STRUCTURE_ACTIVE, c.message == nullptr);
        int built = 0;
        for (const auto& l : lines) built += l.find("*** INFO *** Superelement 1 is built") != std::string::npos;
        EXPECT_EQ(built, c.message ? 1 : 0);
        if (c.message) {
            EXPECT_TRUE(has_line(c.message));
        }
    }
}

// Interfaces the build cannot change to: more interface coordinates than independent ones,
// a node named twice, the clamped node; and an excluded main body that does not exist.
TEST_F(SuperelementBuild, InterfacesWithoutCoordinatesStop) {
    std::string all_nodes = "nnodes 11;\n";
    for (int n = 1; n <= 11; ++n) all_nodes += "    body_node beam " + std::to_string(n) + ";\n";
    const std::string not_independent = "the interface degrees of freedom are not independent";
    struct Case { std::vector<std::pair<std::string, std::string>> edits; std::string message; };
    const std::vector<Case> cases = {
        {{{"nnodes 1;\n    body_node beam 11;\n", all_nodes}},
         "66 interface degrees of freedom, but the member system has only 60 independent coordinates"},
        {{{"nnodes 1;\n    body_node beam 11;\n", "nnodes 2;\n    body_node beam 11;\n    body_node beam 11;\n"}},
         not_independent},
        {{{"body_node beam 11;", "body_node beam 1;"}}, not_independent},
        {{{"static_shapes", "begin exclude_bodies;\nnbodies 1;\nbody tower;\nend exclude_bodies;\nstatic_shapes"}},
         "*** ERROR *** Main body not found, name: tower"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TearDown();
        SetUp();
        expect_stop(cantilever(c.edits), c.message);
    }
}

// A turning shaft (tests/models/hot_path/rotor.vrc, dt 0.01 s) with a superelement built at
// 0.1 s: the bodies do not move in the steps that follow, not even the spinning ones. A run that
// ends at the build step and one that goes on 10 steps further end in the same state, bit for bit.
TEST(SuperelementFrozen, TurningBodiesStayWhereTheBuildFoundThem) {
    struct State { VecX qall; Vec4 euler; };
    auto run_rotor = [](const std::string& time_stop) {
        ardvane::testing::reset_run_states();
        core::reset_message_state();
        std::vector<std::string> lines, out;
        core::message_state().capture = &lines;
        core::message_state().capture_stdout = &out;
        ScratchDir dir;
        for (const auto& f : std::filesystem::directory_iterator(ARDVANE_TEST_MODELS "/hot_path"))
            std::filesystem::copy_file(f.path(), dir.dir() / f.path().filename());
        std::string vrc = file_text(dir.dir() / "rotor.vrc");
        vrc.replace(vrc.find("time_stop 0.2;"), 14, "time_stop " + time_stop + ";");
        vrc.insert(vrc.rfind("exit;"), "begin superelement;\n  init_at 0.095;\n  name ./se/rotor.se;\nend superelement;\n");
        ardvane::testing::InDir in(dir.dir());
        dir.write("model.vrc", vrc);
        core::READINPUT("model.vrc");
        core::INITIALIZE();
        core::SIMULATE();
        core::run_shutdown();
        std::vector<State> states;
        for (const auto& b : core::structure_state().structure.BODY) states.push_back({b.QALL, b.EULER});
        EXPECT_TRUE(superelement::superelement_state().SUPERELEMENTS[0].initialised);
        ardvane::testing::reset_run_states();
        core::reset_message_state();
        return states;
    };
    const std::vector<State> at_build = run_rotor("0.1");
    const std::vector<State> later = run_rotor("0.2");
    ASSERT_EQ(at_build.size(), 4u);
    ASSERT_EQ(later.size(), at_build.size());
    for (std::size_t b = 0; b < later.size(); ++b) {
        EXPECT_TRUE(later[b].qall == at_build[b].qall) << "body " << b + 1;
        EXPECT_TRUE(later[b].euler == at_build[b].euler) << "body " << b + 1;
    }
    // The shaft had turned by then (1 Hz): it is not frozen at its start.
    EXPECT_GT(std::abs(at_build[1].euler(0) - 1.0), 0.01);
}
