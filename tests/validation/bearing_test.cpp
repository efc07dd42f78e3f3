// Bodies on bearings against rigid-body mechanics: the period of a physical pendulum, the
// energy of a free rotor looping under gravity, the reaction of a driven unbalance, the
// centrifugal force along spinning arms, a conical pendulum on a ball joint, a flywheel
// under a constant moment, an arm turned by a bearing2 whose angle a controller sets and the
// offset sensors of its bearing, the free fall of an arm whose bearing2 is released, the gap
// that a fix4 joint closes and hinges made of a fix2 and a fix3 or of a cardan joint.
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The arm of tests/models/validation_bearings: a steel tube of length l = 2 m (outer diameter
// 0.3 m, wall 0.01 m) hinged at one end. Per unit length it has the mass m and, about any
// axis across it, the rotary inertia m ri^2 with ri^2 = I/A = (D^2 + d^2)/16 = 0.0105250 m^2.
// About the hinge: J = m l (l^2/3 + ri^2); its weight m l g acts at l/2, so the small-swing
// frequency is w0^2 = (g l/2) / (l^2/3 + ri^2).
constexpr double kArm = 2.0, kG = 9.81;
double ri2() { return (0.3 * 0.3 + 0.28 * 0.28) / 16.0; }
double swing_w0_squared() { return kG * kArm / 2.0 / (kArm * kArm / 3.0 + ri2()); }

// Complete elliptic integral of the first kind K(k), by the arithmetic-geometric mean.
double elliptic_K(double k) {
    double a = 1.0, b = std::sqrt(1.0 - k * k);
    for (int i = 0; i < 30; ++i) {
        const double an = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = an;
    }
    return M_PI / (2.0 * a);
}

}  // namespace

