// The wave body in the time integration: equilibrium and restoring forces, the effective
// matrices, the orientation integrator, drag, wave excitation through the program's surface,
// the initial state, output and visual values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/common/gl_calls.hpp"
#include "plugins/pelagor/pelagor_motion.hpp"
#include "wave_body_fixture.hpp"

using namespace ardvane;
using namespace ardvane::pelagor;
using namespace pelagor_test;

namespace {

// A wave body with the program's arrays, initial state given.
struct Body {
    pelagor_body_type& b;
    std::array<double, 6> q{}, qd{}, qdd{}, res{};
    Mat6 M, C, K;
    explicit Body(const std::vector<std::string>& lines) : b(init_body(lines)) {
        PELAGOR_INITCOND(b, q.data(), qd.data(), qdd.data());
    }
    void update(double t) { PELAGOR_UPDATE(b, t, qd.data(), M.data(), C.data(), K.data()); }
    Vec6 residual() {
        PELAGOR_RESIDUAL(b, qdd.data(), res.data());
        return Eigen::Map<Vec6>(res.data());
    }
    // Update and residual at t.
    Vec6 step(double t) {
        update(t);
        return residual();
    }
};

class WaveBodyMotion : public ::testing::Test {
protected:
    plugin_test::ScratchDir dir;
    plugin_test::InDir in{dir.dir()};
    void SetUp() override {
        reset_pelagor_state();
        use_fake_host(0.01);
        // Heave and pitch restoring, heave and surge-pitch added mass at infinite frequency.
        write_wamit("wb", "3 3 2.0\n4 4 0.5\n5 5 0.5\n", {{0, 3, 3, 400}, {0, 1, 5, 30}}, {});
    }
    const std::vector<std::string> base = {"wamit_file wb", "time_step 0.01", "density 1000", "gravity 10"};
    std::vector<std::string> with(std::vector<std::string> more) const {
        more.insert(more.begin(), base.begin(), base.end());
        return more;
    }
};

}  // namespace

// Floating at rest in still water with its buoyancy carrying its weight, the centres of
// gravity and buoyancy on one vertical: no residual. Without mass the buoyancy is unbalanced.
TEST_F(WaveBodyMotion, Equilibrium) {
    Body floating(with({"mass 1000", "buoy 10000", "cog 0.5 0.2 -3", "cob 0.5 0.2", "rij_cog 1 1 4"}));
    EXPECT_EQ(floating.step(0.0), Vec6::Zero());
    Body light(with({"buoy 1000"}));
    const Vec6 r = light.step(0.0);
    EXPECT_EQ(r(2), -1000.0);
    EXPECT_EQ(r.norm(), 1000.0);
}

// The weight's stiffness: -m g zG about the two horizontal axes, nothing about the vertical;
// tilted by theta about y the weight's moment about the origin is m g zG sin(theta).
TEST_F(WaveBodyMotion, WeightStiffnessAndMoment) {
    const double m = 200.0, zG = -4.0, theta = 10.0 * pelagor_test::PI / 180.0;
    Body upright(with({"mass 200", "cog 0 0 -4"}));
    upright.update(0.0);
    EXPECT_DOUBLE_EQ(upright.b.KGRAV(3, 3), -m * 10.0 * zG);
    EXPECT_DOUBLE_EQ(upright.b.KGRAV(4, 4), -m * 10.0 * zG);
    EXPECT_EQ(upright.b.KGRAV(5, 5), 0.0);
    EXPECT_EQ((upright.b.KGRAV.topRows<3>()), (Mat6::Zero().topRows<3>()));
    Body tilted(with({"mass 200", "cog 0 0 -4", "init_rot 0 10 0"}));
    const Vec6 r = tilted.step(0.0);
    // The residual is minus the forces; the hydrostatic pitch restoring is 0.5 rho g per unit
    // of the pitch angle taken as atan(sin theta).
    const double pitch = tilted.b.XHYD(4);
    EXPECT_NEAR(pitch, std::atan(std::sin(theta)), 1e-15);
    EXPECT_NEAR(-r(4), m * 10.0 * zG * std::sin(theta) - 0.5 * 1000 * 10 * pitch, 1e-9);
    EXPECT_NEAR(r(3), 0.0, 1e-12);
    EXPECT_NEAR(r(5), 0.0, 1e-12);
}

