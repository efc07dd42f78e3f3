// The reduced model of the cantilever (10 m, 10 elements, clamped at node 1, the tip node 11
// as the interface with its six static shapes) against the closed-form Timoshenko tip
// stiffness and Guyan mass, the section loads at its output nodes and the shape file.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "body/body.hpp"
#include "superelement_fixture.hpp"

using namespace superelement_test;

namespace {

// Shear parameters Phi = 12 EI / (k G A L^2) of the two bending planes.
constexpr double PHI_Y = 12 * EIY / (KGA * L * L), PHI_X = 12 * EIX / (KGA * L * L);

// Closed-form tip stiffness of the clamped Timoshenko cantilever in the tip's body coordinates
// (u_x, u_y, u_z, theta_x, theta_y, theta_z), theta_y = du_x/dz and theta_x = -du_y/dz.
MatX tip_stiffness() {
    MatX K = MatX::Zero(6, 6);
    K(0, 0) = 12 * EIY / (L * L * L * (1 + PHI_Y));  // 11999.928
    K(1, 1) = 12 * EIX / (L * L * L * (1 + PHI_X));  // 23999.712
    K(2, 2) = EA / L;                                // 1e10
    K(3, 3) = EIX * (4 + PHI_X) / (L * (1 + PHI_X));  // 799992.80
    K(4, 4) = EIY * (4 + PHI_Y) / (L * (1 + PHI_Y));  // 399998.20
    K(5, 5) = GK / L;                                // 4e4
    K(0, 4) = K(4, 0) = -6 * EIY / (L * L * (1 + PHI_Y));  // -59999.64
    K(1, 3) = K(3, 1) = 6 * EIX / (L * L * (1 + PHI_X));   // 119998.56
    return K;
}

// Entry by entry within `rel` of the largest magnitude of its row and column in `expected`
// (so that the zeros are zeros at the scale of their neighbours).
void expect_matrix_near(const MatX& actual, const MatX& expected, double rel) {
    ASSERT_EQ(actual.rows(), expected.rows());
    ASSERT_EQ(actual.cols(), expected.cols());
    for (Eigen::Index i = 0; i < expected.rows(); ++i)
        for (Eigen::Index j = 0; j < expected.cols(); ++j) {
            const double scale =
                std::max(expected.row(i).cwiseAbs().maxCoeff(), expected.col(j).cwiseAbs().maxCoeff());
            EXPECT_NEAR(actual(i, j), expected(i, j), rel * scale) << i + 1 << "," << j + 1;
        }
}

const std::pair<std::string, std::string> kRootOutput{
    "  static_shapes 1 2 3 4 5 6;", "  static_shapes 1 2 3 4 5 6;\n  begin output;\n    nout 1;\n"
                                    "    body_node beam 1;\n  end output;"};

class SuperelementReduce : public CantileverFixture {};

}  // namespace

// KR is the tip stiffness, MR the Guyan mass (the consistent mass of one cubic element), CR
// zero without damping.
TEST_F(SuperelementReduce, ReducedMatricesAreTheTipStiffnessAndGuyanMass) {
    run(cantilever());
    expect_matrix_near(se().KR, tip_stiffness(), 1e-6);
    const MatX& M = se().MR;
    const double m = MASS * L;
    struct Entry { int i, j; double value; };
    for (const Entry& e : {Entry{0, 0, 13.0 / 35 * m}, Entry{1, 1, 13.0 / 35 * m}, Entry{2, 2, m / 3},
                           Entry{3, 3, m * L * L / 105}, Entry{4, 4, m * L * L / 105},
                           Entry{0, 4, -11.0 / 210 * m * L}, Entry{1, 3, 11.0 / 210 * m * L}})
        EXPECT_NEAR(M(e.i, e.j), e.value, 5e-4 * std::abs(e.value)) << e.i + 1 << "," << e.j + 1;
    EXPECT_EQ(se().CR.cwiseAbs().maxCoeff(), 0.0);
}