// Released at rest 30 degrees from the vertical, the pendulum swings with the exact period
// T = 4 K(sin 15 deg) / w0 = 4 * 1.598142 / 2.701849 = 2.36601 s (2.32553 s for small swings),
// and the bearing1 angle, zero at the start, reaches -60 degrees on the other side.
// The hinge carries the weight M g of the arm (M = m l = 143.037 kg) and the forces of its
// motion: at the bottom M (g + w^2 l/2) = 1682.97 N with w^2 = 2 w0^2 (1 - cos 30 deg); at the
// turning points, at rest, M g cos 30 deg along the arm and, across it, M g sin 30 deg less
// M (l/2) times the angular acceleration M g (l/2) sin 30 deg / J:
// M g sqrt(cos^2 30 + (sin 30 (1 - (l^2/4) / (l^2/3 + ri^2)))^2) = 1228.39 N.
TEST(Bearing, PendulumPeriodOnABearing1) {
    const double w0 = std::sqrt(swing_w0_squared());
    const double T = 4.0 * elliptic_K(std::sin(15.0 * M_PI / 180.0)) / w0;
    ASSERT_NEAR(T, 2.36601, 1e-5);
    const double M = 7850.0 * M_PI / 4.0 * (0.3 * 0.3 - 0.28 * 0.28) * kArm, c30 = std::cos(M_PI / 6.0);
    const double bottom = M * (kG + 2.0 * swing_w0_squared() * (1.0 - c30) * kArm / 2.0);
    const double across = 0.5 * (1.0 - kArm * kArm / 4.0 / (kArm * kArm / 3.0 + ri2()));
    const double turning = M * kG * std::sqrt(c30 * c30 + across * across);
    ASSERT_NEAR(bottom, 1682.97, 0.01);
    ASSERT_NEAR(turning, 1228.39, 0.01);

    ModelRun run("validation_bearings");
    const ResultFile r = run.run_and_read("pendulum.vrc", "res/pendulum");
    ASSERT_EQ(r.rows.size(), 3000u);
    const auto t = r.series("Time"), x = r.series("pos-x"), angle = r.series("hinge angle");
    // the lower end passes below the hinge (x = 0) twice per period, once each way
    const auto down = crossings(t, x, 0.0, false), up = crossings(t, x, 0.0, true);
    ASSERT_GE(down.size(), 2u);
    ASSERT_GE(up.size(), 2u);
    EXPECT_NEAR(down[1] - down[0], T, 0.002 * T);
    EXPECT_NEAR(up[1] - up[0], T, 0.002 * T);
    EXPECT_NEAR(up[0] - down[0], T / 2.0, 0.002 * T);
    EXPECT_NEAR(*std::min_element(angle.begin(), angle.end()), -M_PI / 3.0, 0.002);
    EXPECT_LE(*std::max_element(angle.begin(), angle.end()), 1e-6);
    // hinge force, from the stub's end, after the release transient (0.2 s)
    const auto fx = r.series("Section Force Fx"), fy = r.series("Section Force Fy"), fz = r.series("Section Force Fz");
    std::vector<double> F;
    for (std::size_t i = 100; i < t.size(); ++i)
        F.push_back(1000.0 * std::sqrt(fx[i] * fx[i] + fy[i] * fy[i] + fz[i] * fz[i]));
    EXPECT_NEAR(*std::max_element(F.begin(), F.end()), bottom, 0.002 * bottom);
    EXPECT_NEAR(*std::min_element(F.begin(), F.end()), turning, 0.002 * turning);
    // The arm's root section carries the hinge force into the arm; at the turning points the
    // part across the arm, M g sin 30 deg less the inertia of the arm's angular acceleration
    // (175 N), comes from the acceleration of the whole arm's frame.
    const auto rx = r.series("Section Force Fx Body    B    2 E    1 N    1"),
               ry = r.series("Section Force Fy Body    B    2 E    1 N    1"),
               rz = r.series("Section Force Fz Body    B    2 E    1 N    1");
    int turns = 0;
    for (std::size_t i = 100; i + 1 < t.size(); ++i) {
        const double f = 1000.0 * std::sqrt(rx[i] * rx[i] + ry[i] * ry[i] + rz[i] * rz[i]);
        EXPECT_NEAR(f, 1000.0 * std::sqrt(fx[i] * fx[i] + fy[i] * fy[i] + fz[i] * fz[i]), 1e-3 * turning) << "t = " << t[i];
        if ((angle[i] - angle[i - 1]) * (angle[i + 1] - angle[i]) > 0.0) continue;  // not a turning point
        ++turns;
        EXPECT_NEAR(1000.0 * std::hypot(rx[i], ry[i]), M * kG * across, 0.01 * M * kG * across) << "t = " << t[i];
        EXPECT_NEAR(std::abs(1000.0 * rz[i]), M * kG * c30, 0.002 * M * kG * c30) << "t = " << t[i];
    }
    EXPECT_GE(turns, 4);
    // The arm's angular velocity and acceleration about y, read at its lower end: the rate of
    // the hinge angle, and -w0^2 sin(30 deg + angle) of the swing's equation.
    const auto omega = r.series("State_rot omega ty"), alpha = r.series("State_rot omegadot ty");
    const double w0sq = swing_w0_squared(), dt = t[1] - t[0];
    for (std::size_t i = 100; i + 1 < t.size(); i += 50) {
        EXPECT_NEAR(omega[i], (angle[i + 1] - angle[i - 1]) / (2 * dt), 2e-3) << "t = " << t[i];
        EXPECT_NEAR(alpha[i], -w0sq * std::sin(M_PI / 6.0 + angle[i]), 0.01 * w0sq) << "t = " << t[i];
    }
}

