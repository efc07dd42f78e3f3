// Wave-excitation force from WAMIT excitation data: a delayed pulse of known kernel, the
// weighting between headings, kernels built at first use on one shared history, and the
// refused files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/pelagor/wamit_diffraction.hpp"
#include "wamit_fixture.hpp"

using namespace ardvane;
using namespace ardvane::pelagor;
using namespace pelagor_test;

namespace {

constexpr double RHO = 1025.0, G = 9.81, DEG = PI / 180.0;

class Diffraction : public ::testing::Test {
protected:
    plugin_test::ScratchDir dir;
    plugin_test::InDir in{dir.dir()};

    // A diffraction record over the file `base`.3 holding `rows`.
    static diffraction_type setup(const std::vector<ExcRow>& rows, double span = 5.0, double dt = 0.01,
                                  const std::string& prefix = "", const std::string& base = "body") {
        write_excitation(base + ".3", rows);
        diffraction_type d;
        d.FILE_BASE = base;
        d.TSPAN_NEG = -span;
        d.TSPAN_POS = span;
        d.DT = dt;
        d.RHO = RHO;
        d.GRAV = G;
        d.DUMP_PREFIX = prefix;
        WAMITDIFFRACTION_INITIALISE(d);
        return d;
    }
};

// Constant excitation `values[h]` (real) at every heading h, modes 1..6, every 0.5 rad/s to 4.
std::vector<ExcRow> constant_rows(const std::vector<double>& headings, const std::vector<double>& values) {
    std::vector<ExcRow> r;
    for (int n = 1; n <= 8; ++n)
        for (std::size_t h = 0; h < headings.size(); ++h)
            for (int i = 1; i <= NMODE; ++i) r.push_back({2 * PI / (0.5 * n), headings[h], i, values[h], 0.0});
    return r;
}

// Elevation of a test run at step s.
double elevation(int s) { return std::sin(0.7 * s * 0.1) + 0.3 * std::cos(2.1 * s * 0.1); }

}  // namespace

// X(w) = X0 e^(-(w/2)^2) e^(-i w t0) delays the elevation by t0 = -1.5 s: with the elevation
// a cos(t + T) passed T = 5 s ahead, the heave force after 12 s is rho g a X0 e^(-1/4)
// cos(t - t0). Its kernel, dumped on first use as "dk_ 3_ 1.bin", is rho g X0/sqrt(pi)
// e^(-(tau - t0)^2), peaking at tau = t0.
TEST_F(Diffraction, DelayedExcitation) {
    const DelayedExcitation de;
    diffraction_type d = setup(de.rows({0.0, 180.0}, {3}), 5.0, 0.01, "k");
    ASSERT_EQ(d.NWDIR, 2);
    const double a = 1.5, T = 5.0, amp = RHO * G * a * de.X0 * std::exp(-0.25);
    double worst = 0.0;
    for (int s = 0; s <= 2000; ++s) {
        const double t = 0.01 * s;
        WAMITDIFFRACTION_UPDATE(d, t, a * std::cos(t + T), 0.3);
        if (t >= 12.0) worst = std::max(worst, std::abs(d.FDIF(2) - amp * std::cos(t - de.t0)));
        ASSERT_EQ(d.FDIF(0), 0.0);
    }
    EXPECT_LT(worst, 0.005 * amp);

    const DumpedKernel k = read_dump("dk_ 3_ 1.bin");
    EXPECT_EQ(k.nfreq, 161);
    ASSERT_EQ(k.ntau, 1001);
    EXPECT_DOUBLE_EQ(k.tau[500], 0.0);
    const double peak = RHO * G * de.X0 / std::sqrt(PI);
    double worst_k = 0.0;
    for (std::size_t q = 0; q < k.tau.size(); ++q)
        worst_k = std::max(worst_k, std::abs(k.irf[q] - peak * std::exp(-(k.tau[q] - de.t0) * (k.tau[q] - de.t0))));
    EXPECT_LT(worst_k, 0.002 * peak);
    EXPECT_EQ(std::max_element(k.irf.begin(), k.irf.end()) - k.irf.begin(), 350);  // tau = -1.5 s
    EXPECT_TRUE(std::filesystem::exists("dk_ 3_ 2.bin"));
}

