// The structure eigenanalysis at start-up: against the cantilever's bending modes with and
// without Rayleigh damping, the same cantilever in four welded bodies and the system
// eigenanalysis, the rank of the constraint equations by type code, and its traces in the run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "body/body.hpp"
#include "constraint/structure.hpp"
#include "eigen/modal.hpp"
#include "eigen_fixture.hpp"
#include "validation/validation_support.hpp"

using namespace eigen_test;
namespace fs = std::filesystem;

namespace {


double first_real(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    double v = 0.0;
    in.read(reinterpret_cast<char*>(&v), sizeof v);
    return v;
}

class StructureEigenTest : public ModelFixture {
protected:
    // A model file of validation_cantilever with `request` at the head of its structure block.
    std::string cantilever(const std::string& file, const std::string& request) {
        copy_model_files("validation_cantilever", {"tube.st", file});
        std::string vrc = ardvane::testing::file_text(dir.path(file));
        const std::string head = "begin new_vrc_structure;";
        vrc.insert(vrc.find(head) + head.size(), "\n  " + request);
        return vrc;
    }
    const eigen::structure_eigen_results& results() const { return eigen::modal_state().STRUCTURE; }
    core::structure_type& s() { return core::structure_state().structure; }
};

}  // namespace

// With Rayleigh damping (alpha = 0.02 1/s, beta = 5e-4 s) the report's lines come in the
// order of the natural frequencies, one per pair: the bending pairs with beta L = 1.875104,
// 4.694091 and 7.854757, decrements 100 (alpha + beta omega^2) / (2 fn). Of the 120 modes,
// the 20 lowest are animated: 20 frames after a header of 1968 bytes, 1016 bytes each, the
// time step first.
TEST_F(StructureEigenTest, DampedCantilever) {
    start(cantilever("free_response_damped.vrc", "structure_eigenanalysis_file_name ./eig/structure.dat;"));
    EXPECT_EQ(results().NFULL, 126);
    EXPECT_EQ(results().NRED, 120);
    ASSERT_EQ(results().MODES.size(), 120u);
    const double betaL[6] = {1.875104, 1.875104, 4.694091, 4.694091, 7.854757, 7.854757};
    for (int k = 0; k < 6; ++k) {
        const double f = cantilever_frequency(betaL[k]), w = 2.0 * M_PI * f;
        const double decrement = 100.0 * (0.02 + 5e-4 * w * w) / (2.0 * f);
        const eigen::mode_line_values& m = results().MODES[static_cast<std::size_t>(k)];
        EXPECT_NEAR(m.fn, f, 0.005 * f) << k;
        EXPECT_NEAR(m.decrement, decrement, 0.03 * decrement) << k;
        EXPECT_GT(m.fd, 0.0) << k;
    }
    const std::string report = ardvane::testing::file_text(dir.path("eig/structure.dat"));
    int lines = 0;
    for (std::size_t p = report.find("Mode nr:"); p != std::string::npos; p = report.find("Mode nr:", p + 1)) ++lines;
    EXPECT_EQ(lines, 120);
    const std::vector<fs::path> files = mode_files(dir.dir() / "eig");
    ASSERT_EQ(files.size(), 20u);
    for (const fs::path& f : files) {
        EXPECT_EQ(fs::file_size(f), 1968u + 20u * 1016u) << f;
        EXPECT_EQ(first_real(f), 0.002) << f;
    }
}

// The same cantilever in four bodies welded by the program (a type 4 and three type 6
// equations per weld) has the frequencies of the one body, and so has the system
// eigenanalysis of that model. Without damping fd = fn, no decrement, and the animation
// file of a mode starts with a twentieth of its period.
TEST_F(StructureEigenTest, FourBodiesAndTheSystemAnalysisAgree) {
    const std::string request = "structure_eigenanalysis_file_name ./eig/structure.dat 0;";
    start(cantilever("free_response.vrc", request));
    const std::vector<eigen::mode_line_values> one = results().MODES;
    reset();
    core::message_state().capture = &lines;
    fs::remove_all(dir.dir() / "eig");
    start(cantilever("free_response_bodies.vrc", request));
    ASSERT_EQ(s().NBODY, 4);
    const std::vector<eigen::mode_line_values> four = results().MODES;
    ASSERT_EQ(results().NRED, 120);
    ASSERT_EQ(four.size(), 120u);
    eigen::modalsys_type sys = whole_system();
    eigen::MODALSYS_SOLVE(sys, false, 0);
    ASSERT_EQ(sys.EVAL.size(), 120);
    for (int k = 0; k < 8; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        EXPECT_NEAR(four[i].fn, one[i].fn, 1e-6 * one[i].fn) << k;
        EXPECT_NEAR(std::abs(sys.EVAL(k)) / (2.0 * M_PI), one[i].fn, 1e-6 * one[i].fn) << k;
        EXPECT_EQ(four[i].fd, four[i].fn) << k;
        EXPECT_EQ(four[i].decrement, 0.0) << k;
    }
    const std::vector<fs::path> files = mode_files(dir.dir() / "eig");
    ASSERT_EQ(files.size(), 20u);
    EXPECT_EQ(first_real(files[0]), 1.0 / (20.0 * four[0].fd));
}

