// Sensors of a named aerodynamic rotor: line reading, rotor lookup by name, texts, frames and
// rotor loads on rotors filled by hand.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <string>

#include "aero/aero_tools.hpp"
#include "aero_output/aero_mr_sensors.hpp"
#include "aero_output/aero_output_fixture.hpp"
#include "core/global_vars.hpp"
#include "wind/wind.hpp"
#include "wind/wind_types.hpp"

using namespace ardvane;
using namespace ardvane::aero_output;
using ardvane::testing::Block;
using ardvane::testing::CapturedMessages;
using ardvane::testing::HandRotor;

namespace {
constexpr double kPi = 3.141592653589793;

// A hand rotor named "rotor1" (hub frame = global) whose blades lie at the given azimuths.
struct NamedRotor : HandRotor {
    // State is cleared before build so that sensor lines left by an earlier case cannot be found
    // again. Rotor and input then get the same name, the one the sensor lines use, and the
    // identity rotation with a zero hub position lets the expected values below be written
    // straight in global coordinates.
    NamedRotor(const std::vector<double>& azimuths, double ft = 0.0, double fa = 0.0, double omega = 0.0) {
        reset_aero_mr_state();
        build(azimuths, 0.0, ft, fa, omega);
        rotor->NAME = "rotor1";
        input->NAME = "rotor1";
        rotor->HUB.ROT = Mat3::Identity();
        rotor->HUB.HUBPOS = Vec3::Zero();
    }
    // The wind state is reset here too, because some tests fill the shared wind object and would
    // otherwise hand their density, shear and speed to the next test. Global time is not covered,
    // so a test that changes it sets it back itself.
    ~NamedRotor() {
        reset_aero_mr_state();
        wind::reset_wind_state();
    }
};

// Adds the command word to the given lines, then evaluates the block once. Channels come back in
// line order, but a line can take several places, so an index into the result equals the line
// number only as long as no windspeed_boom line comes before it. The result is a copy and stays as
// it was when the block is evaluated again.
std::vector<core::channel_type> evaluate(Block& b, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) b.add("aero_mr " + l);
    return b.evaluate();
}
}  // namespace

