// The momentum grid of a rotor: the `bemwake_method` sub-block and its a-CT file, the grid's
// azimuths, radii and cell areas, and the induction state by method.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "aero/aero.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"
#include "induction/induction.hpp"
#include "rigid_rotor.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::RigidRotor;
using ardvane::testing::ScratchDir;

namespace {

constexpr double kPi = 3.141592653589793;

// Reads one sub-block body (the lines after its `begin`) into `input`; returns the first
// word of the next command after the reader returned.
std::string read_bem(const ScratchDir& dir, const std::string& body, aero::aero_input_type& input) {
    OpenCommandFile file(dir.write("bem.vrc", body + "after;\n"));
    induction::GET_INDUCTION_BEM_INPUT(file.mf, input);
    return file.next().word[1];
}

// A two-bladed rigid rotor of the given section radii, its grid placed.
struct PlacedGrid {
    RigidRotor r;
    PlacedGrid(const std::vector<double>& radii, int nazi, std::shared_ptr<induction::a_ct_type> act = nullptr,
               double R = 0.0)
        : r(2, radii, 1.0f, 1.0f, R > 0.0 ? R : radii.back()) {
        r.input.NAZI = nazi;
        r.input.A_CT = std::move(act);
        r.init();
        induction::GET_INDUCTION_BEM_POST_INIT(r.rotor);
    }
    induction::bem_induction_type& bem() { return r.bem(); }
};

std::shared_ptr<induction::a_ct_type> relation(const ScratchDir& dir, const std::string& text) {
    auto act = std::make_shared<induction::a_ct_type>();
    induction::READ_A_CT_FILE(*act, dir.write("act.dat", text));
    return act;
}

}  // namespace

