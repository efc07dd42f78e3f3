#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "wind/vexa.hpp"
#include "wind/wind_fixture.hpp"
#include "wind/wind_input.hpp"
#include "wind/wind_tools.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::WindTest;

namespace {

// A vexa file: `value(s, k)` is the stored integer of series k (1: the centre, then for each
// azimuth the rings from the inside out) at step s (both 1-based).
void write_vexa(const std::string& name, int nrad, int nazi, int nstep, int q, float dt, const std::vector<float>& radii,
                const std::function<int(int, int)>& value, int written_steps = -1) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    auto i16 = [&](int v) {
        const std::int16_t x = static_cast<std::int16_t>(v);
        std::fwrite(&x, 2, 1, f);
    };
    auto f32 = [&](float v) { std::fwrite(&v, 4, 1, f); };
    std::fwrite("vexa-turb ", 1, 10, f);
    std::fwrite("test field written by the test          ", 1, 40, f);
    const int nser = 1 + nazi * nrad;
    i16(nrad);
    i16(nazi);
    i16(nser);
    i16(nstep);
    i16(q);
    f32(dt);
    f32(10.0f);
    f32(0.1f);
    f32(340.2f);
    for (float r : radii) f32(r);
    for (int s = 1; s <= (written_steps < 0 ? nstep : written_steps); ++s)
        for (int k = 1; k <= nser; ++k) i16(value(s, k));
    std::fclose(f);
}

}  // namespace

class VexaFiles : public WindTest {
protected:
    void SetUp() override {
        WindTest::SetUp();
        in_dir_ = std::make_unique<InDir>(dir_.dir());
    }
    void TearDown() override {
        reset_vexa_state();
        in_dir_.reset();
        WindTest::TearDown();
    }
    void read(const std::string& commands = "  filename_u u.vx;\n  filename_v v.vx;\n  filename_w w.vx;\n",
              double U = 10.0, double tint = 0.1) {
        dir_.write("w.vrc", "begin wind;\n density 1.225;\n wsp " + std::to_string(U) + ";\n tint " + std::to_string(tint) +
                                ";\n horizontal_input 0;\n windfield_rotations 0 0 0;\n center_pos0 0 0 0;\n turb_format 2;\n"
                                " shear_format 1 0;\n tower_shadow_method 0;\n begin vexa;\n" + commands +
                                " end vexa;\nend wind;\nexit;\n");
        OpenCommandFile f("w.vrc");
        f.next();
        WINDINPUT(f.mf);
    }
    // The stored field value (in m/s) behind the turbulence of component c at a point.
    double raw(double t, float x, float y, float z, int c = 0) {
        set_time(t);
        std::array<float, 3> out{};
        GET_TURB_VEXA({x, y, z}, out);
        const auto& k = vexa_state().comp[static_cast<std::size_t>(c)];
        return out[static_cast<std::size_t>(c)] / k.f + k.mean;
    }
    ScratchDir dir_;
    std::unique_ptr<InDir> in_dir_;
};

namespace {
// Centre: the step number; ring i of azimuth a: 10 a + i on top of it; values in hundredths.
int field(int s, int k) {
    if (k == 1) return 100 * s;
    const int a = (k - 2) / 2 + 1, i = (k - 2) % 2 + 1;
    return 100 * (s + 10 * a + i);
}
}  // namespace