// With beta 1/4 and gamma 1/2 the arm, started hanging at 7 rad/s, loops over the top about
// four and a half times in 5 s; per unit of J its energy E = w^2/2 + w0^2 (1 - cos phi) stays
// 24.5 (w^2/2 at the start). The speed at the top is sqrt(49 - 4 w0^2) = 4.4498 rad/s. The
// angular speed is taken from the velocity of the lower end, w = |v| / l, and the height
// from its position, cos phi = z / l. The elastic vibration of the arm makes the sampled
// energy scatter by about 0.1 %; its mean over a revolution does not drift.
TEST(Bearing, FreeRotorKeepsItsEnergy) {
    const double w02 = swing_w0_squared(), E0 = 0.5 * 49.0;
    ModelRun run("validation_bearings");
    const ResultFile r = run.run_and_read("rotor.vrc", "res/rotor");
    ASSERT_EQ(r.rows.size(), 500u);
    const auto t = r.series("Time"), x = r.series("pos-x"), z = r.series("pos-z");
    const auto vx = r.series("vel-x"), vy = r.series("vel-y"), vz = r.series("vel-z");
    std::vector<double> E;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double w2 = (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]) / (kArm * kArm);
        E.push_back(0.5 * w2 + w02 * (1.0 - z[i] / kArm));
        EXPECT_NEAR(E.back(), E0, 0.002 * E0) << "t = " << t[i];
    }
    // revolutions: the lower end passes x = 0 below the hinge (z > 0) moving towards +x
    const std::vector<double> bottom = crossings(t, x, 0.0, true);
    ASSERT_GE(bottom.size(), 4u);
    auto revolution_mean = [&](double from, double to) {
        double s = 0.0;
        int n = 0;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i] >= from && t[i] < to) s += E[i], ++n;
        return s / n;
    };
    const double first = revolution_mean(bottom[0], bottom[1]);
    const double last = revolution_mean(bottom[bottom.size() - 2], bottom.back());
    EXPECT_NEAR(first, E0, 2e-4 * E0);
    EXPECT_NEAR(last, first, 1e-4 * E0);
    // the speed at the top
    double top = 1e9;
    for (std::size_t i = 0; i < t.size(); ++i)
        top = std::min(top, std::sqrt(vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]) / kArm);
    EXPECT_NEAR(top, std::sqrt(49.0 - 4.0 * w02), 0.005);
}

// A shaft turned at Omega = 2 pi rad/s by a bearing3 carries m = 100 kg at e = 0.5 m from its
// axis. The stub under the bearing takes the rotating reaction m e Omega^2 = 1973.92 N, whose
// direction turns with the shaft. The bearing angle follows Omega t.
TEST(Bearing, UnbalanceReactionOfABearing3Rotor) {
    const double m = 100.0, e = 0.5, Omega = 2.0 * M_PI;
    const double F = m * e * Omega * Omega / 1000.0;  // kN, the unit of the force sensor
    ASSERT_NEAR(F, 1.97392, 1e-5);

    ModelRun run("validation_bearings");
    const ResultFile r = run.run_and_read("unbalance.vrc", "res/unbalance");
    ASSERT_EQ(r.rows.size(), 1000u);
    const auto t = r.series("Time"), angle = r.series("shaft_rot angle"), speed = r.series("shaft_rot angle speed");
    const auto fx = r.series("Section Force Fx"), fy = r.series("Section Force Fy"), fz = r.series("Section Force Fz");
    double phase0 = 0.0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double expected_angle = std::remainder(Omega * t[i], 2.0 * M_PI);
        EXPECT_NEAR(std::remainder(angle[i] - expected_angle, 2.0 * M_PI), 0.0, 1e-5) << "t = " << t[i];
        EXPECT_NEAR(speed[i], Omega, 1e-5);
        if (t[i] < 0.5) continue;  // start transient
        EXPECT_NEAR(std::hypot(fx[i], fy[i]), F, 0.005 * F) << "t = " << t[i];
        EXPECT_NEAR(fz[i], 0.0, 1e-4 * F);
        // the reaction turns with the shaft
        const double phase = std::atan2(fy[i], fx[i]) - angle[i];
        if (phase0 == 0.0) phase0 = phase;
        EXPECT_NEAR(std::remainder(phase - phase0, 2.0 * M_PI), 0.0, 1e-3) << "t = " << t[i];
    }
}

