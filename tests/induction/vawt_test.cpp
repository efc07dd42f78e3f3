// The actuator-cylinder induction of vertical-axis rotors: its sub-block, the influence
// coefficients against their closed forms on the unit circle, a uniform pressure jump that
// induces nothing, the thrust correction and start-up schedule, and the update of a rotor of
// straight vertical blades (blade sampling, active levels, dynamic inflow).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "aero/aero.hpp"
#include "aero/aero_tools.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"
#include "induction/induction.hpp"
#include "induction/vawt.hpp"
#include "wind/wind.hpp"
#include "wind/wind_types.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

constexpr double kPi = 3.141592653589793;

std::string read_vawt(const ScratchDir& dir, const std::string& body, aero::aero_input_type& input) {
    OpenCommandFile file(dir.write("vawt.vrc", body + "after;\n"));
    induction::GET_INDUCTION_VAWT_INPUT(file.mf, input);
    return file.next().word[1];
}

// A rotor turning about the global vertical (-z, the rotor axis e2 of the hub) with straight
// vertical blades; level i of every blade at radius radii[i] and height 10 i. Section axes:
// direction of motion, towards the axis, up. The wind blows along global +y. The lift follows
// the angle of attack with the factor cl on the thin-aerofoil slope.
struct VawtRotor {
    aero::aero_rotor_type rotor;
    aero::aero_input_type input;
    std::vector<double> radii;
    double omega = 0.0;

    VawtRotor(int blades, const std::vector<double>& r, float chord, float cl, float cd) : radii(r) {
        core::reset_global_vars();
        core::GLOBAL_VARS_INIT();
        wind::reset_wind_state();
        input.NAME = rotor.NAME = "vawt";
        input.AEROCALC_METHOD = 1;
        input.INDUCTION_METHOD = 3;
        input.NBLADES = rotor.NBLADES = blades;
        rotor.BLADE.resize(blades);
        for (auto& b : rotor.BLADE) {
            b.NSEC = static_cast<int>(r.size());
            b.SEC.resize(r.size());
            b.SECLINKS.resize(r.size());
            for (auto& sec : b.SEC) {
                auto t = std::make_unique<aero::profile_table_type>();
                t->CHORD = chord;
                // Lift 2 pi sin(alpha) cl (thin-aerofoil slope at small angles), held in single precision.
                t->CL.resize(360);
                for (int i = 0; i < 360; ++i) t->CL[i] = static_cast<float>(2.0 * kPi * cl * std::sin(i * t->DALFA - kPi));
                t->CD.assign(360, cd);
                t->CM.assign(360, 0.0f);
                sec.PROFDATA = std::move(t);
            }
        }
        rotor.HUB.ROT.row(0) = Vec3(1, 0, 0).transpose();
        rotor.HUB.ROT.row(1) = Vec3(0, 0, -1).transpose();
        rotor.HUB.ROT.row(2) = Vec3(0, 1, 0).transpose();
        rotor.HUB.ROT_T = rotor.HUB.ROT.transpose();
        rotor.HUB.HUBPOS.setZero();
        place(0.0);
    }
    ~VawtRotor() {
        wind::reset_wind_state();
        core::reset_global_vars();
    }

    void wind(double U) {
        auto& w = wind::wind_state().wind;
        w.density = 1.225;
        w.wsp = U;
        w.shear_format = wind::SHEAR_CONSTANT;
        w.center_pos0 = Vec3(0, 0, -50);
        wind::GETWINDSPEED_INIT(100.0);
        for (auto& b : rotor.BLADE)
            for (auto& sec : b.SEC) sec.V_FREE = Vec3(0, U, 0);
    }

