// The `body` output sensors and controller actions on a small fixture of two bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <algorithm>

#include "body/body_actions.hpp"
#include "body/body_output.hpp"
#include "body_fixture.hpp"
#include "core/handles.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"

using namespace body_test;

namespace {

// Builds two unloaded, weightless bodies, a two-element tower along z and a one-element shaft
// along x, and registers them in that order, so sensor lines call them body 1 and body 2. Tests
// turn command lines into sensor channels with `block` or into numbered actions with `actions`,
// then set body state, run `calc` or BODY_ACTION_CALL and read back channel values, load vectors
// and the captured messages.
struct BodyIoTest : ::testing::Test {
    std::deque<body_type> bodies;  // stable storage, as the structure keeps its bodies
    std::vector<std::string> lines, out_lines;
    Section s;

    // The module states are cleared before the bodies are made because they outlive a single test.
    // NEWMARK is set before `start_up`, whose update uses its constants, and each body is
    // initialised before its address is registered.
    void SetUp() override {
        reset_all();
        body::reset_body_output_state();
        core::reset_handle_state();
        core::reset_message_state();
        core::message_state().capture = &lines;
        core::message_state().capture_stdout = &out_lines;
        set_newmark(0.27, 0.51, 0.02);
        fill_beam(bodies.emplace_back(), 2, 2.0, Vec3::UnitZ(), s, "tower");
        fill_beam(bodies.emplace_back(), 1, 1.0, Vec3::UnitX(), s, "shaft");
        for (auto& b : bodies) {
            b.GRAVITY = 0.0;
            body::BODY_INITIALISE(b);
            body::body_state().BODIES.push_back(&b);
            start_up(b);
        }
    }
    // The message state points at `lines` and `out_lines`, which are destroyed with the fixture,
    // so it is reset before they go.
    void TearDown() override { core::reset_message_state(); }

    // The words of a command line, as the reader hands them over (the text before ";").
    static core::words_type words(const std::string& line) {
        core::words_type w;
        // A line without ";" is passed whole: `find` then returns npos, and `substr` takes
        // everything up to the end.
        core::GETWORDS2(line.substr(0, line.find(';')), w);
        return w;
    }
    core::masterfile_type m;  // the command file being read, at line 12
    // Sets name and line number anew at each call, so an error raised by any command line carries
    // the text of `neglect1`, whatever a reader did to the record before.
    core::masterfile_type& mf() {
        m.filename = "model.vrc";
        m.line_number = 12;
        return m;
    }
    // A controller-style block: channel k lands in OV[k-1].
    core::output_type block(const std::vector<std::string>& sensor_lines) {
        // The order matters: the definitions append sensor records, the numbering then yields
        // NCHANNEL, and only then can OV be sized. A vector line takes three channels, so a second
        // vector line starts at OV[3].
        core::output_type b;
        b.DATA_FORMAT = "ardvane_dll";
        for (const auto& l : sensor_lines) body::BODY_OUTPUT_DEF(words(l), mf(), b);
        core::UPDATE_OUTPUT_NUMBERS(b);
        b.OV.resize(static_cast<size_t>(b.NCHANNEL));
        return b;
    }
    static void calc(core::output_type& b) {
        body::BODY_OUTPUT_CALC(core::output_mode::later, b, false);
    }
    // Action numbers passed to BODY_ACTION_CALL are positions in this list counted from 1, while
    // SENSOR is indexed from 0.
    core::action_list_type actions(const std::vector<std::string>& action_lines) {
        core::action_list_type a;
        for (const auto& l : action_lines) body::BODY_ACTION_INPUT(words(l), mf(), a);
        return a;
    }
};

const std::string neglect1 = "*** ERROR ***  in command line 12 Masterfile name: model.vrc";

}  // namespace

// ---- Sensors -----------------------------------------------------------------------------

