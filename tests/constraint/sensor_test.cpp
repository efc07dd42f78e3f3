// Pitch sensors, the bearing output sensors that read them, and the bearing actions of
// controllers.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "constraint/bearing_io.hpp"
#include "constraint/pitchsensor.hpp"
#include "constraint_fixture.hpp"
#include "core/output_driver.hpp"
#include "core/stop.hpp"
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

using namespace constraint_test;
using namespace ardvane::constraint;

namespace {

constexpr double kPi = std::numbers::pi;

// Euler parameters of a turn by `angle` about the unit axis `n`.
Vec4 turn(const Vec3& n, double angle) {
    return Vec4(std::cos(angle / 2), n.x() * std::sin(angle / 2), n.y() * std::sin(angle / 2),
                n.z() * std::sin(angle / 2));
}

// A pitch sensor between b1 and b2 about `axis`, created as a bearing creates it.
pitchsensor_type& add_sensor(const std::string& name, body_type& b1, int n1, body_type& b2, int n2,
                             const Vec3& axis) {
    pitchsensor_type& ps = PITCHSENSOR_ADD();
    ps.NAME = name;
    ps.BODY1 = &b1;
    ps.NODE1 = n1;
    ps.BODY2 = &b2;
    ps.NODE2 = n2;
    ps.AXIS = axis;
    PITCHSENSOR_INITIALISE(ps);
    return ps;
}

core::words_type words(const std::string& text) {
    core::words_type w;
    core::GETWORDS2(text, w);
    return w;
}

// A controller-style output block: the channels land in OV, in channel order.
struct Block {
    core::output_type out;
    core::masterfile_type mf;
    Block() {
        out.DATA_FORMAT = "ardvane_dll";
        mf.filename = "m.vrc";
        mf.line_number = 7;
    }
    void define(const std::string& line) { CONSTRAINT_OUTPUT_DEF(words(line), mf, out); }
    void calc() {
        core::UPDATE_OUTPUT_NUMBERS(out);
        out.OV.assign(static_cast<std::size_t>(out.NCHANNEL), core::channel_type{});
        CONSTRAINT_OUTPUT_CALC(core::output_mode::later, out, false);
    }
    const core::channel_type& channel(int k) const { return out.OV.at(static_cast<std::size_t>(k - 1)); }
};

}  // namespace

// The reference of the sensor is the first usable column of skew(axis); the angle is the
// turn of body 2 about the axis relative to body 1 in (-pi, pi], zero when both turn
// together; a node's elastic rotation turns its side.
TEST_F(ConstraintTest, PitchSensorAngle) {
    body_type& b1 = bodies.make(2);
    body_type& b2 = bodies.make(2);
    struct Ref {
        Vec3 axis, ref;
    };
    for (const Ref& r : {Ref{Vec3(0, 0, 2), Vec3(0, 1, 0)}, Ref{Vec3(1, 0, 0), Vec3(0, 0, 1)},
                         Ref{Vec3(0, 1, 0), Vec3(0, 0, -1)}}) {
        pitchsensor_type& ps = add_sensor("s", b1, 1, b2, 1, r.axis);
        EXPECT_EQ(ps.REF1, r.ref);
        EXPECT_EQ(ps.AXIS, r.axis.normalized());
        EXPECT_EQ(ps.TANG1, ps.AXIS.cross(r.ref));
    }
    const Vec3 a = Vec3(1, 2, 2) / 3.0;
    pitchsensor_type& ps = add_sensor("tilted", b1, 1, b2, 1, a);
    for (double psi : {0.0, 0.5, -1.2, 3.0, kPi}) {
        HandBodies::set_frame(b2, turn(a, psi));
        PITCHSENSOR_UPDATE(ps, false);
        EXPECT_NEAR(ps.ANGLE, psi, 1e-12);
        // Both bodies turned together about another axis: no relative angle.
        HandBodies::set_frame(b1, turn(Vec3(0, 1, 0), 0.7));
        HandBodies::set_frame(b2, core::SUMROT(turn(a, psi), turn(Vec3(0, 1, 0), 0.7)));
        PITCHSENSOR_UPDATE(ps, false);
        EXPECT_NEAR(std::remainder(ps.ANGLE - psi, 2 * kPi), 0.0, 1e-12);
        HandBodies::set_frame(b1, Vec4(1, 0, 0, 0));
    }
    // Elastic rotation of node 3 of body 2 about the axis (linearised: atan of it).
    HandBodies::set_frame(b2, Vec4(1, 0, 0, 0));
    pitchsensor_type& nodal = add_sensor("nodal", b1, 1, b2, 3, a);
    b2.QALL.segment<3>(6 + 6 + 3) = 0.01 * a;
    PITCHSENSOR_UPDATE(nodal, false);
    EXPECT_NEAR(nodal.ANGLE, std::atan(0.01), 1e-14);
}