// A span that is a whole number of steps in decimal but not in binary (4.3 s / 0.1 s =
// 42.99999999999999): the kernel still starts at -4.3 s, where the elevation passed 4.3 s ahead
// belongs; one lag short, the force would lag the wave by a step (0.1 rad at 1 rad/s).
TEST_F(Diffraction, SpanOfWholeStepsInDecimal) {
    const DelayedExcitation de;
    const double a = 1.5, T = 4.3, dt = 0.1, amp = RHO * G * a * de.X0 * std::exp(-0.25);
    ASSERT_LT(T / dt, 43.0);
    diffraction_type d = setup(de.rows({0.0, 180.0}, {3}), T, dt);
    double worst = 0.0;
    for (int s = 0; s <= 200; ++s) {
        const double t = dt * s;
        WAMITDIFFRACTION_UPDATE(d, t, a * std::cos(t + T), 0.3);
        if (t >= 12.0) worst = std::max(worst, std::abs(d.FDIF(2) - amp * std::cos(t - de.t0)));
    }
    EXPECT_EQ(d.TAU_GRID.size(), 87u);
    EXPECT_NEAR(d.TAU_GRID.front(), -T, 1e-12);
    EXPECT_LT(worst, 0.005 * amp);
}

// Headings and their weights: linear in the angle between the two listed headings around the
// relative heading, across the wrap where the list leaves a gap; a list closing the circle
// drops its repeated last heading.
TEST_F(Diffraction, HeadingWeights) {
    const struct {
        std::vector<double> headings;
        double beta;  // [deg]
        int d, f;
        double w1;
    } cases[] = {{{0, 90}, 30, 1, 2, 2.0 / 3.0},  {{0, 90}, 0, 1, 2, 1.0},      {{90, 0}, 90, 1, 2, 0.0},
                 {{0, 90, 180, 270}, -135, 3, 4, 0.5}, {{0, 180}, -90, 2, 1, 0.5}, {{-180, 0, 180}, 45, 2, 1, 0.75},
                 {{0, 90, 180, 270}, 300, 4, 1, 2.0 / 3.0}};
    for (const auto& c : cases) {
        diffraction_type d = setup(constant_rows(c.headings, std::vector<double>(c.headings.size(), 1.0)), 0.5, 0.1);
        WAMITDIFFRACTION_UPDATE(d, 0.0, 1.0, c.beta * DEG);
        EXPECT_EQ(d.IWDIRS[0], c.d) << c.beta;
        EXPECT_EQ(d.IWDIRS[1], c.f) << c.beta;
        EXPECT_NEAR(d.WFUNC[0], c.w1, 1e-14) << c.beta;
        EXPECT_NEAR(d.WFUNC[1], 1.0 - c.w1, 1e-14) << c.beta;
    }
    std::vector<double> twelve;
    for (int h = 0; h <= 360; h += 30) twelve.push_back(h);
    EXPECT_EQ(setup(constant_rows(twelve, std::vector<double>(13, 1.0))).NWDIR, 12);
}

// Excitation 1 at 0 deg and 3 at 90 deg: at a relative heading of 30 deg the force is 5/3 of
// that at 0 deg for the same elevations; one heading serves every direction; a file without
// rows gives no force; a heading that is not a number gives a force that is not one either.
TEST_F(Diffraction, InterpolatedForce) {
    diffraction_type at0 = setup(constant_rows({0, 90}, {1.0, 3.0}), 2.0, 0.1);
    diffraction_type at30 = at0;
    diffraction_type single = setup(constant_rows({45}, {2.0}), 2.0, 0.1, "", "single");
    diffraction_type empty = setup({}, 2.0, 0.1, "", "empty");
    for (int s = 0; s < 60; ++s) {
        WAMITDIFFRACTION_UPDATE(at0, 0.1 * s, elevation(s), 0.0);
        WAMITDIFFRACTION_UPDATE(at30, 0.1 * s, elevation(s), 30 * DEG);
        WAMITDIFFRACTION_UPDATE(single, 0.1 * s, elevation(s), (s % 7) * DEG);
        WAMITDIFFRACTION_UPDATE(empty, 0.1 * s, elevation(s), 0.0);
        EXPECT_NEAR(at30.FDIF(3), 5.0 / 3.0 * at0.FDIF(3), 1e-12 * std::abs(at0.FDIF(3)) + 1e-9);
        EXPECT_NEAR(single.FDIF(3), 2.0 * at0.FDIF(3), 1e-12 * std::abs(at0.FDIF(3)) + 1e-9);
        EXPECT_EQ(empty.FDIF, Vec6::Zero());
    }
    EXPECT_EQ(empty.NWDIR, 0);
    WAMITDIFFRACTION_UPDATE(at0, 6.0, 1.0, std::nan(""));
    EXPECT_TRUE(std::isnan(at0.FDIF(0)));
}