    // Blade b (0-based) at the angle phi0 + 2 pi b / B + omega t from global x, that is at the
    // azimuth -(that angle) of the levels' frames once the wind (+y) has oriented them.
    // A helical blade turns by `turn_per_level` from one level to the next, its sections'
    // profile planes staying horizontal.
    double phi0 = 0.4, turn_per_level = 0.0;
    void place(double t) {
        const int B = static_cast<int>(rotor.BLADE.size());
        for (int b = 0; b < B; ++b) {
            for (std::size_t i = 0; i < radii.size(); ++i) {
                const double phi = phi0 + 2.0 * kPi * b / B + omega * t + turn_per_level * static_cast<double>(i);
                const Vec3 out(std::cos(phi), std::sin(phi), 0), tan(std::sin(phi), -std::cos(phi), 0);
                Mat3 S;
                S.col(0) = tan;
                S.col(1) = -out;
                S.col(2) = Vec3(0, 0, -1);
                auto& l = rotor.BLADE[b].SECLINKS[i];
                l.POS = radii[i] * out + Vec3(0, 0, -10.0 * i);
                l.VEL = omega * radii[i] * tan;
                l.TSEC = S;
                l.TSEC_T = S.transpose();
            }
        }
    }

    void init() {
        induction::GET_INDUCTION_INIT(rotor, input);
        induction::GET_INDUCTION_POST_INIT(rotor, input);
    }
    // One time step at t: the grid's free wind, then the update.
    void step(double t, double dt) {
        auto& gv = core::global_vars();
        gv.GLOBAL_TIME = t;
        gv.GLOBAL_DELTAT = dt;
        place(t);
        Vec3 W;
        aero::GET_ROTOR_FREEWIND(rotor, W, true);
        induction::GET_INDUCTION(rotor, input, W, true);
    }
    induction::vawt_induction_type& vawt() { return *rotor.DYN_INDUC->VAWT; }
};

// Thrust coefficient of a level with GAMMA 0, the loads summed along the wind (disc x):
// the outward radius at theta is (-sin theta, cos theta), the tangent (cos theta, sin theta).
double level_ct(const induction::vawt_induction_type& v, const induction::vawt_disc_type& d) {
    double ct = 0.0;
    for (int j = 0; j < v.NAZI; ++j) {
        const double th = 2.0 * kPi * j / v.NAZI;
        ct += 2.0 * kPi / v.NAZI * (d.GRID[j].QN_INDUC * std::sin(th) - d.GRID[j].QT * std::cos(th));
    }
    return ct;
}

}  // namespace

