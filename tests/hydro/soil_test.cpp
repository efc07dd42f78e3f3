// Soil springs: the `soil` block and its data files, the table interpolation, and the spring
// and dashpot loads of the sections against the laws they are written from.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "hydro/hydro.hpp"
#include "hydro/soil.hpp"
#include "loadlink/genlink.hpp"
#include "sim/residual_pass.hpp"
#include "sim/run_phases.hpp"
#include "support/run_states.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

// A set of its own: depths `z`, deflections `y`, loads F(row, column) in N (per m).
hydro::soil_set_type table(hydro::soil_component code, std::vector<double> z, std::vector<double> y,
                           const MatX& F) {
    hydro::soil_set_type s;
    s.code = code;
    s.ZLIST = std::move(z);
    s.DEFLS = std::move(y);
    s.F = F;
    return s;
}

// A law linear in the deflection and independent of depth over -1 .. 21 m: F = k y.
hydro::soil_set_type linear(hydro::soil_component code, double k) {
    return table(code, {-1.0, 21.0}, {0.0, 1.0}, (MatX(2, 2) << 0.0, k, 0.0, k).finished());
}

// The rotation by `angle` about axis 3.
Mat3 about_3(double angle) {
    Mat3 R;
    R << std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0, 0, 0, 1;
    return R;
}

class SoilTest : public ::testing::Test {
protected:
    void SetUp() override { hydro::reset_hydro_state(); }
    void TearDown() override { hydro::reset_hydro_state(); }
};

}  // namespace

// ---- The soil block and the data files ----------------------------------------------------

