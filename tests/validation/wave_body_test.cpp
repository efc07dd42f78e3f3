// The wave body of the plug-in library pelagor.so (found beside the program) floating in
// Ardvane2MB: free heave and pitch against the mass-spring periods of its WAMIT data, heave
// damping, the steady heave in a regular wave against the frequency-domain response, its
// visual values in the visualization file, its orientation integrated from a forced yaw rate
// against an independent run of its scheme, and its constraint libraries. The WAMIT files of tests/models/wave_body/wamit
// come from the closed-form coefficients of make_wamit.py beside them.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gtsdf_rows.hpp"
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

// Output value k of the wave body `name`.
Series spar_channel(const ResultFile& r, int k, const char* name = "spar") {
    char description[64];
    std::snprintf(description, sizeof description, "ESYS %s SENSOR %12d", name, k);
    return {r.column(1), r.series(description)};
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

// Moved in heave by the library's forced-displacement constraint, z = 0.1 sin t with the other
// states held, the wave body with the known heave memory (K = k0 (1 - a t) e^-at, rho = 1)
// carries from 35 s on (past the 30 s memory) the frequency-domain radiation force
// -A(1) z'' - B(1) z' = 95.2 sin t - 6.4 cos t (A(1) = 952, B(1) = 64).
TEST(WaveBodyRun, ForcedHeaveRadiationForce) {
    ModelRun run("wave_body");
    const ResultFile r = run.run_and_read("forced_heave.vrc", "res/forced_heave");
    const Series z = spar_channel(r, 3, "floater"), f = spar_channel(r, 21, "floater");
    double worst_z = 0.0, worst_f = 0.0, others = 0.0;
    for (std::size_t i = 0; i < z.t.size(); ++i) {
        const double t = z.t[i];
        if (t < 35.0) continue;
        worst_z = std::max(worst_z, std::abs(z.x[i] - 0.1 * std::sin(t)));
        worst_f = std::max(worst_f, std::abs(f.x[i] - (95.2 * std::sin(t) - 6.4 * std::cos(t))));
    }
    for (int k : {1, 2, 4, 5, 6})
        for (double v : spar_channel(r, k, "floater").x) others = std::max(others, std::abs(v));
    EXPECT_LT(worst_z, 1e-6);
    EXPECT_LT(worst_f, 0.01 * std::hypot(95.2, 6.4));
    EXPECT_LT(others, 1e-9);
}

// Turned in yaw by the forced-displacement constraint, psi = 1 rad sin(2 pi 0.1 t), the wave
// body integrates its Euler parameters itself from the yaw rate the program hands it (output
// value 12): an implicit Newmark step (beta 0.27, gamma 0.51) that makes e' = 1/2 Omega(w) e
// hold, from rest, then normalises. Its heading, atan2(A21, A11) of the orientation matrix in
// the visualization file, is that of the same scheme run here on the same rates within 2e-4
// rad, and the yaw angle the program integrated within 1e-4 rad.
TEST(WaveBodyRun, OrientationFromTheYawRate) {
    ModelRun run("wave_body");
    const ResultFile r = run.run_and_read("forced_yaw.vrc", "res/forced_yaw");
    const Series rate = spar_channel(r, 12, "floater"), yaw = spar_channel(r, 6, "floater");
    H5Reader vis((run.dir() / "vis/forced_yaw.hdf5").string());
    ASSERT_TRUE(vis.ok());
    const std::string g = "extsys/floater" + std::string(249, ' ') + "/data";
    const std::vector<hsize_t> dims = vis.dims(g);
    ASSERT_EQ(dims.size(), 2u);
    ASSERT_EQ(dims[0], 12u);
    const std::size_t columns = static_cast<std::size_t>(dims[1]);  // the start and every step
    ASSERT_EQ(columns, rate.t.size() + 1);
    const std::vector<double> data = vis.doubles(g);
    auto heading = [&](std::size_t n) { return std::atan2(data[4 * columns + n], data[3 * columns + n]); };
    EXPECT_EQ(heading(0), 0.0);

    const double beta = 0.27, gamma = 0.51, dt = 0.01;
    const double c1 = 1 / (beta * dt * dt), c2 = gamma * dt, c3 = (1 - gamma) * dt,
                 c4 = (0.5 - beta) * dt * dt, c5 = gamma / (beta * dt);
    Eigen::Vector4d e(1, 0, 0, 0), ed = Eigen::Vector4d::Zero(), edd = Eigen::Vector4d::Zero();
    double worst = 0.0, worst_yaw = 0.0;
    for (std::size_t n = 1; n < columns; ++n) {
        ASSERT_NEAR(rate.t[n - 1], n * dt, 1e-9);
        const Eigen::Vector4d pe = e + dt * ed + c4 * edd, ped = ed + c3 * edd;
        const double w = rate.x[n - 1];
        Eigen::Matrix4d omega;
        omega << 0, 0, 0, -w, 0, 0, w, 0, 0, -w, 0, 0, w, 0, 0, 0;
        const Eigen::Matrix4d lhs = c5 * Eigen::Matrix4d::Identity() - 0.5 * omega;
        e = lhs.partialPivLu().solve(c5 * pe - ped).normalized();
        edd = c1 * (e - pe);
        ed = ped + c2 * edd;
        const double expected = std::atan2(2 * (e(1) * e(2) + e(0) * e(3)), 1 - 2 * (e(2) * e(2) + e(3) * e(3)));
        worst = std::max(worst, std::abs(heading(n) - expected));
        worst_yaw = std::max(worst_yaw, std::abs(heading(n) - yaw.x[n - 1]));
    }
    EXPECT_LT(worst, 2e-4);
    EXPECT_LT(worst_yaw, 1e-4);
}

// Input the library refuses stops the run with code 1 before any result file is opened, the
// library's line naming the fault (and coming before the program's own closing line, also when
// the console is a pipe, as in batch runs). The constraints refuse at binding: a wave body
// never bound to the tie shows as nesys 0, an external system of another library (a buoy of
// the mooring library) as not a wave body.
TEST(WaveBodyRun, RefusedInputStopsTheRun) {
    using Edits = std::vector<std::pair<std::string, std::string>>;
    const std::string buoy = "  end ext_sys;\n  begin ext_sys;\n    name buoy;\n    dll tethrin.dll;\n"
                             "    module buoyesys;\n    ndata 6;\n    data 1000 100;\n    data 0 0 -5;\n"
                             "    data 1500 0;\n    data 0.5;\n    data 0 0;\n    data 0;\n  end ext_sys;\n"
                             "  begin orientation;";
    const struct {
        const char* model;
        Edits edits;
        const char* message;
    } cases[] = {
        {"heave", {{"data time_step 0.01;", "data time_step 0.02;"}},
         " *** ERROR *** pelagor: TIME_STEP 0.020000 differs from the simulation's time step 0.010000"},
        {"heave", {{"data wamit_file ./wamit/spar;", "data wamit_file ./wamit/none;"}},
         " *** ERROR *** pelagor: the WAMIT file ./wamit/none.hst cannot be opened"},
        {"forced_heave", {{"user 3 0.1", "user 7 0.1"}},
         " *** ERROR *** cstr_pelagor_forced_disp: the moved state 7 is not among the 6 held ones"},
        {"forced_heave", {{"user 3 0.1", "user 3.5 0.1"}},
         " *** ERROR *** cstr_pelagor_forced_disp: user text '3.5 0.1 0.15915494309189535 0': cannot read "
         "'3.5' as the value asked for"},
        {"forced_heave", {{"neq 6;", "neq 7;"}},
         " *** ERROR *** cstr_pelagor_forced_disp: neq 7 exceeds the system's 6 states"},
        {"forced_heave", {{"nesys 1;\n      esys_node floater 1;", "nesys 0;"}},
         " *** ERROR *** cstr_pelagor_forced_disp: an external system is moved (nesys 0 given)"},
        {"tied_body", {{"user 0 0 0;", "user 0 0;"}},
         " *** ERROR *** cstr_qv2_pelagor: user text '0 0': a value is missing"},
        {"tied_body", {{"neq 6;\n      nbodies 1;", "neq 5;\n      nbodies 1;"}},
         " *** ERROR *** cstr_qv2_pelagor: neq 5 given, the constraint has 6 equations"},
        {"tied_body",
         {{"nesys 1;\n      mbdy_node tube 1;\n      esys_node floater 1;", "nesys 0;\n      mbdy_node tube 1;"}},
         " *** ERROR *** cstr_qv2_pelagor: one body and one wave body are tied (nbodies 1, nesys 0 given)"},
        {"tied_body",
         {{"  end ext_sys;\n  begin orientation;", buoy},
          {"esys_node floater 1;\n      user 0 0 0;", "esys_node buoy 1;\n      user 0 0 0;"}},
         " *** ERROR *** cstr_qv2_pelagor: the external system is not a wave body of this library"},
    };
    for (const auto& c : cases) {
        ModelRun run("wave_body");
        const std::string vrc = std::string(c.model) + ".vrc";
        const std::string& what = c.edits.back().second;
        for (const auto& [from, to] : c.edits) run.replace(vrc, from, to);
        EXPECT_EQ(run.run(vrc), 1) << what;
        const std::string& out = run.output();
        const std::size_t at = out.find(std::string(c.message) + "\n");
        EXPECT_NE(at, std::string::npos) << what << "\n" << out;
        const std::size_t closing = out.find("The run stopped with code 1");
        if (closing != std::string::npos) {
            EXPECT_LT(at, closing) << what << "\n" << out;
        }
        for (const char* ext : {".sel", ".dat", ".hdf5"})
            EXPECT_FALSE(std::filesystem::exists(run.dir() / "res" / (std::string(c.model) + ext))) << what;
    }
}

// A free, stiff tube tied to the forced wave body by the library's tie constraint (r = 0):
// its frame origin follows the wave body's reference point, in the global frame
// M (0, 0, 0.1 sin t) = (0, 0, -0.1 sin t), and its orientation stays what it was at binding.
TEST(WaveBodyRun, BodyTiedToTheWaveBody) {
    ModelRun run("wave_body");
    ASSERT_EQ(run.run("tied_body.vrc"), 0) << run.output();
    const GtsdfRows r = gtsdf_rows(run.dir() / "res/tied_body.hdf5");
    ASSERT_EQ(r.rows.size(), 1000u);
    ASSERT_EQ(r.rows[0].size(), 3u + 4u + 37u);
    double worst_pos = 0.0, worst_rot = 0.0;
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        const std::vector<double>& row = r.rows[i];
        const double expected[3] = {0.0, 0.0, -0.1 * std::sin(r.time[i])};
        for (std::size_t k = 0; k < 3; ++k) worst_pos = std::max(worst_pos, std::abs(row[k] - expected[k]));
        for (std::size_t k = 3; k < 7; ++k) worst_rot = std::max(worst_rot, std::abs(row[k] - r.rows[0][k]));
    }
    EXPECT_LT(worst_pos, 1e-6);
    EXPECT_LT(worst_rot, 1e-9);
    // Bound turned by 30 deg about x: e = (cos 15 deg, sin 15 deg, 0, 0).
    EXPECT_NEAR(r.rows[0][3], std::cos(PI / 12), 1e-9);
    EXPECT_NEAR(r.rows[0][4], std::sin(PI / 12), 1e-9);
}
