// Wind probes moving with the rotor: a boom on a blade section and a spinner lidar, in a free
// wind set up by the test.
#include <gtest/gtest.h>

#include <cmath>

#include "aero_output/aero_output_fixture.hpp"
#include "wind/wind.hpp"
#include "wind/wind_types.hpp"

using namespace ardvane;
using ardvane::testing::Block;
using ardvane::testing::CapturedMessages;
using ardvane::testing::HandRotor;

namespace {
constexpr double kDeg = 57.295780181884766;     // degrees per radian of the angle channels
constexpr double kRad = 0.01745329238474369;    // the lidar's degrees to radians
constexpr double kPi = 3.141592653589793;

// A hand-filled rotor (axis along global y, hub at the origin) in a wind of U along global y.
struct ProbeRotor : HandRotor {
    explicit ProbeRotor(double U, int shear = wind::SHEAR_CONSTANT, double param = 0.0) {
        build({90}, 0.0, 0.0, 0.0, 0.0);
        wind::wind_type& w = wind::wind_state().wind;
        w.wsp = U;
        w.shear_format = shear;
        w.shear_param = param;
        w.center_pos0 = Vec3(0, 0, -10);
        w.density = 1.225;
        wind::GETWINDSPEED_INIT(100.0);
    }
    ~ProbeRotor() {
        wind::reset_wind_state();
        core::global_vars().GLOBAL_TIME = 0.0;
    }
};

Vec3 wind_at(const Vec3& p) {
    Vec3 w;
    wind::GETWINDSPEED(p, w, true);
    return w;
}
}  // namespace

// A uniform 10 m/s along the rotor axis: the line of sight of a beam at theta' to the axis
// sees 10 cos theta'.
TEST(AeroWindProbes, SpinnerLidarScanPatterns) {
    CapturedMessages messages;
    ProbeRotor pr(10.0);
    Block b;
    b.add("aero spinner_lidar 1 1 50 15 1 0 0.05 10 1.5e-6");  // circular scan, 1 turn per second
    b.add("aero spinner_lidar 1 4 50 15 90 0 0.05 10 1.5e-6");  // fixed beam at azimuth 90
    b.add("aero spinner_lidar 1 3 50 10 0.5 0 0.05 10 1.5e-6"); // triangular sweep, period 2 s
    b.add("aero spinner_lidar 1 5 50 20 1 1 0.05 10 1.5e-6");   // two components at one rate
    b.add("aero spinner_lidar 3 1 50 15 1 0 0.05 10 1.5e-6");   // no mode: the previous value
    struct Step {
        double t, azimuth, sweep;
    };
    for (const Step& s : {Step{0.0, 0.0, 10.0}, Step{0.25, 90.0, 5.0}, Step{0.5, 180.0, 0.0}, Step{1.0, 0.0, -10.0},
                          Step{1.75, 270.0, 5.0}, Step{2.0, 0.0, 10.0}}) {
        SCOPED_TRACE(s.t);
        core::global_vars().GLOBAL_TIME = s.t;
        const auto& ch = b.evaluate();
        ASSERT_EQ(ch.size(), 15u);
        const double theta = 15 * kRad;
        EXPECT_NEAR(ch[0].VALUE, 10 * std::cos(theta), 1e-12);
        EXPECT_NEAR(ch[0].VALUE, 9.659258, 1e-5);
        EXPECT_NEAR(ch[1].VALUE, s.azimuth * kRad * kDeg, 1e-9);
        EXPECT_NEAR(ch[2].VALUE, 15 * kRad * kDeg, 1e-12);
        EXPECT_NEAR(ch[4].VALUE, 90 * kRad * kDeg, 1e-12);
        EXPECT_NEAR(ch[5].VALUE, 15 * kRad * kDeg, 1e-12);
        EXPECT_NEAR(ch[8].VALUE, s.sweep * kRad * kDeg, 1e-9);
        EXPECT_NEAR(ch[6].VALUE, 10 * std::cos(s.sweep * kRad), 1e-12);
        // Two rotating components of equal rate add up to twice the cone's offset.
        EXPECT_NEAR(ch[11].VALUE, std::asin(2 * std::sin(20 * kRad)) * kDeg, 1e-9);
        EXPECT_NEAR(ch[11].VALUE, 43.1602, 1e-4);
        EXPECT_EQ(ch[12].VALUE, ch[9].VALUE);
    }
    const auto& ch = b.evaluate();
    EXPECT_EQ(ch[0].NAME, "WSP spinder LIDAR,");
    EXPECT_EQ(ch[0].UNIT, "m/s");
    EXPECT_EQ(ch[0].DESCRIPTION, "Measured wind + rot, blade:    Meas ang:  15.00");
    EXPECT_EQ(ch[1].NAME, "AziAng");
    EXPECT_EQ(ch[2].NAME, "MeasAng");
    EXPECT_EQ(ch[2].DESCRIPTION, "Spinner LIDAR");
    EXPECT_TRUE(messages.out.empty());
}

