// The superelement file, the listing and the reduced loads of the cantilever (10 m, clamped,
// tip node 11 as the interface with its six static shapes, output node 1) built in step 1 of a
// run of 5 steps of 0.01 s, and the reuse of a basic superelement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "body/body.hpp"
#include "extsys/esys.hpp"
#include "superelement/superelement_build.hpp"
#include "superelement_fixture.hpp"

using namespace superelement_test;

namespace {

using Bytes = std::string;

std::int32_t int_at(const Bytes& b, std::size_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}
MatX matrix_at(const Bytes& b, std::size_t offset, int rows, int cols) {
    MatX m(rows, cols);
    std::memcpy(m.data(), b.data() + offset, sizeof(double) * static_cast<std::size_t>(m.size()));
    return m;
}

// The loads of the weight q_x = -m g = -100 N/m (body x is global -z, gravity 10 m/s^2 along
// global z) on the clamped-guided shapes of the tip: its fixed-end forces q_x L/2 = -500 N and
// -q_x L^2/12 = 833.333 N m, nothing in the other directions.
VecX fixed_end_loads() {
    const double qx = -MASS * 10.0;
    VecX f = VecX::Zero(6);
    f(0) = qx * L / 2;
    f(4) = -qx * L * L / 12;
    return f;
}

void expect_loads(const VecX& fr, const VecX& expected) {
    ASSERT_EQ(fr.size(), expected.size());
    const double scale = expected.cwiseAbs().maxCoeff();
    for (Eigen::Index k = 0; k < fr.size(); ++k)
        EXPECT_NEAR(fr(k), expected(k), 1e-5 * std::max(std::abs(expected(k)), 1e-3 * scale)) << k + 1;
}

class SuperelementFiles : public CantileverFixture {
protected:
    // The cantilever under gravity g, built at init_at 0 with output node 1, and `edits`.
    std::string loaded(double g, std::vector<std::pair<std::string, std::string>> edits = {}) const {
        edits.emplace_back("gravity 0.0;", core::cat("gravity ", g, ";"));
        edits.emplace_back("init_at 0.02;", "init_at 0.0;");
        edits.emplace_back("  static_shapes 1 2 3 4 5 6;", "  static_shapes 1 2 3 4 5 6;\n  begin output;\n"
                                                             "    nout 1;\n    body_node beam 1;\n  end output;");
        return cantilever(edits);
    }
    Bytes bytes(const std::string& name) const { return file_text(dir.dir() / name); }
    // The text lines of a file.
    std::vector<std::string> text_lines(const std::string& name) const {
        std::vector<std::string> lines;
        std::istringstream in(file_text(dir.dir() / name));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

constexpr std::size_t HEAD = 1160;  // 8 + 24 N^2 + 8 NOUT N with N = NOUT = 6

}  // namespace

// The superelement file: N, MR, CR, KR, NOUT, OUTPUT_T, then one record of the reduced loads
// per step from the build on; the listing holds the same, as text.
TEST_F(SuperelementFiles, SuperelementFileAndListing) {
    run(loaded(10.0));
    core::run_shutdown();
    const Bytes b = bytes("se/cantilever.se");
    ASSERT_EQ(b.size(), 1400u);  // the head and 5 records of 48 bytes
    EXPECT_EQ(int_at(b, 0), 6);
    EXPECT_EQ(matrix_at(b, 4, 6, 6), se().MR);
    EXPECT_EQ(matrix_at(b, 292, 6, 6), se().CR);
    EXPECT_EQ(matrix_at(b, 580, 6, 6), se().KR);
    EXPECT_EQ(int_at(b, 868), 6);
    EXPECT_EQ(matrix_at(b, 872, 6, 6), se().OUTPUT_T);
    for (int step = 0; step < 5; ++step) expect_loads(matrix_at(b, HEAD + 48 * static_cast<std::size_t>(step), 6, 1), fixed_end_loads());

    const std::vector<std::string> lines = text_lines("test.dat");
    ASSERT_EQ(lines.size(), 2u + 4 * 7u + 1 + 5);
    EXPECT_EQ(lines[0], "Number of Mode Shapes:   06");
    EXPECT_EQ(lines[1], "Number of Output Channels:   06");
    EXPECT_EQ(lines[2], "Generalized Mass Matrix M");
    EXPECT_EQ(lines[9], "Generalized Stiffness Matrix K");
    EXPECT_EQ(lines[16], "Generalized Damping Matrix C");
    EXPECT_EQ(lines[23], "Generalized Transformation Matrix T");
    EXPECT_EQ(lines[30], "Generalized Force F");
    EXPECT_EQ(lines[10].size(), 6u * 15u);
    EXPECT_NEAR(std::stod(lines[10].substr(0, 15)), se().KR(0, 0), 5e-6 * se().KR(0, 0));  // six digits
    for (std::size_t l = 31; l < lines.size(); ++l) {
        VecX fr(6);
        for (int k = 0; k < 6; ++k) fr(k) = std::stod(lines[l].substr(15 * static_cast<std::size_t>(k), 15));
        expect_loads(fr, fixed_end_loads());
    }

    // Without loads the records are there, all zero.
    TearDown();
    SetUp();
    run(loaded(0.0));
    core::run_shutdown();
    const Bytes zero = bytes("se/cantilever.se");
    ASSERT_EQ(zero.size(), 1400u);
    EXPECT_EQ(matrix_at(zero, HEAD, 30, 1).cwiseAbs().maxCoeff(), 0.0);
}

// 31 shapes: every row of the listing takes a line of 30 values and a line of one, and so do
// the reduced loads of each of the 5 steps.
TEST_F(SuperelementFiles, ListingRowsOfThirtyValues) {
    std::string eigen = "eigen_shapes";
    for (int m = 1; m <= 25; ++m) eigen += core::cat(" ", m);
    run(loaded(10.0, {{"static_shapes 1 2 3 4 5 6;", core::cat("static_shapes 1 2 3 4 5 6;\n  ", eigen, ";")}}));
    core::run_shutdown();
    const std::vector<std::string> lines = text_lines("test.dat");
    EXPECT_EQ(lines[0], "Number of Mode Shapes:   31");
    EXPECT_EQ(lines[2], "Generalized Mass Matrix M");
    for (int row = 0; row < 31; ++row) {
        EXPECT_EQ(lines[static_cast<std::size_t>(3 + 2 * row)].size(), 30u * 15u);
        EXPECT_EQ(lines[static_cast<std::size_t>(4 + 2 * row)].size(), 15u);
    }
    EXPECT_EQ(lines[3 + 62], "Generalized Stiffness Matrix K");
    // Three matrices of 31 rows and OUTPUT_T of 6, two lines a row, with their headings.
    const std::size_t loads = 3 + 3 * (62 + 1) + 12 + 1;
    ASSERT_EQ(lines[loads - 1], "Generalized Force F");
    ASSERT_EQ(lines.size(), loads + 2 * 5);
    for (std::size_t l = loads; l < lines.size(); l += 2) {
        EXPECT_EQ(lines[l].size(), 30u * 15u) << l;
        EXPECT_EQ(lines[l + 1].size(), 15u) << l;
    }
}

// The external systems' loads are their residuals with the sign changed.
TEST(SuperelementLoads, ExternalSystemResidualsEnterNegated) {
    ardvane::testing::reset_run_states();
    body::body_type& b = core::INC_BODY_ARRAY(core::structure_state().structure);
    b.NDOF = 6;
    b.QEXTALL = VecX::LinSpaced(6, 1.0, 6.0);
    extsys::esys_type& e = extsys::ESYS_ADD();
    e.NTOT = 2;
    e.QRES = (VecX(2) << 1.0, 0.0).finished();
    superelement::superelement_type se;
    eigen::select_whole_model(se.member_system);
    VecX loads(8);
    superelement::member_loads(se, 1.0, loads);
    EXPECT_EQ(loads, (VecX(8) << 1, 2, 3, 4, 5, 6, -1, 0).finished());
    ardvane::testing::reset_run_states();
}

// A basic superelement: the build writes the basis too, under basic_se and nothing under
// name. A later run with the file reads it instead of building: its superelement file is the
// basic file's head without the basis, followed by the same loads, and the basic file stays as
// it was. A basic file of a model of another size is refused.
TEST_F(SuperelementFiles, BasicSuperelementIsStoredAndReused) {
    const std::pair<std::string, std::string> basic{"  name ./se/cantilever.se;",
                                                    "  name ./se/cantilever.se;\n  basic_se ./se/basic.bse;"};
    run(loaded(10.0, {basic}));
    core::run_shutdown();
    const Bytes stored = bytes("se/basic.bse");
    const std::size_t head = 12 + 24 * 36 + 8 * 6 * (6 + 66);
    ASSERT_EQ(head, 4332u);
    ASSERT_EQ(stored.size(), head + 5 * 48);
    EXPECT_EQ(int_at(stored, HEAD), 66);
    EXPECT_EQ(matrix_at(stored, HEAD + 4, 66, 6), se().RMATR);
    EXPECT_FALSE(std::filesystem::exists(dir.dir() / "se" / "cantilever.se"));

    TearDown();
    SetUp();
    run(loaded(10.0, {basic}));
    core::run_shutdown();
    EXPECT_EQ(bytes("se/basic.bse"), stored);
    const Bytes reused = bytes("se/cantilever.se");
    EXPECT_EQ(reused, stored.substr(0, HEAD) + stored.substr(head));
    EXPECT_TRUE(se().member_system.MODAL_BODIES.empty());  // nothing was built

    TearDown();
    SetUp();
    expect_stop(loaded(10.0, {basic, {"node_distribution uniform 11;", "node_distribution uniform 6;"}}),
                "*** ERROR *** Superelement 1: the basic superelement file ./se/basic.bse holds a basis of 66 member "
                "degrees of freedom, but the model has 36");

    // A basic file cut short inside its basis.
    TearDown();
    SetUp();
    dir.write("se/basic.bse", stored.substr(0, 2000));
    expect_stop(loaded(10.0, {basic}), "*** ERROR *** Superelement 1: the basic superelement file ./se/basic.bse ends "
                                       "before its reduction basis is complete");
}

// A block without a name line: a build that makes a basic superelement needs none, one that
// writes a superelement file (a plain build, or the reuse of that basic file) stops naming it.
// The reuse does not write its superelement file over the basic file it reads (the same file
// under another name): the stored basis is kept.
TEST_F(SuperelementFiles, SuperelementFileIsNamedApartFromTheBasicFile) {
    const std::pair<std::string, std::string> basic_only{"  name ./se/cantilever.se;", "  basic_se ./se/basic.bse;"};
    run(loaded(10.0, {basic_only}));
    core::run_shutdown();
    const Bytes stored = bytes("se/basic.bse");
    EXPECT_EQ(stored.size(), 4332u + 5 * 48);
    struct Case { std::pair<std::string, std::string> edit; std::string message; };
    for (const Case& c :
         {Case{{"  name ./se/cantilever.se;\n", ""}, "no superelement file is named"},
          Case{basic_only, "no superelement file is named"},
          Case{{"  name ./se/cantilever.se;", "  name se/basic.bse;\n  basic_se ./se/basic.bse;"},
               "the superelement file se/basic.bse is the basic superelement file ./se/basic.bse that it is built from"}}) {
        TearDown();
        SetUp();
        expect_stop(loaded(10.0, {c.edit}), "*** ERROR *** Superelement 1: " + c.message);
    }
    core::run_shutdown();
    EXPECT_TRUE(bytes("se/basic.bse") == stored);
}

// A second superelement of the run that names the basic file the first one is writing reads
// what the first wrote up to then: the reduced model.
TEST_F(SuperelementFiles, BasicFileWrittenInTheSameRunIsReadBack) {
    const std::string basic = "  basic_se ./se/basic.bse;\n";
    std::string vrc = loaded(10.0, {{"  name ./se/cantilever.se;\n", "  name ./se/cantilever.se;\n" + basic}});
    vrc.replace(vrc.rfind("exit;"), 5, "begin superelement;\n  init_at 0.03;\n  name ./se/second.se;\n" + basic +
                                           "end superelement;\nexit;");
    run(vrc);
    core::run_shutdown();
    const Bytes stored = bytes("se/basic.bse"), second = bytes("se/second.se");
    const std::size_t head = 4332;
    ASSERT_EQ(stored.size(), head + 5 * 48);
    EXPECT_EQ(second, stored.substr(0, HEAD) + stored.substr(head + 2 * 48));
}

// Two superelements built in steps 1 and 3 of the 5 steps: each file holds one record per step
// from its build on, and each has its own listing.
TEST_F(SuperelementFiles, EverySuperelementWritesItsOwnFiles) {
    const std::string second = "begin superelement;\n  init_at 0.03;\n  name ./se/second.se;\n"
                               "  begin body_iface_nodes;\n    nnodes 1;\n    body_node beam 11;\n"
                               "  end body_iface_nodes;\n  static_shapes 1 2 3 4 5 6;\nend superelement;\nexit;";
    std::string vrc = loaded(10.0);
    vrc.replace(vrc.rfind("exit;"), 5, second);
    run(vrc);
    core::run_shutdown();
    const Bytes first = bytes("se/cantilever.se"), later = bytes("se/second.se");
    EXPECT_EQ(first.size(), HEAD + 5 * 48);
    EXPECT_EQ(later.size(), 8 + 24 * 36 + 3 * 48u);
    for (int step = 0; step < 3; ++step) expect_loads(matrix_at(later, 872 + 48 * static_cast<std::size_t>(step), 6, 1), fixed_end_loads());
    auto loads_lines = [&](const std::string& name) {
        const std::vector<std::string> lines = text_lines(name);
        std::size_t f = 0;
        while (f < lines.size() && lines[f] != "Generalized Force F") ++f;
        return lines.size() - f - 1;
    };
    EXPECT_EQ(loads_lines("test.dat"), 5u);
    EXPECT_EQ(loads_lines("test_2.dat"), 3u);
}
