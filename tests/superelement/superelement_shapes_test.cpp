// The shape families and the reduction basis of the cantilever (10 m, 10 elements, clamped,
// tip node 11 as the interface) against beam theory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "superelement_fixture.hpp"

using namespace superelement_test;

namespace {

// Member coordinates (0-based) of node n of the beam, the only body: 6 (n - 1) + k.
int dof(int node, int k) { return 6 * (node - 1) + k; }
constexpr int TIP = 11, MID = 6;

// phi^T K phi / phi^T M phi with the member system's full matrices.
double rayleigh(const eigen::modalsys_type& ms, const VecX& phi) {
    return phi.dot(ms.GK_FULL * phi) / phi.dot(ms.GM_FULL * phi);
}

// beta^4 EI / (m L^4): a bending eigenvalue omega^2 of a uniform beam [s^-2].
double bending(double beta_l, double ei) { return std::pow(beta_l, 4) * ei / (MASS * std::pow(L, 4)); }

class SuperelementShapes : public CantileverFixture {
protected:
    // The cantilever with the shape selections replaced by `shapes` and further edits.
    void run_with(const std::string& shapes, std::vector<std::pair<std::string, std::string>> edits = {}) {
        edits.emplace_back("static_shapes 1 2 3 4 5 6;", shapes);
        run(cantilever(edits));
    }
    double tip_rows_deviation_from_unit(const MatX& basis) const {
        double worst = 0.0;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < basis.cols(); ++j)
                worst = std::max(worst, std::abs(basis(dof(TIP, i), j) - (i == j ? 1.0 : 0.0)));
        return worst;
    }
};

}  // namespace

// Static shapes: the tip flexibility of a Timoshenko cantilever at the interface rows.
// The list's values do not matter, its length does (capped at the six interface coordinates).
TEST_F(SuperelementShapes, StaticShapesAreTheTipFlexibility) {
    run_with("static_shapes 1 2 3 4 5 6 7;");
    const MatX& S = se().SEVEC;
    ASSERT_EQ(S.cols(), 6);
    struct Entry { int row, col; double value; };
    for (const Entry& e : {Entry{0, 0, L * L * L / (3 * EIY) + L / KGA},  // 3.333338e-4
                           Entry{1, 1, L * L * L / (3 * EIX) + L / KGA},
                           Entry{4, 0, L * L / (2 * EIY)},                // 5e-5
                           Entry{0, 4, L * L / (2 * EIY)},
                           Entry{3, 1, -L * L / (2 * EIX)},
                           Entry{4, 4, L / EIY},                          // 1e-5
                           Entry{3, 3, L / EIX},
                           Entry{2, 2, L / EA},                           // 1e-10
                           Entry{5, 5, L / GK}})                          // 2.5e-5
        EXPECT_NEAR(S(dof(TIP, e.row), e.col), e.value, 1e-9 * std::abs(e.value)) << e.row << " " << e.col;
    EXPECT_NEAR(S(dof(TIP, 0), 0), 3.333338e-4, 1e-10);
    EXPECT_NEAR(S(dof(TIP, 1), 0), 0.0, 1e-15);

    // The basis: unit motions of the tip; column 1 is the clamped-guided shape, which is 1/2 at
    // mid-span whatever the shear: (3 xi^2 - 2 xi^3 + Phi xi) / (1 + Phi) at xi = 1/2.
    const MatX& R = se().RMATR;
    EXPECT_LT(tip_rows_deviation_from_unit(R), 1e-12);
    EXPECT_NEAR(R(dof(MID, 0), 0), 0.5, 1e-12);

    // (5, 7): the shapes of interface coordinates 1 and 2, less than the interface needs.
    TearDown();
    SetUp();
    expect_stop(cantilever({{"static_shapes 1 2 3 4 5 6;", "static_shapes 5 7;"}}),
                "ERROR: NOF deflection shapes must be GE to NOF interface nodes (STOP in MODULE SUPERELEMENT)");
    ASSERT_EQ(se().SEVEC.cols(), 2);
    EXPECT_NEAR(se().SEVEC(dof(TIP, 0), 0), L * L * L / (3 * EIY) + L / KGA, 1e-9 * 3.3e-4);
    EXPECT_NEAR(se().SEVEC(dof(TIP, 1), 1), L * L * L / (3 * EIX) + L / KGA, 1e-9 * 1.7e-4);
}

