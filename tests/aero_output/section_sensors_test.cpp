// Sensors of one section and of the blade outboard of a radius, on rotors filled by hand.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <memory>

#include "aero_output/aero_output_fixture.hpp"
#include "wind/wind_types.hpp"

using namespace ardvane;
using ardvane::testing::Block;
using ardvane::testing::CapturedMessages;
using ardvane::testing::HandRotor;

namespace {
constexpr double kDeg = 57.295780181884766;  // degrees per radian of the angle channels
}

// The flow at a section whose matrix S (global to section) is a rotation, so that a transposed
// matrix would show: u = S (w + u_ind - v_sec) = (-8, 6, -2).
TEST(AeroSectionSensors, FlowOfAHandSetSection) {
    HandRotor hr;
    hr.build({0}, 0.0, 0.0, 0.0, 0.0);
    const Mat3 S = Eigen::AngleAxisd(0.7, Vec3(1, 2, 3).normalized()).toRotationMatrix();
    for (int j = 0; j < 11; ++j) {
        auto& link = hr.rotor->BLADE[0].SECLINKS[static_cast<std::size_t>(j)];
        auto& sec = hr.rotor->BLADE[0].SEC[static_cast<std::size_t>(j)];
        link.TSEC_T = S;
        link.TSEC = S.transpose();
        link.OMEGA = S.transpose() * Vec3(0.1, 0.2, 0.3);
        sec.V_SEC = Vec3(1, -1, 0.5);
        sec.V_IND = Vec3(0.2, 0.3, -0.1);
        sec.V_FREE = S.transpose() * Vec3(-8, 6, -2) + sec.V_SEC - sec.V_IND;
        sec.V_IND_NW = Vec3(1, 1, 1);  // left out of the three-dimensional flow
        sec.VREL = 10.0;
        sec.ALFA = 0.6435011;
    }
    Block b;
    for (const char* k : {"vrel", "vrel_3d", "alfa", "alfadot", "sideslip"}) b.add(std::string("aero ") + k + " 1 7");
    b.add("aero vrel 4 7");
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 6u);
    EXPECT_EQ(ch[0].VALUE, 10.0);
    EXPECT_NEAR(ch[1].VALUE, std::sqrt(104.0), 1e-12);
    EXPECT_NEAR(ch[2].VALUE, 0.6435011 * kDeg, 1e-12);
    EXPECT_NEAR(ch[2].VALUE, 36.869898, 1e-5);
    EXPECT_NEAR(ch[3].VALUE, 0.3, 1e-12);
    EXPECT_NEAR(ch[4].VALUE, std::atan2(2.0, 8.0) * kDeg, 1e-12);
    // r = 7 lies half way between the sections at 6 and 8: the outer one is read.
    EXPECT_EQ(ch[0].DESCRIPTION, "Relative velocity of blade  1 at radius   8.00");
    EXPECT_EQ(ch[0].NAME, "Vrel, R=  8.0");
    EXPECT_EQ(ch[0].UNIT, "m/s");
    EXPECT_EQ(ch[3].UNIT, "rad/s");
    EXPECT_EQ(ch[4].UNIT, "deg");
    EXPECT_EQ(ch[5].DESCRIPTION, "Relative velocity requested outside structure!");
    EXPECT_EQ(ch[5].NAME, "Vrel requested outside structu");  // cut at 30 characters
    EXPECT_EQ(ch[5].UNIT, "-");

    // A flow along -x of the section (from the leading edge) without spanwise part: no slip.
    for (auto& sec : hr.rotor->BLADE[0].SEC) sec.V_FREE = S.transpose() * Vec3(-8, 6, 0) + sec.V_SEC - sec.V_IND;
    EXPECT_NEAR(b.evaluate()[4].VALUE, 0.0, 1e-12);
}

