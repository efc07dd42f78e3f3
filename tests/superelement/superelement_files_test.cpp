// The superelement file, the listing and the reduced loads of the cantilever (10 m, clamped,
// tip node 11 as the interface with its six static shapes, output node 1) built in step 1 of a
// run of 5 steps of 0.01 s, and the reuse of a basic superelement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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
    // The edit that makes the superelement a basic one, stored in se/basic.bse.
    static std::pair<std::string, std::string> basic_file() {
        return {"  name ./se/cantilever.se;", "  name ./se/cantilever.se;\n  basic_se ./se/basic.bse;"};
    }
    // The basic file of a run of the loaded cantilever.
    Bytes stored_basic() {
        run(loaded(10.0, {basic_file()}));
        core::run_shutdown();
        return bytes("se/basic.bse");
    }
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
    const auto basic = basic_file();
    const Bytes stored = stored_basic();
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

// A damaged basic file stops the run when it is initialised, before the build and before any
// file of the run is written, naming the file, the item and its byte: the file of N = NOUT = 6
// and NR = 66 holds N at byte 0, MR, CR and KR (36 doubles each) from bytes 4, 292 and 580,
// NOUT at 868, OUTPUT_T from 872, NR at 1160 and RMATR (66 x 6) from 1164 to 4332. A count
// below 0, one that announces more values than the file holds, and a value that is not finite
// are refused; a basic file that no block will read (init_at after time_stop) is left alone.
TEST_F(SuperelementFiles, DamagedBasicFileStopsTheRunAtItsStart) {
    const auto basic = basic_file();
    const Bytes stored = stored_basic();
    ASSERT_EQ(stored.size(), 4332u + 5 * 48);
    auto with_int = [&](std::size_t offset, std::int32_t v) {
        Bytes b = stored;
        std::memcpy(b.data() + offset, &v, sizeof v);
        return b;
    };
    auto with_double = [&](std::size_t offset, double v) {
        Bytes b = stored;
        std::memcpy(b.data() + offset, &v, sizeof v);
        return b;
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::string file = "the basic superelement file ./se/basic.bse";
    const std::string short_file = file + " ends before its reduction basis is complete: ";
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        {"N below 0", with_int(0, -1), file + ": the number of shapes N at byte 0 is -1; a count is 0 or more"},
        {"N huge", with_int(0, 2147483647),
         short_file + "the reduced mass matrix MR (2147483647 x 2147483647) from byte 4 takes 4611686014132420609 "
                      "doubles of 8 bytes, the file holds 4568 bytes from there"},
        {"a count over MR(1,1)", with_int(8, -1),
         file + ": entry (1, 1) of the reduced mass matrix MR at byte 4 is not finite (-nan)"},
        {"inf in KR", with_double(580 + 8 * (1 + 6 * 2), inf),
         file + ": entry (2, 3) of the reduced stiffness matrix KR at byte 684 is not finite (inf)"},
        {"nan in CR", with_double(292 + 8 * 35, nan), "entry (6, 6) of the reduced damping matrix CR at byte 572"},
        {"NOUT below 0", with_int(868, -6), file + ": the number of output load rows NOUT at byte 868 is -6"},
        {"NOUT not by six", with_int(868, 7), "NOUT at byte 868 is 7, not a multiple of six"},
        {"NR below 0", with_int(1160, -1), "the number of member degrees of freedom NR at byte 1160 is -1"},
        {"NR huge", with_int(1160, 1000000),
         short_file + "the reduction basis RMATR (1000000 x 6) from byte 1164 takes 6000000 doubles of 8 bytes, "
                      "the file holds 3408 bytes from there"},
        {"nan in RMATR", with_double(1164 + 8 * (4 + 66 * 1), nan),
         "entry (5, 2) of the reduction basis RMATR at byte 1724 is not finite (nan)"},
        {"cut inside N", stored.substr(0, 2),
         short_file + "the number of shapes N from byte 0 takes 4 bytes, the file holds 2 bytes from there"},
        {"cut inside OUTPUT_T", stored.substr(0, 1000),
         short_file + "the output-node load transformation OUTPUT_T (6 x 6) from byte 872 takes 36 doubles of 8 "
                      "bytes, the file holds 128 bytes from there"},
        {"empty", "", short_file + "the number of shapes N from byte 0 takes 4 bytes, the file holds 0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        dir.write("se/basic.bse", c.bytes);
        try {
            start(loaded(10.0, {basic}));
            ADD_FAILURE() << "the initialisation must stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_EQ(stop.message.rfind("*** ERROR *** Superelement 1: ", 0), 0u) << stop.message;
            EXPECT_NE(stop.message.find(c.message), std::string::npos) << stop.message;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.dir() / "se" / "cantilever.se"));
        EXPECT_EQ(bytes("se/basic.bse"), c.bytes);
    }

    // A block that is not built within the run does not read its basic file.
    TearDown();
    SetUp();
    dir.write("se/basic.bse", with_int(0, -1));
    std::string late = loaded(10.0, {basic});
    late.replace(late.find("init_at 0.0;"), 12, "init_at 1.0;");
    run(late);
    EXPECT_FALSE(se().initialised);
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
