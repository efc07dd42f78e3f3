// The constraint block of new_vrc_structure: the kind readers, their messages and input
// errors, and the creation of the constraints and pitch sensors from a whole topology.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "beam/mbe_timoshenko.hpp"
#include "body/body.hpp"
#include "constraint/constraint.hpp"
#include "constraint/constraint_input.hpp"
#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/handles.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "topology/section_properties.hpp"
#include "topology/topologi_calls.hpp"
#include "topology/topologi_typesnvars.hpp"
#include "topology_model.hpp"

using namespace ardvane;
using namespace ardvane::constraint;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using constraint_test::Model;
using constraint_test::one_per_line;
using constraint_test::reset_all;
using constraint_test::two_main_bodies;

namespace {

// Reads `body` (the lines after the constraint block's begin) into a fresh record, with main
// bodies tower (11 nodes) and blade (5 nodes) known for `last`; the line after the block
// must be left unread.
struct ReadBlock {
    ScratchDir dir;
    CapturedMessages messages;
    constraint_input_type ci;
    explicit ReadBlock(const std::string& body) {
        reset_all();
        topology::structure_input_type& in = *(topology::topology_state().STRUCTURE_INPUT =
                                                   std::make_unique<topology::structure_input_type>());
        topology::INC_MAIN_BODY(in).NAME = "tower";
        in.MAIN_BODY.back().NNODES = 11;
        topology::INC_MAIN_BODY(in).NAME = "blade";
        in.MAIN_BODY.back().NNODES = 5;
        OpenCommandFile cf(dir.write("c.vrc", one_per_line(body) + "after ;\n"));
        CONSTRAINT_INPUT(cf.mf, ci);
        next = cf.next().word[1];
    }
    std::string next;  // word 1 of the line after the block
    int lines(const std::string& line) const {
        return static_cast<int>(std::count(messages.lines.begin(), messages.lines.end(), line));
    }
};

}  // namespace

// Every kind with its keywords, node words and defaults; a second block adds to the record.
TEST(ConstraintInput, KindsKeywordsAndDefaults) {
    ReadBlock r(
        "begin fix1 ; mbdy1 tower last ; body2 blade 3.9 ; disable_at 4 ; end fix1 ;"
        "begin fix0 ; mbdy tower ; disable_at 0 ; end fix0 ;"
        "begin fix2 ; mbdy tower 5 ; dof 1 2 1.7 ; end fix2 ;"
        "begin fix3 ; body blade last ; dof 0 1 0 ; end fix3 ;"
        "begin fix4 ; body1 tower 2 ; mbdy2 blade 1 ; end fix4 ;"
        "begin bearing3 ; name shaft ; mbdy1 tower last ; mbdy2 blade 1 ; bearing_vector 1.5 0 0 2 ; omegas 1.2 ; end ;"
        "begin bearing2 ; name pitch1 ; mbdy1 tower 1 ; mbdy2 blade 1 ; bearing_vector -0.4 0 1 0 ; disable_at 7 ; end ;"
        "begin bearing4 ; name cardan ; mbdy1 tower 1 ; mbdy2 blade 1 ; bearing_vector 0 1 0 0 ; end ;"
        "end constraint ;");
    EXPECT_EQ(r.next, "after");
    const auto& ci = r.ci;
    ASSERT_EQ(ci.NFIX1, 1);
    EXPECT_EQ(ci.CTR_FIX1_INPUT[0].mbdy1_name, "tower");
    EXPECT_EQ(ci.CTR_FIX1_INPUT[0].node1, 11);  // last: the node count, taken when read
    EXPECT_EQ(ci.CTR_FIX1_INPUT[0].node2, 3);   // 3.9 truncated
    EXPECT_EQ(ci.CTR_FIX1_INPUT[0].disable_at, 4.0);
    EXPECT_EQ(ci.CTR_FIX0_INPUT[0].disable_at, 0.0);
    EXPECT_EQ(ci.CTR_FIX2_INPUT[0].name, "tower");
    EXPECT_EQ(ci.CTR_FIX2_INPUT[0].node, 1);  // fix2 ignores the node word
    EXPECT_EQ(ci.CTR_FIX2_INPUT[0].dof, (std::array<int, 3>{1, 2, 1}));
    EXPECT_EQ(ci.CTR_FIX3_INPUT[0].node, 5);
    EXPECT_EQ(ci.CTR_FIX4_INPUT[0].time, 2.0);
    const bearing_input_type& b3 = ci.CTR_BEA3_INPUT[0];
    EXPECT_EQ(b3.vector_frame, 2);                          // 1.5 rounds away from zero
    EXPECT_EQ(b3.bearing_vector, Vec3(0, 0, 1));            // bearing3 keeps the unit vector
    EXPECT_EQ(b3.omegas, 1.2);
    EXPECT_EQ(ci.CTR_BEA2_INPUT[0].vector_frame, 0);         // -0.4 rounds to 0
    EXPECT_EQ(ci.CTR_BEA2_INPUT[0].bearing_vector, Vec3(0, 1, 0));  // kept as given
    EXPECT_EQ(ci.CTR_BEA2_INPUT[0].disable_at, 7.0);
    for (const char* line : {"Fix0 constraint input commands read with succes",
                             "Fix1 constraint input commands read with succes",
                             "fix2 constraint input commands read with succes",
                             "fix3 constraint input commands read with succes",
                             "fix4 constraint input commands read with succes",
                             "bearing2 constraint input commands read with succes",
                             "bearing3 constraint input commands read with succes",
                             "bea4 constraint input commands read with succes",
                             "constraint input commands read with succes"})
        EXPECT_EQ(r.lines(line), 1) << line;
    EXPECT_EQ(r.messages.count("ERROR"), 0);
    for (const auto* rec : {&ci.CTR_BEA2_INPUT[0], &ci.CTR_BEA3_INPUT[0], &ci.CTR_BEA4_INPUT[0]})
        EXPECT_FALSE(rec->incomplete);
}

