// Section vectors in four frames, rotations and torsion, inflow angle, profile slopes, flap
// angle and circulation, on rotors filled by hand.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <memory>

#include "aero/aero_tools.hpp"
#include "aero_output/aero_output_fixture.hpp"
#include "topology/c2def.hpp"
#include "topology/mainbody.hpp"

using namespace ardvane;
using ardvane::testing::Block;
using ardvane::testing::CapturedMessages;
using ardvane::testing::HandRotor;

namespace {
constexpr double kDeg = 57.295780181884766;  // degrees per radian of the angle channels
constexpr double kPi = 3.141592653589793;

Mat3 Rz(double deg) { return Eigen::AngleAxisd(deg * kPi / 180, Vec3::UnitZ()).toRotationMatrix(); }
}  // namespace

// One blade at azimuth 90 (along global x), root at the hub, on a rotor whose axis is global y.
TEST(AeroVectorSensors, FourFramesOfTheSectionVectors) {
    HandRotor hr;
    hr.build({90}, 0.0, 0.0, 0.0, 0.0);
    hr.rotor->HUB.HUBPOS = Vec3(0, 0, 0);
    const Mat3 S = Eigen::AngleAxisd(0.4, Vec3(1, -2, 0.5).normalized()).toRotationMatrix();
    auto& blade = hr.rotor->BLADE[0];
    blade.SEC.back().S = 30.5;
    for (std::size_t j = 0; j < blade.SEC.size(); ++j) {
        blade.SECLINKS[j].TSEC_T = S;
        blade.SECLINKS[j].VEL = Vec3(1, 2, 3);
        blade.SECLINKS[j].ACC = Vec3(-1, 0.5, 2);
        blade.SEC[j].V_FREE = Vec3(0.3, 9, -0.2);
        blade.SEC[j].V_IND = Vec3(0, -1.5, 0.1);
        blade.SEC[j].V_IND_NW = Vec3(0.05, -0.2, 0);
    }
    const Mat3& Bg = blade.BASELINK.BASE_AMAT_T;
    const Vec3 p = blade.SECLINKS.back().POS;  // (20, 0, 0)
    Block b;
    for (const char* line : {"position 1 1 1 40", "position 1 1 3 40", "position 3 1 1 40", "position 2 1 3 40",
                             "position 4 1 3 40", "position 2 1 1 0", "position 4 1 3 0", "velocity 2 1 2 40",
                             "velocity 1 1 1 40", "acceleration 3 1 1 40", "windspeed 3 1 2 40", "induc 3 1 2 40",
                             "induc 4 1 2 40", "position 3 4 1 40", "windspeed 3 4 1 40", "position 5 1 1 40",
                             "rotation 1 2 40 1", "position 3 1 3 40"})
        b.add(std::string("aero ") + line);
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 18u);
    const double expected[] = {0.0,  0.0,  p(0), (Bg * p)(2), p.norm(), 0.0, 0.0, (Bg * Vec3(1, 2, 3))(1),
                               (S * Vec3(1, 2, 3))(0), -1.0, 9.0, -1.7};
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(ch[static_cast<std::size_t>(k)].VALUE, expected[k], 1e-12) << k;
    // The rotor plane of a blade along the rotor-plane axis 1: its radial axis is the blade's.
    EXPECT_NEAR(ch[4].VALUE, 20.0, 1e-12);
    EXPECT_EQ(ch[2].DESCRIPTION, "Aero position x of blade  1 at radius  30.50, global coo.");
    EXPECT_EQ(ch[17].DESCRIPTION, "Aero position z of blade  1 at radius  30.50, global coo.");
    EXPECT_EQ(ch[17].NAME, "Ae pos z, glco, R= 30.5");  // labels x, y, z again after a rotation
    EXPECT_EQ(ch[17].UNIT, "m");
    EXPECT_EQ(ch[9].UNIT, "m/s^2");
    EXPECT_EQ(ch[12].DESCRIPTION, "Induced wsp Vy of blade  1 at radius  30.50, RP. coo.");
    EXPECT_EQ(ch[12].NAME, "Induc. Vy, rpco, R= 30.5");
    EXPECT_EQ(ch[13].DESCRIPTION, "Aero position requested outside structure!");
    EXPECT_EQ(ch[13].NAME, "Ae pos requested outside struc");
    EXPECT_EQ(ch[14].DESCRIPTION, "Aero wsp requested outside structure!");
    EXPECT_EQ(ch[14].UNIT, "-");
    EXPECT_EQ(ch[15].NAME, " Empty");  // no frame 5
    EXPECT_EQ(ch[15].UNIT, "m");
}