TEST_F(BodyIoTest, SensorLinesTakeOneRecordPerChannelOrAreNeglected) {
    // A refused line must add no record and end with the same two messages: the command line's
    // place and "Output sensor neglected". Any lines before these give the particular reason, so
    // an unknown keyword writes two in all and an unknown body three.
    struct Case {
        const char* line;
        int records;         // records added
        size_t messages;     // message lines written
    } cases[] = {
        {"body forcevec 1 2 1 2 ;", 3, 0},
        {"body node_rot 1 1 2 1 extra words ;", 3, 0},
        {"body pitchangle 2 1 ;", 1, 0},
        {"body tmp_gen_speed ;", 1, 0},
        {"body tower_reaction ;", 6, 0},
        {"body node_state pos tower 1 0.5 0 ;", 3, 0},
        {"body forcevec 1 2 1 ;", 0, 4},       // too few numbers: reader's two lines + two
        {"body forcevect 1 2 1 2 ;", 0, 2},    // unknown keyword
        {"body node_state speed tower 1 0.5 0 ;", 0, 3},  // unknown quantity
        {"body node_state pos mast 1 0.5 0 ;", 0, 3},     // unknown body
        {"body pitchangle 3 1 ;", 0, 3},       // unit selector neither 1 nor 2
    };
    for (const auto& c : cases) {
        lines.clear();
        // One valid sensor comes first, so the line under test adds its records from index 1, and
        // a neglected line must leave the count at 1.
        core::output_type b = block({"body tmp_gen_speed ;"});
        body::BODY_OUTPUT_DEF(words(c.line), mf(), b);
        EXPECT_EQ(b.NSENSOR(), 1 + c.records) << c.line;
        EXPECT_EQ(lines.size(), c.messages) << c.line;
        if (c.messages >= 2) {
            EXPECT_EQ(lines[lines.size() - 2], neglect1);
            EXPECT_EQ(lines.back(), "*** ERROR *** Output sensor neglected");
        }
        if (c.records > 0) {
            EXPECT_EQ(b.SENSOR[1].WORDS[1], "body");
        }
        if (c.records > 1) {
            // Only the first record of a sensor carries the command words; the further components
            // have a blank owner word.
            EXPECT_EQ(b.SENSOR.back().WORDS[1], "");
        }
    }
}

TEST_F(BodyIoTest, VectorSensorTextsAndEmptyChannels) {
    // Four vector lines fill twelve channels: moment in OV[0..2], the absent body 3 in OV[3..5],
    // deflection in OV[6..8] and the shaft's force in OV[9..11]. The absent body keeps its three
    // channels, so those behind it do not shift.
    auto b = block({"body momentvec 1 2 1 2 ;", "body forcevec 3 1 1 1 ;", "body node_defl 1 1 2 4 ;",
                    "body forcevec 2 1 1 2 ;"});
    calc(b);
    EXPECT_EQ(b.OV[0].DESCRIPTION, "Section MomentMx Global  B    1 E    2 N    1");
    EXPECT_EQ(b.OV[0].NAME, "B 1E 2MxCoo:Global");
    EXPECT_EQ(b.OV[0].UNIT, "kNm");
    for (int k = 3; k < 6; ++k) {  // body 3 of 2
        EXPECT_EQ(b.OV[k].DESCRIPTION, " Empty");
        EXPECT_EQ(b.OV[k].NAME, " Empty");
        EXPECT_EQ(b.OV[k].UNIT, "-");
        EXPECT_EQ(b.OV[k].VALUE, 0.0);
    }
    // Frame code 4: body axes, with the frame message once per component.
    EXPECT_EQ(b.OV[6].DESCRIPTION, "Node deflectionux Body    B    1 E    1 N    2");
    EXPECT_EQ(b.OV[6].NAME, "ux");
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "*** ERROR ***  in coordinates system, output body forcevec"),
              3);
    EXPECT_EQ(b.OV[9].DESCRIPTION, "Section Force Fx Global  B    2 E    1 N    1");
}

