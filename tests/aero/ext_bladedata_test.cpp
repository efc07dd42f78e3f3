// Blade data from an external blade-data library (tests/aero/bladelib.c): the readers, a rotor
// built from the library against the same data in ae and pc files, and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "aero/ext_bladedata.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"
#include "rotor_fixture.hpp"

using namespace ardvane;
using namespace ardvane::aero;
using ardvane::testing::CapturedMessages;

namespace {

constexpr double kPi = 3.141592653589793;

ext_data_library_type library(const char* file) {
    ext_data_library_type lib;
    lib.FILENAME = file;
    return lib;
}

}  // namespace

// The four readers copy the library's tables through the descriptor's strides and bounds.
TEST(BladeDataLibrary, Readers) {
    core::GLOBAL_VARS_INIT();
    CapturedMessages m;
    ext_data_library_type lib = library(BLADELIB);
    OPEN_DLL(lib);
    OPEN_DLL(lib);
    EXPECT_EQ(m.count("External DLL " + std::string(BLADELIB) + " is attempted to open"), 1);
    EXPECT_EQ(m.count("Succes opening external DLL " + std::string(BLADELIB)), 1);

    pc_data_type pc;
    READ_PC_DATA_FROM_EXTDLL(lib, pc);
    ASSERT_EQ(pc.NSET, 1);
    ASSERT_EQ(pc.SET[0].NTABLES, 2);
    const pc_table_type& t = pc.SET[0].SECTION[0];
    EXPECT_EQ(t.THICKNESS, 20.0f);
    ASSERT_EQ(t.NROWS, 3);
    EXPECT_EQ(t.ALFA[0], static_cast<float>(-180 * 0.017453292519943295));
    EXPECT_EQ(t.ALFA[1], 0.0f);
    EXPECT_EQ(t.CL[1], 0.5f);
    EXPECT_EQ(t.CD[1], 0.015625f);
    EXPECT_EQ(t.CM[1], -0.125f);
    EXPECT_EQ(pc.SET[0].SECTION[1].THICKNESS, 100.0f);

    ae_data_type ae;
    READ_AE_DATA_FROM_EXTDLL(lib, ae);
    ASSERT_EQ(ae.NSET, 1);
    const ae_set_type& s = ae.SET[0];
    ASSERT_EQ(s.NROWS, 4);
    EXPECT_EQ(s.TIP_RADIUS, 60.0);
    EXPECT_EQ(s.RADIUS[1], static_cast<float>(15.0 / 60.0));
    EXPECT_EQ(s.RADIUS[3], 1.0f);
    EXPECT_EQ(s.CHORD[1], 2.5f);
    EXPECT_EQ(s.THICKNESS[2], 40.0f);
    EXPECT_EQ(s.PC_SET, (std::vector<int>{1, 1, 1, 1}));  // 1.25 rounds to 1
    EXPECT_FALSE(s.STALL_MODEL);

    topology::c2def_input_type c2;
    C2_DEF_INPUT_EXTDLL(lib, c2);
    ASSERT_EQ(c2.NSEC, 4);
    EXPECT_TRUE(c2.complete);
    EXPECT_EQ(c2.SEC[3].X, 0.5);
    EXPECT_EQ(c2.SEC[2].Z, 40.0);
    EXPECT_DOUBLE_EQ(c2.SEC[1].TWIST, kPi / 2);
    EXPECT_DOUBLE_EQ(c2.SEC[3].TWIST, -kPi / 6);

    topology::timoschenko_input_type st;
    TIMOSCHENKO_INPUT_EXTDLL(lib, st);
    ASSERT_EQ(st.NSEC, 3);
    EXPECT_EQ(st.ZMAX, 60.0);
    EXPECT_EQ(st.ROW[1][0], 0.5);
    EXPECT_EQ(st.ROW[2][0], 1.0);
    EXPECT_EQ(st.ROW[1][1], 202.0);
    EXPECT_EQ(st.ROW[2][18], 1903.0);
    EXPECT_DOUBLE_EQ(st.ROW[1][16], kPi / 2);
    EXPECT_EQ(st.ROW[1][19], 0.0);  // beyond the 19 columns: defaults
    CLOSE_DLL(lib);
    EXPECT_FALSE(lib.OPEN);
}