// Eigen shapes (interface free) are the cantilever's modes, internal shapes (interface held)
// the clamped-clamped ones; the internal block comes first in SHAPES. beta L: 1.875104 and
// 4.694091 clamped-free, 4.730041 clamped-clamped; first in the plane of EI_y, then of EI_x.
TEST_F(SuperelementShapes, EigenAndInternalShapesAreTheBeamModes) {
    run_with("static_shapes 1 2 3 4 5 6;\n  eigen_shapes 3 1 2;\n  internal_shapes 1 2;");
    const eigen::modalsys_type& ms = se().member_system;
    const MatX& D = se().DEVEC;
    const MatX& C = se().CEVEC;
    ASSERT_EQ(D.cols(), 3);
    ASSERT_EQ(C.cols(), 2);
    EXPECT_NEAR(rayleigh(ms, D.col(0)), bending(4.694091, EIY), 0.002 * 4855.0);  // mode 3 first
    EXPECT_NEAR(rayleigh(ms, D.col(1)), bending(1.875104, EIY), 0.002 * 123.62);
    EXPECT_NEAR(rayleigh(ms, D.col(2)), bending(1.875104, EIX), 0.002 * 247.25);
    EXPECT_NEAR(rayleigh(ms, C.col(0)), bending(4.730041, EIY), 0.002 * 5005.64);
    EXPECT_NEAR(rayleigh(ms, C.col(1)), bending(4.730041, EIX), 0.002 * 10011.28);
    for (int k = 0; k < 6; ++k) {
        EXPECT_LT(C.col(0).cwiseAbs()(dof(TIP, k)), 1e-12 * C.col(0).cwiseAbs().maxCoeff());
        EXPECT_LT(C.col(1).cwiseAbs()(dof(TIP, k)), 1e-12 * C.col(1).cwiseAbs().maxCoeff());
    }
    // SHAPES: six static, then internal 1 2, then eigen 3 1 2.
    ASSERT_EQ(se().nshapes, 11);
    EXPECT_EQ(se().SHAPES.col(6), C.col(0));
    EXPECT_EQ(se().SHAPES.col(8), D.col(0));
    EXPECT_LT(tip_rows_deviation_from_unit(se().RMATR), 1e-12);
    EXPECT_TRUE(std::filesystem::exists(dir.dir() / "modes_eigen" / "eigen.dat"));
    EXPECT_TRUE(std::filesystem::exists(dir.dir() / "modes_internal" / "internal.dat"));
}

// The gravity shape: 1000 times the static deflection under the weight q = m g = 100 N/m
// (gravity 10 m/s^2 along global z, that is along body -x), at the tip
// 1000 (q L^4 / (8 EI_y) + q L^2 / (2 k G A)) = 125.00025 with the interface free; with the
// internal family before it, the interface is held and does not move: the beam is clamped at
// both ends, 1000 (q L^4 / (384 EI_y) + q L^2 / (8 k G A)) = 2.6042292 at mid-span, on the
// loads of the build step that the second set-up of the member system left in place.
TEST_F(SuperelementShapes, GravityShapeIsTheDeflectionUnderTheWeight) {
    const double q = MASS * 10.0;
    const double tip = 1000.0 * (q * std::pow(L, 4) / (8 * EIY) + q * L * L / (2 * KGA));
    ASSERT_NEAR(tip, 125.00025, 1e-9);
    const double mid = 1000.0 * (q * std::pow(L, 4) / (384 * EIY) + q * L * L / (8 * KGA));
    ASSERT_NEAR(mid, 2.6042292, 1e-7);
    struct Case { const char* shapes; bool held; };
    for (const Case& c : {Case{"static_shapes 1 2 3 4 5 6;\n  gravity_shapes 1;", false},
                          Case{"static_shapes 1 2 3 4 5 6;\n  internal_shapes 1;\n  gravity_shapes 1;", true}}) {
        SCOPED_TRACE(c.shapes);
        TearDown();
        SetUp();
        run_with(c.shapes, {{"gravity 0.0;", "gravity 10.0;"}});
        const MatX& G = se().GEVEC;
        ASSERT_EQ(G.cols(), 1);
        if (c.held) {
            for (int k = 0; k < 6; ++k) EXPECT_LT(std::abs(G(dof(TIP, k), 0)), 1e-9 * G.cwiseAbs().maxCoeff());
            EXPECT_NEAR(-G(dof(MID, 0), 0), mid, 1e-3 * mid);
        } else {
            EXPECT_NEAR(-G(dof(TIP, 0), 0), tip, 1e-3 * tip);
        }
        EXPECT_EQ(se().SHAPES.col(se().nshapes - 1), G.col(0));
    }
}

