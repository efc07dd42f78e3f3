// Angle of attack, section loads and the rotor evaluation, on rotors with synthetic kinematics.
#include <gtest/gtest.h>

#include <cmath>

#include "aero/aero.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/rotations.hpp"
#include "induction/induction.hpp"
#include "wind/wind.hpp"
#include "wind/wind_types.hpp"

using namespace ardvane;
using namespace ardvane::aero;
using ardvane::testing::CapturedMessages;

namespace {

constexpr double kPi = 3.141592653589793;

// A table of constant coefficients.
std::unique_ptr<profile_table_type> constant_table(float chord, float cl, float cd, float cm, bool vawt = false) {
    auto t = std::make_unique<profile_table_type>();
    t->CHORD = chord;
    t->FORCE_POINT = vawt ? Vec3::Zero() : Vec3(0.5 * chord, 0, 0);
    t->CL.assign(360, cl);
    t->CD.assign(360, cd);
    t->CM.assign(360, cm);
    return t;
}

// A rotor whose blades have one section at each of the given global points, section axes =
// global axes, no induction.
struct SyntheticRotor : ::testing::Test {
    aero_rotor_type rotor;
    aero_input_type input;
    CapturedMessages messages;

    void SetUp() override {
        core::reset_global_vars();
        core::GLOBAL_VARS_INIT();
        wind::reset_wind_state();
        input.AEROCALC_METHOD = 1;
    }
    void TearDown() override {
        wind::reset_wind_state();
        core::reset_global_vars();
    }
    aero_section_type& add_blade(const std::vector<Vec3>& points, float chord = 1, float cl = 1, float cd = 0,
                                 float cm = 0) {
        auto& b = rotor.BLADE.emplace_back();
        b.NSEC = static_cast<int>(points.size());
        b.SEC.resize(points.size());
        b.SECLINKS.resize(points.size());
        for (std::size_t j = 0; j < points.size(); ++j) {
            b.SEC[j].PROFDATA = constant_table(chord, cl, cd, cm);
            b.SECLINKS[j].POS = points[j];
        }
        rotor.NBLADES = static_cast<int>(rotor.BLADE.size());
        input.NBLADES = rotor.NBLADES;
        return b.SEC.front();
    }
    // A uniform wind U along global +y, or a linear shear of gradient `g` per metre of height.
    void wind(double U, int shear = wind::SHEAR_CONSTANT, double param = 0.0, double density = 1.225) {
        auto& w = wind::wind_state().wind;
        w.density = density;
        w.wsp = U;
        w.shear_format = shear;
        w.shear_param = param;
        w.center_pos0 = Vec3(0, 0, -50);
        wind::GETWINDSPEED_INIT(100.0);
    }
    static Vec3 at(const Vec3& p) {
        Vec3 v;
        wind::GETWINDSPEED(p, v, false);
        return v;
    }
};

}  // namespace

// Air along -axis 1 gives alpha 0; with as much along +axis 2, pi/4; spanwise air changes
// neither. The section frame here is turned, so the air is given in global components.
TEST_F(SyntheticRotor, AngleOfAttackAndRelativeSpeed) {
    add_blade({Vec3::Zero()});
    auto& sec = rotor.BLADE[0].SEC[0];
    auto& link = rotor.BLADE[0].SECLINKS[0];
    link.TSEC = core::ROTATE_MAT(Mat3::Identity(), Vec3(1, 2, 3).normalized(), 0.7);  // section -> global
    link.TSEC_T = link.TSEC.transpose();
    const Vec3 a1 = link.TSEC.col(0), a2 = link.TSEC.col(1), a3 = link.TSEC.col(2);
    struct Case {
        Vec3 air;
        double V, alfa;
    };
    for (const Case& c : {Case{-10 * a1, 10, 0}, Case{-10 * a1 + 10 * a2, 14.142136, kPi / 4},
                          Case{-10 * a1 + 10 * a2 + 7 * a3, 14.142136, kPi / 4}}) {
        // The same air from the wind, or from the section moving against it.
        sec.V_FREE = c.air;
        link.VEL.setZero();
        CALC_ALFAVREL(rotor);
        EXPECT_NEAR(sec.VREL, c.V, 1e-6);
        EXPECT_NEAR(sec.ALFA, c.alfa, 1e-12);
        sec.V_FREE.setZero();
        link.VEL = -c.air;
        CALC_ALFAVREL(rotor);
        EXPECT_NEAR(sec.VREL, c.V, 1e-6);
        EXPECT_NEAR(sec.ALFA, c.alfa, 1e-12);
    }
}