// A missing procedure is reported and leaves its record as created; a missing library is
// reported once and then by every reader; nothing stops the run.
TEST(BladeDataLibrary, MissingProcedureOrLibrary) {
    core::GLOBAL_VARS_INIT();
    CapturedMessages m;
    ext_data_library_type partial = library(BLADELIB_PARTIAL);
    OPEN_DLL(partial);
    ae_data_type ae;
    READ_AE_DATA_FROM_EXTDLL(partial, ae);
    EXPECT_TRUE(m.has("*** ERROR *** The DLL subroutine getaedata_set could not be loaded - error!"));
    EXPECT_EQ(ae.NSET, 0);
    EXPECT_TRUE(ae.SET.empty());

    ext_data_library_type missing = library("no_such_bladelib.dll");
    OPEN_DLL(missing);
    EXPECT_TRUE(m.has("*** ERROR *** \" no_such_bladelib.dll could not be loaded - error!"));
    EXPECT_FALSE(missing.OPEN);
    pc_data_type pc;
    READ_PC_DATA_FROM_EXTDLL(missing, pc);
    topology::c2def_input_type c2;
    C2_DEF_INPUT_EXTDLL(missing, c2);
    EXPECT_TRUE(m.has("*** ERROR *** The DLL subroutine getpcdata_nset could not be loaded - error!"));
    EXPECT_TRUE(m.has("*** ERROR *** The DLL subroutine blade_c2def could not be loaded - error!"));
    EXPECT_EQ(pc.NSET, 0);
    EXPECT_EQ(c2.NSEC, 0);
    EXPECT_FALSE(c2.complete);
}

// Beam-section positions that do not increase up to a last one above zero cannot be turned
// into fractions of the curve: the run stops naming the library, as for a section file.
TEST(BladeDataLibrary, BeamSectionPositionsMustIncrease) {
    core::GLOBAL_VARS_INIT();
    CapturedMessages m;
    ext_data_library_type partial = library(BLADELIB_PARTIAL);
    OPEN_DLL(partial);
    topology::timoschenko_input_type st;
    try {
        TIMOSCHENKO_INPUT_EXTDLL(partial, st);
        ADD_FAILURE() << "a table whose positions turn back was accepted";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_NE(stop.message.find("Z not continously increasing"), std::string::npos);
        EXPECT_NE(stop.message.find(BLADELIB_PARTIAL), std::string::npos);
    }
    CLOSE_DLL(partial);
}

// A rotor whose blade data come from the library builds, bit for bit, the profile tables of
// the same data written as ae and pc files; the library is opened once for both readers.
TEST(BladeDataLibrary, RotorEqualsTheSameDataFromFiles) {
    const std::string pc =
        "1\n2\n1 3 20\n-180 0 0.25 0\n0 0.5 0.015625 -0.125\n180 0 0.25 0\n"
        "2 3 100\n-180 0 0.5 0\n0 0 0.5 0\n180 0 0.5 0\n";
    const std::string ae = "1\n1 4\n0 3 100 1\n15 2.5 60 1\n30 2 40 1\n60 1 20 1\n";
    CapturedMessages m;
    ardvane::testing::RotorFixture files;
    files.straight("b", 60.0);
    files.blades({"b", "b"}, ae, pc);
    files.input.DISTRIBUTION->NUMBER = 7;
    files.init();

    ardvane::testing::RotorFixture lib;
    lib.straight("b", 60.0);
    lib.blades({"b", "b"}, ae, pc, 2);  // the library's one set replaces ae set 2
    lib.input.DISTRIBUTION->NUMBER = 7;
    lib.input.EXTDLL = std::make_shared<ext_data_library_type>(library(BLADELIB));
    lib.init();
    EXPECT_EQ(m.count("is attempted to open"), 1);
    EXPECT_EQ(lib.input.BLADE_INPUT[1].AE_SET, 1);
    for (int b = 0; b < 2; ++b)
        for (int j = 0; j < 7; ++j) {
            const profile_table_type& x = *files.rotor.BLADE[b].SEC[j].PROFDATA;
            const profile_table_type& y = *lib.rotor.BLADE[b].SEC[j].PROFDATA;
            EXPECT_EQ(x.CHORD, y.CHORD);
            EXPECT_EQ(x.THICKNESS, y.THICKNESS);
            EXPECT_EQ(x.CL, y.CL);
            EXPECT_EQ(x.CD, y.CD);
            EXPECT_EQ(x.CM, y.CM);
        }
}

