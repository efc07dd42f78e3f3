// The `aero` block and the ae and pc blade-data files.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "aero/ae_pc_files.hpp"
#include "aero/aero.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"

using namespace ardvane;
using namespace ardvane::aero;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

// The mandatory commands of a three-bladed rotor.
const std::string kComplete =
    "nblades 3;\nae_filename a.ae;\npc_filename a.pc;\ninduction_method 0;\ntiploss_method 0;\n"
    "aerocalc_method 1;\nae_sets 1 1 1;\nhub_vec shaft -3;\n";

// Reads one `aero` block body (the lines after its `begin`) and returns the first command after it.
std::string read_aero(const ScratchDir& dir, const std::string& body) {
    OpenCommandFile file(dir.write("aero.vrc", body + "after;\n"));
    AEROINPUT(file.mf);
    return file.next().word[1];
}

}  // namespace

// Each case: lines of one block and what it leaves in the aero input.
TEST(AeroInput, BlockCases) {
    core::GLOBAL_VARS_INIT();
    struct Case {
        std::string body;
        std::function<void(const aero_input_type&, const CapturedMessages&)> check;
    };
    const std::string links = "link 1 mbdy_c2_def b1;\nlink 2 mbdy_c2_def b2;\nlink 3 mbdy_c2_def b3;\n";
    const Case cases[] = {
        {kComplete + "aerosections 30;\n" + links + "end aero;\n",
         [](const aero_input_type& in, const CapturedMessages& m) {
             ASSERT_TRUE(in.DISTRIBUTION);
             EXPECT_EQ(in.DISTRIBUTION->TYPE, "default");
             EXPECT_EQ(in.DISTRIBUTION->NUMBER, 30);
             EXPECT_TRUE(m.has("Aerodynamic commands read with succes"));
             EXPECT_EQ(in.BLADE_INPUT[1].LINK_NAME, "b2");
             EXPECT_EQ(in.NAME, "");
         }},
        {kComplete + "aero_distribution ae_file 1;\n" + links + "end aero;\n",
         [](const aero_input_type& in, const CapturedMessages&) {
             EXPECT_EQ(in.DISTRIBUTION->TYPE, "ae_file");
             EXPECT_EQ(in.DISTRIBUTION->NUMBER, 1);
         }},
        {"aerosections 29.5;\nend aero;\n",
         [](const aero_input_type& in, const CapturedMessages& m) {
             EXPECT_EQ(in.DISTRIBUTION->NUMBER, 30);
             EXPECT_TRUE(m.has("*** ERROR *** Not all needed aerodynamic commands present - error"));
         }},
        {"aerosections -2.5;\nnblades 3.9;\nend aero;\n",
         [](const aero_input_type& in, const CapturedMessages&) {
             EXPECT_EQ(in.DISTRIBUTION->NUMBER, -3);
             EXPECT_EQ(in.NBLADES, 3);
             EXPECT_EQ(in.BLADE_INPUT.size(), 3u);
         }},
        {"hub_vec shaft -3;\nend aero;\n",
         [](const aero_input_type& in, const CapturedMessages&) {
             EXPECT_EQ(in.HUB_MBDY_NAME, "shaft");
             EXPECT_EQ(in.HUB_AXIS, -3);
             EXPECT_EQ(in.HUB_NODE, 0);
         }},
        {"hub_vec shaft -3 2;\nend aero;\n",
         [](const aero_input_type& in, const CapturedMessages&) { EXPECT_EQ(in.HUB_NODE, 2); }},
        {"hub_vec shaft -3 2;\nhub_vec shaft -3 last;\nend aero;\n",
         [](const aero_input_type& in, const CapturedMessages&) { EXPECT_EQ(in.HUB_NODE, 0); }},
        // Two links of blade 1 count as two: the block is complete though blade 3 has none.
        // A blade on its blade_c2_def curve is carried by the main body named after it, by
        // default by one named blade_c2_def.
        {kComplete + "aerosections 4;\nlink 1 mbdy_c2_def b1;\nlink 1 mbdy_c2_def b1;\nlink 2 blade_c2_def;\n"
                     "end aero;\n",
         [](const aero_input_type& in, const CapturedMessages& m) {
             EXPECT_TRUE(m.has("Aerodynamic commands read with succes"));
             EXPECT_EQ(in.BLADE_INPUT[0].CARRIER, "b1");
             EXPECT_EQ(in.BLADE_INPUT[1].LINK_NAME, "blade_c2_def");
             EXPECT_EQ(in.BLADE_INPUT[1].CARRIER, "blade_c2_def");
             EXPECT_EQ(in.BLADE_INPUT[2].LINK_NAME, "");
         }},
        {kComplete + "aerosections 4;\nlink 1 blade_c2_def b1;\nlink 2 blade_c2_def b2;\nlink 3 mbdy_c2_def b3;\n"
                     "end aero;\n",
         [](const aero_input_type& in, const CapturedMessages&) {
             EXPECT_EQ(in.BLADE_INPUT[1].LINK_NAME, "blade_c2_def");
             EXPECT_EQ(in.BLADE_INPUT[1].CARRIER, "b2");
         }},
        {"aerosections 30;\naero_distribution ae_file 1;\naerosections 5;\nend aero;\n",
         [](const aero_input_type& in, const CapturedMessages& m) {
             EXPECT_EQ(m.count("*** ERROR *** In aero, aero distribution type defined more than once"), 2);
             EXPECT_EQ(m.count("              First definition will be used"), 2);
             EXPECT_EQ(in.DISTRIBUTION->TYPE, "default");
             EXPECT_EQ(in.DISTRIBUTION->NUMBER, 30);
         }},
        {"ae_sets 1 2;\nnblades 2;\nlink 3 mbdy_c2_def b;\nlink 1 c2_def b;\nend aero;\n",
         [](const aero_input_type& in, const CapturedMessages& m) {
             EXPECT_TRUE(m.has("*** ERROR *** In aero, ae_sets called before nblades is defined - error"));
             EXPECT_TRUE(m.has("*** ERROR *** In aero, link blade number 3 larger than nblades - error"));
             EXPECT_TRUE(m.has("*** ERROR *** In aero, link command not understood - error"));
             EXPECT_EQ(in.BLADE_INPUT[0].AE_SET, 0);
         }},
        // An unknown distribution type is reported and counts as not given.
        {"aero_distribution chebyshev 3;\naerosections 7;\nend aero;\n",
         [](const aero_input_type& in, const CapturedMessages& m) {
             EXPECT_TRUE(m.has("chebyshev"));
             EXPECT_EQ(in.DISTRIBUTION->TYPE, "default");
             EXPECT_EQ(in.DISTRIBUTION->NUMBER, 7);
         }},
        // Any `end` line ends the block.
        {"name r1;\nend whatever;\n",
         [](const aero_input_type& in, const CapturedMessages&) { EXPECT_EQ(in.NAME, "r1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        reset_aero_state();
        ScratchDir dir;
        CapturedMessages messages;
        EXPECT_EQ(read_aero(dir, c.body), "after");
        ASSERT_EQ(aero_state().AEINPS_GL->AEINP.size(), 1u);
        c.check(aero_state().AEINPS_GL->AEINP[0], messages);
    }
}

// Sub-blocks: induction sub-blocks are passed over whole with a warning, an unknown one is
// passed over whole too, and the Øye parameters are read in degrees; a number that cannot be
// read gives up the rest of the block, which is still passed over to its own `end`.
TEST(AeroInput, SubBlocksAndFaults) {
    core::GLOBAL_VARS_INIT();
    reset_aero_state();
    ScratchDir dir;
    {
        CapturedMessages messages;
        EXPECT_EQ(read_aero(dir, kComplete + "aerosections 4;\nlink 1 mbdy_c2_def b;\nlink 2 mbdy_c2_def b;\n"
                                             "link 3 mbdy_c2_def b;\nbegin bemwake_method;\nnazi 32;\n"
                                             "end bemwake_method;\nbegin mystery;\nfoo 1;\nend mystery;\n"
                                             "begin dynstall_so;\nalfs 40;\ntaufak 8;\nend dynstall_so;\nend aero;\n"),
                  "after");
        EXPECT_TRUE(messages.has("dynamic inflow commands read with succes"));
        EXPECT_EQ(messages.count("*** ERROR *** Error in command line"), 1);
        EXPECT_TRUE(messages.has("Aerodynamic commands read with succes"));
        const auto& in = aero_state().AEINPS_GL->AEINP.back();
        EXPECT_EQ(in.NAZI, 32);
        ASSERT_TRUE(in.DSSO_INPUT);
        EXPECT_NEAR(in.DSSO_INPUT->ALFS, 0.6981317, 1e-7);
        EXPECT_EQ(in.DSSO_INPUT->ALRUND, 0.6981);
        EXPECT_EQ(in.DSSO_INPUT->TAUFAK, 8.0);
        EXPECT_EQ(in.DSSO_INPUT->DCLDA, 6.283);
    }
    {
        CapturedMessages messages;
        EXPECT_EQ(read_aero(dir, "induction_method one;\nbegin dynstall_so;\nend dynstall_so;\nname x;\nend aero;\n"),
                  "after");
        EXPECT_TRUE(messages.has("*** ERROR *** Error in command line"));
        EXPECT_FALSE(messages.has("Not all needed"));
        EXPECT_EQ(aero_state().AEINPS_GL->AEINP.back().NAME, "");
    }
    // Entries are kept in block order; the lookups find the first of equal names.
    CapturedMessages messages;
    read_aero(dir, "name r1;\nnblades 2;\nend aero;\n");
    const auto& rotors = aero_state().ROTORS_GL->ROTOR;
    ASSERT_EQ(rotors.size(), 3u);
    ASSERT_EQ(aero_state().AEINPS_GL->AEINP.size(), 3u);
    EXPECT_EQ(rotors[2].NBLADES, 2);
    EXPECT_EQ(GET_ROTOR("r1"), &rotors[2]);
    EXPECT_EQ(GET_AEINP(""), &aero_state().AEINPS_GL->AEINP[0]);
    EXPECT_EQ(GET_ROTOR("r9"), nullptr);
    EXPECT_TRUE(messages.has("*** ERROR *** Aero rotor r9 not found"));
}

// A command file that ends inside the block or one of its sub-blocks stops the run.
TEST(AeroInput, EndOfFileInsideTheBlockStops) {
    core::GLOBAL_VARS_INIT();
    for (const std::string& body : {std::string("nblades 3;\n"), std::string("begin dynstall_so;\ndclda 6;\n"), std::string("begin dynstall_mhh;\na1 0.2;\n"),
                                    std::string("begin bemwake_method;\n")}) {
        SCOPED_TRACE(body);
        reset_aero_state();
        ScratchDir dir;
        CapturedMessages messages;
        OpenCommandFile file(dir.write("aero.vrc", body));
        try {
            AEROINPUT(file.mf);
            ADD_FAILURE() << "no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
        }
    }
}

TEST(AeFile, ColumnsRowsAndNormalisation) {
    ScratchDir dir;
    CapturedMessages messages;
    // Set 1: four columns (a comment after the first row); set 2: five columns, with an empty
    // line after its header that must not shift its rows; set 3: a single row.
    const std::string text =
        "3  sets\n"
        "1 3\n0.0 1.5 100 1 root\n30.0 1.2 50 1\n60.0 0.8 24 2\n"
        "2 2\n\n0.0 1.5 100 1 2\n40 1 30 1 1\n"
        "3 1\n25 1 30 1\n";
    ae_data_type ae;
    READ_AE_DATA_FROM_FILE(ae, dir.write("b.ae", text));
    EXPECT_FALSE(messages.has("ERROR"));
    EXPECT_EQ(messages.count("In reading of ae_file, column for dyn. stall choice found and used"), 1);
    ASSERT_EQ(ae.NSET, 3);
    ASSERT_EQ(ae.SET.size(), 3u);
    const auto& s1 = ae.SET[0];
    EXPECT_TRUE(s1.complete);
    EXPECT_FALSE(s1.STALL_MODEL);
    EXPECT_EQ(s1.RADIUS, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(s1.TIP_RADIUS, 60.0);
    EXPECT_EQ(s1.THICKNESS[2], 24.0f);
    EXPECT_EQ(s1.PC_SET, (std::vector<int>{1, 1, 2}));
    const auto& s2 = ae.SET[1];
    ASSERT_TRUE(s2.STALL_MODEL);
    EXPECT_EQ(*s2.STALL_MODEL, (std::vector<int>{2, 1}));
    EXPECT_EQ(s2.CHORD, (std::vector<float>{1.5f, 1.0f}));
    EXPECT_EQ(ae.SET[2].RADIUS, (std::vector<float>{1.0f}));
}

TEST(AeFile, ReadErrorsAndMissingFiles) {
    struct Case {
        std::string text;
        bool error;
        std::size_t complete;  // complete sets
    };
    const Case cases[] = {
        {"0\n", false, 0},
        {"1\n1.0 2\n0 1 20 1\n60 1 20 1\n", true, 0},   // set number written as a real
        {"1\n1 2\n0 1 20\n60 1 20 1\n", true, 0},       // first row of three values
        {"1\n1 0\n0 1 20 1\n", true, 0},                // no rows
        {"2\n1 2\n0 1 20 1\n60 1 20 1\n2 2\n0 1 20 1\n", true, 1},  // file ends in set 2
        {"1\n1 2\n0 1 20 1 2\n60 1 20 1\n", true, 0},   // five-column set, row 2 has four
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchDir dir;
        CapturedMessages messages;
        ae_data_type ae;
        READ_AE_DATA_FROM_FILE(ae, dir.write("b.ae", c.text));
        EXPECT_EQ(messages.has("*** ERROR *** Error during read of AE file"), c.error);
        std::size_t complete = 0;
        for (const auto& s : ae.SET) complete += s.complete;
        EXPECT_EQ(complete, c.complete);
    }
    ScratchDir dir;
    CapturedMessages messages;
    ae_data_type ae;
    pc_data_type pc;
    READ_AE_DATA_FROM_FILE(ae, dir.path("none.ae"));
    READ_PC_DATA_FROM_FILE(pc, dir.path("none.pc"));
    EXPECT_TRUE(messages.has("*** ERROR *** Error opening AE data file " + dir.path("none.ae")));
    EXPECT_TRUE(messages.has("Error opening PC data file " + dir.path("none.pc")));
    EXPECT_TRUE(ae.SET.empty() && pc.SET.empty());
}

TEST(PcFile, TablesInRadians) {
    core::GLOBAL_VARS_INIT();
    ScratchDir dir;
    CapturedMessages messages;
    const std::string text =
        "2\n"
        "2\n1.0 3 24.1 first\n-180 0 0.5 0\n0 0.4 0.01 -0.1\n180 0 0.5 0\n"
        "2 2 100\n-180 0 0.6 0\n180 0 0.6 0\n"
        "1\n1 2 100\n-180 0 1 0\n180 0 1 0\n";
    pc_data_type pc;
    READ_PC_DATA_FROM_FILE(pc, dir.write("b.pc", text));
    EXPECT_FALSE(messages.has("ERROR"));
    ASSERT_EQ(pc.SET.size(), 2u);
    ASSERT_EQ(pc.SET[0].SECTION.size(), 2u);
    const auto& t = pc.SET[0].SECTION[0];
    EXPECT_EQ(t.THICKNESS, 24.1f);
    EXPECT_EQ(static_cast<double>(t.ALFA[2]), 3.1415927410125732);
    EXPECT_EQ(t.ALFA[1], 0.0f);
    EXPECT_EQ(t.CM[1], -0.1f);
    EXPECT_TRUE(pc.SET[1].complete);

    // A table cut short leaves its set incomplete.
    pc_data_type cut;
    READ_PC_DATA_FROM_FILE(cut, dir.write("c.pc", "1\n1\n1 3 24\n-180 0 0 0\n"));
    EXPECT_TRUE(messages.has("*** ERROR *** Error during read of PC file"));
    ASSERT_EQ(cut.SET.size(), 1u);
    EXPECT_FALSE(cut.SET[0].complete);
}