// rho 1.225, V 10, chord 1, cl 1, cd cm 0, alpha 0: L = 61.25 N/m along axis 2, and the force
// acting at half chord adds 30.625 N m/m; the fade-in halves F and M at 7.5 s and holds them
// at zero before 5 s, while L is kept unscaled. Without a force point only the pitching
// moment remains.
TEST_F(SyntheticRotor, SectionLoadsAndFadeIn) {
    wind(0.0);
    add_blade({Vec3::Zero(), Vec3(0, 0, 1)});
    rotor.BLADE[0].SEC[1].PROFDATA = constant_table(1, 1, 0, 0.1f, true);
    for (auto& sec : rotor.BLADE[0].SEC) {
        sec.VREL = 10;
        sec.ALFA = 0;
        sec.CL = 1;
        sec.CD = 0;
        sec.CM = 0;
    }
    rotor.BLADE[0].SEC[1].CM = 0.1;
    struct Case {
        double t, f;
    };
    for (const Case& c : {Case{10.0, 1.0}, Case{25.0, 1.0}, Case{7.5, 0.5}, Case{4.99, 0.0}}) {
        core::global_vars().GLOBAL_TIME = c.t;
        GET_AEROLOADS_NORMAL(rotor, true);
        const auto& s = rotor.BLADE[0].SEC[0];
        EXPECT_NEAR(s.LIFT, 61.25, 1e-12);
        EXPECT_NEAR((s.F - c.f * Vec3(0, 61.25, 0)).norm(), 0.0, 1e-12) << c.t;
        EXPECT_NEAR((s.M - c.f * Vec3(0, 0, 30.625)).norm(), 0.0, 1e-12) << c.t;
        EXPECT_EQ(rotor.BLADE[0].SECLINKS[0].FDIST, s.F);
        EXPECT_EQ(rotor.BLADE[0].SECLINKS[0].MDIST, s.M);
        const auto& v = rotor.BLADE[0].SEC[1];
        EXPECT_NEAR((v.M - c.f * Vec3(0, 0, 6.125)).norm(), 0.0, 1e-12) << c.t;
    }
    // Without the ramp the loads are full at any time.
    core::global_vars().GLOBAL_TIME = 1.0;
    GET_AEROLOADS_NORMAL(rotor, false);
    EXPECT_NEAR(rotor.BLADE[0].SEC[0].F(1), 61.25, 1e-12);
}

// Drag along the in-plane flow and lift across it, at angles of attack on both sides of zero
// and beyond 90 deg, in air of 0.9 kg/m^3: with e the unit vector of the flow in the section
// plane (section axes) and q = rho V^2 / 2, F = q c (cl e x z + cd e). The spanwise part of the
// flow carries no load.
TEST_F(SyntheticRotor, LiftAcrossAndDragAlongTheFlowAtAnyAngle) {
    const double rho = 0.9, c = 1.5, cl = 0.9, cd = 0.3;
    wind(0.0, wind::SHEAR_CONSTANT, 0.0, rho);
    add_blade({Vec3::Zero()}, float(c));
    auto& sec = rotor.BLADE[0].SEC[0];
    auto& link = rotor.BLADE[0].SECLINKS[0];
    link.TSEC = core::ROTATE_MAT(Mat3::Identity(), Vec3(1, -2, 3).normalized(), 0.9);  // section -> global
    link.TSEC_T = link.TSEC.transpose();
    for (const Vec3& air : {Vec3(-9, 4, 0), Vec3(-7, -5, 3), Vec3(3, 11, -2)}) {  // section axes
        sec.V_FREE = link.TSEC * air;
        CALC_ALFAVREL(rotor);
        sec.CL = cl;
        sec.CD = cd;
        sec.CM = 0.0;
        GET_AEROLOADS_NORMAL(rotor, false);
        const Vec3 in_plane(air(0), air(1), 0.0);
        const Vec3 e = in_plane.normalized();
        const double q = 0.5 * rho * in_plane.squaredNorm();
        const Vec3 F = q * c * (cl * e.cross(Vec3::UnitZ()) + cd * e);
        EXPECT_NEAR((sec.F - F).norm(), 0.0, 1e-9 * F.norm()) << air.transpose();
        EXPECT_NEAR(sec.DRAG, q * c * cd, 1e-9) << air.transpose();
        EXPECT_NEAR(sec.LIFT, q * c * cl, 1e-9) << air.transpose();
    }
}

