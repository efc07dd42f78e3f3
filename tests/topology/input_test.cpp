// The new_vrc_structure block and its sub-blocks: main bodies, centre lines, orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "constraint/constraint_input.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "topology/topologi_calls.hpp"
#include "topology/topologi_typesnvars.hpp"

using namespace ardvane;
using namespace ardvane::topology;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::one_per_line;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// A section file of two stations in the scratch folder, for main bodies that need one.
std::string section_file(const ScratchDir& dir) {
    // The row starts with a blank because the station position, 0 or 1, is put in front of it as
    // the first column.
    const std::string row = " 1 0 0 0 0 0 0 2e11 8e10 1 1 1 0.5 0.5 1 0 0 0\n";
    return dir.write("sec.st", "#1\n$1 2\n0" + row + "1" + row);
}

// Reads the text as the body of a new_vrc_structure block; the line after its end must be
// left to the caller.
structure_input_type& read_structure(const ScratchDir& dir, const std::string& body) {
    // The extra "after" line is the probe for where reading stopped: a reader that closes on the
    // wrong end line leaves something else as the next command, and one that runs too far swallows
    // it.
    OpenCommandFile cf(dir.write("model.vrc", one_per_line(body) + "after ;\n"));
    TOPOLOGI_INPUT(cf.mf);
    EXPECT_EQ(cf.next().word[1], "after") << "the block took lines beyond its end";
    // The result is a reference into the shared topology state, not a copy. Call
    // reset_topology_state first when a test needs a clean start, because a second block read
    // without it counts as a repeated call.
    return *topology_state().STRUCTURE_INPUT;
}

// Each row must bring its own semicolon and line break. The declared nsec is not checked against
// the rows, so callers can build faulty centre lines.
std::string c2def_block(const std::string& rows) { return "begin c2_def ;\n" + rows + "end c2_def ;\n"; }

}  // namespace