// Hydrostatics act on heave and the two tilt angles only, whatever surge, sway and yaw; the
// effective matrices are M + MADD (turned with the body), C, and K + KGRAV + KHYD.
TEST_F(WaveBodyMotion, HydrostaticsAndEffectiveMatrices) {
    Body body(with({"mass 100", "cog 1 0 -2", "damp 2 2 7", "stif 6 6 9", "init_rot 0 0 90"}));
    body.q = {3.0, -4.0, 0.25, 0.0, 0.0, 0.0};
    const Vec6 r = body.step(0.0);
    EXPECT_EQ(body.b.XHYD(0), 0.0);
    EXPECT_EQ(body.b.XHYD(1), 0.0);
    EXPECT_EQ(body.b.XHYD(5), 0.0);
    EXPECT_EQ(body.b.XHYD(2), 0.25);
    EXPECT_NEAR(r(2), 2.0 * 1000 * 10 * 0.25 + 100 * 10, 1e-9);  // restoring down, weight down
    const Mat3& A = body.b.AMAT;
    Mat6 A66 = Mat6::Identity();
    A66.topLeftCorner<3, 3>() = A;
    EXPECT_EQ(body.M, body.b.M + A66 * body.b.MADD() * A66.transpose());
    EXPECT_NEAR(body.M(0, 4), A(0, 0) * 30 * 1000 + body.b.M(0, 4), 1e-9);
    EXPECT_EQ((body.b.M.topRightCorner<3, 3>()), (-100.0 * A * body.b.SCOG).eval());
    EXPECT_EQ((body.b.M.bottomLeftCorner<3, 3>()), (100.0 * body.b.SCOG * A.transpose()).eval());
    EXPECT_EQ(body.C, body.b.C);
    EXPECT_EQ(body.K, body.b.K + body.b.KGRAV + body.b.KHYD);
}

// The orientation: kept at time 0 whatever the rates; a yaw rate of 0.5 rad/s for 10 s turns
// the body by 5 rad, HEADING 5 - 2 pi within 0.01 rad (the scheme starts from rest); repeated
// updates of one step start from one prediction.
TEST_F(WaveBodyMotion, OrientationIntegration) {
    Body body(with({"init_rot 0 30 0"}));
    const Vec4 start = body.b.EULER();
    body.qd = {0, 0, 0, 0.3, 0.2, 0.1};
    body.update(0.0);
    EXPECT_EQ(body.b.EULER(), start);
    Body yaw(base);
    yaw.qd[5] = 0.5;
    for (int s = 1; s <= 1000; ++s) {
        yaw.update(0.01 * s);
        const Vec4 e = yaw.b.EULER();
        const std::vector<double> pred = yaw.b.NEWMARK.PREDX;
        yaw.update(0.01 * s);
        EXPECT_EQ(yaw.b.NEWMARK.PREDX, pred);
        EXPECT_EQ(yaw.b.EULER(), e);
    }
    yaw.residual();
    EXPECT_NEAR(yaw.b.HEADING, 5.0 - 2 * pelagor_test::PI, 0.01);
    EXPECT_NEAR(yaw.b.EULER().norm(), 1.0, 1e-15);
    EXPECT_NEAR(yaw.b.AMAT(2, 2), 1.0, 1e-15);
}

// Quadratic drag opposes v |v| in the body frame: -2 m/s gives +4 q; the relative wave
// direction lies in [-pi, pi).
TEST_F(WaveBodyMotion, DragAndWaveDirection) {
    Body body(with({"quad_drag 2 2 3", "quad_drag 4 4 5"}));
    body.qd = {0, -2.0, 0, -2.0, 0, 0};
    const Vec6 r = body.step(0.0);
    EXPECT_EQ(r(1), -4.0 * 3);
    EXPECT_EQ(r(3), -4.0 * 5);
    EXPECT_DOUBLE_EQ(wrapped_angle(3.0 - (-0.5)), 3.5 - 2 * pelagor_test::PI);
    EXPECT_EQ(wrapped_angle(pelagor_test::PI), -pelagor_test::PI);
    EXPECT_EQ(wrapped_angle(-pelagor_test::PI), -pelagor_test::PI);
    // Far out (a wave direction of 1e308 degrees) the wrap ends, within [-pi, pi).
    for (double x : {1e308 / 180.0 * pelagor_test::PI, -1e20, 4000.0 * pelagor_test::PI + 1.0}) {
        const double w = wrapped_angle(x);
        EXPECT_TRUE(w >= -pelagor_test::PI && w < pelagor_test::PI) << x;
    }
    EXPECT_NEAR(wrapped_angle(4000.0 * pelagor_test::PI + 1.0), 1.0, 1e-9);
}