// The probe volume's weights integrate to about 1 when the points resolve it: the weighted
// speed is the focus speed. Without points there is nothing to average.
TEST(AeroWindProbes, SpinnerLidarProbeVolume) {
    CapturedMessages messages;
    ProbeRotor pr(10.0);
    Block b;
    b.add("aero spinner_lidar 2 1 100 15 1 0 0.05 101 1.565e-6");
    b.add("aero spinner_lidar 2 1 100 15 1 0 0.05 0 1.565e-6");
    b.add("aero spinner_lidar 2 1 100 15 1 0 0.05 1 1.565e-6");
    const auto& ch = b.evaluate();
    EXPECT_NEAR(ch[0].VALUE / (10 * std::cos(15 * kRad)), 1.0, 1e-3);
    EXPECT_EQ(ch[3].VALUE, 0.0);
    EXPECT_EQ(ch[6].VALUE, 0.0);
    ASSERT_EQ(messages.out.size(), 2u);
    EXPECT_NE(messages.out[0].find("!!!!!WARNING INCREASE Np!!!!!"), std::string::npos);
    EXPECT_NE(messages.out[0].find(" 1"), std::string::npos);
}

// A blade along global x (azimuth 90): its blade axis 1 points along -z, where the wind
// shears, and axis 2 along the rotor axis y.
TEST(AeroWindProbes, BoomOnABladeSection) {
    ProbeRotor pr(10.0, wind::SHEAR_LINEAR, 0.5);
    Block b;
    b.add("aero windspeed_boom 1 10 2.7 -0.4");
    b.add("aero windspeed_boom 1 10 0 0");
    b.add("aero windspeed_boom 4 10 1 1");
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 9u);
    const Vec3 p = pr.rotor->BLADE[0].SECLINKS[5].POS;  // (10, 0, 0)
    const Vec3 at_boom = wind_at(p + Vec3(0, 0, -2)), at_section = wind_at(p);
    ASSERT_GT((at_boom - at_section).norm(), 0.1);  // the shear makes the offset visible
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(ch[static_cast<std::size_t>(k)].VALUE, at_boom(k), 1e-12);
        EXPECT_NEAR(ch[static_cast<std::size_t>(3 + k)].VALUE, at_section(k), 1e-12);
        EXPECT_EQ(ch[static_cast<std::size_t>(6 + k)].NAME, " Empty");
        EXPECT_EQ(ch[static_cast<std::size_t>(6 + k)].UNIT, "m/s");
    }
    EXPECT_EQ(ch[1].NAME, "WSP boom,Vy");
    EXPECT_EQ(ch[1].DESCRIPTION, "WSP at boom Vy radius 10  10.00");
    EXPECT_EQ(ch[1].UNIT, "m/s");
}