// A bar stretched by Delta reports the axial force E A Delta / L in kN, and its node
// deflection in m.
TEST_F(BodyIoTest, VectorSensorValuesOfAStretchedBar) {
    body_type& shaft = bodies[1];
    const double Delta = 2e-4;
    shaft.Q()(0) = Delta;  // along the shaft (body x)
    for (auto& el : shaft.ELEM) el.ELOAD.setZero();
    auto b = block({"body forcevec 2 1 1 3 ;", "body node_defl 2 1 2 2 ;"});
    calc(b);
    // Frame code 3 means element axes, whose third axis runs along the bar, so the axial force is
    // the third component, OV[2]. With E A = 2.1e8 N, a stretch of 2e-4 m over 1 m gives 42000 N,
    // reported as 42 kN.
    EXPECT_NEAR(b.OV[2].VALUE, s.E * s.A * Delta / 1.0 / 1000.0, 1e-9);
    // The deflection is asked for in global axes (code 2). The shaft's frame is not turned, so
    // body x is global x and the stretch appears unchanged in the first component.
    EXPECT_NEAR(b.OV[3].VALUE, Delta, 1e-15);
    EXPECT_EQ(b.OV[3].UNIT, "m");
}

TEST_F(BodyIoTest, NodeStateOfAPointOnAnElement) {
    body_type& tower = bodies[0];
    tower.R() = Vec3(1, 2, 3);
    tower.RDOT() = Vec3(0, 0, -1);
    tower.TDOT() = Vec3(0, 0, 2);
    body::BODY_UPDATE_T(tower, false, true);
    // The position along the element is a fraction of its length: 0.5 on element 2 is z = 1.5 in
    // the tower, plus the frame height 3, giving 4.5. The third line's 1.5 lies beyond the
    // element's end, so its channels stay empty but keep their places.
    auto b = block({"body node_state pos tower 2 0.5 0 ;", "body node_state velocity tower 2 0.5 0 ;",
                    "body node_state acc tower 2 1.5 0 ;"});
    calc(b);
    // Element 2 spans z = 1 .. 2 of the tower; mid-element at z = 1.5.
    EXPECT_NEAR(b.OV[2].VALUE, 4.5, 1e-12);
    EXPECT_EQ(b.OV[0].NAME, "pos-x");
    EXPECT_EQ(b.OV[0].UNIT, "m");
    EXPECT_EQ(b.OV[0].DESCRIPTION, "Node state pos-x  tower           E:   2 Zr:   0.50");
    // The point lies on the spin axis, so the rotation at 2 rad/s adds no velocity and only the
    // frame's -1 m/s along z remains.
    EXPECT_NEAR(b.OV[5].VALUE, -1.0, 1e-12);
    EXPECT_EQ(b.OV[4].NAME, "vel-y");
    EXPECT_EQ(b.OV[4].UNIT, "m/s");
    for (int k = 6; k < 9; ++k) {
        EXPECT_EQ(b.OV[k].DESCRIPTION, " Empty");
        EXPECT_EQ(b.OV[k].UNIT, " -");
    }
}

