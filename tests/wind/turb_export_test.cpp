#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"
#include "wind/turb_export.hpp"
#include "wind/wind.hpp"
#include "wind/wind_fixture.hpp"
#include "wind/wind_input.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::WindTest;

namespace {

std::vector<float> floats(const std::string& name) {
    std::vector<float> v(std::filesystem::file_size(name) / sizeof(float));
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f) {
        v.resize(std::fread(v.data(), sizeof(float), v.size(), f));
        std::fclose(f);
    }
    return v;
}

}  // namespace

class TurbExport : public WindTest {
protected:
    void SetUp() override {
        WindTest::SetUp();
        in_dir_ = std::make_unique<InDir>(dir_.dir());
        core::global_vars().GLOBAL_DELTAT = 0.1;
    }
    void TearDown() override {
        reset_turb_export_state();
        in_dir_.reset();
        WindTest::TearDown();
    }
    // A wind of 8 m/s centred 100 m above the ground with the export sub-block `sub`.
    void read(const std::string& sub, const std::string& shear = "1 0", const std::string& extra = "") {
        dir_.write("w.vrc", "begin wind;\n density 1.225;\n wsp 8;\n tint 0;\n horizontal_input 0;\n"
                            " windfield_rotations 0 0 0;\n center_pos0 0 0 -100;\n turb_format 0;\n shear_format " +
                                shear + ";\n tower_shadow_method 0;\n" + extra + " begin turb_export;\n" + sub +
                                " end turb_export;\nend wind;\nexit;\n");
        OpenCommandFile f("w.vrc");
        f.next();
        WINDINPUT(f.mf);
    }
    // The time loop: steps 1 .. n, each with a first and a later iteration.
    void run(int n) {
        for (int a = 1; a <= n; ++a) {
            set_time(a * 0.1);
            EXPORT_WINDFIELD(true);
            EXPORT_WINDFIELD(false);
        }
    }
    static std::string block(int nv, double dv, int nw, double dw, const std::string& start = "0") {
        return "  filename_u ./exp/u.bin;\n  filename_v ./exp/v.bin;\n  filename_w ./exp/w.bin;\n  samplefrq 1;\n"
               "  time_start " + start + ";\n  nsteps 10;\n  box_dim_v " + std::to_string(nv) + " " + std::to_string(dv) +
               ";\n  box_dim_w " + std::to_string(nw) + " " + std::to_string(dw) + ";\n";
    }
    ScratchDir dir_;
    std::unique_ptr<InDir> in_dir_;
};

TEST_F(TurbExport, RecordsOnTheSampleStepsOfAConstantWind) {
    read(block(3, 2.0, 4, 5.0));
    EXPECT_TRUE(messages.has("Turbulence Export commands read with succes"));
    init(1.0);
    run(12);
    EXPECT_TRUE(messages.has("Initializing export wind output"));
    // Steps 1 .. 9: nine records of 3 x 4 values; closed at step 10.
    const auto u = floats("exp/u.bin"), v = floats("exp/v.bin"), w = floats("exp/w.bin");
    ASSERT_EQ(u.size(), 9u * 12u);
    EXPECT_EQ(std::filesystem::file_size("exp/v.bin"), 9u * 4u * 12u);
    for (std::size_t k = 0; k < u.size(); ++k) {
        EXPECT_EQ(u[k], 8.0f) << k;
        EXPECT_EQ(v[k], 0.0f) << k;
        EXPECT_EQ(w[k], 0.0f) << k;
    }
    EXPECT_EQ(turb_export_state().file[0], nullptr);
}

TEST_F(TurbExport, GridRunsUpwardAndFromThePositiveLateralSide) {
    // Power law: column j lies at height h_j = 100 - 1.5 dw + (j - 1) dw.
    read(block(2, 6.0, 4, 10.0), "3 0.2");
    init(1.0);
    run(2);
    const auto u = floats("exp/u.bin");
    ASSERT_EQ(u.size(), 2u * 8u);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 4; ++j) {
            const double h = 100.0 - 15.0 + (j - 1) * 10.0;
            EXPECT_NEAR(u[static_cast<std::size_t>((i - 1) * 4 + (j - 1))], 8.0 * std::pow(h / 100.0, 0.2), 2e-5) << i << j;
        }

    // A horizontal wind shear (ews, phi = 90 deg) raises the wind on the positive lateral side.
    reset_turb_export_state();
    reset_wind_state();
    std::filesystem::remove_all("exp");
    read(block(3, 4.0, 1, 1.0), "1 0", " iec_gust ews 0.1 90 0 0.4;\n");
    init(1.0);
    run(2);  // samples at t = 0.1 and 0.2 (at 0.2 s = T/2: 1 - cos = 2)
    const auto g = floats("exp/u.bin");
    ASSERT_EQ(g.size(), 2u * 3u);
    EXPECT_NEAR(g[3], 8.0 + 4.0 * 0.1 * 2.0, 1e-5);  // i = 1 at +4 m
    EXPECT_NEAR(g[4], 8.0, 1e-5);                    // the centre
    EXPECT_NEAR(g[5], 8.0 - 4.0 * 0.1 * 2.0, 1e-5);  // i = 3 at -4 m

    // A single point samples the wind centre.
    reset_turb_export_state();
    reset_wind_state();
    std::filesystem::remove_all("exp");
    read(block(1, 3.0, 1, 3.0), "3 0.2");
    init(1.0);
    run(1);
    EXPECT_EQ(floats("exp/u.bin"), std::vector<float>{8.0f});
}

TEST_F(TurbExport, StartTimeAndSettingsThatSwitchItOff) {
    // time_start 1.6 is kept as 2 s: with steps of 0.1 s the samples start after step 20.
    read(block(1, 1.0, 1, 1.0, "1.6"));
    EXPECT_EQ(turb_export_state().time_start, 2.0);
    init(5.0);
    run(21);
    EXPECT_EQ(floats("exp/u.bin").size(), 1u);  // step 21
    reset_turb_export_state();
    reset_wind_state();

    // An earlier, longer export in the same files is not left behind.
    read(block(1, 1.0, 1, 1.0));
    init(1.0);
    run(1);
    EXPECT_EQ(floats("exp/u.bin").size(), 1u);
    reset_turb_export_state();
    reset_wind_state();

    for (const std::string& sub : {std::string("  filename_u a;\n  samplefrq 1;\n"),
                                   block(1, 1.0, 1, 1.0) + "  samplefrq 0;\n"}) {
        messages.lines.clear();
        read(sub);
        EXPECT_TRUE(messages.has("*** ERROR *** Not all needed Turbulence Export commands present - error")) << sub;
        EXPECT_FALSE(turb_export_state().on);
    }
}

// An export file that cannot be opened at the first step (its name is taken by a folder) stops
// the run with code 1 after the message.
TEST_F(TurbExport, FileThatCannotBeOpenedStopsTheRun) {
    std::filesystem::create_directories("exp/v.bin");
    read(block(1, 1.0, 1, 1.0));
    init(1.0);
    set_time(0.1);
    try {
        EXPORT_WINDFIELD(true);
        ADD_FAILURE() << "the run went on";
    } catch (const StopRun& s) {
        EXPECT_EQ(s.code, 1);
    }
    EXPECT_TRUE(messages.has("*** ERROR *** Error opening turbulence export file"));
}