// Two steel tubes of l = 10 m (m = 71.518 kg/m), each divided into three bodies, spin about
// the shaft axis at Omega = pi rad/s without gravity. The axial force at distance r from the
// axis carries the centrifugal load outside it: N(r) = m Omega^2 (l^2 - r^2) / 2, that is
// 35.293 kN at the root and 26.470 kN at r = 5 m (a node inside the second body). The pair
// is balanced, so the stub under the bearing carries nothing. The tip moves at Omega l.
TEST(Bearing, CentrifugalForceAlongSpinningArms) {
    const double m = 7850.0 * M_PI / 4.0 * (0.3 * 0.3 - 0.28 * 0.28), Omega = M_PI, l = 10.0;
    auto N = [&](double r) { return m * Omega * Omega * (l * l - r * r) / 2.0 / 1000.0; };  // kN
    ASSERT_NEAR(N(0.0), 35.293, 1e-3);
    ASSERT_NEAR(N(5.0), 26.470, 1e-3);

    ModelRun run("validation_bearings");
    const ResultFile r = run.run_and_read("spinning_arms.vrc", "res/spinning_arms");
    ASSERT_EQ(r.rows.size(), 1000u);
    const auto root1 = r.series("Fz Mbdy:arm1 nodenr:   1"), middle = r.series("Fz Mbdy:arm1 nodenr:   6");
    const auto root2 = r.series("Fz Mbdy:arm2 nodenr:   1");
    const auto sx = r.series("Section Force Fx"), sy = r.series("Section Force Fy");
    const auto vx = r.series("State vel x"), vy = r.series("State vel y"), vz = r.series("State vel z");
    const auto ax = r.series("State acc x"), ay = r.series("State acc y"), az = r.series("State acc z");
    for (std::size_t i = 500; i < r.rows.size(); ++i) {  // after the start transient
        // the tip moves at Omega l = 31.416 m/s with the centripetal acceleration Omega^2 l
        EXPECT_NEAR(std::sqrt(vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]), Omega * l, 1e-3 * Omega * l);
        EXPECT_NEAR(std::sqrt(ax[i] * ax[i] + ay[i] * ay[i] + az[i] * az[i]), Omega * Omega * l,
                    0.005 * Omega * Omega * l);
        EXPECT_NEAR(root1[i], N(0.0), 0.005 * N(0.0));
        EXPECT_NEAR(root2[i], N(0.0), 0.005 * N(0.0));
        EXPECT_NEAR(middle[i], N(5.0), 0.005 * N(5.0));
        EXPECT_NEAR(std::hypot(sx[i], sy[i]), 0.0, 1e-4 * N(0.0));
    }
}

// The arm on a ball joint (bearing5), 30 degrees from the vertical, turning about the vertical
// at Omega: steady conical motion needs Omega^2 cos(alpha) (I_t - I_a) = m l g l/2, with the
// inertia across the tube about the joint I_t = m l (l^2/3 + ri^2) and along it I_a = 2 m l ri^2,
// so Omega^2 = (g l/2) / (cos 30 deg (l^2/3 - ri^2)) = 8.56331 1/s^2, Omega = 2.92631 rad/s.
// Started so, the lower end keeps its height l cos 30 = 1.73205 m below the joint and its
// radius l sin 30 = 1 m, and goes round at Omega.
TEST(Bearing, ConicalPendulumOnABallJoint) {
    const double alpha = M_PI / 6.0;
    const double Omega = std::sqrt(kG * kArm / 2.0 / (std::cos(alpha) * (kArm * kArm / 3.0 - ri2())));
    ASSERT_NEAR(Omega, 2.92631, 1e-5);

    ModelRun run("validation_bearings");
    const ResultFile r = run.run_and_read("conical.vrc", "res/conical");
    ASSERT_EQ(r.rows.size(), 500u);
    const auto t = r.series("Time"), x = r.series("pos-x"), y = r.series("pos-y"), z = r.series("pos-z");
    double turned = 0.0, previous = std::atan2(y[0], x[0]);
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_NEAR(std::hypot(x[i], y[i]), kArm * std::sin(alpha), 0.002 * kArm);
        EXPECT_NEAR(z[i], kArm * std::cos(alpha), 0.002 * kArm);
        const double a = std::atan2(y[i], x[i]);
        turned += std::remainder(a - previous, 2.0 * M_PI);
        previous = a;
    }
    // about the vertical pointing up (global -z): clockwise in the x-y axes
    EXPECT_NEAR(-turned / (t.back() - t.front()), Omega, 0.002 * Omega);
}