// Each case: a sub-block body and what it leaves in the aero input.
TEST(BemInput, Commands) {
    core::GLOBAL_VARS_INIT();
    ScratchDir dir;
    const std::string act = dir.write("AcT.dat", "2 linear ; comment\n0 0 0.25 0 0\n1.0 0 0.3 0 0\n");
    struct Case {
        std::string body;
        std::function<void(const aero::aero_input_type&, const CapturedMessages&)> check;
    };
    const Case cases[] = {
        {"nazi 2.5;\nuse_mean_average_load;\nend bemwake_method;\n",
         [](const aero::aero_input_type& in, const CapturedMessages& m) {
             EXPECT_EQ(in.NAZI, 3);
             EXPECT_TRUE(in.USE_MEAN_AVERAGE_LOAD);
             EXPECT_FALSE(in.BEM_FW || in.BEM_NW || in.A_CT);
             EXPECT_TRUE(m.has("dynamic inflow commands read with succes"));
         }},
        // The weight comes first; the near wake keeps its defaults (set at initialisation).
        {"fw 0.5 0 -0.4751 0.4101 1.921;\nend bemwake_method;\n",
         [](const aero::aero_input_type& in, const CapturedMessages&) {
             ASSERT_TRUE(in.BEM_FW);
             EXPECT_EQ(in.BEM_FW->WEIGHT, 0.5);
             EXPECT_EQ(in.BEM_FW->POLY, (std::array<double, 4>{0, -0.4751, 0.4101, 1.921}));
             EXPECT_FALSE(in.BEM_NW);
         }},
        // A name in quotes keeps its capitals; the file is read at once.
        {"a-ct-filename '" + act + "';\nend bemwake_method;\n",
         [](const aero::aero_input_type& in, const CapturedMessages& m) {
             ASSERT_TRUE(in.A_CT);
             EXPECT_EQ(in.A_CT->NDATA, 2);
             EXPECT_EQ(in.A_CT->METHOD, "linear");
             EXPECT_EQ(in.A_CT->DATA[1][2], 0.3);
             EXPECT_TRUE(m.has("Succes opening"));
         }},
        // An unknown command is reported and reading goes on.
        {"wibble 3;\nnazi 8;\nend bemwake_method;\n",
         [](const aero::aero_input_type& in, const CapturedMessages& m) {
             EXPECT_TRUE(m.has("*** ERROR *** Error in command line 1 Masterfile name:"));
             EXPECT_EQ(in.NAZI, 8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CapturedMessages messages;
        aero::aero_input_type in;
        EXPECT_EQ(read_bem(dir, c.body, in), "after");
        c.check(in, messages);
    }
}

// A number that cannot be read keeps the old value and passes over the rest of the sub-block,
// so that the aero block reads on after its end. Four numbers to `fw` create no filter.
TEST(BemInput, UnreadableNumbersSkipTheSubBlock) {
    core::GLOBAL_VARS_INIT();
    ScratchDir dir;
    for (const std::string& bad : {std::string("nazi many;\n"), std::string("fw 0.5 0 1 2;\n")}) {
        SCOPED_TRACE(bad);
        CapturedMessages messages;
        aero::aero_input_type in;
        in.NAZI = 4;
        EXPECT_EQ(read_bem(dir, bad + "nazi 12;\nend bemwake_method;\n", in), "after");
        EXPECT_EQ(in.NAZI, 4);
        EXPECT_FALSE(in.BEM_FW);
        EXPECT_TRUE(messages.has("*** ERROR *** Error reading parameters in command line"));
    }
}

// Faults that would leave the rotor without induction stop the run naming the file.
TEST(BemInput, FaultsStop) {
    core::GLOBAL_VARS_INIT();
    ScratchDir dir;
    struct Case {
        std::string body, file, why;
    };
    const Case cases[] = {
        {"nazi -1;\n", "", "nazi -1"},
        {"a-ct-filename 'missing.dat';\n", "", "Error opening a-ct data file"},
        {"", "two linear\n", "line 1"},
        {"", "2 Linear\n0 0 1 0 0\n1 0 1 0 0\n", "\"Linear\""},
        {"", "1 linear\n0 0 1 0 0\n", "at least 2 rows"},
        {"", "3 akima\n0 0 1 0 0\n0.5 0 1 0 0\n", "row 3"},
        {"", "3 akima\n0 0 1 0 0\n0.5 0 1 x 0\n1 0 1 0 0\n", "row 2"},
        {"", "3 linear\n0 0 1 0 0\n0.5 0 1 0 0\n0.5 0 1 0 0\n", "row 3 is not greater"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + c.file);
        CapturedMessages messages;
        aero::aero_input_type in;
        const std::string body =
            c.file.empty() ? c.body : "a-ct-filename '" + dir.write("bad.dat", c.file) + "';\n";
        try {
            read_bem(dir, body + "end bemwake_method;\n", in);
            ADD_FAILURE() << "no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_NE(stop.message.find(c.why), std::string::npos) << stop.message;
        }
    }
}

// Azimuths of a 16-point grid, and the grid sizes of the nazi values.
TEST(BemGrid, Azimuths) {
    PlacedGrid g({2.0, 4.0}, 16);
    const auto& bem = g.bem();
    EXPECT_EQ(bem.AZIMUTH[8], kPi);
    EXPECT_EQ(bem.AZIMUTH_POSITIVE[8], kPi);
    EXPECT_NEAR(bem.AZIMUTH[9], -7 * kPi / 8, 1e-15);
    EXPECT_NEAR(bem.AZIMUTH_POSITIVE[15], 15 * kPi / 8, 1e-15);
    EXPECT_EQ(bem.AZIMUTH[0], 0.0);
    for (auto [nazi, n] : {std::pair{0, 16}, std::pair{3, 3}, std::pair{1, 1}}) {
        PlacedGrid h({2.0, 4.0}, nazi);
        EXPECT_EQ(h.bem().NAZI, n);
        EXPECT_EQ(h.bem().GRID.size(), 2u * n);
    }
    // Without fw and nw the two stages get their defaults, sized by the grid.
    ASSERT_TRUE(g.r.input.BEM_FW && g.r.input.BEM_NW);
    EXPECT_EQ(g.r.input.BEM_FW->WEIGHT, 0.4);
    EXPECT_EQ(g.r.input.BEM_NW->WEIGHT, 0.6);
    EXPECT_EQ(g.r.input.BEM_NW->POLY, (std::array<double, 4>{0, -0.4783, 0.1025, 0.6125}));
    EXPECT_EQ(g.r.input.BEM_FW->TAUFAC.size(), 2u);
}

// Cell areas: half cells at both ends, n times their sum the whole annulus. Radii are the
// distances from the axis in the rotor plane; a section on the axis gets the floor 1e-4.
TEST(BemGrid, RadiiAndAreas) {
    PlacedGrid g({2.0, 4.0}, 16);
    const auto& A = g.bem().AREA;
    ASSERT_EQ(A.size(), 3u);
    EXPECT_NEAR(A[0], 5 * kPi / 16, 1e-13);
    EXPECT_NEAR(A[1], 7 * kPi / 16, 1e-13);
    EXPECT_NEAR(A[2], 12 * kPi, 1e-12);

    PlacedGrid h({0.0, 1.5, 4.0, 7.0, 9.5, 12.0}, 12);
    auto& bem = h.bem();
    double sum = 0.0;
    for (int j = 0; j < bem.NRAD; ++j) sum += bem.AREA[j];
    EXPECT_NEAR(bem.NAZI * sum / bem.AREA[bem.NRAD], 1.0, 1e-12);
    EXPECT_NEAR(bem.AREA[bem.NRAD], kPi * (144.0 - 1.44e-6), 1e-12);
    EXPECT_EQ(bem.RADIUS_ND[0], 9.999999747378752e-5);
    EXPECT_NEAR(bem.RADIUS_ND[2], 4.0 / 12.0, 1e-15);

    // An offset along the axis changes nothing; a second placement keeps the first.
    RigidRotor r(2, {3.0, 6.0}, 1.0f, 1.0f, 6.0);
    r.init();
    for (auto& b : r.rotor.BLADE)
        for (auto& l : b.SECLINKS) l.POS += Vec3(0, 2.5, 0);
    induction::GET_INDUCTION_BEM_POST_INIT(r.rotor);
    EXPECT_NEAR(r.bem().RADIUS_ND[0], 0.5, 1e-15);
    const auto before = r.bem().AREA;
    r.rotor.BLADE[0].SECLINKS[0].POS = Vec3(0, 0, 1.0);
    induction::GET_INDUCTION_BEM_POST_INIT(r.rotor);
    EXPECT_EQ(r.bem().RADIUS_ND[0], 0.5);
    EXPECT_EQ(r.bem().AREA, before);
}

// The a-CT coefficients of the grid: the default cubic, a linear table (extrapolated outside),
// and Akima splines through the rows.
TEST(BemGrid, ACtRelation) {
    ScratchDir dir;
    {
        PlacedGrid g({0.5, 1.0}, 4);
        for (const auto& p : g.bem().GRID) {
            EXPECT_EQ(p.K1, 0.0);
            EXPECT_EQ(p.K2, 0.246);
            EXPECT_EQ(p.K3, 0.0586);
            EXPECT_EQ(p.K4, 0.0883);
        }
    }
    {
        const auto lin = relation(dir, "3 linear\n0 0 0.2 0 0\n0.5 0 0.3 1 0\n1.0 0 0.4 0 0\n");
        PlacedGrid g({0.25 * 20, 0.5 * 20, 1.05 * 20}, 4, lin, 20.0);
        const double want[] = {0.25, 0.3, 0.41};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(g.bem().point(i, j).K2, want[j], 1e-12) << j;
        EXPECT_NEAR(g.bem().point(3, 0).K3, 0.5, 1e-12);
    }
    {
        // Rows at r/R 0.2, 0.4, 0.7, 1: the grid at those radii reproduces them; a straight
        // column stays straight in between.
        const auto ak = relation(dir, "4 akima\n0.2 0.1 0.3 0.5 1\n0.4 0.2 0.3 0.1 2\n0.7 0.35 0.3 0.4 1.5\n"
                                      "1.0 0.5 0.3 0.2 0.5\n");
        PlacedGrid g({4.0, 5.0, 8.0, 14.0, 20.0}, 2, ak);
        const auto& bem = g.bem();
        const int row_of[] = {0, -1, 1, 2, 3};
        for (int j = 0; j < 5; ++j) {
            const auto& p = bem.point(1, j);
            const double x = bem.RADIUS_ND[j];
            EXPECT_NEAR(p.K1, 0.1 + (x - 0.2) / 2, 1e-12) << j;
            EXPECT_NEAR(p.K2, 0.3, 1e-12) << j;
            if (row_of[j] < 0) continue;
            const auto& row = ak->DATA[row_of[j]];
            EXPECT_NEAR(p.K3, row[3], 1e-12) << j;
            EXPECT_NEAR(p.K4, row[4], 1e-12) << j;
        }
    }
}

// Method 0 clears the induced velocities and creates no state; 1 refuses grids it cannot
// serve; other methods stop. Later iterations of a step keep the step's induced velocities.
TEST(BemGrid, StateByMethod) {
    {
        RigidRotor r(2, {2.0, 4.0}, 1.0f, 1.0f, 4.0);
        r.rotor.BLADE[1].SEC[0].V_IND = Vec3(1, 2, 3);
        r.input.INDUCTION_METHOD = 0;
        r.init();
        EXPECT_EQ(r.rotor.BLADE[1].SEC[0].V_IND, Vec3::Zero());
        EXPECT_FALSE(r.rotor.DYN_INDUC);
    }
    struct Bad {
        std::vector<double> blade1, blade2;
        int method;
        std::string why;
    };
    for (const Bad& c : {Bad{{4.0}, {4.0}, 1, "at least 2 sections"}, Bad{{2, 3, 4}, {2, 4}, 1, "blade 2 has 2"},
                         Bad{{2, 4}, {2, 4}, 4, "Induction method 4 of rotor rigid is not 0, 1, 2 or 3"}}) {
        RigidRotor r(2, c.blade1, 1.0f, 1.0f, 4.0);
        r.rotor.BLADE[1].SEC.resize(c.blade2.size());
        r.input.INDUCTION_METHOD = c.method;
        try {
            r.init();
            ADD_FAILURE() << c.why;
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_NE(stop.message.find(c.why), std::string::npos) << stop.message;
        }
    }
    {
        // Method 2 runs its momentum grid from the first step.
        CapturedMessages messages;
        RigidRotor r(2, {1.0, 2.0, 3.0, 4.0}, 1.0f, 1.0f, 4.0);
        r.wind(8.0);
        r.input.INDUCTION_METHOD = 2;
        r.init();
        EXPECT_NO_THROW(r.run(0.0, 1, 0.02));
        EXPECT_TRUE(r.rotor.DYN_INDUC->BEM->PLACED);
    }

    RigidRotor r(2, {2.0, 4.0}, 1.0f, 1.0f, 4.0);
    r.wind(8.0);
    r.omega = 2.0;
    r.init();
    r.run(0.0, 3, 0.02);
    const Vec3 v = r.rotor.BLADE[1].SEC[1].V_IND;
    EXPECT_GT(v.norm(), 0.0);
    r.place(0.07);
    aero::GET_AEROLOAD(r.rotor, r.input, false, false);
    EXPECT_EQ(r.rotor.BLADE[1].SEC[1].V_IND, v);
}
