// The gearbox of the drivetrain library: its matrices against the kinetic energy of three thin
// rings and the closed-form torque balance of a planetary stage, its start state, residual,
// controller input, the orientation integration, the time step and the refused data.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "gearbox_fixture.hpp"
#include "plugins/common/stop_rule.hpp"

using namespace trandel_test;

namespace {

Vec9 unit(int state) { return Vec9::Unit(state - 1); }  // state numbered from 1

class GearboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_trandel_state();
        use_test_host();
    }
    void TearDown() override { plugins::reset_callback_state(); }
};

}  // namespace

// M is the Hessian of the kinetic energy of the translating mass and three thin rings (masses
// 0.25, 0.65, 0.10 of 100 kg at radii R/2, R, R/20 with R = 0.5: I = 1.5625, 16.25, 0.00625)
// whose rate about the shaft is the frame's (state 5) plus their own (7, 8, 9), and the sun's
// extra inertia Jx = 0.5: 2T = m |r'|^2 + sum I/2 (w4^2 + w6^2) + sum I (w5 + q'_i)^2
// + Jx (w5 + q'9)^2. K and C vanish on the motions the stage allows.
TEST_F(GearboxTest, MatricesFromRingInertiasAndGearKinematics) {
    Gearbox box;
    box.update(0.0);
    const double I[3] = {1.5625, 16.25, 0.00625}, Jx = 0.5;
    Mat9 expected = Mat9::Zero();
    for (int i = 1; i <= 3; ++i) expected(i - 1, i - 1) = 100.0;
    for (int i = 0; i < 3; ++i) {
        expected(3, 3) += I[i] / 2.0;
        expected(5, 5) += I[i] / 2.0;
        const Vec9 w = unit(5) + unit(7 + i);
        expected += I[i] * w * w.transpose();
    }
    const Vec9 sun = unit(5) + unit(9);
    expected += Jx * sun * sun.transpose();
    EXPECT_LT((box.M - expected).cwiseAbs().maxCoeff(), 1e-13);
    EXPECT_EQ(box.M, box.M.transpose());
    EXPECT_DOUBLE_EQ(box.M(4, 4), 18.31875);
    EXPECT_DOUBLE_EQ(box.M(4, 8), 0.50625);
    EXPECT_DOUBLE_EQ(box.M(8, 8), 0.50625);
    EXPECT_EQ(box.M(0, 0), 100.0);

    // Only the gear angles have stiffness and damping; the ring spring (2e5) on state 8.
    EXPECT_EQ(box.K.topRows<NR>().cwiseAbs().maxCoeff() + box.K.leftCols<NR>().cwiseAbs().maxCoeff(), 0.0);
    EXPECT_EQ(box.C.topRows<NR>().cwiseAbs().maxCoeff() + box.C.leftCols<NR>().cwiseAbs().maxCoeff(), 0.0);
    Mat9 mesh = box.K;
    mesh(7, 7) -= 2e5;
    const double G = 4.0;
    for (const Vec3& gears : {Vec3(1, 1, 1), Vec3(0.3, -0.2, G * 0.3 + (1 - G) * -0.2), Vec3(0, 1, 1 - G)}) {
        Vec9 qv = Vec9::Zero();
        qv << 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, gears;
        EXPECT_LT((mesh * qv).norm(), 1e-9) << gears.transpose();  // mesh rigid: no force
    }
    Vec9 rates = Vec9::Zero();
    rates << 1, 2, 3, 4, 5, 6, 0.7, -3.0, G * 0.7;  // carrier and sun in mesh, ring free
    EXPECT_LT((box.C * rates).norm(), 1e-9);
    rates(8) += 1.0;
    EXPECT_GT((box.C * rates).norm(), 1.0);
    // The mesh damper 2 c k on the speed difference q7' - q9'/G = -1/G (c 0.01, k 1e6).
    const double ck2 = 2.0 * 0.01 * 1e6;
    Vec9 damper = Vec9::Zero();
    damper(6) = -ck2 / G;
    damper(8) = ck2 / (G * G);
    EXPECT_LT((box.C * rates - damper).norm(), 1e-9);
}