// A moment T = 200 N m about a free shaft (bearing1) turns it with the angular acceleration
// T / J, where J = 100 kg m^2 of the disc plus the shaft's own 2 m l ri^2 = 1.5055 kg m^2:
// 1.97034 rad/s^2. The run starts with zero accelerations, so the speed lags the exact
// alpha t by a constant amount of the order of alpha dt; its slope is alpha.
TEST(Bearing, FlywheelDrivenByAConstantMoment) {
    const double J = 100.0 + 7850.0 * M_PI / 4.0 * (0.3 * 0.3 - 0.28 * 0.28) * 1.0 * 2.0 * ri2();
    const double alpha = 200.0 / J;
    ASSERT_NEAR(alpha, 1.97034, 1e-5);

    ModelRun run("validation_bearings");
    const ResultFile r = run.run_and_read("flywheel.vrc", "res/flywheel");
    ASSERT_EQ(r.rows.size(), 200u);
    const auto t = r.series("Time"), speed = r.series("tmp_gen_speed angle speed");
    // least-squares slope of the speed over the run
    const double tm = mean(t), sm = mean(speed);
    double stt = 0.0, sts = 0.0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        stt += (t[i] - tm) * (t[i] - tm);
        sts += (t[i] - tm) * (speed[i] - sm);
    }
    EXPECT_NEAR(sts / stt, alpha, 0.002 * alpha);
    EXPECT_NEAR(speed.back(), alpha * t.back(), 0.02 * alpha);  // the start lag, a step or so
    // The body sensor tmp_gen_speed reads the speed of the bearing of that name.
    const auto sensed = r.series("Tmp_gen_speed");
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(sensed[i], speed[i], 1e-5 * (1.0 + speed[i])) << "t = " << t[i];
}

// The arm of driven.vrc turned about its hinge by a bearing2 whose angle a controller sets
// at every step, 0.5 sin(pi t) rad (given in degrees through the angle_deg action; the
// controller's values reach the bearing a step late, which does not matter here). Under the
// trapezoidal rule, which damps nothing, the arm turns at the rate of the angle it is given,
// the central difference of the angle channel, to 0.1 % of the largest rate (pi/2 rad/s)
// from 1 s on, once the start (the angle's first steps make a kink) has died out: no drift and
// no oscillation from step to step in its angular velocity, about global y, the hinge axis,
// while it does not turn about the other two axes.
TEST(Bearing, DrivenBearing2TurnsAtTheRateOfItsAngle) {
    ModelRun run("validation_bearings");
    fs::copy_file(CTRLPLUG_LIBRARY, run.dir() / "ctrlplug.so");
    const ResultFile r = run.run_and_read("driven.vrc", "res/driven");
    ASSERT_EQ(r.rows.size(), 400u);
    const auto t = r.series("Time"), angle = r.series("drive angle"), wx = r.series("omega tx"),
               wy = r.series("omega ty"), wz = r.series("omega tz");
    double largest = 0.0;
    for (double a : angle) largest = std::max(largest, std::abs(a));
    EXPECT_NEAR(largest, 0.5, 1e-5);  // 28.64789 deg of the controller, in radians
    const double dt = t[1] - t[0], peak_rate = 0.5 * M_PI;
    for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i] < 1.0) continue;
        const double rate = (angle[i + 1] - angle[i - 1]) / (2.0 * dt);
        EXPECT_NEAR(wy[i], rate, 1e-3 * peak_rate) << "t = " << t[i];
        EXPECT_NEAR(wx[i], 0.0, 1e-6);
        EXPECT_NEAR(wz[i], 0.0, 1e-6);
    }
}

