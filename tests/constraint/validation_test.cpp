// Joints in whole runs of the program, against results known without it: pendulums on a
// hinge, a shaft driven at a prescribed speed, a cantilever divided into welded bodies.
// Models: tests/models/constraint_validation.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"

using ardvane::testing::ScratchDir;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kG = 9.81;

using Vec3d = std::array<double, 3>;

// The result table of a run: one row per output step, channels in columns.
using Table = std::vector<std::vector<double>>;

// Runs the model `name` of the validation folder in a scratch copy of the folder, with the
// one occurrence of each `from` text of `edits` replaced by its `to` text; returns the rows
// of its result file res.dat.
Table run_model(const std::string& name,
                const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    ScratchDir dir;
    for (const auto& f : std::filesystem::directory_iterator(ARDVANE_TEST_MODELS "/constraint_validation"))
        std::filesystem::copy_file(f.path(), dir.dir() / f.path().filename());
    std::filesystem::copy_file(CSTRPLUG, dir.dir() / "cstrplug.so");
    if (!edits.empty()) {
        std::ifstream in(dir.dir() / name);
        std::stringstream text;
        text << in.rdbuf();
        std::string model = text.str();
        for (const auto& [from, to] : edits) {
            const auto at = model.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) model.replace(at, from.size(), to);
        }
        in.close();
        std::ofstream(dir.dir() / name) << model;
    }
    const std::string command = "cd '" + dir.dir().string() + "' && '" ARDVANE_EXE "' " + name + " 2>&1";
    std::string output;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pipe ? ::pclose(pipe) : -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    Table rows;
    std::ifstream in(dir.dir() / "res.dat");
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::vector<double> row;
        for (double v; s >> v;) row.push_back(v);
        if (!row.empty()) rows.push_back(row);
    }
    EXPECT_GT(rows.size(), 10u) << output;
    return rows;
}

// Mean period of an oscillation of column `c`: upward crossings of its mid value.
double mean_period(const Table& t, int c) {
    double lo = 1e300, hi = -1e300;
    for (const auto& r : t) {
        lo = std::min(lo, r[c]);
        hi = std::max(hi, r[c]);
    }
    const double mid = 0.5 * (lo + hi);
    std::vector<double> crossings;
    for (std::size_t k = 1; k < t.size(); ++k) {
        const double a = t[k - 1][c] - mid, b = t[k][c] - mid;
        if (a < 0.0 && b >= 0.0) crossings.push_back(t[k - 1][0] + (t[k][0] - t[k - 1][0]) * a / (a - b));
    }
    if (crossings.size() < 2) return 0.0;
    return (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
}

// Swing (max - min) of column c over the rows with time in [t0, t1].
double swing(const Table& t, int c, double t0, double t1) {
    double lo = 1e300, hi = -1e300;
    for (const auto& r : t) {
        if (r[0] < t0 || r[0] > t1) continue;
        lo = std::min(lo, r[c]);
        hi = std::max(hi, r[c]);
    }
    return hi - lo;
}

}  // namespace

// Small swings on a bearing1 hinge (5 deg): a uniform rod swings with 2 pi sqrt(2L/3g), a
// point mass on a massless link with 2 pi sqrt(L/g), L = 1 m. A ball joint (bearing5) and a
// cardan joint (bearing4, angle about its first cross axis) let the rod swing the same way. With beta = 1/4, gamma = 1/2
// no energy is lost: the swing keeps its size. The angle is measured from the start, so it
// swings between 0 and -10 deg.
TEST(ConstraintValidation, PendulumsOnAHinge) {
    struct Case {
        const char* model;
        double period;
    };
    const double L = 1.0;
    const double theta0 = 5.0 * kPi / 180.0;
    // The period of a finite swing is longer by theta0^2/16 than the small-swing period.
    const double finite = 1.0 + theta0 * theta0 / 16.0;
    const double rod = 2 * kPi * std::sqrt(2 * L / (3 * kG));
    for (const Case& k : {Case{"rod_pendulum.vrc", rod}, Case{"point_pendulum.vrc", 2 * kPi * std::sqrt(L / kG)},
                          Case{"rod_ball_joint.vrc", rod}, Case{"rod_cardan.vrc", rod}}) {
        SCOPED_TRACE(k.model);
        const Table t = run_model(k.model);
        ASSERT_GT(t.size(), 1000u);
        EXPECT_NEAR(mean_period(t, 1), k.period * finite, 0.002 * k.period);
        EXPECT_NEAR(swing(t, 1, 0.0, 2.5), 2 * theta0, 0.005 * theta0);
        EXPECT_NEAR(swing(t, 1, 3.5, 6.0), 2 * theta0, 0.005 * theta0);
    }
}