// Frame and carrier held, torque T on the sun, ring on its spring: the sun turns until the
// mesh torque k e = -G T balances it, the ring reacting (G - 1) T on its spring:
// q8 = -(G - 1) T / kr and q9 = T (G^2/k + (G - 1)^2/kr). G 5, k 2e6, kr 1e6, T 50.
TEST_F(GearboxTest, TorqueBalanceOfTheHeldStage) {
    Params p;
    p.k = "2e6";
    p.G = "5";
    p.kr = "1e6";
    Gearbox box(p);
    box.update(0.0);
    const double T = 50.0, G = 5.0, k = 2e6, kr = 1e6;
    const Eigen::Matrix2d K89 = box.K.block<2, 2>(7, 7);
    const Eigen::Vector2d q89 = K89.lu().solve(Eigen::Vector2d(0.0, T));
    EXPECT_NEAR(q89(0), -(G - 1) * T / kr, 1e-15);
    EXPECT_NEAR(q89(1), T * (G * G / k + (G - 1) * (G - 1) / kr), 1e-15);
    EXPECT_NEAR(q89(1), 1.425e-3, 1e-15);
    const double e = (1 - G) / G * q89(0) - q89(1) / G;
    EXPECT_NEAR(k * e, -G * T, 1e-9);
}

// The start state and everything read from the data lines: position of line 8, gear speeds,
// frame turned 30 degrees about x (outputs 16-24 give AMAT by columns), sizes, visual values.
TEST_F(GearboxTest, StartStateOutputsAndVisualValues) {
    Gearbox box;
    EXPECT_EQ(box.sizes.nr, 6);
    EXPECT_EQ(box.sizes.nq, 3);
    EXPECT_EQ(box.sizes.nout, 24);
    EXPECT_EQ(box.sizes.nvis, 18);
    EXPECT_EQ(box.sizes.nvis_header, 2);
    const double expected_q[NTOT] = {1.5, -2.0, 3.0, 0, 0, 0, 0, 0, 0};
    const double expected_qd[NTOT] = {0, 0, 0, 0, 0, 0, 2.0, 0.0, 8.0};
    for (int i = 0; i < NTOT; ++i) {
        EXPECT_EQ(box.q[i], expected_q[i]) << i;
        EXPECT_EQ(box.qd[i], expected_qd[i]) << i;
        EXPECT_EQ(box.qdd[i], 0.0) << i;
    }
    box.q[6] = 0.25;
    box.qd[7] = -1.0;
    box.qdd[8] = 3.0;
    double out[N_OUT + 1];
    out[N_OUT] = 77.0;
    TRANDEL_OUTPUT(box.g, out);
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    const double expected_out[N_OUT] = {1.5, -2, 3, 0, 0, 0, 0.25, 0, 0, 2, -1, 8, 0, 0, 3,
                                        1,   0,  0, 0, c, s, 0, -s,   c};
    for (int i = 0; i < N_OUT; ++i) EXPECT_NEAR(out[i], expected_out[i], 1e-15) << "channel " << i + 1;
    EXPECT_EQ(out[N_OUT], 77.0);

    // Mode 1: the states and AMAT (18 values); mode 2: R and G; other modes write nothing.
    struct Case {
        int mode;
        int written;
    };
    for (const Case& m : {Case{1, 18}, Case{2, 2}, Case{0, 0}, Case{3, 0}, Case{-1, 0}, Case{-2, 0}}) {
        double values[20];
        std::fill(values, values + 20, 55.0);
        TRANDEL_VISUAL(box.g, m.mode, values);
        for (int i = m.written; i < 20; ++i) EXPECT_EQ(values[i], 55.0) << "mode " << m.mode << " value " << i;
        if (m.mode == 1) {
            for (int i = 0; i < m.written; ++i) EXPECT_NEAR(values[i], i < 9 ? box.q[i] : out[i + 6], 1e-15) << i;
        }
    }
    double header[2];
    TRANDEL_VISUAL(box.g, 2, header);
    EXPECT_EQ(header[0], 0.5);
    EXPECT_EQ(header[1], 4.0);
}