// Input errors: each reported, each bad sub-block read on to its own end (so that end never
// closes the constraint block), and the record marked incomplete.
TEST(ConstraintInput, ErrorsStayInsideTheirSubBlock) {
    struct Case {
        const char* what;
        std::string block;
        std::vector<std::string> messages;
        int command_line_errors;  // "in command line" lines, the one of the line after the sub-block included
    };
    const Case cases[] = {
        {"unknown kind", "begin foo ; mbdy1 tower 1 ; end foo ;",
         {"*** ERROR *** Unknown begin command in topologi constraint. Line number: 1 Masterfile name: "}, 1},
        {"node word missing", "begin fix1 ; mbdy1 tower ; mbdy2 blade 1 ; end fix1 ;",
         {"*** ERROR *** Not correct number of parameters in command line",
          "*** ERROR ***  in command line 2 Masterfile name: "}, 2},
        {"node not a number", "begin bearing1 ; name b ; mbdy1 tower x ; end bearing1 ;",
         {"*** ERROR *** Error reading parameters in command line: mbdy1 tower",
          "*** ERROR ***  in command line 3 Masterfile name: "}, 2},
        {"zero bearing axis", "begin bearing1 ; name b ; mbdy1 tower 1 ; mbdy2 blade 1 ; bearing_vector 0 0 0 1e-12 ; end ;",
         {"*** ERROR *** The bearing_vector is a zero vector: the bearing has no axis",
          "*** ERROR *** Not all needed bearing1 constraint commands present - error"}, 2},
        {"frame out of range", "begin bearing5 ; name b ; mbdy1 tower 1 ; mbdy2 blade 1 ; bearing_vector 3 0 0 1 ; end ;",
         {"*** ERROR *** The vector_frame of a bearing_vector must be 0, 1 or 2, not 3",
          "*** ERROR *** Not all needed bearing5 constraint commands present - error"}, 2},
        {"bearing3 without speed", "begin bearing3 ; name b ; mbdy1 tower 1 ; mbdy2 blade 1 ; bearing_vector 0 0 0 1 ; disable_at 3 ; end ;",
         {"*** ERROR ***  in command line 6 Masterfile name: ",  // disable_at is not a bearing3 keyword
          "*** ERROR *** Not all needed bearing3 constraint commands present - error"}, 2},
        {"fix2 without dof", "begin fix2 ; mbdy tower ; end ;",
         {"*** ERROR *** Not all needed fix2 constraint commands present - error"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadBlock r(c.block + "fix0_outside ; end constraint ;");
        EXPECT_EQ(r.next, "after");
        for (const auto& m : c.messages) EXPECT_EQ(r.messages.count(m), 1) << m;
        // The line after the bad sub-block is read by the constraint block itself.
        EXPECT_EQ(r.messages.count("*** ERROR ***  in command line"), c.command_line_errors);
        EXPECT_EQ(r.lines("constraint input commands read with succes"), 1);
        const auto& ci = r.ci;
        bool incomplete = false;
        for (const auto& x : ci.CTR_FIX1_INPUT) incomplete |= x.incomplete;
        for (const auto& x : ci.CTR_FIX2_INPUT) incomplete |= x.incomplete;
        for (const auto* a : {&ci.CTR_BEA1_INPUT, &ci.CTR_BEA3_INPUT, &ci.CTR_BEA5_INPUT})
            for (const auto& x : *a) incomplete |= x.incomplete;
        EXPECT_EQ(incomplete, c.what != std::string("unknown kind"));
    }
}

// The end of the input inside a kind sub-block stops the run instead of reading on.
TEST(ConstraintInput, EndOfFileInsideASubBlockStops) {
    reset_all();
    CapturedMessages messages;
    ScratchDir dir;
    OpenCommandFile cf(dir.write("c.vrc", "begin fix0 ;\nbody tower ;\n"));
    constraint_input_type ci;
    EXPECT_THROW(CONSTRAINT_INPUT(cf.mf, ci), StopRun);
}

namespace {

std::vector<int> types(const core::structure_type& s) {
    std::vector<int> t;
    for (const auto& c : s.CSTR) t.push_back(c.type);
    return t;
}

}  // namespace

// Creation order: kinds fix0 .. fix4, bearing1 .. bearing5 in that order whatever the input
// order and over several constraint blocks, input order within a kind, the welds of a divided main body after the fix1 joints
// of the input; bearing4 makes two pitch sensors; handles of bearing2 before bearing3.
TEST(ConstraintInit, KindOrderWeldsSensorsAndHandles) {
    Model m(two_main_bodies(2) +
            "begin constraint ;"
            " begin bearing3 ; name shaft ; mbdy1 tower last ; mbdy2 blade 1 ; bearing_vector 1 1 0 0 ; omegas 2 ; end ;"
            " begin bearing2 ; name pitch ; mbdy1 tower 3 ; mbdy2 blade 2 ; bearing_vector 0 0 0 2 ; end ;"
            " begin bearing4 ; name cardan ; mbdy1 tower 1 ; mbdy2 blade 5 ; bearing_vector 0 0 1 0 ; end ;"
            " begin fix2 ; mbdy tower ; dof 1 0 1 ; end ;"
            "end constraint ;"
            "begin constraint ;"  // a second block adds to the first
            " begin fix1 ; mbdy1 tower 5 ; mbdy2 blade 1 ; end ;"
            " begin fix0 ; mbdy tower ; end ;"
            " begin fix3 ; mbdy blade 3 ; dof 1 1 1 ; end ;"
            "end constraint ;");
    m.build();
    // fix0; fix1 of the input, then the weld of tower's two bodies; fix2 x and z; fix3 x, y,
    // z; bearing2; bearing3; bearing4.
    EXPECT_EQ(types(m.s), (std::vector<int>{3, 4, 6, 6, 6, 4, 6, 6, 6, 2, 2, 6, 6, 6, 4, 6, 6, 13, 4, 6, 6, 12, 4, 6}));
    EXPECT_EQ(m.s.CSTR[9].idir, 1);
    EXPECT_EQ(m.s.CSTR[10].idir, 3);
    // The weld joins tower's body 1 (its last node, 3) to body 2 (its first node).
    const constraint_type& weld = m.s.CSTR[5];
    EXPECT_EQ(weld.B[0]->NAME, "tower_1");
    EXPECT_EQ(weld.B[1]->NAME, "tower_2");
    EXPECT_EQ(weld.NODE[0], 3);
    EXPECT_EQ(weld.NODE[1], 1);
    // fix3: the plane vectors of the global axes; one body.
    const constraint_type& fix3y = m.s.CSTR[12];
    EXPECT_EQ(fix3y.nbodies, 1);
    EXPECT_EQ(Vec3(fix3y.FIX[0], fix3y.FIX[1], fix3y.FIX[2]), Vec3(1, 0, 0));
    EXPECT_EQ(Vec3(fix3y.FIX[3], fix3y.FIX[4], fix3y.FIX[5]), Vec3(0, 0, -1));
    // Every constraint holds in the initial state.
    for (auto& c : m.s.CSTR) {
        CONSTRAINT_UPDATE(c);
        EXPECT_LT(c.GEQ.norm(), 1e-12) << "type " << c.type;
    }
    // Pitch sensors in bearing order; bearing4's about p1 and p2 of its axis.
    const auto& ps = constraint_module_state().PITCHSENSORS;
    ASSERT_EQ(ps.size(), 4u);
    EXPECT_EQ(ps[0].NAME, "pitch");
    EXPECT_EQ(ps[1].NAME, "shaft");
    EXPECT_EQ(ps[2].NAME, "cardan_r1");
    EXPECT_EQ(ps[3].NAME, "cardan_r2");
    // bearing3's axis (1, 0, 0) is given in the frame of body 2 (blade, turned 90 deg about z).
    EXPECT_LT((ps[1].AXIS - Vec3(0, 1, 0)).norm(), 1e-12);
    EXPECT_LT((ps[0].AXIS - Vec3(0, 0, 1)).norm(), 1e-12);
    // Handles: the prescribed angle (0) and speed (omegas) of the last constraint of each.
    const auto& h = core::handle_state().HANDLES;
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].name, "pitch");
    EXPECT_EQ(h[0].var, &m.s.CSTR[17].FIX[0]);
    EXPECT_EQ(*h[0].var, 0.0);
    EXPECT_EQ(h[1].name, "shaft");
    EXPECT_EQ(*h[1].var, 2.0);
    EXPECT_EQ(m.s.CSTR[21].FIX[0], 2.0);
}

