#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "wind/mann.hpp"
#include "wind/wind_fixture.hpp"
#include "wind/wind_input.hpp"
#include "wind/wind_tools.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::WindTest;
using ardvane::testing::write_box;

class MannBox : public WindTest {
protected:
    void SetUp() override {
        WindTest::SetUp();
        in_dir_ = std::make_unique<InDir>(dir_.dir());
        saved_ = mann_settings();
        mann_settings() = {2, 0.0};  // a missing file is given up at once
    }
    void TearDown() override {
        mann_settings() = saved_;
        in_dir_.reset();
        WindTest::TearDown();
    }
    // Reads a wind block with a `mann` sub-block made of `commands`.
    void read(const std::string& commands, double U = 10.0, double tint = 0.1, const std::string& extra = "") {
        dir_.write("w.vrc", "begin wind;\n density 1.225;\n wsp " + std::to_string(U) + ";\n tint " +
                                std::to_string(tint) + ";\n horizontal_input 0;\n windfield_rotations 0 0 0;\n"
                                " center_pos0 0 0 0;\n turb_format 1;\n shear_format 1 0;\n tower_shadow_method 0;\n" +
                                extra + " begin mann;\n" + commands + " end mann;\nend wind;\nafter;\nexit;\n");
        OpenCommandFile f("w.vrc");
        f.next();
        WINDINPUT(f.mf);
        after_ = f.next().word[1];
    }
    // Turbulence at a wind-frame point at time t.
    std::array<float, 3> turb(double t, float x, float y, float z) {
        set_time(t);
        std::array<float, 3> out{};
        GET_TURB_MANN({x, y, z}, *wind().TMID, *wind().TMOD, out);
        return out;
    }
    static constexpr const char* kFiles = "  filename_u u.bin;\n  filename_v v.bin;\n  filename_w w.bin;\n";
    ScratchDir dir_;
    std::unique_ptr<InDir> in_dir_;
    MannSettings saved_;
    std::string after_;
};