TEST_F(VexaFiles, LookupOnThePolarGrid) {
    for (const char* name : {"u.vx", "v.vx", "w.vx"}) write_vexa(name, 2, 4, 60, 100, 0.125f, {10, 20}, field);
    read();
    EXPECT_TRUE(messages.has("Vexa commands read with succes"));
    core::global_vars().GLOBAL_DELTAT = 0.05;
    init(5.0);
    // The header echo: thirteen labelled lines per file and the radii 0, 10, 20.
    EXPECT_EQ(messages.count("Antal tidsserier:       9"), 3);
    EXPECT_EQ(messages.count("Tidsskridt (sek):       0.125"), 3);
    EXPECT_EQ(messages.count("Placeret i radierne (m) "), 3);
    EXPECT_EQ(messages.count("Filename:               u.vx"), 1);
    auto it = std::find(messages.lines.begin(), messages.lines.end(), "Placeret i radierne (m) ");
    ASSERT_LT(it + 3, messages.lines.end());
    EXPECT_EQ(*(it + 1), "0");
    EXPECT_EQ(*(it + 2), "10");
    EXPECT_EQ(*(it + 3), "20");

    // On the axis: the centre series, linear in time (step s at (s - 1) dt).
    EXPECT_NEAR(raw(1.0, 0, 0, 0), 1.0 + 1.0 / 0.125, 1e-4);
    EXPECT_NEAR(raw(1.05, 0, 0, 0), 1.0 + 1.05 / 0.125, 1e-4);
    // Frozen: the point at x sees the file at t - x/U; 20 m upwind at 1 s sees it at 3 s.
    EXPECT_NEAR(raw(1.0, -20, 0, 0), raw(3.0, 0, 0, 0), 1e-4);
    EXPECT_NEAR(raw(1.0, -20, 0, 0), 1.0 + 3.0 / 0.125, 1e-4);
    // Azimuth 1 lies along -z. Halfway in r^2 between the rings: weight 1/2 each.
    const float r_mid = std::sqrt((100.0f + 400.0f) / 2.0f);
    EXPECT_NEAR(raw(1.0, 0, 0.0f, -r_mid), 9.0 + 10 + 1.5, 1e-3);
    // Azimuth 2 lies along +y (90 degrees).
    EXPECT_NEAR(raw(1.0, 0, 20.0f, 0.0f), 9.0 + 20 + 2, 1e-3);
    // Just below 2 pi: between azimuth 4 and azimuth 1, almost all azimuth 1.
    EXPECT_NEAR(raw(1.0, 0, -1e-3f, -10.0f), 9.0 + 10 + 1, 1e-2);
    const double a = 7.0 * M_PI / 4.0;  // midway between azimuth 4 (270 deg) and azimuth 1 (360 deg)
    EXPECT_NEAR(raw(1.0, 0, static_cast<float>(10 * std::sin(a)), static_cast<float>(-10 * std::cos(a))), 9.0 + 25 + 1, 1e-3);
    // Beyond the outer ring: extrapolated from the outer cell, f_r = (25^2 - 10^2)/(20^2 - 10^2).
    messages.lines.clear();
    const double fr = (625.0 - 100.0) / 300.0;
    EXPECT_NEAR(raw(1.0, 0, 0.0f, -25.0f), 9.0 + 10 + 1 * (1 - fr) + 2 * fr, 1e-3);
    EXPECT_TRUE(messages.has("Warning (exceeding turbulence box limits). time=1radius=25 max radius=20"));
    // Far downstream at the start: before the buffer, step 1 with a warning.
    messages.lines.clear();
    raw(0.0, 10.0f, 0, 0);
    EXPECT_TRUE(messages.has("Warning (exceeding turbulence box limits). time=0"));
}