TEST(VawtInput, SubBlockAndDefaults) {
    core::GLOBAL_VARS_INIT();
    ScratchDir dir;
    struct Case {
        std::string body;
        int nazi;
        double w_fw, c_fw, w_nw, c_nw;
        const char* message;
    };
    const Case cases[] = {
        {"end vawtwake_method;\n", 36, 0.4, 2.0, 0.6, 0.5, "dynamic inflow VAWT commands read with succes"},
        {"fw 0.3 0 0 0 1.5;\nend vawtwake_method;\n", 36, 0.3, 1.5, 0.6, 0.5, nullptr},
        {"nazi 23.5;\nnw 0.7 1 2 3 0.25;\nend vawtwake_method;\n", 24, 0.4, 2.0, 0.7, 0.25, nullptr},
        {"wibble 3;\nnazi 12;\nend vawtwake_method;\n", 12, 0.4, 2.0, 0.6, 0.5,
         "*** ERROR *** Error in command line 1 Masterfile name:"},
        // A number that cannot be read passes over the rest of the sub-block.
        {"nazi many;\nnazi 12;\nend vawtwake_method;\n", 36, 0.4, 2.0, 0.6, 0.5,
         "*** ERROR *** Error reading parameters in command line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CapturedMessages messages;
        VawtRotor r(2, {3.0, 3.0}, 0.5f, 1.0f, 0.0f);
        EXPECT_EQ(read_vawt(dir, c.body, r.input), "after");
        if (c.message) { EXPECT_TRUE(messages.has(c.message)); }
        r.init();
        const auto& v = r.vawt();
        EXPECT_EQ(v.NAZI, c.nazi);
        ASSERT_EQ(v.AZIMUTH.size(), static_cast<std::size_t>(c.nazi));
        EXPECT_NEAR(v.AZIMUTH[1], 2.0 * kPi / c.nazi, 1e-15);
        EXPECT_NEAR(v.AZIMUTH[c.nazi - 1], -2.0 * kPi / c.nazi, 1e-14);  // reduced into (-pi, pi]
        EXPECT_EQ(r.input.BEM_FW->WEIGHT, c.w_fw);
        EXPECT_EQ(r.input.BEM_FW->POLY[3], c.c_fw);
        EXPECT_EQ(r.input.BEM_NW->WEIGHT, c.w_nw);
        EXPECT_EQ(r.input.BEM_NW->POLY[3], c.c_nw);
        EXPECT_EQ(r.rotor.DYN_INDUC->BLADE.size(), 2u);
    }
}

TEST(VawtInput, FaultsStop) {
    core::GLOBAL_VARS_INIT();
    ScratchDir dir;
    {
        aero::aero_input_type in;
        EXPECT_THROW(read_vawt(dir, "nazi -2;\nend vawtwake_method;\n", in), StopRun);
    }
    VawtRotor r(2, {3.0, 3.0, 3.0}, 0.5f, 1.0f, 0.0f);
    r.rotor.BLADE[1].SEC.resize(2);
    try {
        r.init();
        ADD_FAILURE() << "no stop";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_NE(stop.message.find("blade 2 has 2 sections"), std::string::npos) << stop.message;
    }
}

// On the unit circle the x integrand is 1/2 and the y integrand (1/2) cot((theta - theta_j)/2):
// every other element gives pi/n to x and ln|sin((b - theta_j)/2)| - ln|sin((a - theta_j)/2)|
// to y. The own element holds the jump through the loaded element.
TEST(VawtInfluence, ClosedFormsOnTheUnitCircle) {
    core::GLOBAL_VARS_INIT();
    for (int n : {36, 24}) {
        SCOPED_TRACE(n);
        std::vector<double> rwx, rwy;
        induction::vawt_influence(n, rwx, rwy);
        const auto at = [n](int j, int k) { return static_cast<std::size_t>(((k % n) + n) % n + n * j); };
        for (int j = 0; j < n; ++j) {
            const double tj = 2.0 * kPi * j / n;
            for (int k = 0; k < n; ++k) {
                if (k == j) continue;
                const double a = 2.0 * kPi * k / n - kPi / n, b = a + 2.0 * kPi / n;
                EXPECT_NEAR(rwx[at(j, k)], kPi / n, 1e-4) << j << " " << k;
                const double y = std::log(std::abs(std::sin((b - tj) / 2))) - std::log(std::abs(std::sin((a - tj) / 2)));
                EXPECT_NEAR(rwy[at(j, k)], y, 1e-4) << j << " " << k;
            }
            for (int m = 1; m < n / 2; ++m) EXPECT_NEAR(rwy[at(j, j + m)], -rwy[at(j, j - m)], 1e-4);
            EXPECT_NEAR(rwy[at(j, j + n / 2)], 0.0, 1e-4);
            EXPECT_EQ(rwy[at(j, j)], 0.0);
            // Upwind half (theta < pi) and downwind half.
            EXPECT_DOUBLE_EQ(rwx[at(j, j)], j < n / 2 ? kPi * (1.0 / n - 1.0) : kPi * (1.0 / n + 1.0));
        }
    }
    EXPECT_NEAR(induction::vawt_func_x(0.7, -std::sin(0.2), std::cos(0.2)), 0.5, 1e-12);
    EXPECT_NEAR(induction::vawt_func_y(0.7, -std::sin(0.2), std::cos(0.2)), 0.5 / std::tan(0.25), 1e-12);
}

// A uniform pressure jump over a closed cylinder exerts no net force and induces nothing: the
// x sums are 0 upwind and 2 pi downwind, where the wake term takes the load back out.
TEST(VawtInfluence, UniformLoadInducesNothing) {
    core::GLOBAL_VARS_INIT();
    for (int n : {36, 24, 15}) {
        SCOPED_TRACE(n);
        induction::vawt_induction_type v;
        v.NAZI = n;
        induction::vawt_influence(n, v.RWX, v.RWY);
        induction::vawt_disc_type d;
        d.GRID.assign(n, {});
        for (auto& g : d.GRID) g.QN_INDUC = 0.7;
        for (int j = 0; j < n; ++j) {
            double wx = 1.0, wy = 1.0;
            induction::vawt_point_induction(v, d, j, wx, wy);
            EXPECT_NEAR(wx, 0.0, 0.7e-4) << j;
            EXPECT_NEAR(wy, 0.0, 0.7e-4) << j;
        }
    }
}

// Momentum theory of a lightly loaded actuator: a pressure jump Q carried by the upwind half
// alone (a disc of uniform loading seen along the wind) leaves a far-wake deficit of Q, and
// every streamline, entering at theta and leaving at 2 pi - theta, has the mean velocity
// -Q/2 of the actuator disc over the two points: -Q/4 where it enters, -3Q/4 where it leaves.
TEST(VawtInfluence, UpwindHalfLoadedAsAnActuatorDisc) {
    core::GLOBAL_VARS_INIT();
    const int n = 36;
    const double Q = 0.3;
    induction::vawt_induction_type v;
    v.NAZI = n;
    induction::vawt_influence(n, v.RWX, v.RWY);
    induction::vawt_disc_type d;
    d.GRID.assign(n, {});
    for (int j = 1; j < n / 2; ++j) d.GRID[j].QN_INDUC = Q;  // 0 < theta < pi
    // The two side points carry half the load of their elements.
    d.GRID[0].QN_INDUC = d.GRID[n / 2].QN_INDUC = 0.5 * Q;
    for (int j = 2; j < n / 2 - 1; ++j) {
        double up = 0.0, down = 0.0, wy = 0.0;
        induction::vawt_point_induction(v, d, j, up, wy);
        induction::vawt_point_induction(v, d, n - j, down, wy);
        EXPECT_NEAR(0.5 * (up + down), -0.5 * Q, 1e-4) << j;
        EXPECT_NEAR(up, -0.25 * Q, 1e-4) << j;
        EXPECT_NEAR(down, -0.75 * Q, 1e-4) << j;
    }
}

TEST(VawtUpdate, ThrustCorrectionAndStartUp) {
    core::GLOBAL_VARS_INIT();
    induction::vawt_induction_type v;
    v.K2 = 0.246;
    v.K3 = 0.0586;
    v.K4 = 0.0883;
    EXPECT_NEAR(v.K2 + v.K3 + v.K4, 0.3929, 1e-12);
    EXPECT_NEAR(induction::vawt_ct_factor(v, 1.0), 1.0 / (1.0 - 0.3929), 1e-12);
    EXPECT_NEAR(induction::vawt_ct_factor(v, 1.0), 1.647175, 1e-6);
    for (double ct : {0.0, -0.5, -3.0}) EXPECT_EQ(induction::vawt_ct_factor(v, ct), 1.0) << ct;
    for (double ct : {1.15724, 1.5, 10.0}) EXPECT_NEAR(induction::vawt_ct_factor(v, ct), 2.0, 1e-5) << ct;
    const std::array<double, 4> ramp{1.0, 2.0, 9.0, 10.0};
    const std::pair<double, double> table[] = {{0.0, 1.0}, {1.0, 1.0}, {1.5, 0.525}, {5.0, 0.05},
                                               {9.5, 0.525}, {12.0, 1.0}};
    for (const auto& [t, f] : table) EXPECT_NEAR(induction::vawt_startup_factor(ramp, t), f, 1e-12) << t;
}

TEST(VawtUpdate, AzimuthInTheDiscFrame) {
    VawtRotor r(1, {2.0}, 0.5f, 1.0f, 0.0f);
    const Mat3 T = Mat3::Identity();
    EXPECT_EQ(induction::GET_AZI(r.rotor, T, Vec3(0, 0, 7)), 0.0);  // on the axis
    EXPECT_NEAR(induction::GET_AZI(r.rotor, T, Vec3(0, 2, 0)), 0.0, 1e-15);
    EXPECT_NEAR(induction::GET_AZI(r.rotor, T, Vec3(-2, 0, 0)), kPi / 2, 1e-15);
    EXPECT_NEAR(induction::GET_AZI(r.rotor, T, Vec3(2, 0, 0)), -kPi / 2, 1e-15);
}

// A one-bladed rotor samples its blade at every grid azimuth; levels are active when the
// summed axis distances reach twice the chord, and sections of inactive levels keep V_IND.
TEST(VawtUpdate, BladeSamplingAndActiveLevels) {
    {
        VawtRotor r(1, {3.0, 1.0, 0.999}, 0.5f, 1.2f, 0.05f);
        r.omega = 2.0;
        r.wind(8.0);
        r.init();
        const Vec3 kept(0.1, 0.2, 0.3);
        r.rotor.BLADE[0].SEC[2].V_IND = kept;
        r.step(0.02, 0.02);
        const auto& v = r.vawt();
        EXPECT_TRUE(v.DISC[0].ACTIVE);
        EXPECT_TRUE(v.DISC[1].ACTIVE);   // 1.0 = 2 x 0.5
        EXPECT_FALSE(v.DISC[2].ACTIVE);
        EXPECT_EQ(r.rotor.BLADE[0].SEC[2].V_IND, kept);
        EXPECT_GT(r.rotor.BLADE[0].SEC[0].V_IND.norm(), 0.0);
        for (const auto& g : v.DISC[0].GRID) {
            EXPECT_EQ(g.QN, g.QN_BL[0]);
            EXPECT_EQ(g.QN_BL[1], g.QN_BL[0]);
            EXPECT_EQ(g.QT, g.QT_BL[0]);
            EXPECT_EQ(g.QN_INDUC, g.QN);
        }
        // The blade taken round the circle sees its drag and lift turn with it: not every
        // point carries the same load.
        EXPECT_NE(v.DISC[0].GRID[0].QN, v.DISC[0].GRID[9].QN);
    }
}

// With three blades a grid point takes the nearest blade behind it and the nearest ahead, and
// interpolates linearly between their azimuths. The blades' chords tell which was taken.
TEST(VawtUpdate, ThreeBladesBracketTheGridPoint) {
    VawtRotor r(3, {3.0}, 0.5f, 1.0f, 0.02f);
    r.phi0 = 0.05;  // azimuths 2 pi - 0.05, 4 pi / 3 - 0.05, 2 pi / 3 - 0.05
    const float chord[] = {0.3f, 0.4f, 0.5f};
    for (int b = 0; b < 3; ++b) r.rotor.BLADE[b].SEC[0].PROFDATA->CHORD = chord[b];
    r.wind(8.0);
    r.init();
    r.step(0.02, 0.02);
    const auto& g = r.vawt().DISC[0].GRID[12];  // azimuth 2 pi / 3
    EXPECT_NEAR(g.QN_BL[0] / g.QN_BL[1], 0.5 / 0.4, 1e-6);  // blade 3 behind, blade 2 ahead
    EXPECT_NEAR(g.QT_BL[0] / g.QT_BL[1], 0.5 / 0.4, 1e-6);
    const double x = 0.05 / (2.0 * kPi / 3.0);
    EXPECT_NEAR(g.QN, (1 - x) * g.QN_BL[0] + x * g.QN_BL[1], 1e-12);
    EXPECT_NEAR(g.QT, (1 - x) * g.QT_BL[0] + x * g.QT_BL[1], 1e-12);
}

// The cone angle of a level, -atan dR/dz, from the parabola through it and its neighbours
// (levels 10 m apart downwards, z = -10 i): one level has no slope (a straight cylinder), two
// the line's, three the parabola's R = r0 - (r0 - r1 + d/2) u + (d/2) u^2 with u = i and
// d = r0 - 2 r1 + r2, whose dR/dz = -(dR/du) / 10.
TEST(VawtUpdate, ConeAngleOfTheLevels) {
    struct Case {
        std::vector<double> radii;
        std::vector<double> slope;  // dR/dz of each level
    };
    const Case cases[] = {
        {{3.0}, {0.0}},
        {{4.0, 2.0}, {0.2, 0.2}},
        {{3.0, 3.0}, {0.0, 0.0}},
        {{4.0, 3.0, 1.0}, {0.05, 0.15, 0.25}},  // R = 4 - u/2 - u^2/2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radii.size());
        VawtRotor r(2, c.radii, 0.5f, 1.0f, 0.02f);
        r.wind(8.0);
        r.init();
        r.step(0.02, 0.02);
        const auto& v = r.vawt();
        ASSERT_EQ(v.GAMMA.size(), c.radii.size());
        for (std::size_t k = 0; k < c.radii.size(); ++k) EXPECT_NEAR(v.GAMMA[k], -std::atan(c.slope[k]), 1e-12) << k;
    }
}

// The first update passes the actuator-cylinder induction unfiltered (the filters start at
// their input, weights 0.4 + 0.6); the next follows the two first-order lags with the time
// constants 2.0 R/V and 0.5 R/V. The induced velocity lies in the level's plane.
TEST(VawtUpdate, ActuatorCylinderAndDynamicInflow) {
    VawtRotor r(3, {4.0, 4.0}, 0.4f, 1.0f, 0.02f);
    r.omega = 3.0;
    r.wind(8.0);
    r.init();
    const double dt = 0.05;
    r.step(12.0, dt);
    const auto& v = r.vawt();
    const auto& d = v.DISC[0];
    const double VL = 8.0, R = 4.0;
    EXPECT_NEAR(v.RADIUS[0], R, 1e-12);
    EXPECT_NEAR((d.WSP_MEAN - Vec3(0, VL, 0)).norm(), 0.0, 1e-9);
    std::vector<std::array<double, 2>> u1(v.NAZI);
    double ka = induction::vawt_ct_factor(v, level_ct(v, d));
    EXPECT_GT(ka, 1.0);
    for (int j = 0; j < v.NAZI; ++j) {
        double wx = 0.0, wy = 0.0;
        induction::vawt_point_induction(v, d, j, wx, wy);
        u1[j] = {ka * VL * wx, ka * VL * wy};
        EXPECT_NEAR(d.GRID[j].INDUC_DISC[0], u1[j][0], 1e-12) << j;
        EXPECT_NEAR(d.GRID[j].INDUC_DISC[1], u1[j][1], 1e-12) << j;
        // Disc x is the wind direction (global y), disc y the global x.
        const Vec3 expect(u1[j][1], u1[j][0], 0.0);
        EXPECT_NEAR((d.GRID[j].INDUC_GLOBAL - expect).norm(), 0.0, 1e-12) << j;
    }
    // The loaded upwind half slows the wind there.
    EXPECT_LT(d.GRID[9].INDUC_DISC[0], 0.0);
    EXPECT_LT(d.GRID[27].INDUC_DISC[0], d.GRID[9].INDUC_DISC[0]);

    r.step(12.0 + dt, dt);
    ka = induction::vawt_ct_factor(v, level_ct(v, d));
    const double dfw = std::exp(-dt / (2.0 * R / VL)), dnw = std::exp(-dt / (0.5 * R / VL));
    for (int j = 0; j < v.NAZI; ++j) {
        double wx = 0.0, wy = 0.0;
        induction::vawt_point_induction(v, d, j, wx, wy);
        const double u2[2] = {ka * VL * wx, ka * VL * wy};
        for (int m = 0; m < 2; ++m) {
            const double expect = 0.4 * (u2[m] * (1 - dfw) + u1[j][m] * dfw) + 0.6 * (u2[m] * (1 - dnw) + u1[j][m] * dnw);
            EXPECT_NEAR(d.GRID[j].INDUC_DISC[m], expect, 1e-12) << j << " " << m;
        }
    }
    // Each section takes its level's grid value at its own azimuth.
    for (const auto& b : r.rotor.BLADE) {
        const auto& sec = b.SEC[0];
        const double psi = induction::GET_AZI(r.rotor, d.TGD, b.SECLINKS[0].POS);
        std::vector<double> comp(v.NAZI);
        for (int j = 0; j < v.NAZI; ++j) comp[j] = d.GRID[j].INDUC_GLOBAL(1);
        EXPECT_NEAR(sec.V_IND(1), aero::INTPOL_POL_VEC(psi, v.AZIMUTH, comp), 1e-12);
        EXPECT_NEAR(sec.V_IND(2), 0.0, 1e-12);
    }
}

// A calm: with no wind the levels' wind direction and speed are zero. The update must not
// fail there: the induced velocities stay finite (the actuator-cylinder velocity scales with
// the level's speed, floored at 0.01 m/s) and vanish, the blades meeting only the air of their
// own motion, which loads them along it.
TEST(VawtUpdate, CalmLevelsKeepTheInductionFinite) {
    VawtRotor r(3, {4.0, 4.0}, 0.4f, 1.0f, 0.02f);
    r.omega = 3.0;
    r.wind(0.0);
    r.init();
    for (int n = 0; n < 40; ++n) r.step(12.0 + 0.05 * n, 0.05);
    for (const auto& b : r.rotor.BLADE)
        for (const auto& sec : b.SEC) {
            EXPECT_TRUE(sec.V_IND.allFinite());
            EXPECT_LT(sec.V_IND.norm(), 1e-9);
        }
}

// A helical blade, turning by 0.5 rad over each 10 m of height at a radius of 3 m, is swept by
// beta = atan(3 x 0.5 / 10) against the rotor axis, so that its span per metre of height is
// 1 / cos(beta): a level of it carries that much more load than a level of straight blades in
// the same flow. The blades of both rotors are taken to the grid points as if they stood there,
// so that each point sees the same flow in both.
TEST(VawtUpdate, SweptBladesLoadTheirLevelByTheirSpan) {
    const double beta = std::atan(3.0 * 0.5 / 10.0);
    VawtRotor straight(2, {3.0, 3.0, 3.0}, 0.4f, 1.0f, 0.02f), helical(2, {3.0, 3.0, 3.0}, 0.4f, 1.0f, 0.02f);
    helical.turn_per_level = 0.5;
    for (VawtRotor* r : {&straight, &helical}) {
        r->omega = 3.0;
        r->wind(8.0);
        r->place(0.0);
        r->init();
        r->step(12.0, 0.05);
    }
    const auto& s = straight.vawt().DISC[1].GRID;
    const auto& h = helical.vawt().DISC[1].GRID;
    EXPECT_NEAR(std::abs(helical.vawt().BETA[1]), beta, 1e-9);  // its sign follows the sense of the helix
    EXPECT_NEAR(straight.vawt().BETA[1], 0.0, 1e-12);
    for (std::size_t j = 0; j < s.size(); ++j) {
        EXPECT_NEAR(h[j].QN_BL[0] * std::cos(beta), s[j].QN_BL[0], 1e-9 * std::abs(s[j].QN_BL[0]) + 1e-12) << j;
        EXPECT_NEAR(h[j].QT_BL[0] * std::cos(beta), s[j].QT_BL[0], 1e-9 * std::abs(s[j].QT_BL[0]) + 1e-12) << j;
    }
    EXPECT_GT(std::abs(s[9].QN_BL[0]), 0.01);
}