TEST_F(MannBox, HandMadeBoxIsAdvectedAndInterpolated) {
    // nx = 4, ny = 3, nz = 2, spacing 1 m; u = 100 i + 10 j + k, v and w offset by 1000, 2000.
    for (int c = 0; c < 3; ++c)
        write_box(std::string(1, "uvw"[c]) + ".bin", 4, 3, 2, [c](int i, int j, int k) { return 1000.0f * c + 100 * i + 10 * j + k; });
    read(std::string(kFiles) + "  box_dim_u 4 1;\n  box_dim_v 3 1;\n  box_dim_w 2 1;\n  dont_scale 1;\n");
    EXPECT_TRUE(messages.has("Mann commands read with succes"));
    EXPECT_EQ(after_, "after");
    init(10.0);
    EXPECT_TRUE(messages.has("Scale factor u=1"));
    // Lines: j = 1 at y = +1 (y falls with j), k = 1 at z = -0.5.
    for (int m = 1; m <= 4; ++m) {
        const auto v = turb(0.0, -(m - 1.0f), 1.0f, -0.5f);
        EXPECT_FLOAT_EQ(v[0], 100.0f * m + 11) << m;
        EXPECT_FLOAT_EQ(v[1], 1000.0f + 100 * m + 11) << m;
        EXPECT_FLOAT_EQ(v[2], 2000.0f + 100 * m + 11) << m;
    }
    EXPECT_FLOAT_EQ(turb(0.0, -4.0f, 1.0f, -0.5f)[0], 111.0f);  // the box repeats
    EXPECT_FLOAT_EQ(turb(0.0, 0.0f, -1.0f, 0.5f)[0], 132.0f);
    // A cell centre: the mean of its eight corners.
    EXPECT_FLOAT_EQ(turb(0.0, -0.5f, 0.5f, 0.0f)[0], 166.5f);
    // 1.5 dy beyond the last lateral line: the mean of the last two lines (mirror continuation).
    EXPECT_FLOAT_EQ(turb(0.0, 0.0f, -2.5f, -0.5f)[0], 126.0f);
    // Frozen turbulence: what is at x at time t is at x + U s at time t + s.
    for (double s : {0.13, 0.7, 2.35}) {
        // (x_b is single precision: a few ulp of 25 m times a gradient of 100 per metre)
        EXPECT_NEAR(turb(1.0, -1.3f, 0.2f, 0.1f)[0], turb(1.0 + s, static_cast<float>(-1.3 + 10 * s), 0.2f, 0.1f)[0], 1e-3)
            << s;
    }
    // A point that is not finite or beyond any cell number (a diverged structure) has no
    // turbulence.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::array<float, 3>& p : {std::array<float, 3>{nan, 0, 0}, {0, nan, 0}, {0, 0, -1e30f}, {3e38f, 0, 0}}) {
        const auto v = turb(0.0, p[0], p[1], p[2]);
        EXPECT_TRUE(std::isnan(v[0]) && std::isnan(v[1]) && std::isnan(v[2])) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST_F(MannBox, BoxShorterThanTheRunIsReused) {
    write_box("u.bin", 8192, 2, 2, [](int i, int, int) { return static_cast<float>(i % 7); });
    read("  filename_u u.bin;\n  box_dim_u 8192 1;\n  box_dim_v 2 1;\n  box_dim_w 2 1;\n  dont_scale 1;\n");
    EXPECT_TRUE(messages.has("In mann turb: V-component not used"));
    init(1000.0);
    EXPECT_TRUE(messages.has(" Mann turb. box shorter than required - turbulence is reused after every819.2"))
        << ::testing::PrintToString(messages.lines);
    for (double t : {3.05, 100.0, 250.55}) EXPECT_FLOAT_EQ(turb(t, 0, 0, 0)[0], turb(t + 819.2, 0, 0, 0)[0]) << t;
}

TEST_F(MannBox, ScalingToTheRequestedIntensity) {
    // Random boxes of 64 planes; the run: 0.07 s steps from 1 s to 4 s at U = 10 m/s.
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.3f, 2.0f);
    for (const char* name : {"u.bin", "v.bin", "w.bin"}) write_box(name, 64, 4, 4, [&](int, int, int) { return noise(rng); });
    const std::string dims = "  box_dim_u 64 1;\n  box_dim_v 4 1;\n  box_dim_w 4 1;\n";
    core::global_vars().GLOBAL_DELTAT = 0.07;
    const double U = 10.0, I = 0.12, start = 1.0, stop = 4.0;
    // The centre-line series over the run: the samples the scaling takes.
    auto series = [&](int c) {
        std::vector<double> s;
        const int n = static_cast<int>((stop - start) / 0.07);
        for (int i = 0; i < n; ++i) s.push_back(turb(i * 0.07 + start, 0, 0, 0)[static_cast<std::size_t>(c)]);
        return s;
    };
    auto sigma_and_mean = [&](int c, double& sigma, double& mean) {
        double var = 0.0;
        MEANVARSTDEV(series(c), mean, var, sigma);
    };
    read(std::string(kFiles) + dims + "  std_scaling 1.1 0.8 0.5;\n", U, I, " scale_time_start 1;\n");
    init(stop);
    const double su[3] = {1.1, 0.88, 0.55};  // sigma_v = 0.8 sigma_u, sigma_w = 0.5 sigma_u
    for (int c = 0; c < 3; ++c) {
        double sigma = 0, mean = 0;
        sigma_and_mean(c, sigma, mean);
        EXPECT_NEAR(sigma, su[c] * I * U, 1e-5 * su[c] * I * U) << c;
        EXPECT_NEAR(mean, 0.0, 1e-5) << c;
    }

    // Without std_scaling v and w take the u factor.
    reset_wind_state();
    read(std::string(kFiles) + dims, U, I, " scale_time_start 1;\n");
    init(stop);
    EXPECT_TRUE(messages.has("In mann, var_target(1)="));
    EXPECT_EQ(wind().TMOD->f[1], wind().TMOD->f[0]);
    EXPECT_EQ(wind().TMOD->f[2], wind().TMOD->f[0]);

    // factor_scaling multiplies the raw values; after std_scaling it cancels it, and it wins
    // over dont_scale.
    reset_wind_state();
    read(std::string(kFiles) + dims + "  std_scaling 1 1 1;\n  dont_scale 1;\n  factor_scaling 2.5;\n", U, I);
    EXPECT_FALSE(wind().TMID->STD_SCALE.has_value());
    init(stop);
    EXPECT_EQ(wind().TMOD->f, (std::array<double, 3>{2.5, 2.5, 2.5}));
    rng.seed(3);
    const float first = noise(rng);  // u at plane 1, j = 1, k = 1
    EXPECT_FLOAT_EQ(turb(0.0, 0.0f, 1.5f, -1.5f)[0], 2.5f * first);

    // v in use without u: no factor for v.
    reset_wind_state();
    read("  filename_v v.bin;\n" + dims, U, I);
    EXPECT_THROW(init(stop), StopRun);
    EXPECT_TRUE(messages.has("*** ERROR *** In mann module: Turbulence factor for komp=2 not defined and u-box does not exist"));
}

