// The wave body of the plug-in library pelagor.so (found beside the program) floating in
// Ardvane2MB: free heave and pitch against the mass-spring periods of its WAMIT data, heave
// damping, the steady heave in a regular wave against the frequency-domain response, and its
// visual values in the visualization file. The WAMIT files of tests/models/wave_body/wamit
// come from the closed-form coefficients of make_wamit.py beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "results/hdf5_reader.hpp"
#include "validation_support.hpp"

using namespace ardvane::validation;
using ardvane::testing::H5Reader;

namespace {

constexpr double PI = 3.141592653589793;
constexpr double RHO = 1025.0, G = 9.81, MASS = 1.0e6;
// Heave: added mass rho A33 (A33 = 500) and restoring rho g C33 (C33 = 100).
const double M33 = MASS + RHO * 500.0, K33 = RHO * G * 100.0;

struct Series {
    std::vector<double> t, x;
};

// Output value k of the spar.
Series spar_channel(const ResultFile& r, int k) {
    char name[64];
    std::snprintf(name, sizeof name, "ESYS spar SENSOR %12d", k);
    return {r.column(1), r.series(name)};
}

// Mean period between the upward crossings of `level` after `from` seconds.
double period(const Series& s, double level, double from) {
    std::vector<double> up = crossings(s.t, s.x, level, true);
    up.erase(up.begin(), std::find_if(up.begin(), up.end(), [&](double t) { return t >= from; }));
    EXPECT_GE(up.size(), 5u);
    return up.size() < 2 ? NAN : (up.back() - up.front()) / static_cast<double>(up.size() - 1);
}

// The local maxima of a series.
std::vector<double> maxima(const Series& s) {
    std::vector<double> m;
    for (std::size_t i = 1; i + 1 < s.x.size(); ++i)
        if (s.x[i] > s.x[i - 1] && s.x[i] >= s.x[i + 1]) m.push_back(s.x[i]);
    return m;
}

}  // namespace

// Let go 0.1 m above equilibrium, the spar heaves with the period 2 pi sqrt((m + rho A33)/
// (rho g C33)) = 7.706 s and, with no radiation damping and a Newmark scheme without
// numerical damping, with a constant amplitude over ten periods. The visualization file holds
// its centres (header) and position and orientation matrix (twelve values a step).
TEST(WaveBodyRun, FreeHeave) {
    const double T = 2 * PI * std::sqrt(M33 / K33);
    EXPECT_NEAR(T, 7.7060, 5e-5);
    ModelRun run("wave_body");
    const ResultFile r = run.run_and_read("heave.vrc", "res/heave");
    const Series z = spar_channel(r, 3);
    EXPECT_NEAR(period(z, 0.0, 0.0), T, 0.002 * T);
    const std::vector<double> peaks = maxima(z);
    ASSERT_GE(peaks.size(), 10u);
    for (double p : peaks) EXPECT_NEAR(p, 0.1, 0.005 * 0.1);
    for (int k : {1, 2, 4, 5, 6}) {
        const Series other = spar_channel(r, k);
        EXPECT_LT(std::max(std::abs(*std::max_element(other.x.begin(), other.x.end())),
                           std::abs(*std::min_element(other.x.begin(), other.x.end()))),
                  1e-9)
            << "channel " << k;
    }

    H5Reader vis((run.dir() / "vis/heave.hdf5").string());
    ASSERT_TRUE(vis.ok());
    const std::string g = "extsys/spar" + std::string(252, ' ');
    EXPECT_EQ(vis.doubles(g + "/header"), std::vector<double>(6, 0.0));
    EXPECT_EQ(vis.doubles(g + "/initial_data"), (std::vector<double>{0, 0, 0.1, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
    const std::vector<hsize_t> dims = vis.dims(g + "/data");
    ASSERT_EQ(dims.size(), 2u);
    EXPECT_EQ(dims[0], 12u);
    EXPECT_GT(dims[1], 1u);
}

// A heave damper c: successive maxima fall by e^(-2 pi zeta / sqrt(1 - zeta^2)), zeta =
// c / (2 sqrt((m + rho A33) rho g C33)).
TEST(WaveBodyRun, DampedHeave) {
    const double zeta = 123323.0 / (2.0 * std::sqrt(M33 * K33));
    EXPECT_NEAR(zeta, 0.05, 1e-6);
    const double ratio = std::exp(-2 * PI * zeta / std::sqrt(1 - zeta * zeta));
    ModelRun run("wave_body");
    const std::vector<double> peaks = maxima(spar_channel(run.run_and_read("heave_damped.vrc", "res/heave_damped"), 3));
    ASSERT_GE(peaks.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(peaks[i] / peaks[i - 1], ratio, 0.01 * ratio) << i;
}

// Let go at 2 degrees of pitch: the period 2 pi sqrt((m r^2 + rho A55)/(rho g C55)) = 8.917 s.
// The output value is the integrated pitch rate, which starts at 0: it swings about -2 deg.
TEST(WaveBodyRun, FreePitch) {
    const double T = 2 * PI * std::sqrt((MASS * 100.0 + RHO * 1e5) / (RHO * G * 1e4));
    EXPECT_NEAR(T, 8.9165, 5e-4);
    ModelRun run("wave_body");
    const Series pitch = spar_channel(run.run_and_read("pitch.vrc", "res/pitch"), 5);
    const auto [lo, hi] = std::minmax_element(pitch.x.begin(), pitch.x.end());
    EXPECT_NEAR(*lo, -4.0 * PI / 180.0, 1e-3 * PI / 180.0);
    EXPECT_NEAR(*hi, 0.0, 1e-3 * PI / 180.0);
    EXPECT_NEAR(period(pitch, 0.5 * (*lo + *hi), 0.0), T, 0.005 * T);
}

// In a regular wave of amplitude a = 0.5 m and period 6 s, excitation rho g a X(w) with
// X(w) = 100 e^(-(w/2)^2) for every heading: once the start has died out the heave amplitude
// is rho g a X / sqrt((rho g C33 - (m + rho A33) w^2)^2 + (c w)^2).
TEST(WaveBodyRun, HeaveInARegularWave) {
    const double w = 2 * PI / 6.0, a = 0.5, c = 493292.0;
    const double X = 100.0 * std::exp(-(w / 2) * (w / 2));
    const double amplitude = RHO * G * a * X / std::hypot(K33 - M33 * w * w, c * w);
    ModelRun run("wave_body");
    std::filesystem::copy_file(WKINPLUG_LIBRARY, run.dir() / "wkinplug.so");
    const Series z = spar_channel(run.run_and_read("wave.vrc", "res/wave"), 3);
    double lo = 1e9, hi = -1e9;
    for (std::size_t i = 0; i < z.t.size(); ++i)
        if (z.t[i] >= 50.0) {
            lo = std::min(lo, z.x[i]);
            hi = std::max(hi, z.x[i]);
        }
    EXPECT_NEAR(0.5 * (hi - lo), amplitude, 0.01 * amplitude);
    EXPECT_NEAR(0.5 * (hi + lo), 0.0, 0.01 * amplitude);
}