// Rayleigh damping alpha M + beta K of the main body in every direction gives the same on the
// basis.
TEST_F(SuperelementReduce, RayleighDampingCarriesOverToTheBasis) {
    const double alpha = 0.3, beta = 2e-3;
    run(cantilever({{"damping 0 0 0 0 0 0;", core::cat("damping ", alpha, " ", alpha, " ", alpha, " ", beta, " ", beta,
                                                       " ", beta, ";")}}));
    expect_matrix_near(se().CR, alpha * se().MR + beta * se().KR, 1e-9);
}

// With the hydrodynamic added mass of the second body left out, MR drops by exactly its
// projection, and the full mass changes only in that body's block.
TEST_F(SuperelementReduce, ExcludedAddedMassIsTakenOutOfTheSecondBodyOnly) {
    const std::vector<std::pair<std::string, std::string>> two_bodies = {
        {"nbodies 1;", "nbodies 2;"}, {"body_node beam 11;", "body_node beam_2 6;"}};
    MatX mhyd;
    auto run_with_added_mass = [&](bool exclude) {
        TearDown();
        SetUp();
        auto edits = two_bodies;
        if (exclude) edits.emplace_back("static_shapes", "exclude_mhyd;\n  static_shapes");
        start(cantilever(edits));
        body::body_type& b = core::structure_state().structure.BODY[1];
        body::BODY_ALLOCATE_MHYD(b);
        // An added mass of a rod in water: 5 kg/m lumped on the body's transverse node coordinates.
        b.MHYD->setZero();
        for (int node = 2; node <= b.NELEM + 1; ++node)
            for (int k = 0; k < 2; ++k) (*b.MHYD)(6 * (node - 1) + k, 6 * (node - 1) + k) = 5.0;
        mhyd = *b.MHYD;
        simulate();
        return se();
    };
    const superelement::superelement_type& with = run_with_added_mass(false);
    const MatX mr_with = with.MR, gm_with = with.member_system.GM_FULL, basis = with.RMATR;
    const superelement::superelement_type& without = run_with_added_mass(true);
    ASSERT_EQ(without.RMATR, basis);
    const int first = without.member_system.MODAL_BODIES[1].NINDEX.first;
    ASSERT_EQ(first, 36);  // after the 36 coordinates of the first body (5 elements)
    MatX added = MatX::Zero(gm_with.rows(), gm_with.cols());
    added.block(first, first, mhyd.rows(), mhyd.cols()) = mhyd;
    EXPECT_EQ(gm_with - without.member_system.GM_FULL, added);
    expect_matrix_near(mr_with - without.MR, basis.transpose() * added * basis, 1e-12);
    EXPECT_GT((basis.transpose() * added * basis)(0, 0), 1.0);
}

