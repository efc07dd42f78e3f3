// Aerodynamic drag elements: the reader of the `aerodrag` block, the section set-up along a
// main body, the start-up ramp and the quadratic drag law of a section.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "hydro/aerodrag.hpp"
#include "hydro/hydro.hpp"
#include "hydro/main_body_fixture.hpp"
#include "topology/mainbody.hpp"
#include "topology/topologi_typesnvars.hpp"
#include "wind/wind_fixture.hpp"

using namespace ardvane;
using namespace ardvane::hydro;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

constexpr const char* kElementOk = "aerodrag element commands read with succes";
constexpr const char* kElementMissing = "*** ERROR *** Not all needed aerodrag element commands present - error";
constexpr const char* kBlockOk = "Aerodrag commands read with succes";

class AerodragTest : public ardvane::testing::WindTest {
protected:
    void SetUp() override {
        WindTest::SetUp();
        reset_hydro_state();
        topology::reset_topology_state();
    }
    void TearDown() override {
        reset_hydro_state();
        topology::reset_topology_state();
        WindTest::TearDown();
    }
    // Reads `text` (an `aerodrag` block) as the input reader does; returns the first command
    // after the block.
    std::string read(const std::string& text) {
        OpenCommandFile f(dir_.write("drag.vrc", text + "next_command;\nexit;\n"));
        f.next();  // begin aerodrag
        AERODRAG_INPUT(f.mf);
        return f.next().word[1];
    }
    std::deque<aerodrag_element_type>& elements() { return hydro_state().AERODRAG_OBJECT->ELM; }
    // An element of n uniform sections with the table `rows` on a straight main body `name`
    // of the given length along its z axis.
    static aerodrag_element_type uniform_element(const std::string& name, double length, int n,
                                                 std::vector<std::array<double, 3>> rows) {
        ardvane::testing::straight_main_body(name, Vec3(0.0, 0.0, length));
        aerodrag_element_type e;
        e.mbdy_name = name;
        e.INPUT.method = "uniform";
        e.INPUT.N = n;
        e.INPUT.SEC = std::move(rows);
        return e;
    }
    ScratchDir dir_;
};

std::string element(const std::string& lines) {
    return "begin aerodrag_element;\n" + lines + "end aerodrag_element;\n";
}

const std::string kGoodElement = element(
    " mbdy_name tower;\n aerodrag_sections uniform 3;\n nsec 2;\n sec 0 1.0 6;\n sec 80 1.0 4;\n");

}  // namespace

// ---- Reader ------------------------------------------------------------------------------------

TEST_F(AerodragTest, BlockWithTwoElementsIsReadWhole) {
    EXPECT_EQ(read("begin aerodrag;\n" + kGoodElement +
                   element(" body_name nacelle;\n aerodrag_sections uniform 4.5;\n update_states 0;\n"
                           " nsec 1;\n sec 0 0.8 3;\n") +
                   "end aerodrag;\n"),
              "next_command");
    EXPECT_EQ(messages.count(kElementOk), 2);
    EXPECT_TRUE(messages.has(kBlockOk));
    ASSERT_EQ(elements().size(), 2u);
    const aerodrag_element_type& tower = elements()[0];
    EXPECT_EQ(tower.mbdy_name, "tower");
    EXPECT_TRUE(tower.update_states);
    EXPECT_EQ(tower.INPUT.method, "uniform");
    EXPECT_EQ(tower.INPUT.N, 3);
    ASSERT_EQ(tower.INPUT.SEC.size(), 2u);
    EXPECT_EQ(tower.INPUT.SEC[1], (std::array<double, 3>{80.0, 1.0, 4.0}));
    const aerodrag_element_type& nacelle = elements()[1];
    EXPECT_EQ(nacelle.mbdy_name, "nacelle");
    EXPECT_FALSE(nacelle.update_states);
    EXPECT_EQ(nacelle.INPUT.N, 5);  // halves away from zero

    // A second block adds to the first.
    read("begin aerodrag;\n" + kGoodElement + "end aerodrag;\n");
    EXPECT_EQ(elements().size(), 3u);
}