TEST_F(VexaFiles, RefillsReadOnWithTheValuesOfTheWholeFile) {
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> v(-3000, 3000);
    std::vector<int> values(2000 * 9);
    for (int& x : values) x = v(rng);
    auto table = [&](int s, int k) { return values[static_cast<std::size_t>((s - 1) * 9 + k - 1)]; };
    for (const char* name : {"u.vx", "v.vx", "w.vx"}) write_vexa(name, 2, 4, 2000, 100, 0.125f, {10, 20}, table);
    core::global_vars().GLOBAL_DELTAT = 0.05;
    std::mt19937 pts(4);
    std::uniform_real_distribution<float> x(-50, 50), yz(-25, 25);
    std::vector<std::array<float, 4>> samples;
    for (int i = 0; i < 1000; ++i) samples.push_back({static_cast<float>(0.2 * i), x(pts), yz(pts), yz(pts)});

    // The whole file in the buffer (never refilled over this run).
    read();
    vexa_state().buffer_lengths = 10;
    init(200.0);
    ASSERT_GE(vexa_state().nbuf, 2000);
    std::vector<double> whole;
    for (const auto& s : samples) whole.push_back(raw(s[0], s[1], s[2], s[3]));

    // U = 10, L_b = 400, dt = 0.125: 640 steps; each refill keeps 321 and reads 319.
    reset_vexa_state();
    reset_wind_state();
    read();
    init(200.0);
    EXPECT_EQ(vexa_state().nbuf, 640);
    raw(79.0, 0, 0, 0);
    EXPECT_EQ(vexa_state().comp[0].s0, 1);
    raw(80.0, 0, 0, 0);  // (640 - 3) dt = 79.625 s passed
    EXPECT_EQ(vexa_state().comp[0].s0, 1 + 640 - 321);
    reset_vexa_state();
    reset_wind_state();
    read();
    init(200.0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        ASSERT_NEAR(raw(s[0], s[1], s[2], s[3]), whole[i], 1e-5) << i;
    }
    EXPECT_GT(vexa_state().comp[0].s0, 600);
}

TEST_F(VexaFiles, ScalingToTheRequestedIntensity) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> v(-2000, 2000);
    for (const char* name : {"u.vx", "v.vx", "w.vx"}) {
        std::vector<int> centre(400);
        for (int& c : centre) c = v(rng);
        write_vexa(name, 1, 2, 400, 1000, 0.1f, {30}, [&](int s, int) { return centre[static_cast<std::size_t>(s - 1)]; });
    }
    core::global_vars().GLOBAL_DELTAT = 0.03;
    const double U = 12.0, I = 0.14, stop = 30.0;
    read("  filename_u u.vx;\n  filename_v v.vx;\n  filename_w w.vx;\n", U, I);
    init(stop);
    auto sigma_mean = [&](int c, double& sigma, double& mean) {
        std::vector<double> s;
        for (int i = 0; i < static_cast<int>(stop / 0.03); ++i) {
            set_time(i * 0.03);
            std::array<float, 3> out{};
            GET_TURB_VEXA({0, 0, 0}, out);
            s.push_back(out[static_cast<std::size_t>(c)]);
        }
        double var = 0;
        MEANVARSTDEV(s, mean, var, sigma);
    };
    const double expected[3] = {I * U, 0.8 * I * U, 0.5 * I * U};
    for (int c = 0; c < 3; ++c) {
        double sigma = 0, mean = 0;
        sigma_mean(c, sigma, mean);
        EXPECT_NEAR(sigma, expected[c], 1e-5 * expected[c]) << c;
        EXPECT_NEAR(mean, 0.0, 1e-5 * expected[c]) << c;
    }

    // Horizontal input with a 10 degree tilt: the horizontal speed meets the target variance.
    reset_vexa_state();
    reset_wind_state();
    read("  filename_u u.vx;\n  filename_v v.vx;\n  filename_w w.vx;\n", U, I);
    wind().horizontal_input = -1;
    wind().windfield_rotations = Vec3(0, 10 * M_PI / 180, 0);
    init(stop);
    const double Ut = wind().wsp;
    std::vector<double> h;
    for (int i = 0; i < static_cast<int>(stop / 0.03); ++i) {
        set_time(i * 0.03);
        std::array<float, 3> out{};
        GET_TURB_VEXA({0, 0, 0}, out);
        const Vec3 g = wind_state().wind_to_global * Vec3(Ut + out[0], out[1], out[2]);
        h.push_back(std::hypot(g[0], g[1]));
    }
    double mean = 0, var = 0, sd = 0;
    MEANVARSTDEV(h, mean, var, sd);
    const double target = std::pow(I * Ut, 2);
    EXPECT_NEAR(var, target, 2e-4 * target);
}