// A line is judged by how many sensor places it takes and by the messages it leaves. Refusal must
// cost no place, so the sensors around it keep their order.
TEST(AeroMrSensorLines, KeywordsNumbersAndPositions) {
    struct Case {
        const char* line;
        int positions;        // 0: neglected
        const char* message;  // expected besides the error line, if any
    };
    // The cases cover a missing rotor name, a missing radius, a radius that is not a number, two
    // unknown keywords and surplus words at the end. The surplus is accepted without complaint,
    // and windspeed_boom is the one keyword here that takes three places.
    const Case cases[] = {
        {"aero_mr time rotor1", 1, nullptr},
        {"aero_mr time", 0, "*** ERROR *** Not correct number of parameters in command line"},
        {"aero_mr vrel rotor1 1", 0, "*** ERROR *** Not correct number of parameters in command line"},
        {"aero_mr vrel rotor1 1 30 5 6", 1, nullptr},
        {"aero_mr vrel rotor1 1 x", 0, "*** ERROR *** Error reading parameters in command line: aero_mr vrel"},
        {"aero_mr vrel_3d rotor1 1 30", 0, nullptr},
        {"aero_mr sideslip rotor1 1 30", 0, nullptr},
        {"aero_mr windspeed_boom rotor1 1 30 2 0", 3, nullptr},
        {"aero_mr int_moment rotor1 1 1 2 30", 1, nullptr},
        {"aero_mr lambda rotor1", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CapturedMessages messages;
        reset_aero_mr_state();
        Block b;
        // The two constants enclose the line under test. With NSENSOR at 2 + positions, the line
        // starts at index 1 and the second constant must lie at positions + 1, which is index 4
        // for windspeed_boom, so a wrong number of places is noticed.
        b.add("general constant 1");
        b.add(c.line);
        b.add("general constant 2");
        ASSERT_EQ(b.block.NSENSOR(), 2 + c.positions);
        if (c.message) { EXPECT_TRUE(messages.has(c.message)); }
        // A refused line must name its place in the master file, say that it was neglected and
        // leave nothing in the stored aero_mr lines, or a later evaluation would still work on it.
        if (c.positions == 0) {
            EXPECT_TRUE(messages.has("*** ERROR *** Error in command line 7 Masterfile name: model.vrc"));
            EXPECT_TRUE(messages.has("Output sensor neglected"));
            EXPECT_TRUE(aero_mr_state().lines.empty());
            continue;
        }
        EXPECT_FALSE(messages.has("neglected"));
        const core::sensor_type& s = b.block.SENSOR[1];
        EXPECT_EQ(s.WORDS[1], "aero_mr");
        EXPECT_EQ(s.WORDS[3], "rotor1");
        EXPECT_EQ(keyword(s.KIND).word, s.WORDS[2]);
        // Only the first place of a line carries its words. For windspeed_boom, indices 2 and 3
        // exist for the second and third wind component and have a blank command word.
        for (int k = 2; k <= c.positions; ++k) EXPECT_EQ(b.block.SENSOR[static_cast<std::size_t>(k)].WORDS[1], "");
        EXPECT_EQ(b.block.SENSOR[static_cast<std::size_t>(c.positions + 1)].WORDS[1], "general");
    }
    reset_aero_mr_state();
    Block b;
    b.add("aero_mr vrel rotor1 1 30 5 6");
    // Blade and radius land in places 1 and 2. Place 3 stays 0 although the line goes on with 5
    // and 6, which shows that surplus numbers are dropped and not stored.
    EXPECT_EQ(b.block.SENSOR[0].PARAMS[1], 1.0);
    EXPECT_EQ(b.block.SENSOR[0].PARAMS[2], 30.0);
    EXPECT_EQ(b.block.SENSOR[0].PARAMS[3], 0.0);
    reset_aero_mr_state();
}

// Each sensor reads the rotor it names; an unknown name is reported at every evaluation and
// gives "Empty", while `time` looks no rotor up.
TEST(AeroMrSensors, RotorsAreFoundByName) {
    CapturedMessages messages;
    NamedRotor nr({30});
    aero::AeroState& st = aero::aero_state();
    // The second rotor is appended behind the first, and nr.rotor is used again further down, so
    // NEW_ROTOR has to leave the first rotor valid where it is.
    aero::NEW_ROTOR(st.ROTORS_GL);
    aero::aero_rotor_type& two = st.ROTORS_GL->ROTOR.back();
    two.NAME = "two";
    two.NBLADES = 1;
    two.HUB.ROT = Mat3::Identity();
    two.HUB.HUBOMEGA = Vec3(0, 0.7, 0);
    // Column 2 of the base matrix is the blade axis, (sin psi, 0, cos psi) for azimuth psi. Here
    // it is (-1, 0, 0), and the sensor must give -90 and not 270.
    two.BLADE.emplace_back().BASELINK.BASE_AMAT.col(2) = Vec3(std::sin(-kPi / 2), 0, std::cos(-kPi / 2));
    nr.rotor->HUB.HUBOMEGA = Vec3(0, -1.2, 0);
    core::global_vars().GLOBAL_TIME = 2.5;
    Block b;
    const auto ch = evaluate(b, {"azimuth rotor1 1", "azimuth two 1", "omega rotor1", "omega two",
                                 "azimuth rotor1 4", "azimuth three 1", "time three"});
    ASSERT_EQ(ch.size(), 7u);
    EXPECT_NEAR(ch[0].VALUE, 30.0, 1e-12);
    EXPECT_NEAR(ch[1].VALUE, -90.0, 1e-12);
    EXPECT_EQ(ch[0].DESCRIPTION, "Azimuth of blade  1");
    EXPECT_EQ(ch[0].NAME, "Azi  1");
    EXPECT_DOUBLE_EQ(ch[2].VALUE, -1.2);
    EXPECT_DOUBLE_EQ(ch[3].VALUE, 0.7);
    // Channel 4 asks for blade 4 of a rotor with one blade, channel 5 for a rotor that does not
    // exist. Both give the same empty texts and a zero, so only the message tells them apart.
    for (int k : {4, 5}) {
        EXPECT_EQ(ch[static_cast<std::size_t>(k)].NAME, " Empty");
        EXPECT_EQ(ch[static_cast<std::size_t>(k)].DESCRIPTION, " Empty");
        EXPECT_EQ(ch[static_cast<std::size_t>(k)].UNIT, "-");
        EXPECT_EQ(ch[static_cast<std::size_t>(k)].VALUE, 0.0);
    }
    EXPECT_EQ(ch[6].VALUE, 2.5);
    EXPECT_EQ(ch[6].NAME, "Time");
    // Two lines name rotor three but one message is expected, since the time line never searches
    // for its rotor. The second evaluation adds one more, so the report is not limited to the
    // first time.
    EXPECT_EQ(messages.count("*** ERROR *** Aero rotor three not found"), 1);
    b.evaluate();
    EXPECT_EQ(messages.count("*** ERROR *** Aero rotor three not found"), 2);
    core::global_vars().GLOBAL_TIME = 0.0;
}

// Labels of a section at 29.87 m asked for at 30 m, and the channels of blades and components
// that do not exist.
TEST(AeroMrSensors, TextsOfSectionAndVectorChannels) {
    CapturedMessages messages;
    NamedRotor nr({0});
    // Only the coordinate S of the tip section is moved. A request at 30 m, or at 1000 m, then
    // finds this section, and 29.87 in a text proves that it came from the section and not from
    // the command line.
    nr.rotor->BLADE[0].SEC.back().S = 29.87;
    Block b;
    const auto ch = evaluate(b, {"vrel rotor1 1 30", "vrel rotor1 1 1000", "actuatordiskload rotor1 2 30",
                                 "secforce rotor1 1 2 30", "int_moment rotor1 3 1 1 30", "int_moment rotor1 1 1 1 30",
                                 "int_force rotor1 4 1 1 30", "position rotor1 4 1 2 30",
                                 "acceleration rotor1 2 1 3 30", "rotation rotor1 1 3 30 2", "cl rotor1 1 30"});
    ASSERT_EQ(ch.size(), 11u);
    struct Text {
        const char *description, *name, *unit;
    };
    // Which radius is printed depends on the keyword. The vrel description has the section's 29.87
    // and its name the requested 30.0, position has the section's value in both, and the
    // integrated loads have the requested one in both. The number in a name has five characters
    // with one decimal, so 1000.0 does not fit and becomes five stars.
    const Text expected[] = {
        {"Relative velocity of blade  1 at radius  29.87", "Vrel, R= 30.0", "m/s"},
        {"Relative velocity of blade  1 at radius  29.87", "Vrel, R=*****", "m/s"},
        {"Ae ActuatorDiskLoad  Fa of blade  2 at radius  30.00 ", "Ae Disk Fa, blco, R= 30.0", "[]"},
        {"Aero force  Fy of blade  1 at radius  29.87", "Ae secfrc Fy, R= 30.0", "kN/m"},
        {"Aero int. moment Mx of blade  1 at radius  30.00, global coo.", "Ae intmom Mx, glco, R= 30.0", "kNm"},
        {"Aero int. moment Mx of blade  1 at radius  30.00, local ae coo.", "Ae intmom Mx, locco., R= 30.0", "kNm"},
        {"Aero int. force Fx of blade  1 at radius  30.00, RP coo.", "Ae intfrc Fx, rpco, R= 30.0", "kN"},
        {"Aero position y  of blade  1 at radius  29.87, RP coo.", "Ae pos y , rpco, R= 29.9", "m"},
        {"Aero acceleration Acc_z of blade  1 at radius  29.87, local bl coo.", "Ae acc Acc_z, blco, R= 29.9", "m/s^2"},
        {"Aero rotation tz of blade  1 at radius  29.87, RP.co", "Ae rot tz, RP.co, R= 29.9", "deg"},
        {"Cl of blade  1 at radius  29.87", "Cl, R= 30.0", "deg"},
    };
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ch[k].DESCRIPTION, expected[k].description);
        EXPECT_EQ(ch[k].NAME, expected[k].name);
        EXPECT_EQ(ch[k].UNIT, expected[k].unit);
    }

    // Refusals: blade above the count, blade below 1, component outside 1..3, frame outside 1..4.
    Block r;
    // The order of the numbers differs by keyword: position, velocity and the integrated loads
    // take frame, blade, component, radius, while rotation takes blade, component, radius, frame.
    // So "rotation rotor1 2 1 30 1" asks for blade 2, but "position rotor1 5 1 1 30" for frame 5.
    const auto rc = evaluate(r, {"vrel rotor1 2 30", "position rotor1 3 2 1 30", "velocity rotor1 3 2 1 30",
                                 "rotation rotor1 2 1 30 1", "vrel rotor1 0 30", "rotation rotor1 0 1 30 1",
                                 "secforce rotor1 1 4 30", "int_force rotor1 3 1 0 30", "position rotor1 5 1 1 30",
                                 "actuatordiskload rotor1 4 30", "int_force rotor1 2 2 1 30"});
    ASSERT_EQ(rc.size(), 11u);
    // A blade above the count gives the unit "-" and, for some keywords, a text of their own. A
    // blade below 1, or a component or frame out of range, keeps the unit of the keyword. The name
    // "Aero pos requested outside str" is the description cut at 30 characters.
    const Text refused[] = {
        {" Empty", " Empty", "-"},
        {"Aero pos requested outside structure!", "Aero pos requested outside str", "-"},
        {"Aero vel requested outside structure!", "Aero vel requested outside str", "-"},
        {"empty", "empty", "-"},
        {" Empty", " Empty", "m/s"},
        {" Empty", " Empty", "deg"},
        {" Empty", " Empty", "kN/m"},
        {" Empty", " Empty", "kN"},
        {" Empty", " Empty", "m"},
        {" Empty", " Empty", "[]"},
        {" Empty", " Empty", "-"},
    };
    for (std::size_t k = 0; k < std::size(refused); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rc[k].DESCRIPTION, refused[k].description);
        EXPECT_EQ(rc[k].NAME, refused[k].name);
        EXPECT_EQ(rc[k].UNIT, refused[k].unit);
        EXPECT_EQ(rc[k].VALUE, 0.0);
    }
    EXPECT_FALSE(messages.has("not found"));
}