TEST(AeroSectionSensors, CoefficientsLoadsAndTheirLabels) {
    HandRotor hr;
    hr.build({0, 120, 240}, 0.0, 0.0, 0.0, 0.0);
    for (auto& blade : hr.rotor->BLADE) {
        blade.SEC.back().S = 29.8;
        auto& sec = blade.SEC.back();
        sec.CL = 1.1;
        sec.CD = 0.02;
        sec.CM = -0.1;
        sec.LIFT = 1234.5;
        sec.DRAG = 20.0;
        sec.MOMENT = -300.0;
        sec.F = Vec3(10, 2000, 30);
        sec.M = Vec3(-400, 50, 6);
    }
    Block b;
    for (const char* line : {"aero cl 2 30", "aero cd 2 30", "aero cm 2 30", "aero lift 2 30", "aero drag 2 30",
                             "aero moment 2 30", "aero secforce 2 2 30", "aero secmoment 2 1 30",
                             "aero secforce 2 4 30", "aero lift 4 30"})
        b.add(line);
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 10u);
    const double values[] = {1.1, 0.02, -0.1, 1.2345, 0.02, -0.3, 2.0, -0.4, 0.0, 0.0};
    for (int k = 0; k < 10; ++k) EXPECT_NEAR(ch[static_cast<std::size_t>(k)].VALUE, values[k], 1e-15) << k;
    EXPECT_EQ(ch[0].DESCRIPTION, "Cl of blade  2 at radius  29.80");
    EXPECT_EQ(ch[0].NAME, "Cl, R= 30.0");
    EXPECT_EQ(ch[0].UNIT, "deg");
    EXPECT_EQ(ch[3].DESCRIPTION, "Lift force of blade  2 at radius  29.80");
    EXPECT_EQ(ch[3].UNIT, "kN/m");
    EXPECT_EQ(ch[5].NAME, "Ae mom., R= 30.0");
    EXPECT_EQ(ch[5].UNIT, "kNm/m");
    EXPECT_EQ(ch[6].DESCRIPTION, "Aero force  Fy of blade  2 at radius  29.80");
    EXPECT_EQ(ch[6].NAME, "Ae secfrc Fy, R= 30.0");
    EXPECT_EQ(ch[7].DESCRIPTION, "Aero moment Mx of blade  2 at radius  29.80");
    EXPECT_EQ(ch[8].NAME, " Empty");  // no fourth component
    EXPECT_EQ(ch[9].NAME, " Empty");  // no fourth blade

    // Blade data from a library: no coefficient table, no coefficient channels.
    hr.input->EXTDLL = std::make_shared<aero::ext_data_library_type>();
    ardvane::aero_output::reset_aero_output_state();
    Block c;
    c.add("aero cl 1 30");
    c.add("aero lift 1 30");
    EXPECT_EQ(c.evaluate()[0].NAME, " Empty");
    EXPECT_EQ(c.evaluate()[0].VALUE, 0.0);
    EXPECT_NEAR(c.evaluate()[1].VALUE, 1.2345, 1e-15);
}

// Normalised loads of an actuator disc: thrust loading f_a / (rho c r V^2) and power loading
// f_t Omega / (rho c V^3) with c = 3.1415, averaged over the blades.
TEST(AeroSectionSensors, ActuatorDiscLoad) {
    HandRotor hr;
    hr.build({0, 120, 240}, 0.0, 100.0, 50.0, 1.2);  // f = (100, 50, 0) N/m in blade components
    wind::wind_state().wind.density = 1.225;
    for (auto& blade : hr.rotor->BLADE)
        for (auto& sec : blade.SEC) sec.V_FREE = Vec3(0, 10, 0);
    Block b;
    b.add("aero actuatordiskload 2 10");
    b.add("aero actuatordiskload 1 10");
    b.add("aero actuatordiskload 2 25");
    b.add("aero actuatordiskload 4 10");
    const auto& ch = b.evaluate();
    EXPECT_NEAR(ch[0].VALUE, 50.0 / (1.225 * 3.1415 * 10 * 100), 1e-15);
    EXPECT_NEAR(ch[0].VALUE, 0.0129926, 1e-7);
    EXPECT_NEAR(ch[1].VALUE, 100.0 * 1.2 / (1.225 * 3.1415 * 1000), 1e-15);
    EXPECT_NEAR(ch[1].VALUE, 0.0311823, 1e-7);
    EXPECT_EQ(ch[2].VALUE, 0.0);  // beyond the tip
    EXPECT_EQ(ch[3].NAME, " Empty");
    EXPECT_EQ(ch[0].DESCRIPTION, "Ae ActuatorDiskLoad  Fa of blade  3 at radius  10.00 ");
    EXPECT_EQ(ch[0].NAME, "Ae Disk Fa, blco, R= 10.0");
    EXPECT_EQ(ch[0].UNIT, "[]");
    // No wind: no normalised load, and no value that is not finite.
    for (auto& blade : hr.rotor->BLADE)
        for (auto& sec : blade.SEC) sec.V_FREE = Vec3::Zero();
    EXPECT_EQ(b.evaluate()[0].VALUE, 0.0);
    EXPECT_EQ(b.evaluate()[1].VALUE, 0.0);
}