// The bearing of driven.vrc read through the offset kinds of the five bearing words, each
// in its own unit mode: the angle plus the offset wrapped into the mode's range, the speed
// in the mode's unit, the bearing word choosing only the digit of the channel names; with
// `only 2` the speed channel alone.
TEST(Bearing, OffsetSensorsOfEveryBearingWord) {
    ModelRun run("validation_bearings");
    fs::copy_file(CTRLPLUG_LIBRARY, run.dir() / "ctrlplug.so");
    const ResultFile r = run.run_and_read("driven.vrc", "res/driven");
    ASSERT_EQ(r.rows.size(), 400u);
    const auto angle = r.series("drive angle"), speed = r.series("drive angle speed");
    const auto wrap = [](double x, double lo, double hi) { return x - (hi - lo) * std::floor((x - lo) / (hi - lo)); };
    const double deg = 180.0 / M_PI;
    struct Case {
        const char* label;
        const char* angle_name;
        const char* angle_unit;
        double offset_deg, lo, hi, to_unit;  // angle range and factor in the mode's unit
        const char* speed_unit;
        double speed_factor;
    };
    const Case cases[] = {
        {"off1", "bea1 angle", "rad", 90.0, -M_PI, M_PI, 1.0, "rad/s", 1.0},
        {"off2", "bea2 angle", "deg", -10.0, 0.0, 360.0, deg, "rpm", 30.0 / M_PI},
        {"off3", "bea3 angle", "deg", 20.0, 0.0, 360.0, deg, "rad/s", 1.0},
        {"off4", "bea4 angle", "deg", 190.0, -180.0, 180.0, deg, "rad/s", 1.0},
        {"off5", "bea5 angle", "deg", -45.0, -180.0, 180.0, deg, "deg/s", deg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int na = r.find(std::string("drive angle ") + c.label), ns = r.find(std::string("drive angle speed ") + c.label);
        ASSERT_GT(na, 0);
        ASSERT_GT(ns, 0);
        const Channel& ca = r.channels[static_cast<std::size_t>(na - 1)];
        const Channel& cs = r.channels[static_cast<std::size_t>(ns - 1)];
        EXPECT_EQ(ca.name, c.angle_name);
        EXPECT_EQ(cs.name, std::string(c.angle_name) + "_speed");
        EXPECT_EQ(ca.unit, c.angle_unit);
        EXPECT_EQ(cs.unit, c.speed_unit);
        const auto a = r.column(na), w = r.column(ns);
        for (std::size_t i = 0; i < a.size(); ++i) {
            const double expected = wrap((angle[i] + c.offset_deg / deg) * c.to_unit, c.lo, c.hi);
            // A value at the top of its range may be written as its bottom.
            const double d = std::abs(a[i] - expected);
            EXPECT_LT(std::min(d, std::abs(d - (c.hi - c.lo))), 2e-5 * c.to_unit) << i;
            EXPECT_NEAR(w[i], speed[i] * c.speed_factor, 2e-5 * std::max(1.0, std::abs(w[i])));
        }
    }
    EXPECT_EQ(r.find("drive angle speedonly"), 0);
    const int only = r.find("drive angle speed speedonly");
    ASSERT_GT(only, 0);
    EXPECT_EQ(r.nchannels, only);  // the last channel of the file
    const auto w = r.column(only);
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], speed[i] * 180.0 / M_PI, 2e-5 * std::max(1.0, std::abs(w[i])));
}