TEST_F(BodyIoTest, PitchSensorsAndTowerReaction) {
    // Channels: OV[0] pitch angle of bearing 1 with unit selector 2 (degrees), OV[1] pitch speed
    // of bearing 12, OV[2..7] three reaction forces and three moments, OV[8] generator speed. The
    // first `calc` runs with no pitch sensor function and no published reaction, so all report
    // missing sources with value 0.
    auto b = block({"body pitchangle 2 1 ;", "body pitchspeed 1 12 ;", "body tower_reaction ;", "body tmp_gen_speed ;"});
    calc(b);
    EXPECT_EQ(b.OV[8].DESCRIPTION, "tmp_gen_speed sensor not found");
    EXPECT_EQ(b.OV[8].NAME, "empty");
    EXPECT_EQ(b.OV[8].UNIT, "empty");
    EXPECT_EQ(b.OV[8].VALUE, 0.0);
    EXPECT_EQ(b.OV[0].DESCRIPTION, "Pitch angle sensor  1 not found");
    EXPECT_EQ(b.OV[0].NAME, "empty");
    EXPECT_EQ(b.OV[1].DESCRIPTION, "Pitch speed sensor 12 not found");
    for (int k = 2; k < 8; ++k) {
        EXPECT_EQ(b.OV[k].DESCRIPTION, " Empty");
        EXPECT_EQ(b.OV[k].VALUE, 0.0);
    }
    EXPECT_EQ(b.OV[2].UNIT, "kN");
    EXPECT_EQ(b.OV[5].UNIT, "kNm");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "*** ERROR *** Bearing sensor spitch1 not found"),
              lines.end());

    // With the constraints' pitch sensors and a published reaction.
    body::body_output_state().pitch_sensor = [](std::string_view name, double& angle,
                                                double& speed) {
        // Returning false is how a sensor name is reported as unknown. Bearing 1 is looked up as
        // "spitch1"; bearing 12 still finds nothing here.
        if (name != "spitch1" && name != "tmp_gen_speed") return false;
        angle = 0.5;
        speed = name == "spitch1" ? 0.1 : 0.3;
        return true;
    };
    static double force[3] = {1000.0, -2000.0, 3000.0};
    core::HANDLE_EXPORT_ARR(force, 3, 1, 1, "Tower base reaction force", "N");
    calc(b);
    EXPECT_NEAR(b.OV[0].VALUE, 0.5 * 180.0 / std::numbers::pi, 1e-12);
    EXPECT_EQ(b.OV[0].UNIT, "deg");
    EXPECT_EQ(b.OV[0].DESCRIPTION, "Pitch angle 1");
    EXPECT_EQ(b.OV[0].NAME, "pitch angle");
    // The channel shows the published force with its sign reversed and in kN: 1000 N becomes -1,
    // and -2000 N becomes 2.
    EXPECT_EQ(b.OV[2].VALUE, -1.0);
    EXPECT_EQ(b.OV[3].VALUE, 2.0);
    EXPECT_EQ(b.OV[2].DESCRIPTION, "Reaction force 1");
    // Only the force array was published, so the moment channels stay empty while the force
    // channels are filled.
    EXPECT_EQ(b.OV[5].DESCRIPTION, " Empty");
    EXPECT_EQ(b.OV[8].VALUE, 0.3);
    EXPECT_EQ(b.OV[8].DESCRIPTION, "Tmp_gen_speed");
    EXPECT_EQ(b.OV[8].NAME, "tmp_gen_speed");
    EXPECT_EQ(b.OV[8].UNIT, "rad/s");
}

// ---- Actions -----------------------------------------------------------------------------

TEST_F(BodyIoTest, ActionPositionsFollowTheLines) {
    // A controller addresses actions by position, so a known keyword with a bad argument
    // (component "x" or 4) keeps its place with a blank keyword. `ignore 2` reserves two places,
    // the second with a blank owner, and `ignore 0` none. An unknown keyword such as force_exd
    // takes no place, so later actions move up.
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> keywords;  // WORDS[2] of each position
        std::vector<std::string> owners;    // WORDS[1] of each position
    } cases[] = {
        {{"body force_ext tower 3 1 ;", "body ignore 2 ;", "body moment_ext shaft 2 3 ;"},
         {"force_ext", "ignore", "ignore", "moment_ext"},
         {"body", "body", "", "body"}},
        {{"body force_exd tower 3 1 ;", "body printvar ;"}, {"printvar"}, {"body"}},
        {{"body force_ext tower 3 x ;", "body printvar ;"}, {"", "printvar"}, {"body", "body"}},
        {{"body force_ext tower 3 4 ;", "body ignore 0 ;", "body printvar ;"},
         {"", "printvar"},
         {"body", "body"}},
    };
    for (const auto& c : cases) {
        const auto a = actions(c.lines);
        ASSERT_EQ(a.count(), static_cast<int>(c.keywords.size())) << c.lines[0];
        for (int k = 0; k < a.count(); ++k) {
            EXPECT_EQ(a.SENSOR[k].WORDS[2], c.keywords[k]) << c.lines[0] << " " << k;
            EXPECT_EQ(a.SENSOR[k].WORDS[1], c.owners[k]) << c.lines[0] << " " << k;
        }
    }
}