// The rank of the constraint equations: a clamp holds six coordinates; a bearing1 (a type 4
// and two type 6 equations) leaves the turn about its axis free, a bearing2 or bearing3
// (with a type 13 or 12 rotation equation) holds it too; the three type 2 constraints of a
// fix2 each hold node 1's three displacements, and the repeated rows are dropped. More rows
// than coordinates (a clamp and a fix2 on one element) are no fault.
TEST_F(StructureEigenTest, ConstraintRank) {
    copy_model_files("validation_cantilever", {"tube.st"});
    struct Case {
        const char* name;
        int elements;
        bool second_rod;
        std::string constraints;
        int rank;
    } cases[] = {
        {"clamp", 4, false, "begin fix0; mbdy a; end fix0;", 6},
        {"bearing1", 4, true,
         "begin fix0; mbdy a; end fix0; begin bearing1; name b1; mbdy1 a last; mbdy2 b 1; bearing_vector 2 0 0 1; end bearing1;",
         11},
        {"bearing2", 4, true,
         "begin fix0; mbdy a; end fix0; begin bearing2; name b2; mbdy1 a last; mbdy2 b 1; bearing_vector 2 0 0 1; end bearing2;",
         12},
        {"bearing3", 4, true,
         "begin fix0; mbdy a; end fix0; begin bearing3; name b3; mbdy1 a last; mbdy2 b 1; bearing_vector 2 0 0 1;"
         " omegas 1.0; end bearing3;",
         12},
        {"fix2", 4, false, "begin fix2; mbdy a; dof 1 1 1; end fix2;", 3},
        {"more rows than coordinates", 1, false, "begin fix0; mbdy a; end fix0; begin fix2; mbdy a; dof 1 1 1; end fix2;", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        core::message_state().capture = &lines;
        std::string structure = "begin new_vrc_structure; structure_eigenanalysis_file_name ./eig/s.dat 0;\n" +
                                rod("a", 1, 2.0, c.elements, 0.0);
        std::string orientation = "begin orientation; begin base; mbdy a; inipos 0 0 0; mbdy_eulerang 0 0 0; end base;";
        if (c.second_rod) {
            structure += rod("b", 1, 2.0, c.elements, 0.0);
            orientation += " begin relative; mbdy1 a last; mbdy2 b 1; mbdy2_eulerang 0 0 0; end relative;";
        }
        start(one_per_line(one_step(0.01) + structure + orientation + " end orientation;\nbegin constraint; " +
                           c.constraints + " end constraint;\nend new_vrc_structure; exit;\n"));
        EXPECT_EQ(results().NFULL - results().NRED, c.rank);
    }
}

// A rotation equation whose two vectors are parallel has no axis: it is left out with a
// warning naming the constraint, and the analysis goes on.
TEST_F(StructureEigenTest, ParallelVectorsAreLeftOut) {
    copy_model_files("validation_cantilever", {"tube.st"});
    start(one_per_line(one_step(0.01) + "begin new_vrc_structure;\n" + rod("a", 1, 2.0, 4, 0.0) + rod("b", 1, 2.0, 4, 0.0) +
                       "begin orientation; begin base; mbdy a; inipos 0 0 0; mbdy_eulerang 0 0 0; end base;"
                       " begin relative; mbdy1 a last; mbdy2 b 1; mbdy2_eulerang 0 0 0; end relative; end orientation;\n"
                       "begin constraint; begin fix0; mbdy a; end fix0; begin bearing1; name b1; mbdy1 a last; mbdy2 b 1;"
                       " bearing_vector 2 0 0 1; end bearing1; end constraint;\nend new_vrc_structure; exit;\n"));
    int type6 = 0;
    for (int i = 0; i < s().NCSTR; ++i) {
        constraint::constraint_type& c = s().CSTR[static_cast<std::size_t>(i)];
        if (c.type != 6) continue;
        type6 = i + 1;
        for (int m = 0; m < 3; ++m) c.FIX[static_cast<std::size_t>(3 + m)] = 2.0 * c.FIX[static_cast<std::size_t>(m)];
        break;
    }
    ASSERT_GT(type6, 0);
    ardvane::testing::InDir in(dir.dir());
    eigen::MODAL_DO_STRUCTURE(s(), "./eig/s.dat", false);
    EXPECT_EQ(results().NFULL - results().NRED, 10);  // the clamp, the point and one rotation
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        core::cat("*** WARNING *** Structure eigenanalysis: the two vectors of constraint ", type6,
                                  " (type 6) are parallel; its rotation equation is left out")),
              lines.end());
    EXPECT_TRUE(fs::exists(dir.dir() / "eig" / "s.dat"));
}