// At rest with the controller torque T: the torque acts on the sun and, through it, on the
// frame's rotation about the shaft. Input with no value keeps the torque; of three, takes the
// first.
TEST_F(GearboxTest, ResidualAndControllerTorque) {
    Gearbox box;
    for (int i = 0; i < NTOT; ++i) box.q[i] = box.qd[i] = box.qdd[i] = 0.0;
    box.update(0.0);
    const double none[1] = {-1.0}, three[3] = {12.5, 7.0, 8.0};
    TRANDEL_INPUT(box.g, 3, three);
    TRANDEL_INPUT(box.g, 0, none);
    EXPECT_EQ(box.residual(), Vec9(-12.5 * (unit(5) + unit(9))));

    // Moving states: M q'' + C q' + K q - F.
    for (int i = 0; i < NTOT; ++i) {
        box.q[i] = 0.01 * (i + 1);
        box.qd[i] = 0.1 * (i - 4);
        box.qdd[i] = 1.0 - 0.2 * i;
    }
    const Eigen::Map<const Vec9> q(box.q), qd(box.qd), qdd(box.qdd);
    const Vec9 expected = box.M * qdd + box.C * qd + box.K * q + 12.5 * (unit(5) + unit(9)) * -1.0;
    EXPECT_LT((box.residual() - expected).norm(), 1e-9);
}

// The matrices go to the program at the first update only, and an update at time 0 turns
// nothing; without a rate nothing turns at a later time either.
TEST_F(GearboxTest, MatricesOnceAndNoTurnAtTimeZeroOrAtRest) {
    Gearbox box;
    const Mat3 A0 = box.g.AMAT;
    box.qd[3] = 0.7;  // a frame rate: still no step at time 0
    box.update(0.0);
    EXPECT_EQ(box.g.AMAT, A0);
    EXPECT_EQ(box.M(4, 4), box.g.M(4, 4));
    box.M(4, 4) = box.C(0, 0) = box.K(6, 6) = -1.0;
    box.update(0.0);
    box.qd[3] = 0.0;
    box.update(0.01);
    EXPECT_EQ(box.M(4, 4), -1.0);
    EXPECT_EQ(box.C(0, 0), -1.0);
    EXPECT_EQ(box.K(6, 6), -1.0);
    EXPECT_LT((box.g.AMAT - A0).cwiseAbs().maxCoeff(), 1e-15);
}

// A constant frame rate about x turns AMAT about x: unit Euler parameters at every step; after
// 1 s at 0.5 rad/s the angle lags the exact 0.5 rad by the first step, which starts from rest
// (0.49750 +- 2e-4), and from then on it grows by w dt a step.
TEST_F(GearboxTest, OrientationFollowsTheFrameRate) {
    Params p;
    p.angle = "0";
    Gearbox box(p);
    box.qd[3] = 0.5;
    box.update(0.0);
    auto angle = [&] { return 2.0 * std::atan2(box.g.NEWMARK.X[1], box.g.NEWMARK.X[0]); };
    double at_1s = 0.0;
    for (int k = 1; k <= 200; ++k) {
        box.update(0.01 * k);
        box.update(0.01 * k);  // a second iteration of the step: same prediction, same result
        ASSERT_NEAR(Vec4(box.g.NEWMARK.X.data()).norm(), 1.0, 1e-14) << k;
        if (k == 100) at_1s = angle();
    }
    EXPECT_NEAR(at_1s, 0.49750, 2e-4);
    EXPECT_NEAR(angle() - at_1s, 0.5, 1e-5);
    EXPECT_EQ(box.g.NEWMARK.X[2], 0.0);
    EXPECT_EQ(box.g.NEWMARK.X[3], 0.0);
    const Mat3 A = box.g.AMAT, expected = Eigen::AngleAxisd(angle(), Vec3::UnitX()).toRotationMatrix();
    EXPECT_LT((A - expected).cwiseAbs().maxCoeff(), 1e-14);
}