// A main body with `external_bladedata_dll` takes its centre line and beam-section set from
// the library.
TEST(BladeDataLibrary, MainBody) {
    core::GLOBAL_VARS_INIT();
    CapturedMessages m;
    topology::mainbody_type mb;
    MAINBODY_EXTDLL_INPUT(mb, BLADELIB);
    ASSERT_TRUE(mb.EXTDLL);
    EXPECT_TRUE(mb.EXTDLL->OPEN);
    ASSERT_TRUE(mb.C2DEF_INPUT);
    EXPECT_TRUE(mb.C2DEF_INPUT->complete);
    ASSERT_TRUE(mb.TIMOSCHENKO_INPUT);
    EXPECT_EQ(mb.TIMOSCHENKO_INPUT->NSEC, 3);
}

// A layout without rows has no tip radius: it is reported naming the library, and the rotor
// initialisation refuses the rotor instead of building blades from nothing.
TEST(BladeDataLibrary, LayoutWithoutRowsIsRefused) {
    CapturedMessages m;
    ardvane::testing::RotorFixture f;
    f.straight("b", 60.0);
    f.blades({"b"}, ardvane::testing::constant_ae(60, 1), ardvane::testing::constant_pc(0.5, 0.01, 0));
    f.input.EXTDLL = std::make_shared<ext_data_library_type>(library(BLADELIB_EMPTY));
    try {
        f.init();
        ADD_FAILURE() << "the rotor was built";
    } catch (const StopRun& s) {
        EXPECT_EQ(s.code, 1);
        EXPECT_NE(s.message.find("ae set 1 of external DLL " + std::string(BLADELIB_EMPTY)), std::string::npos) << s.message;
    }
    EXPECT_TRUE(m.has("*** ERROR *** The blade layout of external DLL " + std::string(BLADELIB_EMPTY) + " has no rows"));
}

// The main-body reader hands `external_bladedata_dll` (library name in word 4) to the
// registered reader.
TEST(BladeDataLibrary, MainBodyBlock) {
    core::GLOBAL_VARS_INIT();
    CapturedMessages m;
    ardvane::testing::ScratchDir dir;
    auto& reader = topology::external_blade_data_reader();
    const auto saved = reader;
    reader = MAINBODY_EXTDLL_INPUT;
    // The input folds names to lower case and cuts them at blanks, so the library is named
    // through a link in the scratch folder, not by the clone's own path.
    std::filesystem::create_symlink(BLADELIB, dir.dir() / "bladelib.so");
    const std::string lib = dir.path("bladelib.so");
    ardvane::testing::OpenCommandFile file(dir.write(
        "mb.vrc", "name blade ;\nexternal_bladedata_dll 1 1 " + lib + " ;\nend main_body ;\nafter ;\n"));
    topology::mainbody_type mb;
    topology::TOPOLOGI_MAIN_BODY_INPUT(file.mf, mb);
    reader = saved;
    EXPECT_EQ(file.next().word[1], "after");
    ASSERT_TRUE(mb.C2DEF_INPUT);
    EXPECT_EQ(mb.C2DEF_INPUT->NSEC, 4);
    ASSERT_TRUE(mb.TIMOSCHENKO_INPUT);
    EXPECT_EQ(mb.TIMOSCHENKO_INPUT->NSEC, 3);
    EXPECT_TRUE(m.has("Succes opening external DLL " + lib));
}