// A blade at azimuth 30 in the hub frame = global: rotor-plane axes equal the blade axes.
TEST(AeroMrSensors, FramesOfSectionVectorsAndRotations) {
    CapturedMessages messages;
    NamedRotor nr({30});
    auto& blade = nr.rotor->BLADE[0];
    const Vec3 b3 = blade.BASELINK.BASE_AMAT.col(2);
    // The columns of turned are the section axes in global coordinates. The links store the
    // transpose, which takes global vectors into section axes; without the transposition the
    // expected rotation would come out as -10 degrees.
    const Mat3 turned = Eigen::AngleAxisd(10.0 * kPi / 180, b3).toRotationMatrix() * blade.BASELINK.BASE_AMAT;
    for (auto& link : blade.SECLINKS) {
        link.VEL = Vec3(1, 2, 3);
        link.TSEC_T = turned.transpose();  // section axes: blade axes turned 10 degrees about b3
    }
    Block b;
    // Frames of position and velocity are 1 section, 2 blade, 3 global and 4 rotor plane. At 20 m
    // and azimuth 30 the global position is (20 sin 30, 0, 20 cos 30) = (10, 0, 17.32). The
    // velocity (1, 2, 3) on blade axis 1, (cos 30, 0, -sin 30), gives 0.866 - 1.5 = -0.634.
    // Rotation has its own frame numbers, and 3 is not one of them.
    const auto ch = evaluate(b, {"position rotor1 4 1 3 20", "position rotor1 3 1 1 20", "position rotor1 3 1 3 20",
                                 "position rotor1 1 1 3 20", "velocity rotor1 2 1 1 20", "velocity rotor1 2 1 2 20",
                                 "velocity rotor1 2 1 3 20", "rotation rotor1 1 3 20 1", "rotation rotor1 1 1 20 1",
                                 "rotation rotor1 1 2 20 1", "rotation rotor1 1 3 20 3"});
    ASSERT_EQ(ch.size(), 11u);
    const double expected[] = {20.0, 10.0, 20.0 * std::cos(kPi / 6), 0.0, 0.5 * std::sqrt(3.0) - 1.5, 2.0,
                               0.5 + 1.5 * std::sqrt(3.0), 10.0, 0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < std::size(expected); ++k) EXPECT_NEAR(ch[k].VALUE, expected[k], 1e-9) << k;
    EXPECT_NEAR(ch[4].VALUE, -0.63397, 1e-5);
    EXPECT_NEAR(ch[6].VALUE, 3.09808, 1e-5);
    EXPECT_EQ(ch[10].UNIT, "deg");
    // An invalid rotation frame passes the line reading and is reported only when evaluated, once
    // per evaluation, with value 0 and the unit kept.
    EXPECT_EQ(messages.count("*** ERROR *** Error in output command aero rotation : coo"), 1);
    b.evaluate();
    EXPECT_EQ(messages.count("*** ERROR *** Error in output command aero rotation : coo"), 2);
}