// Span 0: one lag at 0, the force Dt K(0) eta / 2 at every step.
TEST_F(Diffraction, ZeroSpan) {
    diffraction_type d = setup(constant_rows({0, 90}, {1.0, 1.0}), 0.0, 0.1);
    for (int s = 0; s < 5; ++s) {
        WAMITDIFFRACTION_UPDATE(d, 0.1 * s, elevation(s), 0.0);
        ASSERT_EQ(d.dif(2, 1).NTAU, 1);
        EXPECT_DOUBLE_EQ(d.FDIF(1), 0.1 * 0.5 * d.dif(2, 1).IRF[0] * elevation(s));
    }
}

// A body that turns: the headings it reaches later are built then, once, and convolve the
// whole shared history, so that from the turn on it has the force of a body that kept the
// new heading from the start. Two records of different heading lists, updated in turn, do
// not disturb each other.
TEST_F(Diffraction, HeadingsBuiltAtFirstUse) {
    const std::vector<double> four = {0, 90, 180, 270};
    std::vector<double> twelve;
    for (int h = 0; h < 360; h += 30) twelve.push_back(h);
    diffraction_type turning = setup(constant_rows(four, {1.0, 2.0, 3.0, 4.0}), 1.0, 0.1);
    diffraction_type steady = turning, other = setup(constant_rows(twelve, std::vector<double>(12, 1.5)), 1.0, 0.1, "", "twelve");
    diffraction_type other_alone = other;
    const double* first_kernel = nullptr;
    for (int s = 0; s < 50; ++s) {
        const double t = 0.1 * s, eta = elevation(s);
        const double beta = s < 20 ? 10 * DEG : 200 * DEG;
        WAMITDIFFRACTION_UPDATE(turning, t, eta, beta);
        WAMITDIFFRACTION_UPDATE(other, t, eta, -100 * DEG);
        WAMITDIFFRACTION_UPDATE(steady, t, eta, 200 * DEG);
        WAMITDIFFRACTION_UPDATE(other_alone, t, eta, -100 * DEG);
        if (s == 0) first_kernel = turning.dif(1, 1).IRF.data();
        if (s < 20) {
            EXPECT_FALSE(turning.BUILT[2]);
        } else {
            EXPECT_DOUBLE_EQ(turning.FDIF(4), steady.FDIF(4)) << s;
        }
        EXPECT_EQ(other.FDIF, other_alone.FDIF);
    }
    EXPECT_EQ(turning.dif(1, 1).IRF.data(), first_kernel);  // built once
    EXPECT_EQ(std::vector<char>(turning.BUILT), (std::vector<char>{1, 1, 1, 1}));
    EXPECT_EQ(other.IWDIRS, (std::array<int, 2>{9, 10}));  // 240 and 270 deg around -100
}

// A dump written at a heading's first use that cannot be written is reported, and the force
// is there all the same.
TEST_F(Diffraction, DumpFailureMidRun) {
    plugin_test::CapturedConsole console;
    diffraction_type d = setup(constant_rows({0, 90}, {1.0, 1.0}), 0.5, 0.1, "no_folder/k");
    WAMITDIFFRACTION_UPDATE(d, 0.0, 1.0, 0.0);
    EXPECT_NE(d.FDIF(0), 0.0);
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines[0], "*** WARNING *** pelagor: the kernel dump file dno_folder/k_ 1_ 1.bin cannot be written");
}