// A straight blade along global z carrying 50 N/m along global y: outboard of r the force is
// 50 (20 - r) N along y and the moment about the centre line at r is 50 (20 - r)^2 / 2 N m
// about -x (e_z x e_y = -e_x).
TEST(AeroSectionSensors, IntegratedLoadsOutboardOfARadius) {
    CapturedMessages messages;
    HandRotor hr;
    hr.build({0}, 0.0, 0.0, 50.0, 0.0);
    Block b;
    for (const char* line : {"aero int_force 3 1 2 0", "aero int_force 3 1 2 5", "aero int_force 3 1 2 25",
                             "aero int_moment 3 1 1 5", "aero int_moment 1 1 1 5", "aero int_force 2 1 2 5",
                             "aero int_force 4 1 2 5", "aero int_moment 5 1 1 5", "aero int_force 3 2 1 5",
                             "aero int_force 3 1 0 5"})
        b.add(line);
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 10u);
    EXPECT_NEAR(ch[0].VALUE, 1.0, 1e-12);
    EXPECT_NEAR(ch[1].VALUE, 0.75, 1e-12);
    EXPECT_EQ(ch[2].VALUE, 0.0);
    EXPECT_NEAR(ch[3].VALUE, -5.625, 1e-9 * 5.625);
    EXPECT_NEAR(ch[4].VALUE, -5.625, 1e-9 * 5.625);  // section axes = global here
    EXPECT_NEAR(ch[5].VALUE, 0.75, 1e-12);           // blade axis 2 = global y
    EXPECT_NEAR(ch[6].VALUE, 0.75, 1e-12);           // rotor plane of a blade at azimuth 0
    EXPECT_EQ(ch[0].DESCRIPTION, "Aero int. force  Fy of blade  1 at radius   0.00, global coo.");
    EXPECT_EQ(ch[0].NAME, "Ae intfrc Fy, glco, R=  0.0");
    EXPECT_EQ(ch[0].UNIT, "kN");
    EXPECT_EQ(ch[4].NAME, "Ae intmom Mx, locco., R=  5.0");
    EXPECT_EQ(ch[4].UNIT, "kNm");
    EXPECT_EQ(ch[5].DESCRIPTION, "Aero int. force  Fy of blade  1 at radius   5.00, local bl coo.");
    EXPECT_EQ(ch[6].DESCRIPTION, "Aero int. force Fy of blade  1 at radius   5.00, RP coo.");
    // Unknown frame: "Empty" with the keyword's unit and the message at every step.
    EXPECT_EQ(ch[7].NAME, " Empty");
    EXPECT_EQ(ch[7].UNIT, "kNm");
    EXPECT_EQ(messages.count("*** ERROR *** Error in coordinate system input for aero int_moment command"), 1);
    b.evaluate();
    EXPECT_EQ(messages.count("*** ERROR *** Error in coordinate system input for aero int_moment command"), 2);
    EXPECT_EQ(ch[8].NAME, " Empty");  // blade 2 of 1
    EXPECT_EQ(ch[9].NAME, " Empty");  // component 0
    EXPECT_EQ(ch[8].UNIT, "-");
}