// Fewer rows than `nsec`, or a sentence left out: the element's `end` reports the error.
TEST_F(AerodragTest, IncompleteElementIsReportedAtItsEnd) {
    const char* cases[] = {
        " mbdy_name tower;\n aerodrag_sections uniform 3;\n nsec 3;\n sec 0 1 6;\n sec 80 1 4;\n",
        " aerodrag_sections uniform 3;\n nsec 1;\n sec 0 1 6;\n",
        " mbdy_name tower;\n nsec 1;\n sec 0 1 6;\n",
        " mbdy_name tower;\n aerodrag_sections uniform 3;\n",
    };
    for (const char* lines : cases) {
        SCOPED_TRACE(lines);
        messages.lines.clear();
        EXPECT_EQ(read("begin aerodrag;\n" + element(lines) + "end aerodrag;\n"), "next_command");
        EXPECT_TRUE(messages.has(kElementMissing));
        EXPECT_FALSE(messages.has(kElementOk));
        EXPECT_TRUE(messages.has(kBlockOk));
    }
}

// A line the reader gives up on: its message, the element is passed over to its own `end`
// and gets no sections, and the next element and the block's `end` are read as usual.
TEST_F(AerodragTest, GivingUpOnAnElementKeepsTheBlockInStep) {
    struct Case {
        const char* lines;
        const char* message;
    };
    const Case cases[] = {
        {" mbdy_name tower;\n aerodrag_sections auto 3;\n nsec 1;\n sec 0 1 6;\n", "aerodrag_sections method auto"},
        {" mbdy_name tower;\n sec 0 1 6;\n nsec 1;\n", "ndata not specifyed before data"},
        {" nsec 1;\n sec 0 1 6;\n sec 5 1 6;\n mbdy_name tower;\n", "More input sections rows than specified in nsec"},
        {" nsec 2;\n sec -1 1 6;\n sec 5 1 6;\n", "Z in aerodrag element section 1 <0.0 - Error"},
        {" nsec 2;\n sec 0 1 x;\n sec 5 1 6;\n", "*** ERROR ***"},
        {" aerodrag_sections uniform;\n nsec 1;\n sec 0 1 6;\n", "*** ERROR ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        reset_hydro_state();
        messages.lines.clear();
        const std::string block = "begin aerodrag;\n" + element(c.lines) + kGoodElement + "end aerodrag;\n";
        EXPECT_EQ(read(block), "next_command");
        EXPECT_TRUE(messages.has(c.message));
        EXPECT_EQ(messages.count(kElementOk), 1);
        EXPECT_TRUE(messages.has(kBlockOk));
        ASSERT_EQ(elements().size(), 2u);
        EXPECT_TRUE(elements()[0].INPUT.abandoned);
        EXPECT_EQ(elements()[1].mbdy_name, "tower");
        EXPECT_EQ(elements()[1].INPUT.SEC.size(), 2u);
        AERODRAGELEMENT_INIT(elements()[0]);
        EXPECT_TRUE(elements()[0].SEC.empty());
        EXPECT_TRUE(elements()[0].SECLINKS.empty());
    }
}

// Messages that read on: rows out of order stay stored; fewer than two sections become two;
// an unknown sub-block is passed over whole, its `end` does not close the block.
TEST_F(AerodragTest, ReportsThatReadOn) {
    EXPECT_EQ(read("begin aerodrag;\n begin something;\n  mbdy_name x;\n end something;\n unknown_word 3;\n" +
                   element(" mbdy_name tower;\n aerodrag_sections uniform 1;\n nsec 2;\n sec 0 1 6;\n sec 0 1 4;\n") +
                   "end aerodrag;\n"),
              "next_command");
    EXPECT_TRUE(messages.has("Error in command line 2 "));
    EXPECT_TRUE(messages.has("*** ERROR *** Error in command line 5 "));
    EXPECT_TRUE(messages.has("*** ERROR *** Number of aerodrag sections less than 2 - ERROR"));
    EXPECT_TRUE(messages.has("*** ERROR *** Number of aerodrag sections is set to 2 - continuing"));
    EXPECT_TRUE(messages.has("*** ERROR **** Z in aerodrag element section data not continously increasing - Error"));
    EXPECT_TRUE(messages.has(kElementOk));
    ASSERT_EQ(elements().size(), 1u);
    EXPECT_EQ(elements()[0].INPUT.N, 2);
    EXPECT_EQ(elements()[0].INPUT.SEC.size(), 2u);
}

TEST_F(AerodragTest, EndOfFileInsideTheBlockStops) {
    OpenCommandFile f(dir_.write("drag.vrc", "begin aerodrag;\n" + element(" mbdy_name tower;\n")));
    f.next();
    EXPECT_THROW(AERODRAG_INPUT(f.mf), StopRun);
}

// ---- Set-up ------------------------------------------------------------------------------------

// Five sections on a 20 m main body lie 5 m apart, from its start to its end, on its centre
// line; the diameter and the coefficient follow the rows linearly, beyond the last row too.
TEST_F(AerodragTest, SectionsAreSpacedEvenlyAndInterpolated) {
    aerodrag_element_type e = uniform_element("tower", 20.0, 5, {{0.0, 1.0, 6.0}, {8.0, 1.4, 5.2}, {16.0, 1.0, 4.0}});
    AERODRAGELEMENT_INIT(e);
    ASSERT_EQ(e.SEC.size(), 5u);
    ASSERT_EQ(e.SECLINKS.size(), 5u);
    const double d[] = {6.0, 5.5, 4.9, 4.15, 3.4};
    const double cd[] = {1.0, 1.25, 1.3, 1.05, 0.8};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const auto& link = e.SECLINKS[static_cast<std::size_t>(k)];
        EXPECT_NEAR(link.ZSEC, 5.0 * k, 1e-12);
        EXPECT_NEAR((link.R0 - Vec3(0.0, 0.0, 5.0 * k)).norm(), 0.0, 1e-12);
        EXPECT_NEAR((link.TSEC0.col(2) - Vec3::UnitZ()).norm(), 0.0, 1e-12);
        EXPECT_TRUE(link.TSEC0_T.isApprox(link.TSEC0.transpose()));
        EXPECT_NEAR(e.SEC[static_cast<std::size_t>(k)].d, d[k], 1e-12);
        EXPECT_NEAR(e.SEC[static_cast<std::size_t>(k)].cd, cd[k], 1e-12);
    }
}