// Files the set-up refuses, each with a message naming the file and the line.
TEST_F(Diffraction, RefusedFiles) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"10 0 1 1 0 1 0\n10 0 2 1 0 1 x\n", "*** ERROR *** pelagor: WAMIT file body.3, line 2: cannot read 'x' as a number"},
        {"10 0 1 1 0 1 0\n0 0 1 1 0 1 0\n", "*** ERROR *** pelagor: WAMIT file body.3, line 2: the wave period must be positive"},
        {"10 0 1 1 0 1 0\n10 90 1 1 0 1 0\n12 0 1 1 0 1 0\n",
         "*** ERROR *** pelagor: WAMIT file body.3, line 3: the wave periods of a mode and heading must decrease strictly"},
        {"10 0 1 1 0 1 0\n10 90 1 1 0 1 0\n10 0 2 1 0 1 0\n",
         "*** ERROR *** pelagor: WAMIT file body.3, line 3: the rows of one wave heading must come together within a period"},
        {nullptr, "*** ERROR *** pelagor: the WAMIT file body.3 cannot be opened"},
        // Damaged numbers: modes that are none (truncated), a heading beyond a turn, or one
        // that the kernels would never use, coefficients whose transfer function is no number,
        // a frequency 2 pi/PER that is none.
        {"10 0 1e308 1 0 1 0\n", "*** ERROR *** pelagor: WAMIT file body.3, line 1: the mode number 1e+308 lies outside 1..999999"},
        {"10 0 0.5 1 0 1 0\n", "*** ERROR *** pelagor: WAMIT file body.3, line 1: the mode number 0 lies outside 1..999999"},
        {"10 0 1 1 0 1 0\n10 400 1 1 0 1 0\n",
         "*** ERROR *** pelagor: WAMIT file body.3, line 2: the wave heading 400 deg lies outside -360..360"},
        {"10 0 1 1 0 1 0\n8 0 1 1 0 1 0\n8 45 1 1 0 1 0\n",
         "*** ERROR *** pelagor: WAMIT file body.3, line 3: the wave heading 45 deg is not one of the headings of the "
         "first period"},
        {"10 0 1 1 0 1e308 0\n",
         "*** ERROR *** pelagor: WAMIT file body.3, line 1: the excitation is too large: times density and gravity it "
         "is not a finite number"},
        {"1e-308 0 1 1 0 1 0\n",
         "*** ERROR *** pelagor: WAMIT file body.3, line 1: the wave period 1e-308 s is too short: its frequency 2 "
         "pi/PER is not a finite number"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove("body.3");
        if (c.text) std::ofstream("body.3") << c.text;
        diffraction_type d;
        d.FILE_BASE = "body";
        d.DT = 0.1;
        expect_refused([&] { WAMITDIFFRACTION_INITIALISE(d); }, c.message, c.text ? c.text : "no file");
    }
    // The lag grid is sized at set-up, though the kernels are built at their first use.
    expect_refused([&] { setup({{10, 0, 1, 1.0, 0.0}}, 1e9, 0.01); },
                   "*** ERROR *** pelagor: the diffraction kernels' lags from -1000000000 to 1000000000 s in steps of "
                   "0.01 s number 200000000001: an array of that many values (8 bytes each) would exceed the limit "
                   "of 1 GiB for one array of the model",
                   "span");
}

// Coefficients each of whose transfer-function values is a number (1e304 rho g) but whose
// kernel is not: its first use stops the run, naming the mode and the heading.
TEST_F(Diffraction, KernelBeyondTheNumbersStopsAtItsFirstUse) {
    diffraction_type d = setup({{1.0, 30, 2, 1e304, 0.0}, {0.5, 30, 2, 1e304, 0.0}}, 0.0, 0.01);
    expect_refused([&] { WAMITDIFFRACTION_UPDATE(d, 0.0, 1.0, 30 * DEG); },
                   "*** ERROR *** pelagor: WAMIT file body.3, mode 2, heading 30 deg: the excitation kernel is not "
                   "finite: the coefficients are too large",
                   "kernel");
}