// The speed is the change since the last step over the time step, through the +-180 deg wrap
// by the short way; a change of exactly pi is not shifted.
TEST_F(ConstraintTest, PitchSensorSpeedThroughTheWrap) {
    body_type& b1 = bodies.make(1);
    body_type& b2 = bodies.make(1);
    pitchsensor_type& ps = add_sensor("s", b1, 1, b2, 1, Vec3::UnitZ());
    const double dt = 0.02, deg = kPi / 180;
    core::global_vars().GLOBAL_DELTAT = dt;
    HandBodies::set_frame(b2, turn(Vec3::UnitZ(), 179 * deg));
    PITCHSENSOR_UPDATE(ps, true);
    HandBodies::set_frame(b2, turn(Vec3::UnitZ(), 181 * deg));
    PITCHSENSOR_UPDATE(ps, true);   // a new step: the old angle is 179 deg
    EXPECT_NEAR(ps.ANGLE, -179 * deg, 1e-12);
    EXPECT_NEAR(ps.SPEED, 2 * deg / dt, 1e-9);
    HandBodies::set_frame(b2, turn(Vec3::UnitZ(), 182 * deg));
    PITCHSENSOR_UPDATE(ps, false);  // a later iteration of the same step
    EXPECT_NEAR(ps.SPEED, 3 * deg / dt, 1e-9);
    ps.ANGLE_OLD = -kPi / 2;
    ps.ANGLE = 0.0;
    HandBodies::set_frame(b2, turn(Vec3::UnitZ(), kPi / 2));
    PITCHSENSOR_UPDATE(ps, false);
    EXPECT_NEAR(ps.SPEED, kPi / dt, 1e-9);
}

// Lookup by name: trailing blanks ignored, case counts, the first of equal names; a missing
// name is reported at every call.
TEST_F(ConstraintTest, PitchSensorLookup) {
    body_type& b1 = bodies.make(1);
    body_type& b2 = bodies.make(1);
    pitchsensor_type& first = add_sensor("shaft", b1, 1, b2, 1, Vec3::UnitZ());
    add_sensor("shaft", b1, 1, b2, 1, Vec3::UnitX());
    EXPECT_EQ(PITCHSENSOR_GET_FROM_NAME("shaft   "), &first);
    EXPECT_EQ(PITCHSENSOR_GET_FROM_NAME("Shaft"), nullptr);
    EXPECT_EQ(PITCHSENSOR_GET_FROM_NAME("rotor "), nullptr);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_TRUE(has_line("*** ERROR *** Bearing sensor rotor not found"));
    EXPECT_THROW(add_sensor("zero", b1, 1, b2, 1, Vec3::Zero()), StopRun);
}

