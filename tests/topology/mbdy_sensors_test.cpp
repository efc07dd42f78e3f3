// The `mbdy` output sensors: lines read into sensor records, and their values on cantilevers
// checked against beam theory and known rigid rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "mbdy_model.hpp"

using namespace mbdy_test;
using ardvane::StopRun;
using ardvane::testing::CapturedMessages;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

void expect_vec(const std::vector<core::channel_type>& ch, std::size_t first, const Vec3& v, double tol) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(ch.at(first + k).VALUE, v(static_cast<Eigen::Index>(k)), tol) << "channel " << first + k + 1;
}

}  // namespace

// ---- Reading the lines ---------------------------------------------------------------------------

TEST(MbdySensorLines, RecordsWordsNumbersLabelsAndSelectors) {
    CapturedMessages messages;
    Channels c;
    c.add("mbdy forcevec blade1 3 -2 global # root force");
    ASSERT_EQ(c.block.NSENSOR(), 3);
    const core::sensor_type& f = c.block.SENSOR[0];
    EXPECT_EQ(f.WORDS[1], "mbdy");
    EXPECT_EQ(f.WORDS[2], "forcevec");
    EXPECT_EQ(f.WORDS[3], "blade1");
    EXPECT_EQ(f.WORDS[4], "global");
    EXPECT_EQ(f.PARAMS[1], 3.0);
    EXPECT_EQ(f.PARAMS[2], -2.0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.block.SENSOR[static_cast<std::size_t>(k)].LABEL, " root force");
    EXPECT_TRUE(c.block.SENSOR[1].WORDS[1].empty());

    c.add("mbdy state_rot eulerp blade1 2 0.5 global only 4");
    ASSERT_EQ(c.block.NSENSOR(), 7);
    const bool excluded[] = {true, true, true, false};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.block.SENSOR[static_cast<std::size_t>(3 + k)].ONLY_EXCL, excluded[k]);
    EXPECT_EQ(c.block.SENSOR[3].WORDS[3], "eulerp");
    EXPECT_EQ(c.block.SENSOR[3].WORDS[4], "blade1");
    EXPECT_EQ(c.block.SENSOR[3].WORDS[5], "global");

    c.add("mbdy state_rot omega blade1 2 0.5 global");
    EXPECT_EQ(c.block.NSENSOR(), 10);
    // A state line that ends after its relative position: read, with an empty frame word.
    c.add("mbdy state velocity blade1 2 0.5");
    EXPECT_EQ(c.block.NSENSOR(), 13);
    EXPECT_EQ(c.block.SENSOR[10].WORDS[3], "velocity");
    EXPECT_TRUE(c.block.SENSOR[10].WORDS[5].empty());
    c.add("mbdy state_at2 pos blade1 2 0.5 global 0.1 -0.2");
    EXPECT_EQ(c.block.SENSOR[13].PARAMS[3], 0.1);
    EXPECT_EQ(c.block.SENSOR[13].PARAMS[4], -0.2);
    EXPECT_FALSE(messages.has("neglected"));
}