// Four elements, one of each way a sub-block can end, read in one block that stays in step:
// a complete element with three sets from two files; sections below 2 and a set before any
// file; a missing file and an unknown distribution; an unreadable number. Then an unknown
// command and an unknown sub-block of the soil block itself.
TEST_F(SoilTest, BlockReadsElementsSetsAndFiles) {
    ScratchDir dir;
    // Set 12 comes first and must not be taken for set 1; set 1 has its rows in descending
    // depth with two rows at 10 m, and a load of 1.5.
    dir.write("a.dat",
              "soil of the test\n"
              "#12\naxial\n2 2\n0 1\n0 0 1\n10 0 1\n"
              "#1 lateral, rows out of order\nlateral\n3 2\n0.0 0.1\n10.0 0.0 3.0\n0.0 0.0 1.5\n10.0 0.0 4.0\n"
              "#2\nrotation_z extra words\n2,2\n0 0.01\n0 0 2\n5 0 2\n");
    dir.write("b.dat", "#1\nLateral\n2 2\n0 1\n0 0 1\n1 0 1\n");
    dir.write("main.vrc", ardvane::testing::one_per_line(
                              "begin soil;"
                              " begin soil_element; mbdy_name pile; datafile a.dat; set 2.9; set 1;"
                              "  datafile b.dat; set 1; soilsections uniform 2.5; damping_k_factor 0.1;"
                              " end soil_element;"
                              " begin soil_element; body_name p2; soilsections uniform 1; set 1;"
                              "  datafile a.dat; set 1; end soil_element;"
                              " begin soil_element; datafile missing.dat; set 1; soilsections spiral 4;"
                              "  mbdy_name p3; end soil_element;"
                              " begin soil_element; mbdy_name p4; damping_k_factor abc; soilsections uniform 3;"
                              " end soil_element;"
                              " nonsense 1;"
                              " begin other; mbdy_name q; end other;"
                              "end soil;"
                              "begin next;"));
    InDir in(dir.dir());
    CapturedMessages messages;
    OpenCommandFile f("main.vrc");
    ASSERT_EQ(f.next().word[2], "soil");
    hydro::SOIL_INPUT(f.mf);
    EXPECT_EQ(f.next().word[2], "next");  // the soil block ended at its own end

    const auto& elm = hydro::hydro_state().SOIL_OBJECT->ELM;
    ASSERT_EQ(elm.size(), 4u);

    const hydro::soil_element_type& e1 = elm[0];
    EXPECT_EQ(e1.mbdy_name, "pile");
    EXPECT_EQ(e1.nsec, 3);
    EXPECT_EQ(e1.INPUT.damping_k_factor, 0.1);
    ASSERT_EQ(e1.INPUT.FI.size(), 3u);
    const auto& s2 = e1.INPUT.FI[0];
    EXPECT_EQ(s2.component, "rotation_z");
    EXPECT_EQ(s2.code, hydro::soil_component::rotation_z);
    EXPECT_EQ(s2.ZLIST, (std::vector<double>{0.0, 5.0}));
    EXPECT_EQ(s2.DEFLS, (std::vector<double>{0.0, 0.01}));
    EXPECT_EQ(s2.F(1, 1), 2000.0);
    const auto& s1 = e1.INPUT.FI[1];
    EXPECT_EQ(s1.code, hydro::soil_component::lateral);
    EXPECT_EQ(s1.ZLIST, (std::vector<double>{0.0, 10.0, 10.0}));
    EXPECT_EQ(s1.F(0, 1), 1500.0);
    EXPECT_EQ(s1.F(1, 1), 3000.0);  // equal depths keep their file order
    EXPECT_EQ(s1.F(2, 1), 4000.0);
    EXPECT_EQ(e1.INPUT.FI[2].component, "Lateral");  // from b.dat, not folded
    EXPECT_EQ(e1.INPUT.FI[2].code, hydro::soil_component::unknown);

    EXPECT_EQ(elm[1].nsec, 2);
    EXPECT_TRUE(elm[1].INPUT.FI.empty());  // the lines after the refused set were passed over
    EXPECT_EQ(messages.count("*** ERROR *** Number of soil sections less than 2 - ERROR"), 1);
    EXPECT_EQ(messages.count("*** ERROR *** Number of soil sections is set to 2 - continuing"), 1);
    EXPECT_EQ(messages.count("*** ERROR *** Error in soil element input, filename not specified before set, line"), 1);

    ASSERT_EQ(elm[2].INPUT.FI.size(), 1u);  // the set of the missing file stays, empty
    EXPECT_TRUE(elm[2].INPUT.FI[0].ZLIST.empty());
    EXPECT_EQ(elm[2].INPUT.distribution, "spiral");
    EXPECT_EQ(elm[2].mbdy_name, "");  // read no further than the distribution
    EXPECT_TRUE(messages.has("*** ERROR ***  opening soil data file missing.dat - ERROR"));

    EXPECT_EQ(elm[3].nsec, 0);
    EXPECT_TRUE(messages.has("*** ERROR *** Error reading parameters in command line: damping_k_factor abc"));

    EXPECT_EQ(messages.count("Soil element commands read with succes"), 1);
    EXPECT_EQ(messages.count("*** ERROR *** Not all needed soil element commands present - ERROR"), 3);
    EXPECT_EQ(messages.count("*** ERROR ***  in command line"), 2);
    EXPECT_EQ(messages.count("Succes opening a.dat"), 2);
    EXPECT_TRUE(messages.has("Soil commands read with succes"));

    // An unknown component is reported once per set, not at every load evaluation.
    hydro::SOIL_POSTINIT();
    hydro::GET_SOILLOAD();
    hydro::GET_SOILLOAD();
    EXPECT_EQ(messages.count("*** ERROR *** Not known soil spring component - Lateral - ERROR"), 1);
}

