// Spanwise tables of a rotor at one instant: the block reader, and the table filled from a
// rotor built by hand (two blades of five sections at s = 0, 5, 10, 15, 20 m) and written by
// the table writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "aero/aero.hpp"
#include "aero_output/aero_output.hpp"
#include "aero_output/aero_output_at.hpp"
#include "aero_output_fixture.hpp"
#include "core/stop.hpp"
#include "results/output_at.hpp"

using namespace ardvane;
using namespace ardvane::testing;
using aero_output::AERO_CALC_OUTPUT_AT;
using aero_output::AERO_OUTPUT_AT;

namespace {

constexpr double kDeg = 57.29577951308232;

Mat3 rot_z(double a) {
    Mat3 m;
    m << std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1;
    return m;
}

// Rotor axis along global y with its centre at o = (0, 2, 0); blade 1 points up (global z),
// blade 2 down. Sections sit at 1 + s from the centre; their frames are turned 30 degrees
// about the span. Section i (0-based) of blade b carries alfa 0.1 i rad, lift 10 i N/m and
// the force (100 i, 200, 0) N/m in section axes.
struct TableRotor : HandRotor {
    const Mat3 T = rot_z(30.0 * kPi / 180.0);
    explicit TableRotor(const std::vector<int>& sections = {5, 5}) {
        rotor->NBLADES = input->NBLADES = static_cast<int>(sections.size());
        rotor->HUB.HUBPOS = Vec3(0, 2, 0);
        for (std::size_t b = 0; b < sections.size(); ++b) {
            const double up = b == 0 ? 1.0 : -1.0;
            aero::aero_blade_type& blade = rotor->BLADE.emplace_back();
            input->BLADE_INPUT.push_back({1, "b", "b"});
            blade.NSEC = sections[b];
            blade.SEC.resize(static_cast<std::size_t>(sections[b]));
            blade.SECLINKS.resize(static_cast<std::size_t>(sections[b]));
            blade.BASELINK.BASE_AMAT = Vec3(up, 1, up).asDiagonal();
            blade.BASELINK.BASE_AMAT_T = blade.BASELINK.BASE_AMAT.transpose();
            for (int i = 0; i < sections[b]; ++i) {
                aero::aero_section_type& sec = blade.SEC[static_cast<std::size_t>(i)];
                loadlink::seclink_type& link = blade.SECLINKS[static_cast<std::size_t>(i)];
                sec.S = (b == 0 ? 5.0 : 4.0) * i;
                sec.ALFA = 0.1 * i;
                sec.LIFT = 10.0 * i;
                sec.F = Vec3(100.0 * i, 200.0, 0.0);
                link.R0 = Vec3(0, 0, sec.S);
                link.POS = Vec3(0, 2, up * (1.0 + sec.S));
                link.TSEC = link.TSEC0 = T;
                link.TSEC_T = link.TSEC0_T = T.transpose();
            }
        }
    }
};

core::output_type block_of(const std::vector<std::string>& lines, const std::string& rotor = "") {
    core::output_type b;
    b.FILENAME = "t";
    b.ROTORNAME = rotor;
    for (const std::string& l : lines) {
        core::INC_OUTPUT_SENSOR(b, 1);
        core::words_type w;
        core::GETWORDS2(l, w);
        b.SENSOR.back().WORDS[1] = w.word[1];
        for (int k = 2; k <= w.word_count; ++k) b.SENSOR.back().PARAMS[k - 1] = std::stod(w.word[k]);
    }
    return b;
}

core::output_at_table_type fill(core::output_type& block) {
    core::output_at_table_type t;
    t.NCOL = block.NSENSOR();
    t.STRING.assign(static_cast<std::size_t>(t.NCOL) + 1, std::string());
    AERO_CALC_OUTPUT_AT(block, t);
    return t;
}

}  // namespace