TEST_F(MannBox, HorizontalInputScalesTheHorizontalSpeed) {
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (const char* name : {"u.bin", "v.bin", "w.bin"}) write_box(name, 128, 4, 4, [&](int, int, int) { return noise(rng); });
    core::global_vars().GLOBAL_DELTAT = 0.05;
    read(std::string(kFiles) + "  box_dim_u 128 1;\n  box_dim_v 4 1;\n  box_dim_w 4 1;\n", 10.0, 0.15);
    wind().horizontal_input = -1;
    wind().windfield_rotations = Vec3(0, 10 * M_PI / 180, 0);
    init(12.0);
    const double U = wind().wsp;  // the speed along the tilted wind
    EXPECT_NEAR(U, 10.0 / std::cos(10 * M_PI / 180), 1e-12);
    std::vector<double> h;
    for (int i = 0; i < static_cast<int>(12.0 / 0.05); ++i) {
        const auto t = turb(i * 0.05, 0, 0, 0);
        const Vec3 g = wind_state().wind_to_global * Vec3(U + t[0], t[1], t[2]);
        h.push_back(std::hypot(g[0], g[1]));
    }
    double mean = 0, var = 0, sd = 0;
    MEANVARSTDEV(h, mean, var, sd);
    const double target = std::pow(0.15 * U, 2);
    EXPECT_NEAR(var, target, 2e-4 * target);
}

TEST_F(MannBox, RingBufferGivesTheValuesOfTheWholeBox) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    write_box("u.bin", 64, 4, 4, [&](int, int, int) { return value(rng); });
    const std::string commands = "  filename_u u.bin;\n  box_dim_u 64 2;\n  box_dim_v 4 1.5;\n  box_dim_w 4 1.5;\n  dont_scale 1;\n";
    // Whole box (reference length 400 m: 2000 m of planes > 128 m of box).
    read(commands);
    init(600.0);
    EXPECT_TRUE(wind().TMOD->whole_box);
    std::mt19937 points(9);
    std::uniform_real_distribution<float> x(-30.0f, 30.0f), yz(-8.0f, 8.0f);
    std::vector<std::array<float, 4>> samples;
    for (int i = 0; i < 1000; ++i) samples.push_back({static_cast<float>(0.6 * i), x(points), yz(points), yz(points)});
    std::vector<float> whole;
    for (const auto& s : samples) whole.push_back(turb(s[0], s[1], s[2], s[3])[0]);
    // Ring mode: a reference length of 10 m keeps 25 planes of 2 m.
    reset_wind_state();
    core::global_vars().TURB_BUFFER_LENGTH = 10.0;
    read(commands);
    init(600.0);
    EXPECT_FALSE(wind().TMOD->whole_box);
    EXPECT_EQ(wind().TMOD->nbuf, 25);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        ASSERT_FLOAT_EQ(turb(s[0], s[1], s[2], s[3])[0], whole[i]) << i;
    }
    EXPECT_GT(messages.count("In mann turb - reading new buffer"), 10);
    EXPECT_EQ(messages.count("Out of x bounds"), 0);
}