// A cardan joint (bearing4) about the global z axis, whose plane vectors are global x (first
// cross axis, carried by the first body) and global y (second cross axis, carried by the
// second body): like the gimbals of a universal joint it lets the second body turn about
// its own y axis and then with it about the first body's x axis, R = R_x(a) R_y(b), but not
// in the other order, R_y(b) R_x(a), which tilts the second body's y axis off the plane
// across the first body's x axis by sin a sin b.
TEST(ConstraintInit, CardanJointTurnsAboutItsTwoCrossAxes) {
    Model m(two_main_bodies(1) +
            "begin constraint ;"
            " begin bearing4 ; name cardan ; mbdy1 tower last ; mbdy2 blade 1 ; bearing_vector 0 0 0 1 ; end ;"
            "end constraint ;");
    m.build();
    ASSERT_EQ(m.s.NCSTR, 2);
    constraint_type& cross = m.s.CSTR[1];
    ASSERT_EQ(cross.type, 6);
    body::body_type& blade = *cross.B[1];
    const Mat3 A0 = blade.AMAT;
    const double a = 0.4, b = -0.7;
    const auto geq_turned = [&](const Mat3& R) {
        blade.AMAT = R * A0;
        CONSTRAINT_UPDATE_T(cross, 0.0);
        return cross.GEQ(0);
    };
    EXPECT_NEAR(geq_turned(core::rot_x(a) * core::rot_y(b)), 0.0, 1e-14);
    EXPECT_NEAR(geq_turned(core::rot_y(b) * core::rot_x(a)), std::sin(a) * std::sin(b), 1e-14);
    // The cardan's pitch sensors measure about the two cross axes.
    const auto& ps = constraint_module_state().PITCHSENSORS;
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_LT((ps[0].AXIS - Vec3::UnitX()).norm(), 1e-14);
    EXPECT_LT((ps[1].AXIS - Vec3::UnitY()).norm(), 1e-14);
}