// Three blades carrying 1000 N/m along the rotor axis and 500 N/m tangentially over 20 m.
TEST(AeroMrSensors, RotorAndIntegratedLoads) {
    NamedRotor nr({0, 120, 240}, 500.0, 1000.0, -1.2);
    wind::wind_type& w = wind::wind_state().wind;
    w.density = 1.225;
    // A uniform axial wind of 10 m/s gives the actuator disk load its reference speed.
    for (auto& blade : nr.rotor->BLADE)
        for (auto& sec : blade.SEC) sec.V_FREE = Vec3(0, 10, 0);
    Block b;
    // The integrated force at radius r is the load outboard of it, (20 - r) m times 1 kN/m: 20 at
    // the root, 10 at 10 m and 0 at the tip or beyond. The disk load divides 1000 N/m by density *
    // pi * r * V^2 with r = 10 and V^2 = 100. Its pi is the short 3.1415; a more exact one would
    // miss the tolerance of 1e-9.
    const auto ch = evaluate(b, {"thrust rotor1", "torque rotor1", "power rotor1", "omega rotor1",
                                 "int_force rotor1 3 1 2 0", "int_force rotor1 3 1 2 10", "int_force rotor1 3 1 2 20",
                                 "int_force rotor1 3 1 2 25", "actuatordiskload rotor1 2 10"});
    ASSERT_EQ(ch.size(), 9u);
    // Thrust 3 * 20 m * 1 kN/m; torque 3 * 500 N/m * 20^2/2 m^2; power |omega| * torque.
    const double expected[] = {60.0, 300.0, 360.0, -1.2, 20.0, 10.0, 0.0, 0.0,
                               1000.0 / (1.225 * 3.1415 * 10.0 * 100.0)};
    for (std::size_t k = 0; k < std::size(expected); ++k) EXPECT_NEAR(ch[k].VALUE, expected[k], 1e-9) << k;
    EXPECT_NEAR(ch[8].VALUE, 0.259853, 1e-6);
    EXPECT_EQ(ch[2].UNIT, "kW");
    EXPECT_EQ(ch[2].NAME, "Ae rot. power");
}