// Diameters 1 and -1 at z = 0 and 10: the section at z = 5 gets 0 without a message, each
// section beyond it gets the message and 0. One row with a negative diameter: the same.
TEST_F(AerodragTest, NegativeDiameterBecomesZeroWithAMessage) {
    aerodrag_element_type e = uniform_element("pole", 10.0, 5, {{0.0, 1.0, 1.0}, {10.0, 1.0, -1.0}});
    AERODRAGELEMENT_INIT(e);
    const double d[] = {1.0, 0.5, 0.0, 0.0, 0.0};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(e.SEC[static_cast<std::size_t>(k)].d, d[k], 1e-12) << k;
    EXPECT_EQ(messages.count("*** ERROR *** In aerodrag of pole the diameter is negative at radius "), 2);
    EXPECT_TRUE(messages.has("*** ERROR *** In aerodrag of pole the diameter is negative at radius 7.5"));
    EXPECT_EQ(messages.count("Local diameter is internally set to zero!"), 2);

    messages.lines.clear();
    e.INPUT.SEC = {{0.0, 1.0, -2.0}};
    e.INPUT.N = 2;
    AERODRAGELEMENT_INIT(e);
    EXPECT_EQ(e.SEC[0].d, 0.0);
    EXPECT_EQ(e.SEC[1].d, 0.0);
    EXPECT_EQ(messages.count("Local diameter is internally set to zero!"), 2);
}

TEST_F(AerodragTest, ElementWithoutRowsStopsTheRun) {
    aerodrag_element_type e = uniform_element("pole", 10.0, 3, {});
    try {
        AERODRAGELEMENT_INIT(e);
        FAIL() << "no stop";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_NE(stop.message.find("main body pole"), std::string::npos) << stop.message;
    }
    e.INPUT.SEC = {{0.0, 1.0, 1.0}};
    e.mbdy_name = "nowhere";
    EXPECT_THROW(AERODRAGELEMENT_INIT(e), StopRun);
}

