#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "body/body.hpp"
#include "core/command_file_fixture.hpp"
#include "wind/tower_shadow.hpp"
#include "wind/wind_fixture.hpp"
#include "wind/wind_input.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::WindTest;

namespace {
constexpr double deg = 3.141592653589793 / 180.0;
}

// A fixed tower on the global z axis (global z points down: the base at z = 0, the top at
// z = -100), read from its sub-block; mean wind 10 m/s.
class FixedTower : public WindTest {
protected:
    void tower(int method, const std::string& sub_block, double first_angle_deg = 0.0) {
        const std::string name = dir_.write(
            "t.vrc", "begin wind;\n density 1.225;\n wsp 10;\n tint 0;\n horizontal_input 0;\n"
                     " windfield_rotations " + std::to_string(first_angle_deg) + " 0 0;\n center_pos0 0 0 -50;\n"
                     " turb_format 0;\n shear_format 1 0;\n tower_shadow_method " + std::to_string(method) +
                     ";\n" + sub_block + "end wind;\nexit;\n");
        OpenCommandFile f(name);
        f.next();
        WINDINPUT(f.mf);
        init();
    }
    static Vec3 shadow(const Vec3& p) { return at(p, true); }
    ScratchDir dir_;
};

namespace {
const std::string kPotential =
    " begin tower_shadow_potential;\n  nsec 2;\n  radius 0 2;\n  radius -100 2;\n end tower_shadow_potential;\n";
std::string jet_block(double cd_base, double cd_top) {
    return " begin tower_shadow_jet;\n  nsec 2;\n  radius 0 2 " + std::to_string(cd_base) + ";\n  radius -100 2 " +
           std::to_string(cd_top) + ";\n end tower_shadow_jet;\n";
}
}  // namespace

TEST_F(FixedTower, PotentialFlowBesideUpwindAndAboveTheTower) {
    tower(1, kPotential);
    EXPECT_TRUE(messages.has("Tower shadow (potential flow) commands read with succes"));
    EXPECT_TRUE(messages.has("Wind commands read with succes"));
    // Beside: xi = 1.5, eta = 0: U (1 + 1/xi^2).
    EXPECT_NEAR(shadow(Vec3(3, 0, -50))[1], 14.444444, 1e-6);
    // Upwind: xi = 0, eta = -2: U (1 - 1/eta^2).
    EXPECT_NEAR(shadow(Vec3(0, -4, -50))[1], 7.5, 1e-9);
    // At exactly R: outside (xi = 1 doubles the speed), no message.
    EXPECT_NEAR(shadow(Vec3(2, 0, -50))[1], 20.0, 1e-9);
    EXPECT_EQ(messages.count("inside tubular tower"), 0);
    // 2 m above the top: the cap, xi = sqrt(13)/2.
    EXPECT_NEAR(shadow(Vec3(3, 0, -102))[1], 10.0 * (1.0 + 4.0 / 13.0), 1e-6);
    // Inside: no horizontal wind, and the message.
    const Vec3 in = shadow(Vec3(1, 0, -50));
    EXPECT_NEAR(in.head<2>().norm(), 0.0, 1e-9);
    EXPECT_EQ(messages.count("*** ERROR *** Wind speed requested inside tubular tower ..."), 1);
    // The vertical component is zero: its factor stays 1; without shadow nothing changes.
    EXPECT_EQ(wind_state().tshadow_factors[2], 1.0);
    EXPECT_NEAR(at(Vec3(3, 0, -50))[1], 10.0, 1e-12);
}