// A momentum grid of 16 sectors by 4 radial points (r/R 0.25, 0.5, 0.75, 0.95) on a 40 m rotor,
// point (sector i, point j) holding CT = 100 i + j.
TEST(AeroMrSensors, InductionGridCellsByRadiusAndAzimuth) {
    NamedRotor nr({0, 120, 240});
    nr.input->INDUCTION_METHOD = 1;
    nr.rotor->RADIUS = 40.0;
    nr.rotor->DYN_INDUC = std::make_unique<induction::induction_state_type>();
    auto& bem = *(nr.rotor->DYN_INDUC->BEM = std::make_unique<induction::bem_induction_type>());
    bem.NAZI = 16;
    bem.NRAD = 4;
    bem.RADIUS_ND = {0.25, 0.5, 0.75, 0.95};
    bem.AM_NORM = {1.5, 2.5, 3.5, 4.5};
    bem.VMEAN = 9.5;
    bem.GRID.resize(64);
    // Loop numbers start at 1 but point() counts from 0. The value therefore spells out the cell:
    // 502 is sector 5, station 2.
    for (int i = 1; i <= 16; ++i)
        for (int j = 1; j <= 4; ++j) bem.point(i - 1, j - 1).CT = 100 * i + j;

    struct Case {
        double azimuth;
        int sector;
    };
    // Sixteen sectors are 22.5 degrees wide, and sector 1 starts at azimuth 0. The angle is first
    // brought into one turn: -90 becomes 270, 270 / 22.5 = 12, hence sector 13. An angle on a
    // border belongs to the sector that begins there, so 22.5 gives 2 and 90 gives 5, and 360
    // falls back to sector 1.
    const Case cases[] = {{100, 5}, {-90, 13}, {0, 1}, {360, 1}, {-360, 1}, {359.9, 16},
                          {22.5, 2}, {90, 5},  {180, 9}, {-180, 9}};
    Block b;
    // Radius 21 on the 40 m rotor is r/R 0.525, between stations 0.5 and 0.75, and the inner of
    // the two is used. That is the + 2 in the expected values.
    for (const Case& c : cases) b.add("aero_mr induc_sector_ct rotor1 21 " + std::to_string(c.azimuth));
    for (const char* l : {"induc_sector_ct rotor1 20 100", "induc_sector_ct rotor1 38 100", "induc_am_norm rotor1 21",
                          "induc_a_norm rotor1", "induc_am_norm rotor1 39"})
        b.add(std::string("aero_mr ") + l);
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), std::size(cases) + 5);
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(ch[k].VALUE, 100.0 * cases[k].sector + 2) << cases[k].azimuth;
    // The texts give the cell that was used and not the request: sector 5 begins at 4 * 22.5 = 90
    // degrees and station 2 lies at 0.5 * 40 = 20 m, although 100 degrees and 21 m were asked for.
    EXPECT_EQ(ch[0].DESCRIPTION, "CT in induction grid at azi  90.00 at radius  20.00");
    EXPECT_EQ(ch[0].NAME, "CT, azi   90.00 r  20.00");
    EXPECT_EQ(ch[0].UNIT, "-");
    const std::size_t n = std::size(cases);
    EXPECT_EQ(ch[n].VALUE, 501.0);  // r/R on a station: the station inside it
    EXPECT_EQ(ch[n + 1].NAME, " Empty");  // at the last station
    EXPECT_EQ(ch[n + 1].UNIT, "-");
    EXPECT_EQ(ch[n + 2].VALUE, 2.5);
    EXPECT_EQ(ch[n + 2].DESCRIPTION, "Norm. wind speed used in induc. calc. at rad.  20.00");
    EXPECT_EQ(ch[n + 3].VALUE, 9.5);
    EXPECT_EQ(ch[n + 4].NAME, " Empty");
    EXPECT_EQ(ch[n + 4].UNIT, "m/s");

    // No momentum state: without induction, and on a vertical-axis rotor.
    for (int method : {0, 3}) {
        SCOPED_TRACE(method);
        nr.input->INDUCTION_METHOD = method;
        // With the momentum state gone, the three induction sensors must fall back to empty
        // channels and not reach into it. The tip-speed sensor does not depend on it and keeps its
        // name.
        nr.rotor->DYN_INDUC->BEM.reset();
        reset_aero_mr_state();
        Block e;
        for (const char* l : {"induc_sector_a rotor1 21 100", "induc_a_norm rotor1", "induc_am_norm rotor1 21", "lambda rotor1"})
            e.add(std::string("aero_mr ") + l);
        const auto& ec = e.evaluate();
        ASSERT_EQ(ec.size(), 4u);
        const char* units[] = {"-", "m/s", "m/s"};
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(ec[k].NAME, " Empty");
            EXPECT_EQ(ec[k].UNIT, units[k]);
        }
        EXPECT_EQ(ec[3].VALUE, 0.0);
        EXPECT_EQ(ec[3].NAME, "tip-speed");
    }
}