// A 1 kg mass on the middle node of a 1 m massless link, held 0.5 m further down the link,
// with 0.5 kg m^2 about its own centre for the swing: a compound pendulum of period
// 2 pi sqrt((m L^2 + J) / (m g L)) with L = 1 m, 2.457 s instead of the point mass's 2.006 s.
TEST(ConstraintValidation, OffsetMassWithInertiaSwingsAsACompoundPendulum) {
    const Table t = run_model("offset_pendulum.vrc");
    ASSERT_GT(t.size(), 1000u);
    const double m = 1.0, L = 1.0, J = 0.5, theta0 = 5.0 * kPi / 180.0;
    const double period = 2 * kPi * std::sqrt((m * L * L + J) / (m * kG * L)) * (1.0 + theta0 * theta0 / 16.0);
    EXPECT_NEAR(mean_period(t, 1), period, 0.002 * period);
    EXPECT_NEAR(swing(t, 1, 3.0, 6.0), 2 * theta0, 0.005 * theta0);
}

// A uniform rod of 1 m, 5 kg, welded from two bodies, swings on a bearing1 hinge from 60 deg.
// With beta = 1/4, gamma = 1/2 the weld and the hinge neither make nor take energy:
// E = 1/2 (m L^2/3) w^2 - m g (L/2) cos(theta) stays at its start value -m g (L/2) cos 60,
// and the rod swings through to -60 deg (the angle is measured from the start). The speed
// channel is the mean rate over the last step, so it is paired with the mid-step angle.
TEST(ConstraintValidation, WeldedPendulumKeepsItsEnergy) {
    const Table t = run_model("welded_pendulum.vrc");
    ASSERT_GT(t.size(), 700u);
    const double m = 5.0, L = 1.0, theta0 = kPi / 3.0;
    const double inertia = m * L * L / 3.0;
    const double e0 = -m * kG * 0.5 * L * std::cos(theta0);
    const double scale = m * kG * 0.5 * L * (1.0 - std::cos(theta0));  // largest kinetic energy
    double lowest = 0.0;
    for (std::size_t k = 1; k < t.size(); ++k) {
        const auto& r = t[k];
        const double theta = theta0 + 0.5 * (r[1] + t[k - 1][1]);
        const double e = 0.5 * inertia * r[2] * r[2] - m * kG * 0.5 * L * std::cos(theta);
        EXPECT_NEAR(e, e0, 1e-3 * scale) << r[0];
        lowest = std::min(lowest, r[1]);
    }
    EXPECT_NEAR(lowest, -2.0 * theta0, 2e-3);
}

// A rod hangs from a clamped base by a joint released at 0.5 s (disable_at): a fix1 weld, a
// bearing1 hinge, a clamp (fix0) of the rod itself, or a library joint that holds its top at
// its place. Until then its top stays put; from the step at 0.5 s on it falls freely. With
// beta = 1/4, gamma = 1/2 and the acceleration jumping from 0 to g in that step, the scheme
// gives z = g/2 ((t - 0.5)^2 + dt (t - 0.5) + dt^2/2). The rod's stiff axial vibration,
// started by the release, moves the top by a little over 1e-4 of that by the end.
TEST(ConstraintValidation, ReleasedJointLetsTheRodFall) {
    const std::string weld = "begin fix1 ;\nmbdy1 base last ;\nmbdy2 rod 1 ;\ndisable_at 0.5 ;\nend fix1 ;";
    const std::pair<const char*, std::string> joints[] = {
        {"fix1", weld},
        {"bearing1", "begin bearing1 ;\nname hinge ;\nmbdy1 base last ;\nmbdy2 rod 1 ;\nbearing_vector 0 0 1 0 ;\n"
                     "disable_at 0.5 ;\nend bearing1 ;"},
        {"fix0", "begin fix0 ;\nmbdy rod ;\ndisable_at 0.5 ;\nend fix0 ;"},
        {"dll", "begin dll ;\ndll ./cstrplug.so ;\nneq 3 ;\nnbodies 1 ;\nbody_node rod 1 ;\ndisable_at 0.5 ;\n"
                "end dll ;"},
    };
    for (const auto& [what, joint] : joints) {
        SCOPED_TRACE(what);
        const Table t = run_model("released_rod.vrc", {{weld, joint}});
        ASSERT_EQ(t.size(), 200u);
        const double dt = 0.005, release = 0.5;
        for (const auto& r : t) {
            const double s = r[0] - release;
            if (s < -1e-9) {
                EXPECT_NEAR(r[3], 0.0, 1e-6) << r[0];
            } else if (s > 0.1) {
                const double z = 0.5 * kG * (s * s + dt * s + 0.5 * dt * dt);
                EXPECT_NEAR(r[3], z, 1e-3 * z) << r[0];
            }
        }
    }
}