// A regular wave eta = a cos t (surface z = -eta) at a body held still, with the delayed
// excitation: the heave force, output value 27, is rho g a X0 e^(-1/4) cos(t - t0) after 12 s;
// the program is asked for the surface at the body's position one span ahead.
TEST_F(WaveBodyMotion, ExcitationThroughTheProgramSurface) {
    const DelayedExcitation de;
    write_excitation("wb.3", de.rows({0.0, 90.0}, {3}));
    const double a = 0.8, T = 5.0;
    double asked_t = -1.0;
    Vec3 asked_p;
    fake_host().surface = [&](double t, const double* p) {
        asked_t = t;
        asked_p = Vec3(p[0], p[1], p[2]);
        return -a * std::cos(t);
    };
    Body body(with({"irf_time_span 5", "ini_pos 1 2 -3"}));
    const double amp = 1000 * 10 * a * de.X0 * std::exp(-0.25);
    double worst = 0.0;
    std::array<double, 37> out{};
    for (int s = 0; s <= 1500; ++s) {
        const double t = 0.01 * s;
        body.step(t);
        PELAGOR_OUTPUT(body.b, out.data());
        EXPECT_EQ(asked_t, t + T);
        if (t >= 12.0) worst = std::max(worst, std::abs(out[26] - amp * std::cos(t - de.t0)));
    }
    EXPECT_EQ(asked_p, Vec3(-2, -1, 3));
    EXPECT_LT(worst, 0.005 * amp);
    EXPECT_DOUBLE_EQ(out[36], a * std::cos(15.0 + T));
}

// The initial state, the output values in their order, the visual values and the drawing of
// the axes.
TEST_F(WaveBodyMotion, InitialStateOutputAndVisualValues) {
    Body body(with({"ini_pos 1 2 -3", "init_rot 20 0 0", "cog 1 1 1", "cob 4 5 6", "mass 10"}));
    EXPECT_EQ(body.q, (std::array<double, 6>{1, 2, -3, 0, 0, 0}));
    EXPECT_EQ(body.qd, (std::array<double, 6>{}));
    EXPECT_EQ(body.qdd, (std::array<double, 6>{}));
    std::array<double, 37> out;
    out.fill(-1.0);
    PELAGOR_OUTPUT(body.b, out.data());
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[36], 0.0);  // no residual yet
    body.qd = {7, 8, 9, 0, 0, 0};
    body.qdd = {1, 1, 1, 1, 1, 1};
    body.step(0.0);
    PELAGOR_OUTPUT(body.b, out.data());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i], body.q[i]);
        EXPECT_EQ(out[6 + i], body.qd[i]);
        EXPECT_EQ(out[12 + i], body.qdd[i]);
        EXPECT_EQ(out[18 + i], body.b.QEXT_RAD(i));
        EXPECT_EQ(out[24 + i], body.b.QEXT_DIF(i));
        EXPECT_EQ(out[30 + i], body.res[i]);
    }

    Body level(with({"cob 4 5 6", "cog 1 2 3"}));
    std::array<double, 12> vis;
    vis.fill(-1.0);
    PELAGOR_VISUAL(level.b, 1, vis.data());
    EXPECT_EQ(vis, (std::array<double, 12>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
    PELAGOR_VISUAL(level.b, 2, vis.data());
    EXPECT_EQ((std::vector<double>(vis.begin(), vis.begin() + 6)), (std::vector<double>{1, 2, 3, 4, 5, 0}));
    const std::array<double, 12> before = vis;
    PELAGOR_VISUAL(level.b, 5, vis.data());
    EXPECT_EQ(vis, before);

    // The viewer draws one strip per axis from the mode-1 values, in the program's frame.
    static std::vector<std::array<double, 4>> drawn;  // colour index or vertex (x, y, z, 0)
    drawn.clear();
    plugins::gl_call_table& gl = plugins::gl_calls();
    gl.Begin = [](unsigned mode) { EXPECT_EQ(mode, plugins::GL_LINE_STRIP_MODE); };
    gl.End = [] {};
    gl.Vertex3d = [](double, double, double) {};
    gl.Color3f = [](float r, float g, float b) { drawn.push_back({r, g, b, 1.0}); };
    gl.Vertex3dv = [](const double* v) { drawn.push_back({v[0], v[1], v[2], 0.0}); };
    PELAGOR_VISUAL(level.b, 1, vis.data());
    PELAGOR_DRAW(vis.data());
    plugins::reset_gl_calls();
    const std::vector<std::array<double, 4>> expected = {{1, 0, 0, 1}, {0, 0, 0, 0}, {0, -2, 0, 0},
                                                         {0, 1, 0, 1}, {0, 0, 0, 0}, {-2, 0, 0, 0},
                                                         {0, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, -2, 0}};
    EXPECT_EQ(drawn, expected);
}

// The simulation's step must be the body's: checked at the first update.
TEST_F(WaveBodyMotion, StepCheckedAtTheFirstUpdate) {
    Body body(base);
    fake_host().dt = 0.02;
    expect_refused([&] { body.update(0.0); },
                   "*** ERROR *** pelagor: the wave body's TIME_STEP 0.010000 differs from the simulation's time step "
                   "0.020000",
                   "first update");
    body.update(0.01);  // checked once
}