// A blade along global x (azimuth 90) in a wind of 10 m/s along y sheared in z; the section
// axes are the rotor-plane axes (rotor axis = section axis 2).
TEST(AeroMrSensors, WindInductionAndBladeStates) {
    NamedRotor nr({90, 270});
    wind::wind_type& w = wind::wind_state().wind;
    w.wsp = 10.0;
    w.shear_format = wind::SHEAR_LINEAR;
    w.shear_param = 0.5;
    w.center_pos0 = Vec3(0, 0, -10);
    w.density = 1.225;
    // Called after the wind fields above are filled, so that the set-up sees the speed, shear and
    // centre of this test.
    wind::GETWINDSPEED_INIT(100.0);
    core::global_vars().GLOBAL_TIME = 1.5;
    auto& blade = nr.rotor->BLADE[0];
    blade.SEC.back().S = 29.87;
    Mat3 TRPG, TGRP;
    aero::GET_TRPG_N_TGRP_BLADEROOT(*nr.rotor, 1, TRPG, TGRP);
    // A rotation about a skew axis leaves no component unchanged by symmetry, so a wrong row or a
    // missing transposition shows. It is given to the tip section alone, the one read at 30 m; the
    // others have the rotor-plane axes.
    const Mat3 S = Eigen::AngleAxisd(0.3, Vec3(1, 2, -1).normalized()).toRotationMatrix();
    // A lift coefficient rising by 0.1 per degree.
    auto table = std::make_unique<aero::profile_table_type>();
    table->CL.resize(360);
    table->CD.assign(360, 0.01f);
    table->CM.assign(360, 0.0f);
    // Point i of the table stands for the angle i * DALFA - pi, so the angle is converted to
    // degrees before the slope of 0.1 is applied.
    for (int i = 0; i < 360; ++i)
        table->CL[static_cast<std::size_t>(i)] = static_cast<float>(0.1 * (i * table->DALFA - kPi) * 180.0 / kPi);
    for (std::size_t j = 0; j < blade.SEC.size(); ++j) {
        blade.SEC[j].V_FREE = Vec3(0.3, 9, -0.2);
        blade.SEC[j].V_IND = Vec3(0, -1.5, 0.1);
        blade.SEC[j].V_IND_NW = Vec3(0.05, -0.2, 0);
        blade.SEC[j].ALFA = 0.1;
        blade.SECLINKS[j].TSEC_T = j == 10 ? S : Mat3(TGRP);
    }
    // Section 5 lies at 10 m, where dcldalfa is asked for. The table is handed over here and must
    // not be used through the local pointer afterwards.
    blade.SEC[5].PROFDATA = std::move(table);
    nr.input->INDUCTION_METHOD = 2;
    Block b;
    // Fifteen lines give seventeen channels. The boom takes 7 to 9, so the time is at 10, the lift
    // slope at 11, and the two flap angles at 15 and 16.
    const auto& ch = evaluate(b, {"windspeed rotor1 3 1 1 30", "windspeed rotor1 3 1 2 30", "windspeed rotor1 3 1 3 30",
                                  "windspeed rotor1 1 1 3 30", "induc rotor1 4 1 2 30", "windspeed rotor1 3 3 1 30",
                                  "windspeed rotor1 5 1 1 30", "windspeed_boom rotor1 1 10 2.7 -1.2", "time rotor1",
                                  "dcldalfa rotor1 1 10", "inflow_angle rotor1 1 10", "alfa rotor1 1 10",
                                  "gamma rotor1 1 30", "beta rotor1 2 1", "beta rotor1 0 1"});
    ASSERT_EQ(ch.size(), 17u);
    const Vec3 wf(0.3, 9, -0.2);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ch[static_cast<std::size_t>(k)].VALUE, wf(k));
    EXPECT_NEAR(ch[3].VALUE, S.row(2).dot(wf), 1e-12);
    EXPECT_NEAR(ch[4].VALUE, (TGRP * Vec3(0, -1.5, 0.1))(1), 1e-12);  // the momentum part only
    EXPECT_EQ(ch[0].DESCRIPTION, "Wind speed Vx of blade  1 at radius  29.87, global coo.");
    EXPECT_EQ(ch[0].NAME, "WSP Vx, glco, R= 29.9");
    EXPECT_EQ(ch[4].DESCRIPTION, "Induced wsp Vy of blade  1 at radius  29.87, RP. coo.");
    EXPECT_EQ(ch[4].NAME, "Induc. Vy, rpco, R= 29.9");
    EXPECT_EQ(ch[5].NAME, "Aero wsp requested outside str");
    EXPECT_EQ(ch[5].UNIT, "-");
    EXPECT_EQ(ch[6].NAME, " Empty");
    EXPECT_EQ(ch[6].UNIT, "m/s");
    // Boom 2 m along blade axis 1 and -1 m along axis 2 from the section at 10 m.
    const Mat3& B = blade.BASELINK.BASE_AMAT;
    Vec3 boom;
    // The boom lengths 2.7 and -1.2 in the line count as whole numbers cut towards zero, 2 and -1;
    // rounding would give 3. At azimuth 90 blade axis 1 points along global -z, so the boom length
    // changes the sheared wind and a wrong one is noticed.
    wind::GETWINDSPEED(blade.SECLINKS[5].POS + 2.0 * B.col(0) - 1.0 * B.col(1), boom, true);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ch[static_cast<std::size_t>(7 + k)].VALUE, boom(k), 1e-12);
    EXPECT_EQ(ch[8].DESCRIPTION, "WSP at boom Vy radius 10  10.00");
    EXPECT_EQ(ch[10].VALUE, 1.5);  // the time after the boom's three places
    EXPECT_EQ(ch[10].NAME, "Time");
    EXPECT_NEAR(ch[11].VALUE, 0.1, 1e-6);
    EXPECT_EQ(ch[11].NAME, "dCl/dalfa, R= 10.0");
    EXPECT_EQ(ch[11].UNIT, "1/deg");
    // The section axes at 10 m equal the rotor-plane axes, so no twist or pitch separates the
    // inflow angle from the angle of attack. Both are ALFA = 0.1 rad, given as 5.73 degrees.
    EXPECT_NEAR(ch[12].VALUE, ch[13].VALUE, 1e-12);
    EXPECT_NEAR(ch[13].VALUE, 0.1 * 180.0 / kPi, 1e-12);
    EXPECT_EQ(ch[14].VALUE, 0.0);
    EXPECT_EQ(ch[14].NAME, "Gamma");
    EXPECT_EQ(ch[14].UNIT, "m^2/s");
    EXPECT_EQ(ch[15].NAME, "setbeta");
    EXPECT_EQ(ch[15].DESCRIPTION, "Flap angle for blade  2 flap number  1");
    EXPECT_EQ(ch[15].VALUE, 0.0);
    EXPECT_EQ(ch[16].NAME, " Empty");
    EXPECT_EQ(ch[16].UNIT, "deg");
    core::global_vars().GLOBAL_TIME = 0.0;
}