// Radius: one blade, the tip's distance from the rotor axis; two blades at (0, 0, +-40) about
// the origin, 40. With aerocalc_method 0 the radius (and the turbulence buffers) still follow,
// but no wind is sampled and the loads stay zero.
TEST_F(SyntheticRotor, RotorRadius) {
    wind(8.0);
    input.AEROCALC_METHOD = 0;
    add_blade({Vec3(3, 5, 0), Vec3(3, 5, 260)});
    rotor.HUB.ROT = Mat3::Identity();
    rotor.HUB.HUBPOS = Vec3(0, 0, 0);
    core::global_vars().GLOBAL_TIME = 20.0;
    GET_AEROLOAD(rotor, input, true, true);
    EXPECT_NEAR(rotor.RADIUS, std::hypot(3.0, 260.0), 1e-9);  // distance from the y axis
    EXPECT_NEAR(core::global_vars().TURB_BUFFER_LENGTH, 2 * rotor.RADIUS, 1e-9);
    EXPECT_GT(at(rotor.BLADE[0].SECLINKS[1].POS).norm(), 7.0);
    EXPECT_EQ(rotor.BLADE[0].SEC[1].V_FREE, Vec3::Zero());
    EXPECT_EQ(rotor.BLADE[0].SECLINKS[1].FDIST, Vec3::Zero());
    EXPECT_FALSE(rotor.POST_INITIALISED);

    aero_rotor_type two;
    two.BLADE.resize(2);
    for (int b = 0; b < 2; ++b) {
        two.BLADE[b].SECLINKS.resize(1);
        two.BLADE[b].SECLINKS[0].POS = Vec3(0, 0, b == 0 ? 40 : -40);
    }
    GET_AEROLOAD(two, input, true, true);
    EXPECT_NEAR(two.RADIUS, 40.0, 1e-12);
}

// An untwisted section with its chord in the rotor plane, at radius r of a rigid rotor turning
// at Omega about the wind direction: V = sqrt(U^2 + (Omega r)^2), |alpha| = atan(U / (Omega r)).
TEST_F(SyntheticRotor, SectionOfARigidRotor) {
    const double U = 8.0, Omega = 1.2, r = 30.0;
    wind(U);
    input.DYNSTALL_METHOD = 0;
    add_blade({Vec3(0, 0, 0), Vec3(0, 0, r)});
    auto& b = rotor.BLADE[0];
    for (std::size_t j = 0; j < 2; ++j) {
        auto& l = b.SECLINKS[j];
        // Rotor axis along +y (the wind), blade along -z (up); the section moves along +x.
        l.POS = Vec3(0, 0, -(j == 0 ? 1.0 : r));
        l.VEL = Vec3(Omega * -l.POS.z(), 0, 0);
        l.TSEC.col(0) = Vec3(1, 0, 0);   // chord along the motion, in the rotor plane
        l.TSEC.col(1) = Vec3(0, 1, 0);
        l.TSEC.col(2) = Vec3(0, 0, -1);
        l.TSEC.col(1) = l.TSEC.col(2).cross(l.TSEC.col(0));
        l.TSEC_T = l.TSEC.transpose();
    }
    rotor.HUB.ROT = Mat3::Identity();
    core::global_vars().GLOBAL_TIME = 12.0;
    GET_AEROLOAD(rotor, input, true, true);
    const auto& sec = b.SEC[1];
    EXPECT_NEAR(sec.VREL, std::sqrt(U * U + Omega * r * Omega * r), 1e-9);
    EXPECT_NEAR(std::abs(sec.ALFA), std::atan(U / (Omega * r)), 1e-12);
    EXPECT_TRUE(rotor.POST_INITIALISED);
    // Lift normal to the relative velocity: F . v = -D V in the section plane (here cd = 0).
    const Vec3 v = b.SECLINKS[1].TSEC_T * (sec.V_FREE - b.SECLINKS[1].VEL);
    EXPECT_NEAR(sec.F(0) * v(0) + sec.F(1) * v(1), 0.0, 1e-9);
}