// Without an interface the basis is the shapes themselves; an excluded main body keeps no row
// in any column.
TEST_F(SuperelementShapes, NoInterfaceAndExcludedBodies) {
    run_with("eigen_shapes 1 2;", {{"nnodes 1;\n    body_node beam 11;", "nnodes 0;"}});
    EXPECT_EQ(se().nshapes, 2);
    EXPECT_EQ(se().RMATR, se().SHAPES);

    // A second cantilever "arm" beside the beam, clamped too, excluded. It is 20 m long, so that
    // the lowest modes are its own.
    const std::string arm =
        "  begin main_body;\n    name arm;\n    type timoschenko;\n    nbodies 1;\n    node_distribution uniform 3;\n"
        "    damping 0 0 0 0 0 0;\n    gravity 0.0;\n    begin timoschenko_input;\n      filename ./beam.st;\n"
        "      set 1 1;\n    end timoschenko_input;\n    begin c2_def;\n      nsec 2;\n      sec 1 0 0 0.0 0;\n"
        "      sec 2 0 0 20.0 0;\n    end c2_def;\n  end main_body;\n  begin orientation;";
    TearDown();
    SetUp();
    run_with("static_shapes 1 2 3 4 5 6;\n  eigen_shapes 1 2 3;\n  begin exclude_bodies;\n    nbodies 1;\n"
             "    body arm;\n  end exclude_bodies;",
             {{"  begin orientation;", arm},
              {"  end orientation;", "    begin base;\n      mbdy arm;\n      inipos 0 5 0;\n      mbdy_eulerang 0 0 0;\n"
                                     "    end base;\n  end orientation;"},
              {"  end constraint;", "    begin fix0;\n      mbdy arm;\n    end fix0;\n  end constraint;"}});
    const MatX& R = se().RMATR;
    ASSERT_EQ(R.rows(), 66 + 18);
    EXPECT_EQ(R.bottomRows(18).cwiseAbs().maxCoeff(), 0.0);
    EXPECT_GT(se().SHAPES.bottomRows(18).cwiseAbs().maxCoeff(), 0.0);  // the arm has modes of its own
    EXPECT_LT(tip_rows_deviation_from_unit(R), 1e-12);
}

// Faults of the selections stop the build, naming what is wrong: a member system free to move
// (no clamp) has no static shapes, no gravity shape and no modes; two equal shapes leave the
// interface without a coordinate; mode 0 does not exist, nor a mode beyond the 54 independent
// coordinates of the system with its tip held.
TEST_F(SuperelementShapes, SelectionsWithoutAShapeStop) {
    struct Case { std::string shapes; std::vector<std::pair<std::string, std::string>> edits; std::string message; };
    const std::pair<std::string, std::string> unclamped{"    begin fix0;\n      mbdy beam;\n    end fix0;\n", ""};
    const std::vector<Case> cases = {
        {"static_shapes 1 2 3 4 5 6;", {unclamped},
         "*** ERROR *** Superelement 1: the member stiffness is singular: a rigid-body motion is held neither by "
         "constraints nor by the interface; no static shape can be computed"},
        {"gravity_shapes 1;", {unclamped, {"nnodes 1;\n    body_node beam 11;", "nnodes 0;"}},
         "*** ERROR *** Superelement 1: the member stiffness is singular: a rigid-body motion is held neither by "
         "constraints nor by the interface; no gravity shape can be computed"},
        {"eigen_shapes 1 2 3 4 5 6;", {unclamped},
         "*** ERROR *** Superelement 1: eigen shape 1 is not a mode of the member system: 0 modes were computed for "
         "its 66 independent coordinates"},
        {"static_shapes 1 2 3 4 5 6;\n  internal_shapes 1 55;", {},
         "*** ERROR *** Superelement 1: internal shape 55 is not a mode of the member system: 54 modes were computed "
         "for its 54 independent coordinates"},
        {"eigen_shapes 1 1 2 3 4 5;", {},
         "*** ERROR *** Superelement 1: the selected shapes do not move the interface degrees of freedom independently"},
        {"static_shapes 1 2 3 4 5 6;\n  eigen_shapes 0;", {},
         "*** ERROR *** Superelement 1: eigen shape 0 is not a mode of the member system: 60 modes were computed for "
         "its 60 independent coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shapes);
        TearDown();
        SetUp();
        auto edits = c.edits;
        edits.emplace_back("static_shapes 1 2 3 4 5 6;", c.shapes);
        expect_stop(cantilever(edits), c.message);
    }
}