// The time step of the orientation integration is the program's at the first update; data
// line 11 counts only when the program reports none; none at all is refused there.
TEST_F(GearboxTest, TimeStepFromTheProgramAtTheFirstUpdate) {
    struct Case {
        double host;
        const char* line11;
        double expected;  // 0: refused
    };
    for (const Case& c : {Case{0.0, "0.005", 0.005}, Case{0.01, "0.005", 0.01}, Case{0.0, "0", 0.0},
                          Case{0.0, "-0.01", 0.0}}) {
        reset_trandel_state();
        Params p;
        p.dt = c.line11;
        host_dt = 0.0;  // while the input is read
        Gearbox box(p);
        host_dt = c.host;
        if (c.expected == 0.0) {
            EXPECT_THROW(
                {
                    try {
                        box.update(0.0);
                    } catch (const plugins::plugin_error& e) {
                        EXPECT_EQ(std::string(e.what()),
                                  std::string("*** ERROR *** trandel: no time step: the program reports none and "
                                              "data line 11 gives ") +
                                      c.line11);
                        throw;
                    }
                },
                plugins::plugin_error);
            continue;
        }
        box.update(0.0);
        EXPECT_EQ(box.g.NEWMARK.deltat, c.expected);
        EXPECT_DOUBLE_EQ(box.g.NEWMARK.c5, 0.51 / (0.27 * c.expected));
    }
}

// Refused data: each with its line, nothing created.
TEST_F(GearboxTest, BadDataRefused) {
    struct Case {
        std::vector<std::string> lines;
        const char* message;
    };
    auto with = [](int line, const std::string& value) {
        std::vector<std::string> l = Params{}.lines();
        l[static_cast<std::size_t>(line - 1)] = value;
        return l;
    };
    std::vector<std::string> ten = Params{}.lines();
    ten.pop_back();
    const std::vector<Case> cases = {
        {ten, "*** ERROR *** trandel: 11 data lines are needed (ndata 11), 10 given"},
        {with(1, "stiff"), "*** ERROR *** trandel: data line 1 ('stiff'): cannot read 'stiff' as the value asked for"},
        {with(8, "1 2"), "*** ERROR *** trandel: data line 8 ('1 2'): a value is missing"},
        {with(2, "0"), "*** ERROR *** trandel: the gear ratio (data line 2) must not be 0"},
        {with(6, "0"), "*** ERROR *** trandel: the total mass (data line 6) must be positive, not 0"},
        {with(7, "-0.5"), "*** ERROR *** trandel: the radius (data line 7) must be positive, not -0.5"},
    };
    for (const Case& c : cases) {
        Sizes s;
        try {
            init(c.lines, s);
            ADD_FAILURE() << c.message;
        } catch (const plugins::plugin_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_TRUE(trandel_state().gearboxes.empty());

    // Lines after the eleventh are not read.
    std::vector<std::string> twelve = Params{}.lines();
    twelve.push_back("not a number");
    Sizes s;
    EXPECT_EQ(init(twelve, s).DATA.deltat, 0.01);
}

// The library knows the gearboxes it made, and nothing else.
TEST_F(GearboxTest, OwnGearboxesKnown) {
    Gearbox a, b;
    EXPECT_EQ(trandel_gearbox(&a.g), &a.g);
    EXPECT_EQ(trandel_gearbox(&b.g), &b.g);
    int other = 0;
    EXPECT_EQ(trandel_gearbox(&other), nullptr);
    EXPECT_EQ(trandel_gearbox(nullptr), nullptr);
}