TEST(MbdySensorLines, RefusedLinesLeaveNoRecords) {
    struct Case {
        const char* line;
        const char* message;  // besides the line message and "Output sensor neglected"
    };
    const Case cases[] = {
        {"mbdy state_rot eulerxyz blade1 2 0.5 global", "*** ERROR *** In mbdy output - state_rot state name not understood"},
        {"mbdy stress blade1 2 0.5 global", nullptr},
        {"mbdy forcevec blade1 3", "*** ERROR *** Not correct number of parameters in command line"},
        {"mbdy forcevec blade1 3 1 global only 4", "*** ERROR *** Error reading \"only\" parameter in command line: mbdy forcevec"},
        {"mbdy state_at pos blade1 2 half global 0.1 0.2", "*** ERROR *** Error reading parameters in command line"},
        {"mbdy state_at2 pos blade1 2 0.5 global 0.1", "*** ERROR *** Not correct number of parameters in command line"},
        {"mbdy state strain blade1 2 0.5 global", "*** ERROR *** In mbdy output - state name not understood: strain"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.line);
        CapturedMessages messages;
        Channels c;
        c.add("mbdy forcevec blade1 1 1 global");
        c.add(tc.line, 12);
        c.add("mbdy momentvec blade1 1 1 global");
        // The rejected line took back every record it made: the next line follows directly.
        ASSERT_EQ(c.block.NSENSOR(), 6);
        EXPECT_EQ(c.block.SENSOR[3].WORDS[2], "momentvec");
        if (tc.message) {
            EXPECT_TRUE(messages.has(tc.message));
        }
        EXPECT_TRUE(messages.has("*** ERROR ***  in command line 12 Masterfile name: model.vrc"));
        EXPECT_EQ(messages.count("Output sensor neglected"), 1);
    }
}

// ---- Values ------------------------------------------------------------------------------------------

namespace {

constexpr double kL = 10.0;

// A 10 m cantilever along global x, ten elements, and a short main body placed at (1, 2, 3)
// turned 90 degrees about global z, whose axes serve as a frame.
std::string cantilever_model(const std::string& beam_extra) {
    return main_body("beam", 1, 11, Vec3::Zero(), Vec3(kL, 0, 0), beam_extra) +
           main_body("frame", 1, 2, Vec3::Zero(), Vec3(0, 0, 1)) +
           orientation({{"beam"}, {"frame", "body_eulerang 0 0 90", "1 2 3"}});
}

}  // namespace

TEST(MbdySensorValues, CantileverUnderATipForce) {
    Model m(cantilever_model("gravity 0 ;\n"));
    const double F = 1000.0;
    body::body_type& b = m.body(1);
    body::BODY_EXTERNAL_FORCE(b, 11, Vec3(0, 0, F));
    Model::solve_clamped(b);
    const Mat3 A2 = core::rot_z(90 * kDeg);
    ASSERT_LT((m.body(2).AMAT - A2).norm(), 1e-12);

    Channels c;
    c.add("mbdy forcevec beam 1 1 global # root force");
    c.add("mbdy momentvec beam 1 1 global");
    c.add("mbdy momentvec beam 1 -1 global");
    c.add("mbdy forcevec beam 1 1 local");
    c.add("mbdy state pos beam 10 1.0 global");
    c.add("mbdy state_at pos beam 10 1.0 global 0 0");
    c.add("mbdy state pos beam 10 1.0 frame");
    c.add("mbdy forcevec beam 1 1 global only 3");
    const auto& ch = c.evaluate();
    ASSERT_EQ(ch.size(), 22u);

    // The section at the root carries the tip force and the moment F L (kN, kNm), as the
    // outer part of the beam acts on the inner one.
    expect_vec(ch, 0, Vec3(0, 0, F / 1000), 1e-9);
    expect_vec(ch, 3, Vec3(0, -F * kL / 1000, 0), 1e-7);
    expect_vec(ch, 6, Vec3(0, F * kL / 1000, 0), 1e-7);
    // Element axes of a beam along x: z along x, y along y, x along -z.
    expect_vec(ch, 9, Vec3(-F / 1000, 0, 0), 1e-9);
    // Tip deflection of a Timoshenko cantilever: F L^3 / (3 E I) + F L / (k G A).
    const double tip = F * kL * kL * kL / (3 * kE * kI) + F * kL / (kK * kG * kA);
    expect_vec(ch, 12, Vec3(kL, 0, tip), 1e-9);
    expect_vec(ch, 15, Vec3(kL, 0, tip), 1e-12);
    expect_vec(ch, 18, A2.transpose() * (Vec3(kL, 0, tip) - Vec3(1, 2, 3)), 1e-9);
    EXPECT_NEAR(ch[21].VALUE, F / 1000, 1e-9);  // only the z channel of the last line

    EXPECT_EQ(ch[0].DESCRIPTION, "Force  Fx Mbdy:beam nodenr:   1 coo: global  root force");
    EXPECT_EQ(ch[0].NAME, "Fx coo: global");
    EXPECT_EQ(ch[0].UNIT, "kN");
    EXPECT_EQ(ch[4].DESCRIPTION, "MomentMy Mbdy:beam nodenr:   1 coo: global");
    EXPECT_EQ(ch[4].UNIT, "kNm");
    EXPECT_EQ(ch[12].DESCRIPTION, "State pos x  Mbdy:beam E-nr:  10 Z-rel:1.00 coo: global");
    EXPECT_EQ(ch[12].NAME, "State pos x  coo: global");
    EXPECT_EQ(ch[12].UNIT, "m");
    EXPECT_EQ(ch[18].NAME.size(), 30u - 12u + 5u);  // the frame word "frame" in its 12 places
}

