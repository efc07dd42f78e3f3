// Hydrodynamic added mass: the blocks a Morison element adds to its body, from models read and
// initialised in the test process, against the integrals of the added mass per unit length
// along a vertical pile.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>

#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "hydro/hydro.hpp"
#include "sim/residual_pass.hpp"
#include "sim/run_phases.hpp"
#include "support/run_states.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::ScratchDir;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRho = 1025.0;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// tests/models/addedmass/pile.vrc with the changes of a test, read and initialised.
class AddedMassTest : public ::testing::Test {
protected:
    void SetUp() override { ardvane::testing::reset_run_states(); }
    void TearDown() override { ardvane::testing::reset_run_states(); }

    std::string model() const {
        std::ifstream in(ARDVANE_TEST_MODELS "/addedmass/pile.vrc");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void start(const std::string& vrc) {
        std::filesystem::copy_file(ARDVANE_TEST_MODELS "/addedmass/tube.st", dir_.dir() / "tube.st",
                                   std::filesystem::copy_options::overwrite_existing);
        dir_.write("pile.vrc", vrc);
        InDir in(dir_.dir());
        core::READINPUT("pile.vrc");
        core::INITIALIZE();
    }
    static body::body_type& pile() { return core::structure_state().structure.BODY.front(); }
    std::string text(const std::string& name) const {
        std::ifstream in(dir_.dir() / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ScratchDir dir_;
    CapturedMessages messages_;
};

}  // namespace

// The pile (0 to 20 m along body z, all under water) with the added mass per length linear from
// m0 at the top to m1 at the bottom. Rigid-body blocks, r = (0, 0, z):
//   translation  int m dz = 10 (m0 + m1)            (1,1), (2,2); nothing along z: (3,3) = 0
//   rotation     int m z^2 dz = L^3 (m0/3 + (m1 - m0)/4)   (4,4), (5,5); none about z: (6,6) = 0
//   coupling     int m z dz = L^2 (m0/2 + (m1 - m0)/3)     |(1,5)|, |(2,4)|
// With 5 sections they sit on the element nodes (every 5 m); with 4 sections (every 6.67 m) the
// nodes between them take values interpolated towards the next section. The 4-point rule is
// exact for these polynomials. Of the elastic columns, the x translations of nodes 2 to 5 sum
// to the mass of the pile less the share of the clamped node 1 on element 1: the element's
// translation shape functions of its two nodes add up to one and mirror each other, so for a
// uniform mass node 1 takes half of element 1's.
TEST_F(AddedMassTest, RigidBlocksOfASubmergedPile) {
    const double m = kRho * kPi;  // Ca 1 on Aref pi
    ASSERT_NEAR(m, 3220.13, 0.005);
    ASSERT_NEAR(m * 20.0, 64402.6, 0.05);
    ASSERT_NEAR(m * 8000.0 / 3.0, 8587020.0, 1.0);
    ASSERT_NEAR(m * 200.0, 644026.0, 1.0);
    struct Case {
        int sections;
        double aref_bottom;  // at z = 20; pi at z = 0
    };
    for (const Case c : {Case{5, kPi}, Case{4, kPi}, Case{4, 2.0 * kPi}, Case{5, 3.0 * kPi}}) {
        SCOPED_TRACE(::testing::Message() << c.sections << " sections, Aref at the bottom " << c.aref_bottom);
        ardvane::testing::reset_run_states();
        std::string vrc = replaced(model(), "hydrosections uniform 5;",
                                   "hydrosections uniform " + std::to_string(c.sections) + ";");
        std::ostringstream bottom;
        bottom.precision(17);
        bottom << "sec 20 1  0   3.14159265358979 " << c.aref_bottom << " 2";
        start(replaced(vrc, "sec 20 1  0   3.14159265358979 3.14159265358979 2", bottom.str()));

        body::body_type& b = pile();
        ASSERT_TRUE(b.MHYDC.has_value());
        const double L = 20.0, m0 = kRho * kPi, m1 = kRho * c.aref_bottom;
        const double mass = 0.5 * L * (m0 + m1);
        const double second = L * L * L * (m0 / 3.0 + (m1 - m0) / 4.0);
        const double first = L * L * (m0 / 2.0 + (m1 - m0) / 3.0);
        const auto RR = b.MHYDCRR();
        for (int i : {0, 1}) EXPECT_NEAR(RR(i, i), mass, 1e-9 * mass);
        for (int i : {3, 4}) EXPECT_NEAR(RR(i, i), second, 1e-9 * second);
        for (int i : {2, 5}) EXPECT_NEAR(RR(i, i), 0.0, 1e-9 * second);
        EXPECT_NEAR(std::abs(RR(0, 4)), first, 1e-9 * first);
        EXPECT_NEAR(std::abs(RR(1, 3)), first, 1e-9 * first);
        EXPECT_NEAR(RR(0, 4), RR(4, 0), 1e-9 * first);

        if (m1 == m0) {
            double x_columns = 0.0;
            for (int node = 2; node <= 5; ++node) x_columns += b.MHYDCRQ()(0, 6 * (node - 2));
            EXPECT_NEAR(x_columns, m0 * (L - 2.5), 1e-9 * mass);
        }
        EXPECT_TRUE(b.MHYDCQR() == b.MHYDCRQ().transpose());
        // The added mass is exactly symmetric, so that the pile takes the symmetric solve.
        EXPECT_TRUE(*b.MHYDC == b.MHYDC->transpose());
        // The body's first update copied the constant blocks into its current matrix, and
        // turned them with the frame symmetrically.
        ASSERT_TRUE(b.MHYD.has_value());
        EXPECT_TRUE(b.MHYD->bottomRightCorner(b.NQ, b.NQ) == b.MHYDCQQ());
        EXPECT_TRUE(*b.MHYD == b.MHYD->transpose());
        EXPECT_TRUE(body::symmetric_solve(b));
    }
}

// The structure inertia report lists the lateral added mass of the plain pile, 64402.6 kg, to
// the four digits it prints.
TEST_F(AddedMassTest, InertiaReportLine) {
    start(model());
    const std::string report = text("pile_inertia.txt");
    const std::size_t at = report.find("Hydro added mass (lateral) - if defined");
    ASSERT_NE(at, std::string::npos) << report;
    std::istringstream lines(report.substr(at));
    std::string header, name, value;
    std::getline(lines, header);
    lines >> name >> value;
    EXPECT_EQ(name, pile().NAME);
    EXPECT_EQ(value, "0.6440E+05");
}

// A pile from global z -5 to +5 (one element of 10 m, sections at its ends) with the mean water
// level at 0: only its lower half is wet. Ca 2 and an inner area 0.5 give 2 rho (pi + 0.5) per
// length; both end sections carry caax 0.8, but only the wet lower end adds its
// rho 0.5 (pi/6) d^3 caax along the body's z axis.
TEST_F(AddedMassTest, OnlyTheWetPartCounts) {
    std::string vrc = replaced(model(), "node_distribution uniform 5;", "node_distribution uniform 2;");
    vrc = replaced(vrc, "sec 2 0 0 20.0 0;", "sec 2 0 0 10.0 0;");
    vrc = replaced(vrc, "inipos 0 0 0;", "inipos 0 0 -5;");
    vrc = replaced(vrc, "mwl -1;", "mwl 0;");
    vrc = replaced(vrc, "hydrosections uniform 5;", "hydrosections uniform 2;");
    vrc = replaced(vrc, "sec 0  1  0   3.14159265358979 3.14159265358979 2  0  0 0 0 0 0;",
                   "sec 0 2 0 3.14159265358979 3.14159265358979 2 0 0 0.8 0 0.5 0;");
    vrc = replaced(vrc, "sec 20 1  0   3.14159265358979 3.14159265358979 2  0  0 0 0 0 0;",
                   "sec 10 2 0 3.14159265358979 3.14159265358979 2 0 0 0.8 0 0.5 0;");
    vrc = replaced(vrc, "mbdy state pos pile 4 1.0 global", "mbdy state pos pile 1 1.0 global");
    start(vrc);

    const double m = 2.0 * kRho * (kPi + 0.5);
    const double axial = kRho * 0.5 * (kPi / 6.0) * 8.0 * 0.8;
    const auto RR = pile().MHYDCRR();
    EXPECT_NEAR(RR(0, 0), 5.0 * m, 1e-9 * m);
    EXPECT_NEAR(RR(2, 2), axial, 1e-9 * axial);
    EXPECT_NEAR(RR(3, 3), m * (1000.0 - 125.0) / 3.0, 1e-9 * m * 300.0);
    EXPECT_NEAR(std::abs(RR(1, 3)), m * (100.0 - 25.0) / 2.0, 1e-9 * m * 40.0);
}

// A pile wholly above the water adds nothing and gets no added-mass matrices; neither does a
// submerged one whose sections keep their starting motion (update_states 0): they do not
// follow the structure, so the water does not move with it.
TEST_F(AddedMassTest, DryOrFrozenPileGetsNoMatrices) {
    for (const auto& [from, to] : {std::pair{"mwl -1;", "mwl 30;"}, std::pair{"update_states 1;", "update_states 0;"}}) {
        SCOPED_TRACE(to);
        ardvane::testing::reset_run_states();
        start(replaced(model(), from, to));
        EXPECT_FALSE(pile().MHYDC.has_value());
        EXPECT_FALSE(pile().MHYD.has_value());
    }
}

// A link whose stretch ends in another body or element than it began in stops the run; the
// body is tested first.
TEST_F(AddedMassTest, InconsistentLinkStops) {
    start(model());
    auto& hydro = *hydro::hydro_state().HYDRO_OBJECT;
    const loadlink::genlink_type good = core::core_links().hydro_links.at(0);
    // The node at 10 m, where elements 2 and 3 meet.
    int node = -1;
    for (const auto& p : good.PTS)
        if (p.PSTRC >= 0 && std::abs(p.ZREL - 0.5) < 1e-9) node = p.PSTRC;
    ASSERT_GE(node, 0);
    body::body_type other;
    struct Case {
        bool body, element;
        const char* message;
    } cases[] = {{true, true, "*** ERROR *** in hydroload_addedmass: body mismatch"},
                 {false, true, "*** ERROR *** in hydroload_addedmass: element mismatch"}};
    for (const Case& c : cases) {
        loadlink::genlink_type link = good;
        auto& N = link.NODE[static_cast<std::size_t>(node)];
        if (c.body) N.SBODY_PREV = &other;
        if (c.element) N.SELEM_PREV = N.SELEM;
        try {
            hydro::HYDROLOAD_ADDEDMASS_INIT(link, hydro.ELM.front(), hydro.WATER);
            ADD_FAILURE() << "no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_EQ(stop.message, c.message);
        }
    }
}