// Faults of a data file that exists stop the run with code 1 after naming the file and set,
// and the line where the fault can be placed: a count below 0, a word or a number that is not
// finite for a value, a load that turns infinite in N. A count beyond the file's contents ends
// at the end of the file, not in an allocation of its size.
TEST_F(SoilTest, FaultsOfADataFileStopTheRun) {
    struct Case {
        const char* what;
        const char* text;
        const char* message;  // in a message line or in the stop text
    };
    const Case cases[] = {
        {"no such set", "#1\nlateral\n2 2\n0 1\n0 0 1\n1 0 1\n#70\n", "End of file before soil set 7 was found - ERROR"},
        {"ends after the header", "#7\n", "ends inside set 7 while reading its component"},
        {"ends inside the rows", "#7\nlateral\n3 2\n0 1\n0 0 1\n1 0 1\n", "ends inside set 7"},
        {"a word for a number", "#7\nlateral\n2 2\n0 x\n0 0 1\n1 0 1\n", "\"x\" in line 4 is not a number"},
        {"a real for a count", "#7\nlateral\n2.0 2\n0 1\n0 0 1\n1 0 1\n", "\"2.0\" in line 3 is not a number"},
        {"deflections not ascending", "#7\nlateral\n2 3\n0 0.1 0.1\n0 0 1 2\n1 0 1 2\n",
         "*** ERROR *** In soil data file deflections not ascending: s.dat, set 7"},
        {"rows below 0", "#7\nlateral\n-1 2\n0 1\n",
         "*** ERROR *** Soil data file s.dat, set 7: the number of rows nz=-1 in line 3 is negative"},
        {"deflections below 0", "#7\nlateral\n2 -3\n0 1\n0 0 1\n1 0 1\n",
         "*** ERROR *** Soil data file s.dat, set 7: the number of deflections ndefl=-3 in line 3 is negative"},
        {"a huge count of rows", "#7\nlateral\n2000000000 2\n0 1\n0 0 1\n1 0 1\n", "ends inside set 7"},
        {"a huge count of deflections", "#7\nlateral\n2 2000000000\n0 1\n0 0 1\n1 0 1\n", "ends inside set 7"},
        {"nan for a load", "#7\nlateral\n2 2\n0 1\n0 0 nan\n1 0 1\n", "\"nan\" in line 5 is not a number"},
        {"inf for a depth", "#7\nlateral\n2 2\n0 1\n0 0 1\n-inf 0 1\n", "\"-inf\" in line 6 is not a number"},
        {"a number beyond the range", "#7\nlateral\n2 2\n0 1e999\n0 0 1\n1 0 1\n", "\"1e999\" in line 4 is not a number"},
        {"a load beyond the range in N", "#7\nlateral\n2 2\n0 1\n0 0 1\n1 0 1e306\n",
         "*** ERROR *** Soil data file s.dat, set 7: the load \"1e306\" in line 6 is beyond the range of a number in N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("s.dat", c.text);
        InDir in(dir.dir());
        CapturedMessages messages;
        hydro::soil_input_type input;
        input.datafile = "s.dat";
        input.set_number = 7;
        input.FI.emplace_back();
        try {
            hydro::READ_SOIL_DATA(input);
            ADD_FAILURE() << "the read did not stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_TRUE(messages.has(c.message) || stop.message.find(c.message) != std::string::npos)
                << stop.message;
        }
    }
}

// Sizes below 2 are reported and kept; such a set, and one left empty by a missing file, give
// no load instead of reading outside their tables.
TEST_F(SoilTest, SmallAndEmptySetsGiveNoLoad) {
    ScratchDir dir;
    dir.write("s.dat", "#1\naxial\n1 2\n0 1\n0 0 1\n#2\naxial\n2 1\n0\n0 1\n5 1\n");
    InDir in(dir.dir());
    CapturedMessages messages;
    hydro::soil_input_type input;
    input.datafile = "s.dat";
    for (int set : {1, 2}) {
        input.set_number = set;
        input.FI.emplace_back();
        hydro::READ_SOIL_DATA(input);
    }
    EXPECT_TRUE(messages.has("*** ERROR *** In soil data file number of rows too low: nz=1"));
    EXPECT_TRUE(messages.has("*** ERROR *** In soil data file number of deflections too low: ndefl=1"));
    EXPECT_EQ(input.FI[0].ZLIST.size(), 1u);
    EXPECT_EQ(input.FI[1].ZLIST.size(), 2u);
    for (const auto& set : {input.FI[0], input.FI[1], hydro::soil_set_type{}})
        for (double y : {-0.5, 0.0, 0.5}) EXPECT_EQ(hydro::INTERPOL_TABLE(0.0, y, set), 0.0);
}

// ---- Interpolation ------------------------------------------------------------------------

// Depths 0 and 10 m, deflections 0 and 0.1 m, loads (0, 100) kN/m at 0 m and (0, 300) at 10 m:
// at 5 m the law is 200 kN/m per 0.1 m, i.e. 2e6 N/m per m of deflection, odd, extrapolated
// along the last two columns; the depth range is closed.
TEST_F(SoilTest, BilinearTableWithItsEdges) {
    const auto set =
        table(hydro::soil_component::lateral, {0.0, 10.0}, {0.0, 0.1}, (MatX(2, 2) << 0.0, 1e5, 0.0, 3e5).finished());
    struct Case {
        double z, y, load;
    };
    const Case cases[] = {
        {5.0, 0.05, 1.0e5}, {5.0, -0.05, -1.0e5}, {5.0, 0.2, 4.0e5}, {5.0, 0.0, 0.0},
        {0.0, 0.05, 0.5e5}, {10.0, 0.05, 1.5e5},  {10.0, 0.1, 3.0e5}, {2.5, 0.1, 1.5e5},
        {11.0, 0.05, 0.0},  {-0.1, 0.05, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(hydro::INTERPOL_TABLE(c.z, c.y, set), c.load, 1e-9 * 4e5) << "z " << c.z << " y " << c.y;

    // A layer boundary at the top of a table: two rows at 0 m; the deeper one holds there.
    const auto layered = table(hydro::soil_component::axial, {0.0, 0.0, 10.0}, {0.0, 1.0},
                               (MatX(3, 2) << 0.0, 1.0, 0.0, 2.0, 0.0, 2.0).finished());
    EXPECT_EQ(hydro::INTERPOL_TABLE(0.0, 0.5, layered), 1.0);
}

// ---- Loads --------------------------------------------------------------------------------

// Two sections in reference frames of their own, with a lateral, an axial and a torsion law
// that are linear (k, k_a, k_r), a law whose depth range misses both sections, and a set of an
// unknown component. From time zero they move by d, turn about their own 3-axis by phi and
// move at v and w: the loads are -k (d1, d2) - c k (v1, v2), -k_a d3 - c k_a v3 and
// -k_r phi - c k_r w3 in the current section axes, and nothing at time zero.
TEST_F(SoilTest, SpringAndDashpotLoadsOfTheSections) {
    const double k = 1.0e6, ka = 1.0e7, kr = 2.0e6, c = 0.1;
    auto& model = hydro::hydro_state().SOIL_OBJECT;
    model = std::make_unique<hydro::soil_type>();
    hydro::soil_element_type& e = model->ELM.emplace_back();
    e.INPUT.damping_k_factor = c;
    e.INPUT.FI = {linear(hydro::soil_component::lateral, k), linear(hydro::soil_component::axial, ka),
                  linear(hydro::soil_component::rotation_z, kr),
                  table(hydro::soil_component::lateral, {100.0, 200.0}, {0.0, 1.0},
                        (MatX(2, 2) << 0.0, 1e9, 0.0, 1e9).finished()),
                  linear(hydro::soil_component::unknown, 1e9)};
    e.SEC.resize(2);
    e.SECLINKS.resize(2);
    const Mat3 frames[2] = {Eigen::AngleAxisd(0.7, Vec3(1, 2, 3).normalized()).toRotationMatrix(),
                            Eigen::AngleAxisd(2.5, Vec3(-1, 0, 1).normalized()).toRotationMatrix()};
    for (int i = 0; i < 2; ++i) {
        auto& p = e.SECLINKS[i];
        p.POS = Vec3(1.0, -2.0, 3.0 + 10.0 * i);
        p.TSEC = frames[i];
        p.TSEC_T = frames[i].transpose();
    }
    CapturedMessages messages;
    hydro::SOIL_POSTINIT();
    EXPECT_EQ(e.SEC[1].pos_ref, e.SECLINKS[1].POS);
    EXPECT_NEAR(e.SEC[0].FI_K0[0], k, 1e-6 * k);
    EXPECT_NEAR(e.SEC[0].FI_K0[1], ka, 1e-6 * ka);
    EXPECT_NEAR(e.SEC[0].FI_K0[2], kr, 1e-6 * kr);
    EXPECT_EQ(e.SEC[0].FI_K0[3], 0.0);

    hydro::GET_SOILLOAD();
    for (const auto& p : e.SECLINKS) {
        EXPECT_EQ(p.FDIST, Vec3::Zero());
        EXPECT_EQ(p.MDIST, Vec3::Zero());
    }

    const Vec3 d[2] = {Vec3(0.01, -0.02, 0.003), Vec3(-0.004, 0.0, -0.002)};
    const Vec3 v[2] = {Vec3(0.1, 0.2, -0.3), Vec3(0.0, -0.5, 0.4)};
    const double phi[2] = {0.02, -0.03}, w3[2] = {0.5, -0.2};
    for (int i = 0; i < 2; ++i) {
        auto& p = e.SECLINKS[i];
        p.TSEC = frames[i] * about_3(phi[i]);
        p.TSEC_T = p.TSEC.transpose();
        p.POS += p.TSEC * d[i];
        p.VEL = p.TSEC * v[i];
        p.OMEGA = p.TSEC * Vec3(0.0, 0.0, w3[i]);
    }
    hydro::GET_SOILLOAD();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& p = e.SECLINKS[i];
        const Vec3 f(-k * d[i].x() - c * k * v[i].x(), -k * d[i].y() - c * k * v[i].y(),
                     -ka * d[i].z() - c * ka * v[i].z());
        EXPECT_LT((p.FDIST - f).norm(), 1e-9 * f.norm());
        EXPECT_NEAR(p.MDIST.z(), -kr * phi[i] - c * kr * w3[i], 1e-9 * kr * 0.1);
        EXPECT_EQ(p.MDIST.x(), 0.0);
        EXPECT_EQ(p.MDIST.y(), 0.0);
    }
}

// ---- Sections on a main body ----------------------------------------------------------------

// The pile of tests/models/soil_pile, read and initialised: its 21 sections lie on the centre
// line 1 m apart, from the first c2_def point (global z 0) to the last (z 20), with the section
// 3-axis along the pile; their reference state is the state at time zero, which is free of load.
TEST_F(SoilTest, SectionsAlongTheMainBodyAndTheirReferenceState) {
    ardvane::testing::reset_run_states();
    ScratchDir dir;
    for (const auto& f : std::filesystem::directory_iterator(ARDVANE_TEST_MODELS "/soil_pile"))
        std::filesystem::copy_file(f.path(), dir.dir() / f.path().filename());
    InDir in(dir.dir());
    CapturedMessages messages;  // and the log file closed at the end
    core::READINPUT("pile.vrc");
    core::INITIALIZE();

    const auto& e = hydro::hydro_state().SOIL_OBJECT->ELM.at(0);
    ASSERT_EQ(e.SEC.size(), 21u);
    ASSERT_EQ(e.SECLINKS.size(), 21u);
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(e.SECLINKS[i].ZSEC, i, 1e-12);
        EXPECT_LT((e.SECLINKS[i].R0 - Vec3(0, 0, i)).norm(), 1e-12);
        EXPECT_LT((e.SEC[i].pos_ref - Vec3(0, 0, i)).norm(), 1e-12);
        EXPECT_LT((e.SEC[i].frame_ref.col(2) - Vec3(0, 0, 1)).norm(), 1e-12);
        EXPECT_NEAR(e.SEC[i].FI_K0[0], 1e6, 1e-3);
    }
    for (auto& l : core::core_links().soil_links) loadlink::GENLINK_UPDATE_INPUT(l, false);
    hydro::GET_SOILLOAD();
    for (const auto& p : e.SECLINKS) {
        EXPECT_LT(p.FDIST.norm(), 1e-6);
        EXPECT_LT(p.MDIST.norm(), 1e-6);
    }
    ardvane::testing::reset_run_states();
}