// The section loads at the root for each unit tip motion: the reactions of the clamp, with
// the sign of the loads of the element on the node. At the tip (node n_e + 1, the second node
// of the last element) they are the tip loads that hold the shape, -KR; a node named twice
// gives the same block twice. At mid-span (node 6, the first node of element 6) the shear,
// axial force and torque are those of the root and the bending moment is the root's carried
// over half the span: zero in the clamped-guided shapes, EI/L in the tip rotations.
TEST_F(SuperelementReduce, OutputNodesGiveTheSectionLoadsOfTheShapes) {
    run(cantilever({{kRootOutput.first,
                     "  static_shapes 1 2 3 4 5 6;\n  begin output;\n    nout 4;\n    body_node beam 1;\n"
                     "    body_node beam 11;\n    body_node beam 11;\n    body_node beam 6;\n  end output;"}}));
    const MatX& T = se().OUTPUT_T;
    ASSERT_EQ(T.rows(), 24);
    ASSERT_EQ(T.cols(), 6);
    MatX root = MatX::Zero(6, 6);
    root(0, 0) = 12 * EIY / (L * L * L * (1 + PHI_Y));                  // 11999.928
    root(4, 0) = 6 * EIY / (L * L * (1 + PHI_Y));                       // 59999.64
    root(0, 4) = -6 * EIY / (L * L * (1 + PHI_Y));
    root(4, 4) = -EIY * (2 - PHI_Y) / (L * (1 + PHI_Y));                // -199998.2
    root(1, 1) = 12 * EIX / (L * L * L * (1 + PHI_X));                  // 23999.712
    root(3, 1) = -6 * EIX / (L * L * (1 + PHI_X));                      // -119998.56
    root(1, 3) = 6 * EIX / (L * L * (1 + PHI_X));
    root(3, 3) = -EIX * (2 - PHI_X) / (L * (1 + PHI_X));                // -399992.8
    root(2, 2) = EA / L;
    root(5, 5) = GK / L;
    expect_matrix_near(T.topRows(6), root, 1e-6);
    expect_matrix_near(T.middleRows(6, 6), -tip_stiffness(), 1e-6);
    EXPECT_EQ(T.middleRows(6, 6), T.middleRows(12, 6));
    MatX mid = root;
    mid(4, 0) = 0.0;
    mid(4, 4) = EIY / L;
    mid(3, 1) = 0.0;
    mid(3, 3) = EIX / L;
    expect_matrix_near(T.bottomRows(6), mid, 1e-6);

    // Output nodes that are not there stop the build.
    struct Case { const char* node; const char* message; };
    for (const Case& c : {Case{"body_node tower 1;", "output node body tower is not a body of the structure"},
                          Case{"body_node beam 12;", "output node 12 of body beam is not one of the nodes 1 .. 11"}}) {
        TearDown();
        SetUp();
        auto edit = kRootOutput;
        edit.second.replace(edit.second.find("body_node beam 1;"), 17, c.node);
        expect_stop(cantilever({edit}), c.message);
    }
}

// The shape file: per shape its header and one line per node with the node's position, its
// translation and its rotation in global axes (body x = global -z, body y = global y). Shape 1
// moves the tip along body x by 1 with the tip rotation held (clamped-guided): half of it and a
// slope of 1.5/L = 0.15 rad at mid-span; shape 5 turns the tip by 1 about body y.
TEST_F(SuperelementReduce, ShapeFileListsEveryShapeAsNodeMotions) {
    run(cantilever({{"static_shapes", "write_shapes ./shapes/se.txt;\n  static_shapes"}}));
    core::run_shutdown();
    std::ifstream in(dir.dir() / "shapes" / "se.txt");
    ASSERT_TRUE(in.good());
    std::vector<std::string> file;
    for (std::string line; std::getline(in, line);) file.push_back(line);
    ASSERT_EQ(file.size(), 6u * 12u);
    EXPECT_EQ(file[0], "mode            1");
    EXPECT_EQ(file[12], "mode            2");
    // Node k of shape j: p, t, r.
    auto node = [&](int shape, int k) {
        const std::string& line = file[static_cast<std::size_t>(12 * (shape - 1) + k)];
        std::array<Vec3, 3> v;
        for (int i = 0; i < 9; ++i) v[i / 3](i % 3) = std::stod(line.substr(15 * i, 15));
        EXPECT_EQ(line.size(), 9u * 15u + 2u + 256u);
        EXPECT_EQ(line.substr(137, 4), "beam");
        return v;
    };
    auto expect_vec = [](const Vec3& a, const Vec3& b, double tol) { EXPECT_LE((a - b).cwiseAbs().maxCoeff(), tol) << a.transpose(); };
    auto tip = node(1, 11), mid = node(1, 6);
    expect_vec(tip[0], Vec3(10, 0, 0), 1e-5);
    expect_vec(tip[1], Vec3(0, 0, -1), 1e-12);
    expect_vec(tip[2], Vec3(0, 0, 0), 1e-12);
    expect_vec(mid[0], Vec3(5, 0, 0), 1e-5);
    expect_vec(mid[1], Vec3(0, 0, -0.5), 1e-12);
    expect_vec(mid[2], Vec3(0, 0.15, 0), 1e-5);
    auto turned = node(5, 11);
    expect_vec(turned[1], Vec3(0, 0, 0), 1e-12);
    expect_vec(turned[2], Vec3(0, 1, 0), 1e-12);
    for (int shape = 1; shape <= 6; ++shape) {
        const auto root = node(shape, 1);
        expect_vec(root[1], Vec3::Zero(), 0.0);
        expect_vec(root[2], Vec3::Zero(), 0.0);
    }
}