// A blade along global z on the straight main body "b" (twist 5 degrees), blade frame = global.
TEST(AeroVectorSensors, RotationsAndElasticTorsion) {
    CapturedMessages messages;
    HandRotor hr;
    auto& c2 = *topology::GET_MAIN_BODY_INPUT_BY_NAME("b").C2DEF_INPUT;
    for (auto& sec : c2.SEC) sec.TWIST = 5.0 * kPi / 180;
    hr.build({0}, 0.0, 0.0, 0.0, 0.0);
    auto& blade = hr.rotor->BLADE[0];
    for (auto& sec : blade.SEC) sec.S_REL = sec.S / 20.0;
    Block b;
    for (const char* line : {"rotation 1 1 10 1", "rotation 1 2 10 1", "rotation 1 3 10 1", "rotation_e 1 3 10 1",
                             "tors_e 1 10", "tors_ang 1 10", "rotation_e 1 1 10 2", "rotation 1 3 10 3",
                             "rotation 4 1 10 1", "tors_e 0 10", "rotation_e 1 3 10 2"})
        b.add(std::string("aero ") + line);

    // The section turned right-handedly by 7 degrees about the radial axis against the blade.
    for (auto& link : blade.SECLINKS) link.TSEC_T = Rz(7).transpose();
    const auto& ch = b.evaluate();
    EXPECT_NEAR(ch[0].VALUE, 0.0, 1e-12);
    EXPECT_NEAR(ch[1].VALUE, 0.0, 1e-12);
    EXPECT_NEAR(ch[2].VALUE, 7.0 * kDeg * kPi / 180, 1e-9);
    EXPECT_NEAR(ch[4].VALUE, 2.0 * kDeg * kPi / 180, 1e-9);  // 7 degrees less the centre line's 5
    EXPECT_NEAR(ch[10].VALUE, 2.0 * kDeg * kPi / 180, 1e-9);  // the same against the rotor plane
    EXPECT_EQ(ch[5].VALUE, ch[4].VALUE);
    EXPECT_EQ(ch[5].NAME, ch[4].NAME);
    EXPECT_EQ(ch[4].NAME, "Tors_e, R= 10.0");
    EXPECT_EQ(ch[4].DESCRIPTION, "Aero elastic torsion of blade  1 at radius  10.00");
    EXPECT_EQ(ch[0].NAME, "Ae rot tx, Bl.co, R= 10.0");
    EXPECT_EQ(ch[0].DESCRIPTION, "Aero rotation tx of blade  1 at radius  10.00, Bl.co");
    EXPECT_EQ(ch[6].NAME, "Ae rot tx, RP.co, R= 10.0");
    EXPECT_EQ(ch[7].NAME, " Empty");
    EXPECT_EQ(ch[7].UNIT, "deg");
    EXPECT_EQ(messages.count("*** ERROR *** Error in output command aero rotation : coo"), 1);
    EXPECT_EQ(ch[8].NAME, "Empty");
    EXPECT_EQ(ch[8].DESCRIPTION, "Empty");
    EXPECT_EQ(ch[8].UNIT, "-");
    EXPECT_EQ(ch[9].NAME, "Empty");

    // The section frame of the undeformed centre line: no elastic part, in either frame.
    Vec3 p;
    Mat3 O;
    topology::GET_BODY_POSNORIENTATION(c2, 0.5, p, O);
    for (auto& link : blade.SECLINKS) link.TSEC_T = O.transpose();
    const auto& again = b.evaluate();
    EXPECT_NEAR(again[3].VALUE, 0.0, 1e-9);
    EXPECT_NEAR(again[4].VALUE, 0.0, 1e-6);
    EXPECT_NEAR(again[6].VALUE, 0.0, 1e-9);
    EXPECT_NEAR(again[10].VALUE, 0.0, 1e-9);
    EXPECT_EQ(messages.count("*** ERROR *** Error in output command aero rotation : coo"), 2);
}