// Joints that cannot be built stop the run with a message naming what is wrong.
TEST(ConstraintInit, UnbuildableJointsStop) {
    struct Case {
        const char* what;
        std::string block;
        std::string message;
    };
    const Case cases[] = {
        {"node beyond the main body", "begin fix1 ; mbdy1 tower 6 ; mbdy2 blade 1 ; end ;",
         "*** ERROR *** Constraint node 6 is not a node of main body tower"},
        {"node 0", "begin bearing5 ; name b ; mbdy1 tower 0 ; mbdy2 blade 1 ; bearing_vector 0 0 0 1 ; end ;",
         "*** ERROR *** Constraint node 0 is not a node of main body tower"},
        {"same bearing name twice",
         "begin bearing1 ; name b ; mbdy1 tower 1 ; mbdy2 blade 1 ; bearing_vector 0 0 0 1 ; end ;"
         "begin bearing3 ; name b ; mbdy1 tower 1 ; mbdy2 blade 1 ; bearing_vector 0 0 0 1 ; omegas 1 ; end ;",
         "*** ERROR *** The bearing name b is used more than once"},
        {"incomplete bearing", "begin bearing2 ; name b ; mbdy1 tower 1 ; mbdy2 blade 1 ; end ;",
         "*** ERROR *** The bearing2 constraint number 1 of the input is incomplete - it cannot be created"},
        {"unknown main body", "begin fix0 ; mbdy mast ; end ;", "*** ERROR *** Main body not found, name: mast"},
        {"library joint beyond the main body", "begin dll ; dll x.so ; neq 3 ; nbodies 1 ; mbdy_node tower 9 ; end ;",
         "*** ERROR *** Constraint node 9 is not a node of main body tower"},
        {"library joint on an unknown main body", "begin dll ; dll x.so ; neq 3 ; nbodies 1 ; mbdy_node mast last ; end ;",
         "*** ERROR *** Main body not found, name: mast"},
        {"library joint on an unknown external system", "begin dll ; dll x.so ; neq 3 ; nesys 1 ; esys_node gear 1 ; end ;",
         "*** ERROR *** External system gear of a dll constraint not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m(two_main_bodies(1) + "begin constraint ;" + c.block +
                "end constraint ;");
        try {
            m.build();
            ADD_FAILURE() << "no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_TRUE(stop.message.find(c.message) != std::string::npos || m.messages.has(c.message))
                << stop.message;
        }
    }
}