TEST(MbdySensorValues, CantileverUnderItsOwnWeight) {
    const double g = 9.81;
    Model m(cantilever_model("gravity 9.81 ;\n"));
    Model::solve_clamped(m.body(1));
    Channels c;
    c.add("mbdy forcevec beam 1 1 global");
    c.add("mbdy momentvec beam 1 1 global");
    c.add("mbdy state acg beam 5 0.5 global");
    c.add("mbdy state vel beam 5 0.5 global");
    const auto& ch = c.evaluate();
    // Weight along +z: root shear m g L, root moment m g L^2 / 2; at rest acg is -g.
    expect_vec(ch, 0, Vec3(0, 0, kM * g * kL / 1000), 1e-9);
    expect_vec(ch, 3, Vec3(0, -kM * g * kL * kL / 2 / 1000, 0), 1e-7);
    expect_vec(ch, 6, Vec3(0, 0, -g), 1e-12);
    expect_vec(ch, 9, Vec3::Zero(), 1e-12);
    EXPECT_EQ(ch[6].UNIT, "m/s^2");
    EXPECT_EQ(ch[9].UNIT, "m/s");
}

TEST(MbdySensorValues, OffsetsAcrossTheCentreLineOnEveryBodyOfAMainBody) {
    // A centre line off the main body's origin, divided into two bodies: offsets given in the
    // centre line's frame equal offsets in the element's frame (both along the main body axes).
    Model m(main_body("mast", 2, 5, Vec3(0, 1, 0), Vec3(0, 1, 8)) + orientation({{"mast", "body_eulerang 30 0 0"}}));
    ASSERT_EQ(m.s.NBODY, 2);
    Channels c;
    for (int element : {1, 4}) {
        c.add(core::cat("mbdy state_at pos mast ", element, " 0.3 global 0.5 0.25"));
        c.add(core::cat("mbdy state_at2 pos mast ", element, " 0.3 global 0.5 0.25"));
    }
    const auto& ch = c.evaluate();
    const Mat3 A = core::rot_x(30 * kDeg);
    // Element 4 lies on body 2: z from 6 to 8 along the mast.
    expect_vec(ch, 6, A * Vec3(0.5, 1.25, 6.6), 1e-9);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(ch[3 + k].VALUE, ch[k].VALUE, 1e-12);
        EXPECT_NEAR(ch[9 + k].VALUE, ch[6 + k].VALUE, 1e-12);
    }
}

// A mast along z in one element whose centre line twists evenly from 0 to 90 degrees: a point
// 1 m along the centre line's x axis halfway along the element lies at 45 degrees about z.
TEST(MbdySensorValues, CentreLineOffsetsTurnWithTheTwistAtTheirPlace) {
    std::string mast = main_body("mast", 1, 2, Vec3(0, 0, 0), Vec3(0, 0, 4));
    const std::string straight = "sec 2 0 0 4 0 ;";
    ASSERT_NE(mast.find(straight), std::string::npos);
    mast.replace(mast.find(straight), straight.size(), "sec 2 0 0 4 90 ;");
    Model m(mast + orientation({{"mast"}}));
    Channels c;
    c.add("mbdy state_at2 pos mast 1 0.5 global 1 0");
    const auto& ch = c.evaluate();
    EXPECT_NEAR(ch[0].VALUE, std::cos(45 * kDeg), 1e-9);
    EXPECT_NEAR(std::abs(ch[1].VALUE), std::sin(45 * kDeg), 1e-9);
    EXPECT_NEAR(ch[2].VALUE, 2.0, 1e-9);
}