// The reader: quantity words (in any case) with their numbers, vawt lines, the last filename,
// a blank line, an unknown word, the rotor name; a line short of numbers ends the reading and
// leaves the rest of the block to the top-level reader; a block without filename keeps
// "default"; an unreadable time stays 0.
TEST(AeroOutputAt, ReadsTheBlock) {
    ScratchDir dir;
    OutputRun run;
    OpenCommandFile cf(dir.write("at.vrc",
                                 "begin output_at_time aero 2.5 ;\n filename first ;\n rotorname 'Rot1' ;\n"
                                 " secforce 2 1 3 ;\n VREL 1 2 3 ;\n vawt_qt 7 ;\n ;\n bogus 1 ;\n"
                                 " filename second ;\nend output_at_time ;\n"
                                 "begin output_at_time aero x ;\n filename f ;\n position 1 2 ;\n vrel 1 ;\n"
                                 "end output_at_time ;\n"
                                 "begin output_at_time aero 1 ;\n alfa 1 ;\nend output_at_time ;\n"));
    core::output_type a, b, c;
    AERO_OUTPUT_AT(cf.next(), cf.mf, a);
    EXPECT_EQ(a.AT_KIND, "aero");
    EXPECT_EQ(a.AT_TIME, 2.5);
    EXPECT_EQ(a.FILENAME, "second");
    EXPECT_EQ(a.ROTORNAME, "Rot1");
    ASSERT_EQ(a.NSENSOR(), 3);
    struct expect { const char* word; double p1, p2, p3; };
    const expect e[] = {{"secforce", 2, 1, 3}, {"vrel", 1, 0, 0}, {"vawt_qt", 1, 7, 0}};
    for (int i = 0; i < 3; ++i) {
        const core::sensor_type& s = a.SENSOR[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.WORDS[1], e[i].word);
        EXPECT_EQ(s.PARAMS[1], e[i].p1);
        EXPECT_EQ(s.PARAMS[2], e[i].p2);
        EXPECT_EQ(s.PARAMS[3], e[i].p3);
    }
    EXPECT_TRUE(run.has("Command line ignored. Line number: 7 Masterfile name: "));
    EXPECT_TRUE(run.has("*** ERROR *** Error in command line 8"));
    EXPECT_TRUE(run.has("output_at read with succes"));

    AERO_OUTPUT_AT(cf.next(), cf.mf, b);
    EXPECT_EQ(b.AT_TIME, 0.0);
    EXPECT_EQ(b.NSENSOR(), 0);
    EXPECT_TRUE(run.has("*** ERROR *** Not correct number of parameters in command line"));
    EXPECT_TRUE(run.has("*** ERROR *** Error in command line 13"));
    EXPECT_EQ(cf.next().word[1], "vrel");  // back at the top level
    EXPECT_EQ(cf.next().word[1], "end");

    AERO_OUTPUT_AT(cf.next(), cf.mf, c);
    EXPECT_EQ(c.FILENAME, "default");
    EXPECT_EQ(c.NSENSOR(), 1);
    EXPECT_TRUE(run.has("*** ERROR *** Not all needed output_at commands present - error"));
}

// An acceleration column makes the residual pass work out the sections' accelerations.
TEST(AeroOutputAt, AccelerationColumnAsksForSectionAccelerations) {
    ScratchDir dir;
    OutputRun run;
    OpenCommandFile cf(dir.write("at.vrc",
                                 "begin output_at_time aero 1 ;\n filename v ;\n velocity 1 2 3 ;\nend output_at_time ;\n"
                                 "begin output_at_time aero 1 ;\n filename a ;\n acceleration 1 2 3 ;\nend output_at_time ;\n"));
    aero_output::reset_aero_output_state();
    core::output_type v, a;
    AERO_OUTPUT_AT(cf.next(), cf.mf, v);
    ASSERT_EQ(v.NSENSOR(), 1);
    EXPECT_FALSE(aero_output::aero_output_state().section_accelerations);
    AERO_OUTPUT_AT(cf.next(), cf.mf, a);
    ASSERT_EQ(a.NSENSOR(), 1);
    EXPECT_TRUE(aero_output::aero_output_state().section_accelerations);
}

TEST(AeroOutputAt, EndOfInputInsideTheBlockStops) {
    ScratchDir dir;
    OutputRun run;
    OpenCommandFile cf(dir.write("at.vrc", "begin output_at_time aero 1 ;\n filename f ;\n vrel 1 ;\n"));
    core::output_type a;
    const core::words_type begin = cf.next();
    try {
        AERO_OUTPUT_AT(begin, cf.mf, a);
        FAIL() << "no stop";
    } catch (const StopRun& s) {
        EXPECT_EQ(s.code, 1);
    }
}