// The arm held 30 degrees from the vertical by a bearing2 released at 1 s: it hangs still
// until then, and afterwards its lower end falls with the acceleration g = 9.81 m/s^2 (a
// least-squares parabola through its height), without turning, and the hinge carries nothing.
TEST(Bearing, ReleasedBearing2LetsTheArmFallFreely) {
    ModelRun run("validation_bearings");
    const ResultFile r = run.run_and_read("release.vrc", "res/release");
    ASSERT_EQ(r.rows.size(), 750u);
    const auto t = r.series("Time"), z = r.series("pos-z"), angle = r.series("hinge angle");
    const auto fx = r.series("Section Force Fx"), fz = r.series("Section Force Fz");
    double S[5] = {}, Sz[3] = {};  // sums of t^k and z t^k over the fall, t from 1.05 s
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] < 0.999) {
            EXPECT_NEAR(z[i], kArm * std::cos(M_PI / 6.0), 1e-4);
            EXPECT_GT(std::hypot(fx[i], fz[i]), 1.0);  // kN, the weight of the arm
        } else if (t[i] > 1.001) {
            EXPECT_NEAR(angle[i], angle.back(), 1e-5);
            EXPECT_NEAR(std::hypot(fx[i], fz[i]), 0.0, 1e-9);
        }
        if (t[i] < 1.05) continue;
        const double s = t[i] - 1.05;
        for (int k = 0; k < 5; ++k) S[k] += std::pow(s, k);
        for (int k = 0; k < 3; ++k) Sz[k] += z[i] * std::pow(s, k);
    }
    // normal equations of z = c0 + c1 s + c2 s^2
    const double A[9] = {S[0], S[1], S[2], S[1], S[2], S[3], S[2], S[3], S[4]};
    double c[3] = {};
    ardvane::numlib::NUMLIB_SOLVE(3, A, 3, Sz, c);
    EXPECT_NEAR(2.0 * c[2], kG, 0.002 * kG);
}

// A fix4 joint with the closing time 1 s between the end of the stub and the upper end of the
// arm, placed 0.1 m beside it along x: the gap closes as 0.1 m cos^2(pi t / 2) and stays shut.
TEST(Bearing, Fix4ClosesItsGapOverItsClosingTime) {
    ModelRun run("validation_bearings");
    const ResultFile r = run.run_and_read("closing.vrc", "res/closing");
    ASSERT_EQ(r.rows.size(), 750u);
    const auto t = r.series("Time"), x = r.series("pos-x"), y = r.series("pos-y"), z = r.series("pos-z");
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double c = std::cos(M_PI * std::min(t[i], 1.0) / 2.0);
        EXPECT_NEAR(x[i], 0.1 * c * c, 1e-6) << "t = " << t[i];
        EXPECT_NEAR(y[i], 0.0, 1e-9);
        EXPECT_NEAR(z[i], 0.0, 1e-6);
    }
}

// The same hinge made of a fix2 (upper end held) and a fix3 (no turning about global x and
// z) on the arm alone, and made of a cardan joint (bearing4) whose cross axes are global x
// in the stub and global y in the arm: the swing from 30 degrees has the period of the
// bearing1 pendulum, T = 4 K(sin 15 deg) / w0 = 2.36601 s, and stays in the x-z plane.
TEST(Bearing, Fix2AndFix3OrACardanJointMakeTheSameHinge) {
    const double T = 4.0 * elliptic_K(std::sin(15.0 * M_PI / 180.0)) / std::sqrt(swing_w0_squared());
    for (const char* model : {"hinge_fix23", "cardan"}) {
        SCOPED_TRACE(model);
        ModelRun run("validation_bearings");
        const ResultFile r = run.run_and_read(std::string(model) + ".vrc", std::string("res/") + model);
        ASSERT_EQ(r.rows.size(), 3000u);
        const auto t = r.series("Time"), x = r.series("pos-x"), y = r.series("pos-y");
        const auto down = crossings(t, x, 0.0, false);
        ASSERT_GE(down.size(), 2u);
        EXPECT_NEAR(down[1] - down[0], T, 0.002 * T);
        EXPECT_NEAR(*std::min_element(x.begin(), x.end()), -kArm * 0.5, 0.002);
        for (double v : y) EXPECT_NEAR(v, 0.0, 1e-9);
    }
}
