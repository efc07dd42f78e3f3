// Sensors of a named aerodynamic rotor: line reading, rotor lookup by name, texts, frames and
// rotor loads on rotors filled by hand.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>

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
    NamedRotor(const std::vector<double>& azimuths, double ft = 0.0, double fa = 0.0, double omega = 0.0) {
        reset_aero_mr_state();
        build(azimuths, 0.0, ft, fa, omega);
        rotor->NAME = "rotor1";
        input->NAME = "rotor1";
        rotor->HUB.ROT = Mat3::Identity();
        rotor->HUB.HUBPOS = Vec3::Zero();
    }
    ~NamedRotor() {
        reset_aero_mr_state();
        wind::reset_wind_state();
    }
};

std::vector<core::channel_type> evaluate(Block& b, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) b.add("aero_mr " + l);
    return b.evaluate();
}
}  // namespace

TEST(AeroMrSensorLines, KeywordsNumbersAndPositions) {
    struct Case {
        const char* line;
        int positions;        // 0: neglected
        const char* message;  // expected besides the error line, if any
    };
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
        b.add("general constant 1");
        b.add(c.line);
        b.add("general constant 2");
        ASSERT_EQ(b.block.NSENSOR(), 2 + c.positions);
        if (c.message) EXPECT_TRUE(messages.has(c.message));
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
        for (int k = 2; k <= c.positions; ++k) EXPECT_EQ(b.block.SENSOR[static_cast<std::size_t>(k)].WORDS[1], "");
        EXPECT_EQ(b.block.SENSOR[static_cast<std::size_t>(c.positions + 1)].WORDS[1], "general");
    }
    reset_aero_mr_state();
    Block b;
    b.add("aero_mr vrel rotor1 1 30 5 6");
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
    aero::NEW_ROTOR(st.ROTORS_GL);
    aero::aero_rotor_type& two = st.ROTORS_GL->ROTOR.back();
    two.NAME = "two";
    two.NBLADES = 1;
    two.HUB.ROT = Mat3::Identity();
    two.HUB.HUBOMEGA = Vec3(0, 0.7, 0);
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
    for (int k : {4, 5}) {
        EXPECT_EQ(ch[static_cast<std::size_t>(k)].NAME, " Empty");
        EXPECT_EQ(ch[static_cast<std::size_t>(k)].DESCRIPTION, " Empty");
        EXPECT_EQ(ch[static_cast<std::size_t>(k)].UNIT, "-");
        EXPECT_EQ(ch[static_cast<std::size_t>(k)].VALUE, 0.0);
    }
    EXPECT_EQ(ch[6].VALUE, 2.5);
    EXPECT_EQ(ch[6].NAME, "Time");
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
    const auto rc = evaluate(r, {"vrel rotor1 2 30", "position rotor1 3 2 1 30", "velocity rotor1 3 2 1 30",
                                 "rotation rotor1 2 1 30 1", "vrel rotor1 0 30", "rotation rotor1 0 1 30 1",
                                 "secforce rotor1 1 4 30", "int_force rotor1 3 1 0 30", "position rotor1 5 1 1 30",
                                 "actuatordiskload rotor1 4 30", "int_force rotor1 2 2 1 30"});
    ASSERT_EQ(rc.size(), 11u);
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
    const Mat3 turned = Eigen::AngleAxisd(10.0 * kPi / 180, b3).toRotationMatrix() * blade.BASELINK.BASE_AMAT;
    for (auto& link : blade.SECLINKS) {
        link.VEL = Vec3(1, 2, 3);
        link.TSEC_T = turned.transpose();  // section axes: blade axes turned 10 degrees about b3
    }
    Block b;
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
    EXPECT_EQ(messages.count("*** ERROR *** Error in output command aero rotation : coo"), 1);
    b.evaluate();
    EXPECT_EQ(messages.count("*** ERROR *** Error in output command aero rotation : coo"), 2);
}

// Three blades carrying 1000 N/m along the rotor axis and 500 N/m tangentially over 20 m.
TEST(AeroMrSensors, RotorAndIntegratedLoads) {
    NamedRotor nr({0, 120, 240}, 500.0, 1000.0, -1.2);
    wind::wind_type& w = wind::wind_state().wind;
    w.density = 1.225;
    for (auto& blade : nr.rotor->BLADE)
        for (auto& sec : blade.SEC) sec.V_FREE = Vec3(0, 10, 0);
    Block b;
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