TEST_F(MannBox, MissingBoxesAreGeneratedByTheGeneratorLibrary) {
    std::filesystem::copy_file(TURBGEN_LIBRARY, "resourse_win32.dat");
    read(std::string("  filename_u turb/u.bin;\n  filename_v turb/v.bin;\n  filename_w turb/w.bin;\n") +
         "  box_dim_u 2 1;\n  box_dim_v 48 1;\n  box_dim_w 32 1;\n  dont_scale 1;\n"
         "  create_turb_parameters 29.4 1 0 1948 1;\n");
    EXPECT_TRUE(messages.has("*** ERROR *** Mann turbulence gamma value must be larger than zero!"));
    init(1.0);
    EXPECT_TRUE(messages.has("Turbulence file turb/u.bin does not exist"));
    EXPECT_TRUE(messages.has("*** ERROR *** in turbulence box dimensions. Value must be a power of 2."));
    EXPECT_TRUE(messages.has("Turbulence generation finished, output starts ..."));
    // The files hold the generator's values (gamma 0 passed as 0): 1000 c + 100 i + 10 j + k
    // (0-based), here at plane 2, lateral 5, vertical 7.
    for (int c = 0; c < 3; ++c) {
        std::FILE* f = std::fopen((std::string("turb/") + "uvw"[c] + ".bin").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<float> box(2 * 48 * 32);
        ASSERT_EQ(std::fread(box.data(), sizeof(float), box.size(), f), box.size());
        std::fclose(f);
        EXPECT_EQ(box[(1 * 48 + 5) * 32 + 7], 1000.0f * c + 100 + 50 + 7) << c;
    }
}

// A box that cannot be used stops the run at its initialisation: a missing file without a
// generator, a generator that cannot be loaded or written, a grid without spacing, and a box
// file whose length is not that of its grid or that holds a value that is not finite (the
// first such value named by its grid point and byte).
TEST_F(MannBox, BoxesThatCannotBeUsedStopTheRun) {
    const std::string dims = "  box_dim_u 4 1;\n  box_dim_v 4 1;\n  box_dim_w 4 1;\n  dont_scale 1;\n";
    const std::string create = "  create_turb_parameters 29.4 1 3.9 1948 1;\n";
    struct Case {
        const char* what;
        std::string commands;
        const char* library;  // copied as the generator, or null
        const char* message;
    };
    const Case cases[] = {
        {"missing file", std::string(kFiles) + dims, nullptr, "Turbulence file u.bin does not exist"},
        {"no library", std::string(kFiles) + dims + create, nullptr,
         "*** ERROR *** resourse_win32.dat could not be loaded - error!"},
        {"no procedure", std::string(kFiles) + dims + create, TURBGEN_EMPTY_LIBRARY,
         "*** ERROR *** In turbulence generator dll resourse_win32.dat subroutine could not open!"},
        {"unwritable", "  filename_u u.bin;\n  filename_v nofolder/v.bin;\n  filename_w w.bin;\n" + dims + create,
         TURBGEN_LIBRARY, "Error opening file Mann turbulence file for writing: nofolder/v.bin"},
        {"zero spacing", "  filename_u u.bin;\n  box_dim_u 4 0;\n  box_dim_v 4 1;\n  box_dim_w 4 1;\n  dont_scale 1;\n",
         nullptr, "spacing above zero along x"},
        {"short file", "  filename_u short.bin;\n" + dims, nullptr,
         "*** ERROR *** Mann turbulence file short.bin holds 192 bytes, but its box of 4 x 4 x 4 points (box_dim_u,"
         " box_dim_v, box_dim_w) takes 4 planes of 64 bytes: the file is shorter than its box"},
        {"long file", "  filename_u long.bin;\n" + dims, nullptr,
         "*** ERROR *** Mann turbulence file long.bin holds 258 bytes, but its box of 4 x 4 x 4 points (box_dim_u,"
         " box_dim_v, box_dim_w) takes 4 planes of 64 bytes: the file is longer than its box"},
        {"nan", "  filename_u nan.bin;\n" + dims, nullptr,
         "*** ERROR *** Mann turbulence file nan.bin: the value of plane 3, lateral point 2, vertical point 4 at byte"
         " 156 is not finite (nan)"},
        {"inf in the v box", "  filename_u good.bin;\n  filename_v inf.bin;\n" + dims, nullptr,
         "*** ERROR *** Mann turbulence file inf.bin: the value of plane 1, lateral point 1, vertical point 1 at byte"
         " 0 is not finite (-inf)"},
    };
    const auto one = [](int, int, int) { return 1.0f; };
    write_box("short.bin", 4, 4, 4, one, 3);
    write_box("good.bin", 4, 4, 4, one);
    write_box("long.bin", 4, 4, 4, one);
    {
        std::FILE* f = std::fopen("long.bin", "ab");
        std::fputs("\n\n", f);  // two bytes more
        std::fclose(f);
    }
    // Ones, but `value` at plane i0, lateral point j0, vertical point k0.
    const auto ones_but = [](const char* name, int i0, int j0, int k0, float value) {
        write_box(name, 4, 4, 4, [=](int i, int j, int k) { return i == i0 && j == j0 && k == k0 ? value : 1.0f; });
    };
    ones_but("nan.bin", 3, 2, 4, std::numeric_limits<float>::quiet_NaN());
    ones_but("inf.bin", 1, 1, 1, -std::numeric_limits<float>::infinity());
    for (const Case& c : cases) {
        messages.lines.clear();
        reset_wind_state();
        std::filesystem::remove("resourse_win32.dat");
        if (c.library) std::filesystem::copy_file(c.library, "resourse_win32.dat");
        if (std::string(c.what) == "zero spacing") write_box("u.bin", 4, 4, 4, [](int, int, int) { return 1.0f; });
        read(c.commands);
        EXPECT_THROW(init(1.0), StopRun) << c.what;
        EXPECT_TRUE(messages.has(c.message)) << c.what << ::testing::PrintToString(messages.lines);
        std::filesystem::remove("u.bin");
    }
}

// A box file of whole planes beyond the box is a longer box of the same grid: the run uses its
// first box_dim_u planes and says so.
TEST_F(MannBox, LongerBoxOfTheGridUsesItsFirstPlanes) {
    write_box("u.bin", 8, 4, 4, [](int i, int, int) { return float(i); });
    read(std::string("  filename_u u.bin;\n  box_dim_u 4 1;\n  box_dim_v 4 1;\n  box_dim_w 4 1;\n  dont_scale 1;\n"));
    EXPECT_NO_THROW(init(1.0));
    EXPECT_TRUE(messages.has("*** WARNING *** Mann turbulence file u.bin holds 8 planes of 4 x 4 points; the box"
                             " (box_dim_u 4) uses its first 4"))
        << ::testing::PrintToString(messages.lines);
}

TEST_F(MannBox, ReaderChecks) {
    // Equal names stop the run after three lines.
    EXPECT_THROW(read("  filename_u a.bin;\n  filename_v a.bin;\n  box_dim_u 4 1;\n"), StopRun);
    EXPECT_TRUE(messages.has("*** ERROR *** Turbulence filename u equals filename v"));
    EXPECT_TRUE(messages.has("*** ERROR *** Filename u: a.bin"));
    EXPECT_TRUE(messages.has("*** ERROR *** Filename v: a.bin"));

    // Without box_dim_w: not complete, and the wind block reads on.
    messages.lines.clear();
    reset_wind_state();
    read(std::string(kFiles) + "  box_dim_u 4 1;\n  box_dim_v 4 1;\n");
    EXPECT_TRUE(messages.has("In mann turb: W-component not used"));
    EXPECT_TRUE(messages.has("*** ERROR *** Not all needed Mann commands present - error"));
    EXPECT_TRUE(messages.has("Wind commands read with succes"));
    EXPECT_EQ(after_, "after");

    // Unreadable numbers: the rest of the sub-block is passed over, the wind block goes on.
    messages.lines.clear();
    reset_wind_state();
    read(std::string(kFiles) + "  box_dim_u 4;\n  box_dim_v 4 1;\n");
    EXPECT_TRUE(messages.has("*** ERROR ***  in command line "));
    EXPECT_FALSE(messages.has("Mann commands read"));
    EXPECT_EQ(wind().TMID->n[1], 0);
    EXPECT_EQ(after_, "after");
}