TEST(MbdySensorValues, CrossSectionRotations) {
    // A mast along z turned 30 degrees about global x: its sections' axes are that rotation.
    Model m(main_body("mast", 1, 3, Vec3::Zero(), Vec3(0, 0, 4)) + orientation({{"mast", "body_eulerang 30 0 0"}}));
    body::body_type& b = m.body(1);
    ASSERT_LT((b.ELEM[0].AXES - Mat3::Identity()).norm(), 1e-12);
    // Spinning about global z at 1 rad/s.
    b.TDOT() = b.AMAT.transpose() * Vec3(0, 0, 1);

    Channels c;
    for (const char* rot : {"eulerp", "axisangle", "eulerang_xyz", "eulerang_yxz", "proj_ang", "omega", "omegadot"})
        c.add(core::cat("mbdy state_rot ", rot, " mast 1 0.5 global"));
    c.add("mbdy state_rot eulerp mast 2 1.0 mast");
    c.add("mbdy state_rot axisangle mast 2 1.0 mast");
    c.add("mbdy state_rot omega mast 2 1.0 mast");
    const auto& ch = c.evaluate();
    ASSERT_EQ(ch.size(), 4u + 4u + 5u * 3u + 4u + 4u + 3u);
    const double h = 15 * kDeg;
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(ch[k].VALUE, (Vec4(std::cos(h), std::sin(h), 0, 0))(static_cast<Eigen::Index>(k)), 1e-12);
    const double axisangle[] = {30 * kDeg, 1, 0, 0};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(ch[4 + k].VALUE, axisangle[k], 1e-12);
    for (std::size_t first : {8u, 11u, 14u}) expect_vec(ch, first, Vec3(30, 0, 0), 1e-10);
    expect_vec(ch, 17, Vec3(0, 0, 1), 1e-12);
    expect_vec(ch, 20, Vec3::Zero(), 1e-12);
    // In the mast's own frame the section is not turned: angle 0 and an axis of zeros.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(ch[23 + k].VALUE, k == 0 ? 1.0 : 0.0, 1e-12);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(ch[27 + k].VALUE, 0.0, 1e-12);
    // The spin about global z in the mast's axes, turned 30 degrees about x.
    expect_vec(ch, 31, Vec3(0, std::sin(30 * kDeg), std::cos(30 * kDeg)), 1e-12);

    EXPECT_EQ(ch[0].DESCRIPTION, "State_rot eulerp r0 Mbdy:mast E-nr:   1 Z-rel:0.50 coo: global");
    EXPECT_EQ(ch[0].NAME, "eulerp r0 coo: global");
    EXPECT_EQ(ch[4].NAME, "axisangle an coo: global");
    EXPECT_EQ(ch[8].UNIT, "deg");
    EXPECT_EQ(ch[17].UNIT, "rad/s");
    EXPECT_EQ(ch[20].UNIT, "rad/s^2");
}