TEST_F(FixedTower, PotentialFlowIsTheCylinderFlowInAnyWindDirection) {
    // Wind turned by 30 degrees (both horizontal components non-zero). In wind-aligned axes,
    // e_a along the wind and e_c = e_a turned by -90 degrees about global z, the disturbance
    // of the uniform flow U past a cylinder of radius R is
    //   along  U R^2 (xi^2 - eta^2) / r^4,   across  -2 U R^2 xi eta / r^4.
    tower(1, kPotential, 30.0);
    const double U = 10.0, R = 2.0;
    const Vec3 e_a(-std::sin(30 * deg), std::cos(30 * deg), 0.0);
    const Vec3 e_c(e_a[1], -e_a[0], 0.0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> radius(2.05, 30.0), angle(0.0, 2 * M_PI), height(-99.0, -1.0);
    for (int i = 0; i < 50; ++i) {
        const double r = radius(rng), a = angle(rng);
        const Vec3 p = r * std::cos(a) * e_c + r * std::sin(a) * e_a + Vec3(0, 0, height(rng));
        const double xi = p.dot(e_c), eta = p.dot(e_a), r4 = std::pow(xi * xi + eta * eta, 2);
        const Vec3 expected = U * e_a + U * R * R * ((xi * xi - eta * eta) / r4 * e_a - 2.0 * xi * eta / r4 * e_c);
        const Vec3 v = shadow(p);
        EXPECT_NEAR((v - expected).norm(), 0.0, 1e-9 * expected.norm()) << i;
    }
}

TEST_F(FixedTower, JetWakeDownwindUpwindAsideAndAboveTheTop) {
    tower(2, jet_block(1, 1));
    EXPECT_TRUE(messages.has("Tower shadow (jet model) commands read with succes"));
    // b = 5.844 R + |y| = 31.688; P = rho U^2 R / pi (16/(3 pi) + 1/8) = 142.14;
    // w = sqrt(23.01 P / b) / 2 = 5.0797.
    EXPECT_NEAR(shadow(Vec3(0, 20, -50))[1], 4.920266, 1e-6);
    EXPECT_NEAR(shadow(Vec3(0, -20, -50))[1], 4.920266, 1e-6);
    EXPECT_NEAR(shadow(Vec3(5, 20, -50))[1], 8.476850, 1e-6);
    EXPECT_NEAR(shadow(Vec3(200, 20, -50))[1], 10.0, 1e-9);  // far aside: tanh -> 1

    // No drag, no wake; above the top the drag coefficient of the top section counts.
    reset_wind_state();
    reset_tower_shadow_state();
    tower(2, jet_block(0, 0));
    EXPECT_NEAR(shadow(Vec3(0, 20, -50))[1], 10.0, 1e-12);
    reset_wind_state();
    reset_tower_shadow_state();
    tower(2, jet_block(1, 0));
    EXPECT_NEAR(shadow(Vec3(0, 20, -103))[1], 10.0, 1e-12);
    reset_wind_state();
    reset_tower_shadow_state();
    tower(2, jet_block(0, 1));
    // Above the top x is the distance from the top point: here 3 m above it.
    const double b = double(5.844f) * 2 + 20, P = 1.225 * 100 * 2 / M_PI * (16 / (3 * M_PI) + 0.125);
    const double t = std::tanh(7.67 * 3 / b);
    EXPECT_NEAR(shadow(Vec3(0, 20, -103))[1], 10.0 - 0.5 * (1 - t * t) * std::sqrt(23.01 * P / b), 1e-9);

    // Inside the tower the wind across the axis is cancelled.
    EXPECT_NEAR(shadow(Vec3(1, 0, -50)).head<2>().norm(), 0.0, 1e-9);
    EXPECT_TRUE(messages.has("inside tubular tower"));
}

TEST_F(FixedTower, SectionsReaderTable) {
    struct Case {
        std::string block;
        const char* message;
    };
    const Case cases[] = {
        {" begin tower_shadow_potential;\n  radius 0 2;\n  nsec 2;\n end tower_shadow_potential;\n",
         "*** ERROR ***  in tower shadow input - nsec not specifyed before radius"},
        {" begin tower_shadow_potential;\n  nsec 2;\n  radius 0 2;\n end tower_shadow_potential;\n",
         "*** ERROR *** Not all needed Tower shadow (potential flow) commands present - error"},
        {" begin tower_shadow_potential;\n  nsec 1;\n  radius 0 2;\n  radius -100 2;\n end tower_shadow_potential;\n",
         "*** ERROR ***  in command line "},
        {" begin tower_shadow_jet;\n  nsec 2;\n  radius 0 2;\n end tower_shadow_jet;\n",
         "*** ERROR *** Not correct number of parameters in command line"},
        {" begin tower_shadow_potential_2;\n  tower_mbdy_link tower;\n  nsec 1;\n  radius -1 2;\n"
         " end tower_shadow_potential_2;\n",
         "*** ERROR ***  in tower shadow2 input - Z coordinate negative!"},
        {" begin tower_shadow_jet_2;\n  nsec 1;\n  radius 0 2 1;\n end tower_shadow_jet_2;\n",
         "*** ERROR *** Not all needed Tower shadow (jet2 flow) commands present - error"},
        {" begin tower_shadow_jet_2;\n  tower_mbdy_link tower;\n  tower_offset 3;\n  nsec 1;\n  radius 0 2 1;\n"
         " end tower_shadow_jet_2;\n",
         "*** ERROR ***  in command line "},
    };
    for (const Case& c : cases) {
        messages.lines.clear();
        reset_wind_state();
        reset_tower_shadow_state();
        const std::string name = dir_.write("r.vrc", "begin wind;\n" + c.block + " wsp 12;\nend wind;\nnext;\nexit;\n");
        OpenCommandFile f(name);
        f.next();
        WINDINPUT(f.mf);
        EXPECT_TRUE(messages.has(c.message)) << c.block << ::testing::PrintToString(messages.lines);
        // Whatever the fault, the sub-block ends at its own end and the wind block goes on.
        EXPECT_EQ(wind().wsp, 12.0) << c.block;
        EXPECT_EQ(f.next().word[1], "next") << c.block;
    }
    // A single-section tower uses that section everywhere.
    messages.lines.clear();
    reset_wind_state();
    reset_tower_shadow_state();
    tower(1, " begin tower_shadow_potential;\n  nsec 1;\n  radius -100 2;\n end tower_shadow_potential;\n");
    EXPECT_NEAR(shadow(Vec3(3, 0, -50))[1], 14.444444, 1e-6);
}


// A per-tower model follows its body: placed at the first evaluation (at time 0 too), and
// re-placed at most once per later time value when the body has moved.
TEST_F(FixedTower, TowerOnABodyIsPlacedOncePerTimeValue) {
    body::body_type tower_body;
    tower_body.QALL = VecX::Zero(6);
    tower_body.AMAT = Mat3::Identity();
    body::reset_body_state();
    body::body_state().BODIES = {&tower_body};

    tshadow_tower_type t;
    t.input.nsec = 2;
    t.input.SEC = {{0, 2, 0}, {100, 2, 0}};
    t.body_nr = 1;
    mean_wind(10.0, SHEAR_CONSTANT, 0.0);
    init();
    // Global wind (0, 10, 0); the tower axis along global +z from the body origin.
    auto speed = [&](const Vec3& p) {
        Vec3 f = Vec3::Ones();
        TSHADOW_POT2_CALC(p, Vec3(0, 10, 0), t, f);
        return 10.0 * f[1];
    };
    set_time(0.0);
    EXPECT_NEAR(speed(Vec3(3, 0, 50)), 14.444444, 1e-6);
    // The body moves 10 m along x: at the same time value the tower stays where it was.
    tower_body.QALL[0] = 10.0;
    EXPECT_NEAR(speed(Vec3(13, 0, 50)), 10.0 * (1.0 + 1.0 / (6.5 * 6.5)), 1e-6);
    set_time(0.01);
    EXPECT_NEAR(speed(Vec3(13, 0, 50)), 14.444444, 1e-6);
    EXPECT_EQ(t.base, Vec3(10, 0, 0));
    // Turned so that the tower lies along global +x: its shadow turns with it.
    tower_body.AMAT << 0, 0, 1, 0, 1, 0, -1, 0, 0;  // body z -> global x
    set_time(0.02);
    EXPECT_NEAR(speed(Vec3(60, 0, 3)), 14.444444, 1e-6);
    body::reset_body_state();
}