// Output modes, offsets, wrapping and the rounding of angles near zero.
TEST_F(ConstraintTest, BearingOutputModes) {
    body_type& b1 = bodies.make(1);
    body_type& b2 = bodies.make(1);
    pitchsensor_type& ps = add_sensor("rotor", b1, 1, b2, 1, Vec3::UnitZ());
    const double deg = kPi / 180;
    struct Case {
        std::string line;
        double angle, speed;  // pitch sensor state [rad, rad/s]
        double value1, value2;
        const char* unit1;
        const char* unit2;
    };
    const Case cases[] = {
        {"constraint bearing3 rotor 1", 0.5, 1.0, 0.5, 1.0, "rad", "rad/s"},
        {"constraint bearing3 rotor 1", 5e-8, 1.0, 0.0, 1.0, "rad", "rad/s"},
        {"constraint bearing3 rotor 2", 0.5, 1.0, 0.5 / deg, 30 / kPi, "deg", "rpm"},
        {"constraint bearing3 rotor 3", -10 * deg, 0.2, 350.0, 0.2, "deg", "rad/s"},
        {"constraint bearing3 rotor 3", -1e-11, 0.2, 0.0, 0.2, "deg", "rad/s"},
        {"constraint bearing3_offset rotor 4 100", 90 * deg, 0.2, -170.0, 0.2, "deg", "rad/s"},
        {"constraint bearing1_offset rotor 4 90", 0.0, 0.0, 90.0, 0.0, "deg", "rad/s"},
        {"constraint bearing5 rotor 5", 0.0, 1.0, 0.0, 180 / kPi, "deg", "deg/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Block b;
        b.define(c.line);
        ASSERT_EQ(b.out.NSENSOR(), 2);
        ps.ANGLE = c.angle;
        ps.SPEED = c.speed;
        b.calc();
        EXPECT_NEAR(b.channel(1).VALUE, c.value1, 1e-9);
        EXPECT_NEAR(b.channel(2).VALUE, c.value2, 1e-12);
        EXPECT_EQ(b.channel(1).UNIT, c.unit1);
        EXPECT_EQ(b.channel(2).UNIT, c.unit2);
        const char digit = c.line[18];
        EXPECT_EQ(b.channel(1).NAME, std::string("bea") + digit + " angle");
        EXPECT_EQ(b.channel(2).NAME, std::string("bea") + digit + " angle_speed");
    }
}

// Labels, `only`, missing sensors, and lines that cannot be read: those keep their two slots
// as empty channels, so that the channels after them keep their numbers.
TEST_F(ConstraintTest, BearingOutputLinesAndSlots) {
    body_type& b1 = bodies.make(1);
    body_type& b2 = bodies.make(1);
    pitchsensor_type& ps = add_sensor("rotor", b1, 1, b2, 1, Vec3::UnitZ());
    ps.ANGLE = 0.25;
    ps.SPEED = 2.0;
    Block b;
    b.define("constraint bearing2 rotor 1 only 2 # main shaft");
    b.define("constraint bearing2 rotor 7");           // mode outside 1 .. 5
    b.define("constraint bearing2 rotor x");           // not a number
    b.define("constraint bearing2 rotor 1 only 3");    // bad `only`
    b.define("constraint fix1 rotor 1");               // not a bearing kind: nothing defined
    b.define("constraint bearing4 rotr 1");            // no such sensor
    b.define("constraint bearing1 rotor 1 # last");
    ASSERT_EQ(b.out.NSENSOR(), 12);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Output sensor neglected"), 3);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "*** ERROR ***  in command line 7 Masterfile name: m.vrc"), 4);
    b.calc();
    ASSERT_EQ(b.out.NCHANNEL, 11);  // the first line writes its speed only
    EXPECT_EQ(b.channel(1).VALUE, 2.0);
    EXPECT_EQ(b.channel(1).DESCRIPTION, "rotor angle speed main shaft");
    for (int k = 2; k <= 7; ++k) {
        EXPECT_EQ(b.channel(k).NAME, "empty") << k;
        EXPECT_EQ(b.channel(k).VALUE, 0.0) << k;
    }
    EXPECT_EQ(b.channel(8).DESCRIPTION, "Bearing not found");
    EXPECT_TRUE(has_line("*** ERROR *** Bearing sensor rotr not found"));
    EXPECT_EQ(b.channel(10).VALUE, 0.25);
    EXPECT_EQ(b.channel(10).DESCRIPTION, "rotor angle last");
    EXPECT_EQ(b.channel(11).NAME, "bea1 angle_speed");
}

// Controller actions set the bearing handles: angle in rad or deg, speed in rad/s; a line
// that cannot be read keeps an inert entry so later actions keep their outputs; unknown
// targets do nothing.
TEST_F(ConstraintTest, BearingActions) {
    double angle = 0.0, speed = 1.0;
    core::HANDLE_EXPORT_VAR(angle, "pitch1", "NON-DIM");
    core::HANDLE_EXPORT_VAR(speed, "shaft", "NON-DIM");
    core::action_list_type actions;
    core::masterfile_type mf;
    mf.filename = "c.vrc";
    for (const char* line : {"constraint bearing2 angle pitch1", "constraint bearing2 speed pitch1",
                             "constraint bearing1 angle pitch1", "constraint bearing3 omegas shaft",
                             "constraint bearing2 angle_deg pitch1", "constraint bearing3 omegas nothere"})
        CONSTRAINT_ACTION_DEF(words(line), mf, actions);
    ASSERT_EQ(actions.count(), 6);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Action sensor neglected"), 2);
    auto apply = [&](const std::vector<double>& outputs) {
        for (int k = 1; k <= actions.count(); ++k) core::ACTION_CALL_DISPATCH(k, actions, outputs);
    };
    apply({0.1, 5.0, 5.0, 2.0, 0.0, 9.0});
    EXPECT_NEAR(angle, 0.0, 0.0);  // angle_deg 0 came last
    EXPECT_EQ(speed, 2.0);
    apply({0.1, 5.0, 5.0, 2.5, 90.0, 9.0});
    EXPECT_EQ(angle, 90 * 0.017453292519943295);
    EXPECT_EQ(speed, 2.5);
    CONSTRAINT_ACTION_CALC(1, actions, 0.1);
    EXPECT_EQ(angle, 0.1);
}