// No wind block: the air has no density; the set-up says so once.
TEST_F(AerodragTest, MissingAirDensityIsReported) {
    hydro_state().AERODRAG_OBJECT = std::make_unique<aerodrag_type>();
    wind().density = 0.0;
    AERODRAG_INIT();
    EXPECT_TRUE(messages.has("Initialization of Aerodrag"));
    EXPECT_EQ(messages.count("*** WARNING *** Aerodrag: the air density is 0"), 1);
}

// ---- Loads -------------------------------------------------------------------------------------

TEST(AerodragRamp, SwitchesOnBetweenFiveAndTenSeconds) {
    const std::pair<double, double> cases[] = {{0.0, 0.0}, {4.99, 0.0}, {5.0, 0.0}, {6.0, std::pow(std::sin(0.1 * std::numbers::pi), 2)},
                                               {7.5, 0.5}, {9.999, 1.0}, {10.0, 1.0}, {1000.0, 1.0}};
    for (const auto& [t, ramp] : cases) EXPECT_NEAR(aerodrag_ramp(t), ramp, 1e-6) << t;
}

// h = 1/2 rho d cd; the relative wind (3, 4, 5) in section axes gives (9 h, 16 h, 0). A section
// moving with the wind, or a wind along the section's axis, carries nothing.
TEST_F(AerodragTest, QuadraticDragInTheSectionPlane) {
    const double rho = 1.225, d = 4.0, cd = 0.6, h = 0.5 * rho * d * cd;
    wind().density = rho;
    mean_wind(10.0, wind::SHEAR_CONSTANT, 0.0);
    init();
    ASSERT_NEAR((at(Vec3(0, 0, -50)) - Vec3(0, 10, 0)).norm(), 0.0, 1e-12);  // along global y

    aerodrag_element_type e;
    e.SEC.resize(1);
    e.SECLINKS.resize(1);
    e.SEC[0].d = d;
    e.SEC[0].cd = cd;
    auto& link = e.SECLINKS[0];
    link.POS = Vec3(0, 0, -50);
    link.MDIST = Vec3(1, 1, 1);
    // Section axes turned about global x by 90 degrees: section z along global y.
    Mat3 along_wind;
    along_wind << 1, 0, 0, 0, 0, 1, 0, -1, 0;
    struct Case {
        Mat3 glo2sec;
        Vec3 vel;
        Vec3 fdrag;
    };
    const Case cases[] = {
        {Mat3::Identity(), Vec3(-3, 6, -5), Vec3(9 * h, 16 * h, 0)},
        {Mat3::Identity(), Vec3(3, 14, 5), Vec3(-9 * h, -16 * h, 0)},
        {Mat3::Identity(), Vec3(0, 10, 0), Vec3::Zero()},
        {along_wind.transpose(), Vec3::Zero(), Vec3::Zero()},
    };
    set_time(30.0);
    for (const Case& c : cases) {
        link.TSEC_T = c.glo2sec;
        link.VEL = c.vel;
        AERODRAGELEMENT_GETLOAD(true, e);
        EXPECT_NEAR((e.SEC[0].fdrag - c.fdrag).norm(), 0.0, 1e-12) << c.vel.transpose();
        EXPECT_NEAR((link.FDIST - c.fdrag).norm(), 0.0, 1e-12);
        EXPECT_EQ(link.MDIST, Vec3::Zero());
        EXPECT_EQ(link.FCONC, Vec3::Zero());
    }

    // Half of it at 7.5 s; later passes of a time step keep the wind of its first pass.
    link.TSEC_T = Mat3::Identity();
    link.VEL = Vec3(-3, 6, -5);
    set_time(7.5);
    AERODRAGELEMENT_GETLOAD(true, e);
    EXPECT_NEAR((link.FDIST - 0.5 * Vec3(9 * h, 16 * h, 0)).norm(), 0.0, 1e-12);
    wind().wsp = 20.0;
    init();
    AERODRAGELEMENT_GETLOAD(false, e);
    EXPECT_NEAR((link.FDIST - 0.5 * Vec3(9 * h, 16 * h, 0)).norm(), 0.0, 1e-12);
    AERODRAGELEMENT_GETLOAD(true, e);
    EXPECT_NEAR(e.SEC[0].wvel.y(), 20.0, 1e-12);
}