// bearing3 at 1 rad/s: the angle is omega t wrapped into [-pi, pi) (rad) or [0, 360) (deg),
// the speed 1 rad/s, 30/pi rpm, 180/pi deg/s, steady through the wrap at +-180 deg; 100 kg
// at 0.5 m from the axis pull on the bearing with m e Omega^2 = 50 N, turning with the shaft
// (the stiff base rings a little about it: compared on average over the run).
TEST(ConstraintValidation, PrescribedSpeedAndUnbalance) {
    const Table t = run_model("bearing3_unbalance.vrc");
    ASSERT_EQ(t.size(), 400u);
    double radial = 0.0, tangential = 0.0;
    for (const auto& r : t) {
        const double time = r[0];
        const double wrapped = std::fmod(time + kPi, 2 * kPi) - kPi;
        EXPECT_NEAR(r[1], wrapped, 1e-4) << time;
        EXPECT_NEAR(r[2], 1.0, 2e-5) << time;
        EXPECT_NEAR(r[3], std::fmod(time * 180 / kPi, 360.0), 1e-3) << time;
        EXPECT_NEAR(r[4], 30 / kPi, 2e-4) << time;  // 9.549 rpm
        EXPECT_NEAR(r[6], 180 / kPi, 2e-3) << time;  // 57.296 deg/s
        // Section force at the top of the base [kN], along and across the mass's direction.
        radial += (r[7] * std::cos(time) + r[8] * std::sin(time)) / t.size();
        tangential += (-r[7] * std::sin(time) + r[8] * std::cos(time)) / t.size();
        EXPECT_NEAR(std::hypot(r[7], r[8]), 0.05, 0.05 * 0.15) << time;
    }
    EXPECT_NEAR(radial, 0.05, 0.05 * 0.01);
    EXPECT_NEAR(tangential, 0.0, 0.05 * 0.01);
}

// fix4 pulls a free rod's first node, 0.5 m away at the start, onto the top of a clamped base
// over T = 1 s: the node stays cos^2(pi t / 2T) of the initial offset away, and on it after T.
TEST(ConstraintValidation, ClosingJointPullsNodesTogether) {
    const Table t = run_model("fix4_closing.vrc");
    const Vec3d d{0.3, -0.4, 0.0};
    for (const auto& r : t) {
        const double time = r[0];
        const double f = time < 1.0 ? std::pow(std::cos(kPi * time / 2.0), 2) : 0.0;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(r[1 + k], f * d[k], 1e-6) << time;
    }
}

// A cantilever welded from three bodies bends under its weight exactly as the same beam in
// one body: q L^4 / 8EI + q L^2 / 2kGA at the tip (q = 5 kg/m x g, L = 6 m, EI = 2e7 Nm^2,
// kGA = 4e8 N).
TEST(ConstraintValidation, CantileverInWeldedBodies) {
    const double q = 5.0 * kG, L = 6.0, EI = 2e11 * 1e-4, kGA = 0.5 * 8e10 * 1e-2;
    const double tip = q * std::pow(L, 4) / (8 * EI) + q * L * L / (2 * kGA);
    double settled[2];
    int k = 0;
    for (const char* model : {"cantilever_1.vrc", "cantilever_3.vrc"}) {
        SCOPED_TRACE(model);
        const Table t = run_model(model);
        const auto& last = t.back();
        EXPECT_NEAR(last[1], L, 1e-6);  // tip at x = L
        settled[k++] = last[3];         // deflection along the weight (+z)
        EXPECT_NEAR(last[3], tip, 0.002 * tip);
    }
    EXPECT_NEAR(settled[0], settled[1], 1e-4 * tip);
}