// With a linear shear the 48-point rotor average equals the wind at the hub centre; section
// and grid winds are sampled on the first iteration of a step only (the momentum update reads
// them then); an output of the grid winds after a later iteration brings them to the moved hub.
TEST_F(SyntheticRotor, WindSampling) {
    wind(10.0, wind::SHEAR_LINEAR, 0.05);
    input.INDUCTION_METHOD = 1;
    add_blade({Vec3(0, 0, -50), Vec3(0, 0, -90)});
    add_blade({Vec3(0, 0, -50), Vec3(0, 0, -10)});
    rotor.HUB.ROT = Mat3::Identity();
    rotor.HUB.HUBPOS = Vec3(0, 0, -50);
    for (auto& b : rotor.BLADE) b.SEC[1].S_REL = 1.0;
    induction::GET_INDUCTION_INIT(rotor, input);
    core::global_vars().GLOBAL_TIME = 12.0;
    rotor.RADIUS = 40.0;
    Vec3 W;
    GET_ROTOR_FREEWIND(rotor, W, true);
    EXPECT_GT(std::abs(at(Vec3(0, 0, -90))(1) - at(Vec3(0, 0, -10))(1)), 1.0);  // the shear is there
    EXPECT_NEAR((W - at(Vec3(0, 0, -50))).norm(), 0.0, 1e-9);

    GET_AEROLOAD(rotor, input, true, true);
    auto& sec = rotor.BLADE[0].SEC[1];
    const Vec3 first = sec.V_FREE;
    EXPECT_NEAR((first - at(Vec3(0, 0, -90))).norm(), 0.0, 1e-12);
    const auto& bem = *rotor.DYN_INDUC->BEM;
    // Grid point (i, j) at azimuth psi = 2 pi i / NAZI from the third hub axis toward the
    // first, at the radius R RADIUS_ND(j): in the shear its height tells it apart.
    for (int i = 0; i < bem.NAZI; ++i)
        for (int j = 0; j < bem.NRAD; ++j) {
            const double psi = 2 * 3.141592653589793 * i / bem.NAZI, r = 40.0 * bem.RADIUS_ND[j];
            const Vec3 p = rotor.HUB.HUBPOS + r * std::sin(psi) * Vec3::UnitX() + r * std::cos(psi) * Vec3::UnitZ();
            EXPECT_NEAR((bem.point(i, j).WSP_GLOBAL - at(p)).norm(), 0.0, 1e-12) << i << " " << j;
        }
    const Vec3 grid_before = bem.GRID.back().WSP_GLOBAL;
    // A later iteration of the same step, with the tips and the hub moved.
    rotor.BLADE[0].SECLINKS[1].POS = Vec3(0, 0, -80);
    rotor.HUB.HUBPOS = Vec3(0, 0, -40);
    GET_AEROLOAD(rotor, input, false, true);
    EXPECT_EQ(sec.V_FREE, first);
    EXPECT_EQ(bem.GRID.back().WSP_GLOBAL, grid_before);
    EXPECT_TRUE(bem.GRID_WIND_STALE);
    REFRESH_GRID_FREEWIND(rotor);
    EXPECT_FALSE(bem.GRID_WIND_STALE);
    EXPECT_GT((bem.GRID.back().WSP_GLOBAL - grid_before).norm(), 1e-3);
    EXPECT_NEAR(bem.GRID.back().WSP_NORM, bem.GRID.back().WSP_GLOBAL.norm(), 1e-12);
    // The same winds as a first iteration at the moved hub.
    const Vec3 refreshed = bem.GRID.back().WSP_GLOBAL;
    GET_ROTOR_FREEWIND(rotor, W, true);
    EXPECT_EQ(bem.GRID.back().WSP_GLOBAL, refreshed);
    GET_AEROLOAD(rotor, input, true, true);
    EXPECT_NEAR((sec.V_FREE - at(Vec3(0, 0, -80))).norm(), 0.0, 1e-12);
}

// A vertical-axis rotor (axis up, global -z): per slice the mean radius and height of its
// sections; a cone of radius R0 + k h gives the cone angle atan(k), straight blades none, and
// blades that do not sweep round the axis no sweep angle.
TEST_F(SyntheticRotor, VerticalAxisSlices) {
    wind(8.0);
    input.INDUCTION_METHOD = 3;
    const double R0 = 10.0, k = 0.25;
    const double heights[] = {0.0, 5.0, 12.0, 20.0};
    std::vector<Vec3> b1, b2;
    for (double h : heights) {
        b1.emplace_back(R0 + k * h, 0.0, -h);
        b2.emplace_back(-(R0 + k * h), 0.0, -h);
    }
    add_blade(b1);
    add_blade(b2);
    // Hub axes as rows: e1 = x, e2 = up (the rotor axis), e3 = e1 x e2.
    rotor.HUB.ROT.row(0) = Vec3(1, 0, 0).transpose();
    rotor.HUB.ROT.row(1) = Vec3(0, 0, -1).transpose();
    rotor.HUB.ROT.row(2) = Vec3(0, 1, 0).transpose();
    rotor.HUB.HUBPOS = Vec3::Zero();
    induction::GET_INDUCTION_INIT(rotor, input);
    ASSERT_TRUE(rotor.DYN_INDUC && rotor.DYN_INDUC->VAWT);
    Vec3 W;
    GET_ROTOR_FREEWIND(rotor, W, true);
    const auto& v = *rotor.DYN_INDUC->VAWT;
    ASSERT_EQ(v.NDISC, 4);
    for (int s = 0; s < 4; ++s) {
        EXPECT_NEAR(v.RADIUS[s], R0 + k * heights[s], 1e-12) << s;
        EXPECT_NEAR(v.POS_Z[s], -heights[s], 1e-12) << s;
        EXPECT_NEAR(v.GAMMA[s], std::atan(k), 1e-12) << s;
        EXPECT_NEAR(v.BETA[s], 0.0, 1e-12) << s;
    }
    EXPECT_EQ(W, Vec3::Zero());  // the slices' mean winds are not set while the slices are inactive
}