TEST(TopologyInput, MainBodiesOrientationAndSettings) {
    core::GLOBAL_VARS_INIT();
    reset_topology_state();
    CapturedMessages messages;
    ScratchDir dir;
    const std::string sec = section_file(dir);
    const std::string text =
        "begin main_body ;\n name tower ;\n type timoschenko ;\n nbodies 2 ;\n node_distribution c2_def ;\n"
        " damping 1 2 3 4 5 6 ;\n damping_posdef 6 5 4 3 2 1 ;\n gravity 9.81 ;\n"
        " concentrated_mass 2 0 0 1 500 10 20 30 ;\n concentrated_mass 3 0 0 1 500 10 20 30 1 2 3 ;\n"
        " begin timoschenko_input ; filename '" + sec + "' ; set 1 1 ; end ;\n" +
        c2def_block("nsec 3 ;\n sec 1 0 0 0 0 ;\n sec 3 0 0 20 5 ;\n sec 2 0 0 10 0 ;\n") +
        "end main_body ;\n"
        "begin main_body ;\n name blade ;\n copy_main_body tower ;\n concentrated_mass 1 0 0 0 1 0 0 0 ;\nend ;\n"
        "begin main_body ;\n name shaft ;\n type timoschenko ;\n nbodies 1 ;\n node_distribution uniform 11 ;\n"
        " concentrated_mass last 0 0 0 1 1 1 1 ;\n begin visualization_profile ; type cylinder ; end ;\nend ;\n"
        "begin orientation ;\n"
        " begin base ; body tower ; inipos 1 2 3 ; body_eulerang 30 0 0 ; body_eulerang 0 0 90 ;\n"
        "  body_ini_rotvec_d1 0 0 2 1.5 ; body_ini_rotvec_d1 0 0 1 9 ; end base ;\n"
        " begin relative ; mbdy1 tower last ; mbdy2 blade 2.9 ; mbdy2_eulerpar 2 0 0 0 ; end ;\n"
        " begin relative ; mbdy1 tower 1 ; mbdy2 shaft 0 ; mbdy2_axisangle 0 0 2 90 ; end ;\n"
        " begin something ; inipos 1 ; end ;\n"
        "end orientation ;\n"
        "begin constraint ;\n begin fix0 ; body tower ; end fix0 ;\nend constraint ;\n"
        "structure_eigenanalysis_file_name eig.dat 0.4 ;\n"
        "system_eigenanalysis sys.dat 1 12.7 5.0 ;\n"
        "end ;\n";
    const structure_input_type& in = read_structure(dir, text);

    ASSERT_EQ(in.NMAINBODY, 3);
    const mainbody_type& tower = in.MAIN_BODY[0];
    EXPECT_EQ(tower.NNODES, 3);  // the centre line's row count
    // The tower gives both a damping and a damping_posdef line. The later one decides the code as
    // well as the six values, so nothing of 1 2 3 4 5 6 remains.
    EXPECT_EQ(tower.DAMPING_CODE, "pos");
    EXPECT_EQ(tower.DAMPING, (std::array<double, 6>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(tower.GRAVITY, 9.81);
    ASSERT_EQ(tower.NCONC_MASS, 2);
    EXPECT_EQ(tower.CONC_MASS[0].NODE, 2);
    // The form with 8 values leaves the cross inertias at zero; the form with 11 values, used for
    // the second mass, fills them from the last three numbers.
    EXPECT_EQ(tower.CONC_MASS[0].JXY, 0.0);
    EXPECT_EQ(tower.CONC_MASS[1].JZZ, 30.0);
    EXPECT_EQ(tower.CONC_MASS[1].JYZ, 3.0);
    ASSERT_TRUE(tower.C2DEF_INPUT && tower.C2DEF_INPUT->complete);
    // Rows are stored by their section number and not in the order read: section 2 comes last in
    // the text, yet it lands at index 1 with z = 10.
    EXPECT_EQ(tower.C2DEF_INPUT->SEC[1].Z, 10.0);
    EXPECT_NEAR(tower.C2DEF_INPUT->SEC[2].TWIST, 5 * kDeg, 1e-15);
    ASSERT_TRUE(tower.TIMOSCHENKO_INPUT);
    EXPECT_EQ(tower.TIMOSCHENKO_INPUT->NSEC, 2);
    EXPECT_TRUE(messages.has("Topologi main body tower commands read with succes"));

    const mainbody_type& blade = in.MAIN_BODY[1];
    EXPECT_EQ(blade.NAME, "blade");
    EXPECT_EQ(blade.C2DEF_INPUT, tower.C2DEF_INPUT);
    // The copy starts with the tower's two masses and adds its own, which makes 3. The tower must
    // stay at 2, so the mass list is not shared between them.
    EXPECT_EQ(blade.NCONC_MASS, 3);
    EXPECT_EQ(tower.NCONC_MASS, 2);
    EXPECT_TRUE(messages.has("Topologi main body blade commands read with succes"));

    const mainbody_type& shaft = in.MAIN_BODY[2];
    // "last" is turned into a number while the line is read, using the node count known by then:
    // uniform 11 gives 11 nodes. The node distribution therefore has to come before such a line.
    EXPECT_EQ(shaft.CONC_MASS.at(0).NODE, 11);
    EXPECT_TRUE(messages.has("*** INFO *** No damping applied to main_body shaft"));
    EXPECT_TRUE(messages.has("*** ERROR *** Not all needed visualization_profile commands present - error"));
    // The profile stays attached to the shaft although it was reported as incomplete, so its
    // presence says nothing about whether it is usable.
    ASSERT_TRUE(shaft.VISUALIZATION_PROFILE_INPUT);
    // Tower and blade were both reported as read with success, so this single message belongs to
    // the shaft, which gives neither a centre line nor a timoschenko_input.
    EXPECT_EQ(messages.count("*** ERROR *** Not all needed topologi main body commands present - error"), 1);
    // Comparing addresses shows that the lookup hands out the stored main body itself. It also
    // finds a body whose commands were incomplete.
    EXPECT_EQ(&GET_MAIN_BODY_INPUT_BY_NAME("shaft"), &shaft);

    ASSERT_TRUE(in.ORIENTATION);
    const orientation_input_type& ori = *in.ORIENTATION;
    ASSERT_EQ(ori.NBASE, 1);
    const ori_base_input_type& base = ori.ORI_BASE_INPUT[0];
    EXPECT_EQ(base.INIPOS, Vec3(1, 2, 3));
    // Each angle line turns about the axes the earlier ones produced.
    const Mat3 expected = core::rot_x(30 * kDeg) * core::rot_z(90 * kDeg);
    // Compared as matrices because a set of Euler parameters and its negative describe the same
    // rotation.
    EXPECT_LT((core::CAMAT(base.EULER_PAR) - expected).norm(), 1e-14);
    // The axis is normalised before it is multiplied by the speed: (0, 0, 2) with 1.5 gives (0, 0,
    // 1.5). The second line, with 9, is refused and must leave no trace.
    EXPECT_EQ(base.INI_ROTVEC_D1, Vec3(0, 0, 1.5));
    EXPECT_TRUE(messages.has("*** ERROR *** body_ini_rotvec_d1 allready defined. Line skipped, line nr: 44"));
    ASSERT_EQ(ori.NREL, 2);
    // "tower last" resolves to node 3, the tower's node count.
    EXPECT_EQ(ori.ORI_REL_INPUT[0].MBDY1_NODE, 3);
    // Node numbers are cut, not rounded to the nearest: 2.9 becomes 2.
    EXPECT_EQ(ori.ORI_REL_INPUT[0].MBDY2_NODE, 2);
    EXPECT_EQ(ori.ORI_REL_INPUT[0].EULER_PAR, Vec4(1, 0, 0, 0));  // normalised
    const Vec4 q = ori.ORI_REL_INPUT[1].EULER_PAR;                 // axis normalised
    // Euler parameters hold the half angle, so 90 degrees about z gives cos 45 in the first place
    // and sin 45 in the last. This line follows the refused node 0, which shows that the reader
    // carries on within the same sub-block.
    EXPECT_NEAR(q[0], std::cos(45 * kDeg), 1e-15);
    EXPECT_NEAR(q[3], std::sin(45 * kDeg), 1e-15);
    EXPECT_TRUE(messages.has("*** ERROR *** Node number below 1 in orientation of main body shaft: 0"));
    // Only the second relative block is incomplete, because its mbdy2 line was refused. It is
    // still counted in NREL.
    EXPECT_EQ(messages.count("*** ERROR *** Not all needed relative orientation commands present - error"), 1);
    EXPECT_TRUE(messages.has("*** ERROR *** Unknown begin command in topologi orientation. Line number: 56"));
    EXPECT_TRUE(messages.has("Fix0 constraint input commands read with succes"));
    ASSERT_TRUE(in.CONSTRAINT);
    EXPECT_EQ(in.CONSTRAINT->NFIX0, 1);

    EXPECT_TRUE(in.STRUCT_EIGEN);
    EXPECT_EQ(in.STRUCT_EIGEN_FILE, "eig.dat");
    EXPECT_FALSE(in.STRUCT_EIGEN_DAMPED);  // 0.4 rounds to 0
    EXPECT_TRUE(in.SYS_EIGEN);
    // The number after the file name is the damping flag, here 1. The mode count that follows is
    // cut to a whole number, 12.7 to 12.
    EXPECT_TRUE(in.SYS_EIGEN_DAMPED);
    EXPECT_EQ(in.SYS_EIGEN_NMODES, 12);
    EXPECT_EQ(in.SYS_EIGEN_TIME, 5.0);
    EXPECT_FALSE(messages.has("orientation not defined"));
    EXPECT_FALSE(messages.has("constraint not defined"));
    EXPECT_TRUE(messages.has("Topologi commands read with succes"));
    // Also shows that the contents of "begin something" were skipped unread: its short inipos line
    // would otherwise be a candidate for a second report.
    EXPECT_EQ(messages.count("in command line"), 1);  // the refused node line
}

// A reader that gives up on a line reads on to the end of its own block, so that this end
// line never closes the enclosing one.
TEST(TopologyInput, RefusedLinesEndOnlyTheirOwnBlock) {
    core::GLOBAL_VARS_INIT();
    // A small main body placed after the faulty part. Whether it is counted shows if the block
    // reader was still running and in step with the text.
    const std::string second = "begin main_body ;\n name second ;\nend ;\n";
    struct Case {
        std::string body;
        // The count tells which reader gave up. With 2, only the faulty main body was cut short
        // and the one after it was still read. With 0, in the cases where a main body follows the
        // faulty line, the outer block itself had stopped before reaching it.
        int main_bodies;
        std::vector<std::string> messages;
        std::vector<std::string> absent = {};  // messages that show a line was not read
    } cases[] = {
        {"begin main_body ;\n name a ;\n nbodies x ;\n" + c2def_block("nsec 2 ;\n") + "end ;\n" + second + "end ;\n", 2,
         {"*** ERROR ***  in command line 3"}},
        {"begin main_body ;\n name a ;\n body_distribution even ;\n end ;\n" + second + "end ;\n", 2,
         {"*** ERROR ***  in command line 3"}},
        {"begin main_body ;\n name a ;\n concentrated_mass 1 0 0 0 1 0 0 0 0 ;\n end ;\n" + second + "end ;\n", 2,
         {"*** ERROR *** in concentrated_mass number of parameters (8 or 11 needed!)"}},
        {"begin main_body ;\n name a ;\n node_distribution c2_def ;\n concentrated_mass last 0 0 0 1 0 0 0 ;\n end ;\n" +
             second + "end ;\n",
         2, {"*** ERROR *** In concentrated node : Last node is requested but not defined yet"}},
        {"begin main_body ;\n name a ;\n" + c2def_block("nsec 1 ;\n sec 1 0 0 0 0 ;\n") + " nbodies 1 ;\nend ;\n" +
             second + "end ;\n",
         2, {"*** ERROR *** Number of c2_def sections less than 2, line not defined!", "*** ERROR ***  in command line 4"}},
        {"begin main_body ;\n name a ;\n begin damping ;\n nsec 2 ;\n end ;\nend ;\n" + second + "end ;\n", 2,
         {"*** ERROR *** Unknown begin command in topologi main body. Line number: 3"}},
        {"begin orientation ;\nend ;\n" + second + "nothing ;\nend ;\n", 0,
         {"*** ERROR *** Main_body is written after orientation has been defined"}},
        {"begin orientation ;\n begin base ; body a ; inipos 1 x 3 ; end ;\nend ;\nend ;\n", 0,
         {"Orientation input commands read with succes", "Topologi commands read with succes"}},
        {"structure_eigenanalysis_file_name e.dat 2 ;\n" + second + "end ;\n", 0,
         {"*** ERROR *** in structure_eigenanalysis_file_name 3rd parameter must be 0 or 1"}},
        {"structure_eigenanalysis_file_name e.dat 1 2 ;\nend ;\n", 0,
         {"*** ERROR *** in structure_eigenanalysis_file_name number of parameters (2 or 3 needed!)"}},
        {"system_eigenanalysis s.dat 1 2 3 4 ;\nend ;\n", 0,
         {"*** ERROR *** in system_eigenanalysis number of parameters (2 or 3 needed!)", "*** ERROR ***  in command line 1"}},
        {"system_eigenanalysis ;\nend ;\n", 0,
         {"*** ERROR *** in system_eigenanalysis number of parameters (2 or 3 needed!)", "*** ERROR ***  in command line 1"}},
        {"begin tower ;\n name x ;\nend ;\n" + second + "end ;\n", 1,
         {"*** ERROR *** Unknown begin command in topologi. Line number: 1"}},
        {"begin constraint ;\nend ;\n" + second + "nothing ;\nend ;\n", 0,
         {"*** ERROR *** Main_body is written after a constraint has been defined", "*** ERROR ***  in command line 3"}},
        {second + "begin constraint ;\nend ;\nbegin orientation ;\nend ;\nnothing ;\nend ;\n", 1,
         {"*** ERROR *** Orientation is written after a constraint has been defined", "*** ERROR ***  in command line 6"}},
        {second + "begin orientation ;\n begin base ; body second ; inipos 0 0 0 ; end ;\nend ;\nend ;\n", 1,
         {"*** ERROR *** Not all needed base orientation commands present - error",
          "*** ERROR *** In topologi, constraint not defined!", "Topologi commands read with succes"}},
        // Unknown commands are reported and reading goes on with the next line.
        {"colour red ;\n" + second + "end ;\n", 1, {"*** ERROR ***  in command line 1", "Topologi commands read with succes"}},
        {"begin main_body ;\n name a ;\n colour red ;\n" + c2def_block("nsec 1 ;\n") + "end ;\n" + second + "end ;\n", 2,
         {"*** ERROR ***  in command line 3", "*** ERROR *** Number of c2_def sections less than 2, line not defined!"}},
        {second + "begin orientation ;\n begin base ; body second ; colour red ; inipos 0 0 0 ; body_eulerang 0 0 0 ;"
                  " end ;\nend ;\nend ;\n",
         1, {"*** ERROR ***  in command line", "Base orientation input commands read with succes"}},
        // A begin line without a sub-block name is passed over.
        {"begin ;\n" + second + "end ;\n", 1, {"Topologi commands read with succes"}, {"Unknown begin", "in command line"}},
        // A node distribution word that is not known ends the main body; its centre line is not read.
        {"begin main_body ;\n name a ;\n node_distribution even 5 ;\n" + c2def_block("nsec 1 ;\n") + "end ;\n" + second +
             "end ;\n",
         2, {"*** ERROR ***  in command line 3"}, {"Number of c2_def sections"}},
        // Rotations of no length are refused: they would give frames that are no rotations.
        {second + "begin orientation ;\n begin base ; body second ; inipos 0 0 0 ; body_eulerpar 0 0 0 0 ; end ;\nend ;\nend ;\n",
         1,
         {"*** ERROR *** Euler parameters of zero length - line refused",
          "*** ERROR *** Not all needed base orientation commands present - error"}},
        {second + "begin orientation ;\n begin relative ; mbdy1 second 1 ; mbdy2 second 2 ; mbdy2_axisangle 0 0 0 90 ;"
                  " end ;\nend ;\nend ;\n",
         1,
         {"*** ERROR *** Rotation axis of zero length - line refused",
          "*** ERROR *** Not all needed relative orientation commands present - error"}},
    };
    for (const Case& c : cases) {
        // The topology state outlives a test case. Without the reset, main bodies and the record
        // of an earlier block would carry over into the next case.
        reset_topology_state();
        // The capture is created anew for each case, so a message from an earlier case cannot
        // satisfy this one.
        CapturedMessages messages;
        ScratchDir dir;
        const structure_input_type& in = read_structure(dir, c.body);
        // The cases have no names, so the body text is added to the failure output to identify
        // them.
        EXPECT_EQ(in.NMAINBODY, c.main_bodies) << c.body;
        for (const auto& m : c.messages) EXPECT_TRUE(messages.has(m)) << c.body << " -> " << m;
        // Proves that something was skipped. After the unknown distribution word comes a centre
        // line with nsec 1, which would be reported as too short if it were read; the missing
        // report shows that it was passed over.
        for (const auto& m : c.absent) EXPECT_FALSE(messages.has(m)) << c.body << " -> " << m;
    }
}

TEST(TopologyInput, CentreLineReader) {
    core::GLOBAL_VARS_INIT();
    struct Case {
        std::string rows;
        // A line is complete only if the rows 1 to nsec are all present and consecutive points
        // differ. Row order does not matter, and an unknown command does no harm. Raising nsec
        // from 2 to 3 after both rows were read makes the line incomplete again, since row 3 is
        // then missing.
        bool complete;
        std::vector<std::string> messages;
    } cases[] = {
        {"nsec 2 ;\n\nsec 2 0 0 10 10 ;\nwhat 1 ;\nsec 1 0 0 0 0 ;\n", true,
         {"*** ERROR ***  in command line 4", "topologi_c2def_inputs read with succes"}},
        {"nsec 4 ;\nsec 5 0 0 1 0 ;\n", false,
         {"*** ERROR *** In c2_def, more sections defined than nsec=4", "*** ERROR ***  in command line 2"}},
        {"nsec 4 ;\nsec 1 0 0 0 0 ;\nsec 2 0 0 1 0 ;\nsec 4 0 0 3 0 ;\n", false,
         {"*** ERROR *** Not all needed topologi_c2def_input commands present - error"}},
        {"nsec 2 ;\nsec 1 5 0 0 0 ;\nsec 2 5 0 0 0 ;\n", false,
         {"*** ERROR *** In c2_def, length of structure less than 1e-07 - error?"}},
        {"nsec 3 ;\nsec 1 0 0 0 0 ;\nsec 2 0 0 0 0 ;\nsec 3 0 0 1 0 ;\n", false,
         {"*** ERROR *** In c2_def, sections 1 and 2 are at the same point - error"}},
        {"nsec 2 ;\nsec 0 0 0 0 0 ;\n", false, {"*** ERROR *** In c2_def, section number below 1: 0"}},
        {"sec 1 0 0 0 0 ;\n", false, {"*** ERROR ***  in topologi_c2_input command - nsec not specifyed before sec"}},
        {"nsec 2 ;\nsec 1 0 x 0 0 ;\nsec 2 0 0 1 0 ;\n", false, {"*** ERROR ***  in command line 2"}},
        {"nsec 2 ;\nsec 1 0 0 0 0 ;\nsec 2 0 0 1 0 ;\nnsec 3 ;\n", false,
         {"*** ERROR *** Not all needed topologi_c2def_input commands present - error"}},
    };
    for (const Case& c : cases) {
        CapturedMessages messages;
        ScratchDir dir;
        // The text has no "begin c2_def" line because C2_DEF_INPUT is called directly and starts
        // with the first command inside the block. The end line is still needed to stop it.
        OpenCommandFile cf(dir.write("c.vrc", c.rows + "end ;\nafter ;\n"));
        c2def_input_type line;
        C2_DEF_INPUT(cf.mf, line);
        // Holds for the refused cases too: the reader must consume its own end line whatever went
        // wrong before it.
        EXPECT_EQ(cf.next().word[1], "after") << c.rows;
        EXPECT_EQ(line.complete, c.complete) << c.rows;
        for (const auto& m : c.messages) EXPECT_TRUE(messages.has(m)) << c.rows << " -> " << m;
    }
}

TEST(TopologyInput, SecondBlockStartsAfreshAndLookupsFollowIt) {
    core::GLOBAL_VARS_INIT();
    // Needed so that the first read below is not itself reported as a repeated call.
    reset_topology_state();
    CapturedMessages messages;
    ScratchDir dir;
    read_structure(dir, "begin main_body ;\n name first ;\nend ;\nend ;\n");
    // Keeps a reference into the first structure, to be compared after a second block has replaced
    // it as the current one.
    mainbody_type& first = GET_MAIN_BODY_INPUT_BY_NAME("first");
    // An empty block still replaces the current structure, which then has no main bodies.
    read_structure(dir, "end ;\n");
    EXPECT_TRUE(messages.has("*** ERROR *** Topologi_input is called more than once! Previous topologi_input are neglected"));
    EXPECT_EQ(topology_state().STRUCTURE_INPUT->NMAINBODY, 0);
    // The lookup does not follow the empty block: it goes on finding main bodies of the earlier
    // structure until a later block defines one of its own.
    EXPECT_EQ(&GET_MAIN_BODY_INPUT_BY_NAME("first"), &first);  // still reachable, never freed
    read_structure(dir, "begin main_body ;\n name second ;\nend ;\nend ;\n");
    // Now that a later block has defined "second", the lookup searches there and the earlier name
    // is gone. A missing name stops the run with an exception, so callers get a valid reference or
    // nothing.
    EXPECT_THROW(GET_MAIN_BODY_INPUT_BY_NAME("first"), StopRun);
    try {
        GET_MAIN_BODY_INPUT_BY_NAME("nothing");
    } catch (const StopRun& stop) {
        // The message ends with the name that was asked for, so a misspelt name in the command
        // file can be traced.
        EXPECT_EQ(stop.message, "*** ERROR *** Main body not found, name: nothing");
    }
}