// Values against the hand-built state: angles in degrees, loads per span as held, section
// forces in kN per metre in the section and global frames, positions absolute or from the
// rotor centre, the span column from the first line's blade, and 9990 without induction.
TEST(AeroOutputAt, ColumnsOfTheHandBuiltRotor) {
    TableRotor tr;
    core::output_type block = block_of({"vrel 2", "alfa 1", "lift 1", "secforce 1 1 1", "secforce 1 1 3",
                                        "position 1 3 3", "position 1 3 2", "position 1 3 4", "position 1 3 1",
                                        "position 2 3 4", "ct_local 1", "tiploss_f 2", "inipos 1 3"});
    const core::output_at_table_type t = fill(block);
    ASSERT_EQ(t.DAT.rows(), 5);
    ASSERT_EQ(t.DAT.cols(), 14);
    const std::vector<std::string> headers = {"Radius_s", "Vrel", "alfa", "L", "Secfrc_Ax", "Secfrc_Gx",
                                              "Pos_G z", "Pos_B z", "pos_RP z", "Pos_L z", "pos_RP z",
                                              "Ct_local", "tiploss_f", "Inipos z"};
    EXPECT_EQ(t.STRING, headers);
    const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    for (int i = 0; i < 5; ++i) {
        const double s = 5.0 * i;
        EXPECT_EQ(t.DAT(i, 0), 4.0 * i);  // blade 2's span positions
        EXPECT_NEAR(t.DAT(i, 2), 0.1 * i * kDeg, 1e-12);
        EXPECT_EQ(t.DAT(i, 3), 10.0 * i);
        EXPECT_NEAR(t.DAT(i, 4), 0.1 * i, 1e-15);
        EXPECT_NEAR(t.DAT(i, 5), (100.0 * i * c30 - 200.0 * s30) / 1000.0, 1e-12);
        EXPECT_NEAR(t.DAT(i, 6), 1.0 + s, 1e-12);  // global z
        EXPECT_NEAR(t.DAT(i, 7), 1.0 + s, 1e-12);  // along the blade from the centre
        EXPECT_NEAR(t.DAT(i, 8), 1.0 + s, 1e-12);  // radial distance in the rotor plane
        EXPECT_EQ(t.DAT(i, 9), 0.0);
        EXPECT_NEAR(t.DAT(i, 10), 1.0 + 4.0 * i, 1e-12);  // blade 2 points down: radial again
        EXPECT_EQ(t.DAT(i, 11), 9990.0);
        EXPECT_EQ(t.DAT(i, 12), 9990.0);
        EXPECT_EQ(t.DAT(i, 13), s);
    }
}

// Profile slope against a table of 0.1 per degree, and the centre-line twist of a body that
// twists linearly from 0 to -10 degrees.
TEST(AeroOutputAt, ProfileSlopeAndTwist) {
    TableRotor tr;
    auto& c2 = *topology::GET_MAIN_BODY_INPUT_BY_NAME("b").C2DEF_INPUT;
    c2.SEC.back().TWIST = -10.0 * kPi / 180.0;
    for (auto& sec : tr.rotor->BLADE[0].SEC) {
        auto p = std::make_unique<aero::profile_table_type>();
        for (int h = 0; h < p->NALFA; ++h) {
            const double a = h * p->DALFA - 3.141592653589793;
            p->CL.push_back(static_cast<float>(0.1 * a * 180.0 / 3.141592653589793));
            p->CD.push_back(0.01f);
            p->CM.push_back(0.0f);
        }
        p->CHORD = 1.5f;
        sec.ALFA = 0.05;
        sec.PROFDATA = std::move(p);
    }
    core::output_type block = block_of({"dcldalfa 1", "dcddalfa 1", "twist 1", "chord 1"});
    const core::output_at_table_type t = fill(block);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(t.DAT(i, 1), 0.1, 1e-5);
        EXPECT_NEAR(t.DAT(i, 2), 0.0, 1e-9);
        EXPECT_NEAR(t.DAT(i, 3), -10.0 * (5.0 * i) / 20.0, 1e-6);
        EXPECT_EQ(t.DAT(i, 4), 1.5);
    }
}

// Columns that cannot be filled: an external blade-data library empties the profile and
// centre-line columns but not the flow; a blade, component, frame or grid index out of range
// and vawt columns on a rotor without that model give "Empty" and zeros; a blade with fewer
// sections fills its rows and leaves the rest 0.
TEST(AeroOutputAt, EmptyColumnsAndShortBlades) {
    TableRotor tr({5, 3});
    tr.input->EXTDLL = std::make_shared<aero::ext_data_library_type>();
    core::output_type block = block_of({"vrel 1", "cl 1", "cd 1", "cm 1", "chord 1", "twist 1", "lift 3",
                                        "secforce 1 4 1", "position 1 1 5", "vawt_qr 3", "alfa 2"});
    const core::output_at_table_type t = fill(block);
    for (int j = 2; j <= 10; ++j) {
        EXPECT_EQ(t.STRING[static_cast<std::size_t>(j)], "Empty") << j;
        EXPECT_TRUE(t.DAT.col(j).isZero()) << j;
    }
    EXPECT_EQ(t.STRING[1], "Vrel");
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(t.DAT(i, 11), i < 3 ? 0.1 * i * kDeg : 0.0, 1e-12);
}