// The beam divided into two bodies of 5 m with the interface on the second body's first node,
// its frame: the frame's translation (global axes) and rotation (body axes) are the interface
// coordinates. The second body carries no load in these shapes, so it moves rigidly with its
// frame: at s metres from the joint the frame's rotation theta moves the node by A (theta x x)
// with x = (0, 0, s) in body axes (body x = global -z, body y = global y, body z = global x).
// The first body's last node moves with the joint.
TEST_F(SuperelementReduce, ShapeFileCarriesTheNodesWithTheirBodyFrame) {
    run(cantilever({{"nbodies 1;", "nbodies 2;"},
                    {"body_node beam 11;", "body_node beam_2 1;"},
                    {"static_shapes", "write_shapes ./shapes/se.txt;\n  static_shapes"}}));
    core::run_shutdown();
    std::vector<std::string> file;
    std::ifstream in(dir.dir() / "shapes" / "se.txt");
    for (std::string line; std::getline(in, line);) file.push_back(line);
    ASSERT_EQ(file.size(), 6u * 13u);
    // Line l (1 .. 12: six nodes of each body) of shape j: p, t, r.
    auto node = [&](int shape, int l) {
        const std::string& line = file[static_cast<std::size_t>(13 * (shape - 1) + l)];
        std::array<Vec3, 3> v;
        for (int i = 0; i < 9; ++i) v[i / 3](i % 3) = std::stod(line.substr(15 * i, 15));
        EXPECT_EQ(line.substr(137, 7), l <= 6 ? "beam_1 " : "beam_2 ");
        return v;
    };
    struct Case { int shape; Vec3 translation, rotation; };  // of the frame, global axes
    for (const Case& c : {Case{1, Vec3(1, 0, 0), Vec3::Zero()}, Case{3, Vec3(0, 0, 1), Vec3::Zero()},
                          Case{4, Vec3::Zero(), Vec3(0, 0, -1)}, Case{5, Vec3::Zero(), Vec3(0, 1, 0)}}) {
        SCOPED_TRACE(c.shape);
        for (int k = 0; k < 6; ++k) {
            const double s = k;  // metres from the joint
            // theta x (0, 0, s) in body axes, turned to global axes: body (s th_y, -s th_x, 0).
            const Vec3 theta_body(-c.rotation(2), c.rotation(1), c.rotation(0));
            const Vec3 carried(0.0, -s * theta_body(0), -s * theta_body(1));
            const auto v = node(c.shape, 7 + k);
            EXPECT_LE((v[0] - Vec3(5 + s, 0, 0)).cwiseAbs().maxCoeff(), 1e-5) << v[0].transpose();
            EXPECT_LE((v[1] - (c.translation + carried)).cwiseAbs().maxCoeff(), 1e-5) << k << ": " << v[1].transpose();
            EXPECT_LE((v[2] - c.rotation).cwiseAbs().maxCoeff(), 1e-5) << k << ": " << v[2].transpose();
        }
        const auto joint = node(c.shape, 6);
        EXPECT_LE((joint[1] - c.translation).cwiseAbs().maxCoeff(), 1e-5) << joint[1].transpose();
        EXPECT_LE((joint[2] - c.rotation).cwiseAbs().maxCoeff(), 1e-5) << joint[2].transpose();
    }
}