TEST(AeroVectorSensors, InflowAngleSlopesFlapAndCirculation) {
    HandRotor hr;
    hr.build({0, 120, 240}, 2.0, 0.0, 0.0, 0.0);
    auto& blade = hr.rotor->BLADE[0];
    blade.BASELINK.BASE_AMAT.col(2) = Vec3(std::sin(0.3), 0, std::cos(0.3));  // blade 1 at azimuth 0.3 rad
    Mat3 TRPG, TGRP;
    aero::GET_TRPG_N_TGRP_BLADEROOT(*hr.rotor, 1, TRPG, TGRP);
    // A lift coefficient rising by 2 pi per radian over the whole table.
    auto table = std::make_unique<aero::profile_table_type>();
    table->CL.resize(360);
    table->CD.assign(360, 0.01f);
    table->CM.assign(360, 0.0f);
    for (int i = 0; i < 360; ++i) table->CL[static_cast<std::size_t>(i)] = static_cast<float>(2 * kPi * (i * table->DALFA - kPi));
    for (std::size_t j = 0; j < blade.SEC.size(); ++j) {
        blade.SECLINKS[j].TSEC_T = TGRP;
        blade.SEC[j].ALFA = 0.1;
    }
    blade.SEC[5].PROFDATA = std::move(table);
    // Flap 2 covers section 6 of blade 1 at 4.5 deg; flap 1 has no section.
    hr.input->DSATEFLAP_INPUT = std::make_shared<aero::dynstall_ateflap_input_type>();
    auto& flaps = *hr.input->DSATEFLAP_INPUT;
    flaps.NFLAP = 2;
    flaps.FLAPS[1].NSEC_FLAP = 1;
    flaps.FLAPS[1].SEC_BLADE[0] = 1;
    flaps.FLAPS[1].SEC_INDEX[0] = 6;
    blade.SEC[5].DSATEFLAP_SEC = std::make_unique<aero::dynstall_ateflap_state_type>();
    blade.SEC[5].DSATEFLAP_SEC->BETA = 4.5;
    Block b;
    for (const char* line : {"inflow_angle 1 10", "dcldalfa 1 10", "dcddalfa 1 10", "gamma 1 10", "beta 1 1",
                             "beta 1 0", "inflow_angle 4 10", "gamma 4 10", "beta 1 2"})
        b.add(std::string("aero ") + line);
    const auto& ch = b.evaluate();
    EXPECT_NEAR(ch[0].VALUE, 0.1 * kDeg, 1e-12);
    EXPECT_NEAR(ch[1].VALUE, 2 * kPi / kDeg, 1e-5);
    EXPECT_NEAR(ch[1].VALUE, 0.1096623, 1e-5);
    EXPECT_NEAR(ch[2].VALUE, 0.0, 1e-9);
    EXPECT_EQ(ch[1].UNIT, "1/deg");
    EXPECT_EQ(ch[0].DESCRIPTION, "Inflow angle of blade  1 at radius  10.00");
    EXPECT_EQ(ch[0].NAME, "Inflow ang, R= 10.0");
    EXPECT_EQ(ch[3].VALUE, 0.0);
    EXPECT_EQ(ch[3].NAME, "Gamma");
    EXPECT_EQ(ch[3].DESCRIPTION, "Blade= 1 r= 10.00");
    EXPECT_EQ(ch[4].VALUE, 0.0);
    EXPECT_EQ(ch[4].NAME, "setbeta");
    EXPECT_EQ(ch[4].DESCRIPTION, "Flap angle for blade  1 flap number  1");
    EXPECT_EQ(ch[4].UNIT, "deg");
    EXPECT_EQ(ch[8].VALUE, 4.5);
    EXPECT_EQ(ch[5].NAME, " Empty");
    EXPECT_EQ(ch[5].UNIT, "deg");
    EXPECT_EQ(ch[6].NAME, " Empty");
    EXPECT_EQ(ch[6].UNIT, "-");
    EXPECT_EQ(ch[7].UNIT, "m^2/s");
}