TEST(MbdySensorValues, AnglesOfGeneralRotations) {
    // Each angle set is defined by the product it rebuilds: eulerang_xyz by
    // Rx(tx) Ry(ty) Rz(tz), eulerang_yxz by Ry(ty) Rx(tx) Rz(tz); proj_ang of a turn about
    // one axis is that turn.
    Model m(main_body("mast", 1, 3, Vec3::Zero(), Vec3(0, 0, 4)) + orientation({{"mast"}}));
    body::body_type& b = m.body(1);
    auto turn = [&](const Mat3& R) {
        b.EULER = core::AMAT2EULER(R);
        body::BODY_TRANSFORMATIONS_T(b, false);
    };
    Channels c;
    c.add("mbdy state_rot eulerang_xyz mast 1 0.5 global");
    c.add("mbdy state_rot eulerang_yxz mast 1 0.5 global");
    c.add("mbdy state_rot proj_ang mast 1 0.5 global");
    const double tx = 20, ty = -35, tz = 50;
    turn(core::rot_x(tx * kDeg) * core::rot_y(ty * kDeg) * core::rot_z(tz * kDeg));
    expect_vec(c.evaluate(), 0, Vec3(tx, ty, tz), 1e-10);
    turn(core::rot_y(ty * kDeg) * core::rot_x(tx * kDeg) * core::rot_z(tz * kDeg));
    expect_vec(c.evaluate(), 3, Vec3(tx, ty, tz), 1e-10);
    turn(core::rot_x(25 * kDeg));
    expect_vec(c.evaluate(), 6, Vec3(25, 0, 0), 1e-10);
    turn(core::rot_y(25 * kDeg));
    expect_vec(c.evaluate(), 6, Vec3(0, 25, 0), 1e-10);
    turn(core::rot_z(25 * kDeg));
    expect_vec(c.evaluate(), 6, Vec3(0, 0, 25), 1e-10);
}

TEST(MbdySensorValues, PlacesOutsideTheMainBodyGiveEmptyChannels) {
    // "ghost" is a main body without bodies: its axes cannot give a frame.
    Model m(main_body("mast", 1, 3, Vec3::Zero(), Vec3(0, 0, 4)) + main_body("ghost", 0, 2, Vec3::Zero(), Vec3(0, 0, 1)) +
            orientation({{"mast"}}));
    Channels c;
    c.add("mbdy state pos mast 3 0.5 global");
    c.add("mbdy state pos mast 2 1.5 global");
    c.add("mbdy forcevec mast 0 1 global");
    c.add("mbdy state_rot eulerp mast 9 0.5 global");
    c.add("mbdy state pos mast 2 1.0 global");  // the second node of the last element
    c.add("mbdy state pos mast 2 1.0 ghost");   // zeros in the frame that is not there
    const auto& ch = c.evaluate();
    ASSERT_EQ(ch.size(), 19u);
    expect_vec(ch, 16, Vec3::Zero(), 0.0);
    EXPECT_EQ(ch[16].NAME, "State pos x  coo: ghost");
    EXPECT_TRUE(m.messages.has("*** ERROR ***  finding mbdy ghost in mainbody output - error"));
    for (std::size_t k = 0; k < 13; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ch[k].DESCRIPTION, " Empty");
        EXPECT_EQ(ch[k].NAME, " Empty");
        EXPECT_EQ(ch[k].VALUE, 0.0);
        EXPECT_EQ(ch[k].UNIT, k >= 6 && k < 9 ? "-" : " -");
    }
    expect_vec(ch, 13, Vec3(0, 0, 4), 1e-12);
    EXPECT_TRUE(m.messages.has("*** ERROR *** Error finding body based on main body name and element number, name: mast 3"));
    // The channels stay empty, and the message comes again, at every output time.
    c.evaluate();
    EXPECT_EQ(m.messages.count("name: mast 3"), 2);
}

TEST(MbdySensorValues, UnknownMainBodyStopsTheRunAtTheFirstOutput) {
    Model m(main_body("mast", 1, 3, Vec3::Zero(), Vec3(0, 0, 4)) + orientation({{"mast"}}));
    for (const char* line : {"mbdy forcevec tower 1 1 global", "mbdy state pos mast 1 0.5 local",
                             "mbdy state pos mast 1 0.5"}) {
        SCOPED_TRACE(line);
        Channels c;
        c.add(line);
        EXPECT_THROW(c.evaluate(), StopRun);
    }
}