// A free rod has rigid-body motions that no stiffness holds: with or without damping the
// message, a report of its head lines only, no mode files, and the run goes on.
TEST_F(StructureEigenTest, FreeRodHasNoModes) {
    copy_model_files("validation_cantilever", {"tube.st"});
    for (const bool damped : {true, false}) {
        SCOPED_TRACE(damped ? "damped" : "undamped");
        reset();
        lines.clear();
        core::message_state().capture = &lines;
        fs::remove_all(dir.dir() / "eig");
        start(one_per_line(one_step(0.01) + "begin new_vrc_structure; structure_eigenanalysis_file_name ./eig/s.dat " +
                           (damped ? "1" : "0") + ";\n" + rod("rod", 1, 10.0, 4, 0.0) + base("rod") +
                           "end new_vrc_structure; exit;\n"),
              true);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "*** ERROR *** Eigenanalysis: the stiffness matrix is singular; no modes computed"),
                  lines.end());
        EXPECT_TRUE(results().MODES.empty());
        const std::string report = ardvane::testing::file_text(dir.path("eig/s.dat"));
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), damped ? 8 : 9);
        EXPECT_EQ(report.find("Mode nr:"), std::string::npos);
        EXPECT_TRUE(mode_files(dir.dir() / "eig").empty());
        EXPECT_NEAR(core::global_vars().GLOBAL_TIME, 0.01, 1e-15);
    }
}

// The analysis leaves every body the stiffness of its loads in KADD for the rest of the run
// (recorded, so that a system eigenanalysis counts it once), and the simulation that follows
// keeps to the run without the analysis within the convergence limits (1e-8 m on the
// increments).
TEST_F(StructureEigenTest, TheRunGoesOnWithTheLoadStiffness) {
    copy_model_files("validation_cantilever", {"tube.st", "free_response.vrc"});
    std::string plain = ardvane::testing::file_text(dir.path("free_response.vrc"));
    plain.replace(plain.find("time_stop 3.0"), 13, "time_stop 0.3");
    std::string analysed = plain;
    analysed.replace(analysed.find("filename ./res/free_response;"), 29, "filename ./res/analysed;");
    const std::string head = "begin new_vrc_structure;";
    analysed.insert(analysed.find(head) + head.size(), "\n  structure_eigenanalysis_file_name ./eig/s.dat;");
    dir.write("plain.vrc", plain);
    dir.write("analysed.vrc", analysed);
    ASSERT_EQ(run_program("plain.vrc"), 0) << console;
    ASSERT_EQ(run_program("analysed.vrc"), 0) << console;
    const auto a = ardvane::validation::read_result(dir.dir() / "res" / "free_response");
    const auto b = ardvane::validation::read_result(dir.dir() / "res" / "analysed");
    ASSERT_EQ(a.rows.size(), 150u);
    ASSERT_EQ(b.rows.size(), a.rows.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < a.rows.size(); ++i)
        for (std::size_t j = 1; j < a.rows[i].size(); ++j) largest = std::max(largest, std::abs(a.rows[i][j] - b.rows[i][j]));
    EXPECT_LT(largest, 1e-8);

    start(analysed);
    body::body_type& rod = s().BODY[0];
    ASSERT_TRUE(rod.KADD.has_value());
    ASSERT_EQ(eigen::modal_state().STARTUP_LOAD_STIFFNESS.size(), 1u);
    EXPECT_EQ(*rod.KADD, eigen::modal_state().STARTUP_LOAD_STIFFNESS[0]);
    MatX fresh;
    body::BODY_ADDED_STIFFNESS(rod, fresh);
    EXPECT_EQ(*rod.KADD, fresh.topLeftCorner(rod.NDOF, rod.NDOF));
    EXPECT_GT(rod.KADD->norm(), 0.0);  // the weight turns with the frame
}