TEST_F(BodyIoTest, ActionsApplyLoadsAlongBodyAxes) {
    body_type& tower = bodies[0];
    body_type& shaft = bodies[1];
    // The tower turned by +90 degrees about the global y axis: its z axis points along +x.
    tower.EULER = core::EAA2EP(Vec4(0, 1, 0, std::numbers::pi / 2));
    // Refreshes AMAT from the Euler parameters just set; the actions turn their loads with it.
    body::BODY_TRANSFORMATIONS_T(tower, false);
    auto a = actions({"body force_ext tower 1 3 ;", "body force_int tower 3 3 shaft 2 ;",
                      "body moment_ext shaft 2 2 ;", "body printvar ;",
                      "body force_int tower 1 1 mast 2 ;", "body force_ext tower 9 1 ;"});
    // Loads are cleared between calls so that each check sees only the action just called.
    for (auto& b : bodies) b.QEXTALL.setZero();

    body::BODY_ACTION_CALL(1, a, 5.0);
    // Component 3 is the tower's own z axis, which now points along global x. The frame's force
    // rows are in global axes, so a value of 5 arrives as (5, 0, 0).
    EXPECT_NEAR((tower.QEXTALL.head<3>() - Vec3(5, 0, 0)).norm(), 0.0, 1e-12);

    tower.QEXTALL.setZero();
    // An internal force loads the two bodies equally and oppositely: the direction comes from the
    // first body's axes, +100 acts on tower node 3 and -100 on shaft node 2.
    body::BODY_ACTION_CALL(2, a, 100.0);
    EXPECT_NEAR((tower.QEXTALL.head<3>() - Vec3(100, 0, 0)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((shaft.QEXTALL.head<3>() + Vec3(100, 0, 0)).norm(), 0.0, 1e-12);
    // The shaft's node 2 carries the force in its own axes (shaft AMAT = I).
    EXPECT_NEAR((shaft.QEXTALL.segment<3>(6) + Vec3(100, 0, 0)).norm(), 0.0, 1e-12);

    shaft.QEXTALL.setZero();
    body::BODY_ACTION_CALL(3, a, 7.0);
    // A moment on node 2 enters both the frame's rotation rows (3..5) and the node's own (9..11),
    // in body axes; the shaft is not turned, so both read (0, 7, 0).
    EXPECT_EQ(shaft.QEXTALL.segment<3>(3), Vec3(0, 7, 0));
    EXPECT_EQ(shaft.QEXTALL.segment<3>(9), Vec3(0, 7, 0));

    body::BODY_ACTION_CALL(4, a, 1.5);
    ASSERT_EQ(out_lines.size(), 1u);
    EXPECT_EQ(out_lines[0], "local_test_var = 1.5");

    // An internal pair whose second body is unknown applies neither load.
    tower.QEXTALL.setZero();
    lines.clear();
    body::BODY_ACTION_CALL(5, a, 10.0);
    EXPECT_EQ(tower.QEXTALL.norm(), 0.0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "*** ERROR *** Body mast not found");
    EXPECT_EQ(lines[1], "*** ERROR *** In body actions, body mast not found - error");

    lines.clear();
    // The tower has three nodes. An action on node 9 is reported and applies nothing, whereas
    // calling BODY_EXTERNAL_FORCE with a node outside the body stops the run.
    body::BODY_ACTION_CALL(6, a, 10.0);
    EXPECT_EQ(tower.QEXTALL.norm(), 0.0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "*** ERROR ***  in external force, node number too high");
}

TEST_F(BodyIoTest, BearingAngleSetsThePublishedValue) {
    // The handle writes to this variable by address, and static storage keeps that address valid
    // for as long as it stays registered.
    static double angle = 0.0;
    core::HANDLE_EXPORT_VAR(angle, "pitch1", "NON-DIM");
    auto a = actions({"body bearing_angle pitch1 ;", "body bearing_angle pitch9 ;"});
    body::BODY_ACTION_CALL(1, a, 0.25);
    EXPECT_EQ(angle, 0.25);
    // An action whose handle is missing changes nothing; the second call checks that the message
    // is not repeated at every step.
    body::BODY_ACTION_CALL(2, a, 0.5);
    body::BODY_ACTION_CALL(2, a, 0.5);
    EXPECT_EQ(angle, 0.25);
    ASSERT_EQ(lines.size(), 1u);  // reported once
    EXPECT_EQ(lines[0], "*** ERROR *** In body actions, handle pitch9 not found - error");
}