// Files that cannot serve the run stop it at its initialisation: a missing file, one shorter or
// longer than the steps its header announces, another grid than the u file's, too few steps
// for the run, no mean wind; a header real that is not finite, ring radii that do not grow
// outward from the centre.
TEST_F(VexaFiles, FilesThatCannotServeTheRunStopIt) {
    const std::vector<float> radii{10, 20};
    struct Case {
        const char* what;
        std::function<void()> files;
        double U;
        const char* message;
    };
    auto good = [&](const char* name) { write_vexa(name, 2, 4, 60, 100, 0.125f, radii, field); };
    // The 32-bit real at `offset` of a file written already.
    auto patch = [](const char* name, long offset, float value) {
        std::FILE* f = std::fopen(name, "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, offset, SEEK_SET);
        std::fwrite(&value, sizeof value, 1, f);
        std::fclose(f);
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"missing", [&] { good("u.vx"); good("v.vx"); }, 10.0, "*** ERROR ***  opening w.vx"},
        {"short", [&] { good("u.vx"); good("v.vx"); write_vexa("w.vx", 2, 4, 60, 100, 0.125f, radii, field, 30); },
         10.0, "w.vx: the file ends in step 31 of 60"},
        {"grid", [&] { good("u.vx"); good("w.vx"); write_vexa("v.vx", 2, 4, 60, 100, 0.25f, radii, field); }, 10.0,
         "v.vx: its rings, azimuths, series, time step or radii differ"},
        {"too few steps", [&] { good("u.vx"); good("v.vx"); good("w.vx"); }, 1.0, "do not cover the run"},
        {"no wind", [&] { good("u.vx"); good("v.vx"); good("w.vx"); }, 0.0, "needs a mean wind speed above zero"},
        {"long", [&] { write_vexa("u.vx", 2, 4, 60, 100, 0.125f, radii, field, 61); good("v.vx"); good("w.vx"); }, 10.0,
         "u.vx: the file holds 18 bytes after its 60 steps of 9 series (1182 bytes, its header announces 1164)"},
        {"inf time step", [&] { write_vexa("u.vx", 2, 4, 60, 100, inf, radii, field); good("v.vx"); good("w.vx"); }, 10.0,
         "u.vx: the time step at byte 60 is not finite (inf)"},
        {"nan mean speed", [&] { good("u.vx"); good("v.vx"); good("w.vx"); patch("v.vx", 64, nan); }, 10.0,
         "v.vx: the mean speed at byte 64 is not finite (nan)"},
        {"equal radii", [&] { write_vexa("u.vx", 2, 4, 60, 100, 0.125f, {10, 10}, field); good("v.vx"); good("w.vx"); },
         10.0, "u.vx: ring radius 2 at byte 80 is 10; the radii must be finite and grow outward from above 10"},
        {"nan radius", [&] { good("u.vx"); good("v.vx"); good("w.vx"); patch("w.vx", 76, nan); }, 10.0,
         "w.vx: ring radius 1 at byte 76 is nan"},
    };
    core::global_vars().GLOBAL_DELTAT = 0.05;
    for (const Case& c : cases) {
        messages.lines.clear();
        reset_vexa_state();
        reset_wind_state();
        for (const char* n : {"u.vx", "v.vx", "w.vx"}) std::remove(n);
        c.files();
        read("  filename_u u.vx;\n  filename_v v.vx;\n  filename_w w.vx;\n", c.U);
        EXPECT_THROW(init(c.what == std::string("too few steps") ? 60.0 : 5.0), StopRun) << c.what;
        EXPECT_TRUE(messages.has(c.message)) << c.what << ::testing::PrintToString(messages.lines);
    }
    // A sub-block without all three names: the failure line, the wind block reads on.
    messages.lines.clear();
    read("  filename_u u.vx;\n");
    EXPECT_TRUE(messages.has("*** ERROR *** Not all needed Vexa Turbulence commands present - error"));
    EXPECT_TRUE(messages.has("Wind commands read with succes"));
}