// A vertical-axis rotor: one row per level, the grid point's values with the index in the
// header; the per-section induction columns hold 9990; an index beyond the grid and the
// radial load term, which the model does not keep, are empty.
TEST(AeroOutputAt, VerticalAxisGrid) {
    TableRotor tr;
    auto ind = std::make_unique<induction::induction_state_type>();
    ind->VAWT = std::make_unique<induction::vawt_induction_type>();
    auto& v = *ind->VAWT;
    v.NDISC = 5;
    v.NAZI = 12;
    v.DISC.resize(5);
    for (int d = 0; d < 5; ++d) {
        v.DISC[static_cast<std::size_t>(d)].GRID.resize(12);
        auto& g = v.DISC[static_cast<std::size_t>(d)].GRID[11];
        g.QN = 10.0 + d;
        g.INDUC_DISC[0] = -1.0 - d;
    }
    tr.rotor->DYN_INDUC = std::move(ind);
    core::output_type block = block_of({"vawt_qn 12", "vawt_induc_x 12", "ct_local 1", "vawt_qn 13", "vawt_qr 12"});
    for (int j : {0, 1, 4}) {  // as the reader stores them
        block.SENSOR[static_cast<std::size_t>(j)].PARAMS[2] = 12;
        block.SENSOR[static_cast<std::size_t>(j)].PARAMS[1] = 1;
    }
    block.SENSOR[3].PARAMS[2] = 13;
    const core::output_at_table_type t = fill(block);
    EXPECT_EQ(t.STRING[1], "vawt_qn: 12");
    EXPECT_EQ(t.STRING[2], "vawt_in_x: 12");
    EXPECT_EQ(t.STRING[4], "Empty");
    EXPECT_EQ(t.STRING[5], "Empty");  // the model keeps no radial load
    EXPECT_TRUE(t.DAT.col(5).isZero());
    for (int d = 0; d < 5; ++d) {
        EXPECT_EQ(t.DAT(d, 1), 10.0 + d);
        EXPECT_EQ(t.DAT(d, 2), -1.0 - d);
        EXPECT_EQ(t.DAT(d, 3), 9990.0);
    }
}

// The file of a due block: no rotor line for a blank name, 13-character header cells cut to
// 11 characters of text, 13-character values. A named rotor that does not exist gives the
// lookup messages and a table of headers only.
TEST(AeroOutputAt, TableFiles) {
    ScratchDir dir;
    OutputRun run;
    TableRotor tr;
    core::output_type block = block_of({"vawt_induc_x 12", "secforce 2 1 4"});
    block.FILENAME = dir.path("first");
    results::WRITE_OUTPUT_AT(fill(block), 1.0);
    std::vector<std::string> lines = read_lines(dir.path("first.dat"));
    ASSERT_EQ(lines.size(), 8u);  // version, time, header, five rows
    EXPECT_EQ(lines[2], "# Radius_s   # Empty      # Secfrc_RPx ");
    EXPECT_EQ(lines[3].size(), 39u);

    core::output_type missing = block_of({"vrel 1"}, "nothere");
    missing.FILENAME = dir.path("missing");
    const core::output_at_table_type t = fill(missing);
    EXPECT_EQ(t.DAT.rows(), 0);
    EXPECT_TRUE(run.has("*** ERROR *** Aero rotor nothere not found"));
    results::WRITE_OUTPUT_AT(t, 1.0);
    lines = read_lines(dir.path("missing.dat"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], " # Rotor name :           nothere");
    EXPECT_EQ(lines[3], "# Radius_s   # Vrel       ");
}

// The force outboard of each section against the integral of the linear load per span,
// f(s) = T (20 s, 200, 0) N/m out to the tip at 20 m; the inflow angle of a section turned
// 30 degrees about the span from the rotor plane; the free wind in section axes.
TEST(AeroOutputAt, IntegratedForceInflowAngleAndWind) {
    TableRotor tr;
    for (auto& sec : tr.rotor->BLADE[0].SEC) sec.V_FREE = Vec3(0, 8, 0);
    core::output_type block = block_of({"int_force 1 2 3", "int_force 1 1 1", "inflow_angle 1", "windspeed 1 1 1",
                                        "windspeed 1 2 3"});
    const core::output_at_table_type t = fill(block);
    const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    for (int i = 0; i < 5; ++i) {
        const double a = 5.0 * i;
        const double Fx_sec = 10.0 * (400.0 - a * a), Fy_sec = 200.0 * (20.0 - a);  // section axes
        EXPECT_NEAR(t.DAT(i, 1), (s30 * Fx_sec + c30 * Fy_sec) / 1000.0, 1e-9);
        EXPECT_NEAR(t.DAT(i, 2), Fx_sec / 1000.0, 1e-9);
        EXPECT_NEAR(t.DAT(i, 3), 0.1 * i * kDeg - 30.0, 1e-9);
        EXPECT_NEAR(t.DAT(i, 4), 8.0 * s30, 1e-12);  // the wind along y seen in section axes
        EXPECT_EQ(t.DAT(i, 5), 8.0);
    }
}
