// The water in whole runs of the program: an external system asks the program's exported
// procedures for the water surface and kinematics (tests/extsys/esysplug.c prints the
// answers), and the visualization file names the water as the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "extsys/esys_fixture.hpp"
#include "results/hdf5_reader.hpp"

using namespace esys_test;

namespace {

// The esysplug model with a hydro block: mwl -5, sea bed at 40, a constant current of
// 1.5 m/s along wave x (global y) and, when `library`, the Airy wave H 2 m, T 8 s.
std::string model(bool library, const std::string& simulation_extra = "") {
    return one_per_line(
        "begin simulation; time_stop 0.05; " + simulation_extra +
        "begin newmark; deltat 0.01; end newmark; end simulation;"
        "begin new_vrc_structure; begin ext_sys; name one; dll ./esysplug.so; module alpha; end ext_sys;"
        "end new_vrc_structure;"
        "begin hydro; begin water_properties; rho 1025; mwl -5; mudlevel 40; wave_direction 0; current 1 1.5 0 0;" +
        std::string(library ? "water_kinematics_dll ./wkinplug.so 2.0:8.0;" : "") +
        "end water_properties; end hydro; exit;");
}

// The eight numbers of the "esysplug water" line: surface, velocity, acceleration, fourth.
std::vector<double> water_line(const std::string& out) {
    const std::size_t at = out.find("esysplug water ");
    std::vector<double> v;
    if (at == std::string::npos) return v;
    std::istringstream in(out.substr(at + 15, out.find('\n', at) - at - 15));
    for (double x; in >> x;) v.push_back(x);
    return v;
}

struct WaterDir : PlugDir {
    WaterDir() { std::filesystem::create_symlink(WKINPLUG, dir.dir() / "wkinplug.so"); }
};

}  // namespace

// With the library: the surface at (1, 2, -3) at 12.3 s is -5 - a cos(2k - 12.3 w); the
// kinematics at the current time 0.01 s (the system's first update of the step, before the
// hydrodynamic loads set the library's time) are the wave's plus the current; the fourth
// value is the library's pressure 1025 g a e^{kz} cos(kx - wt).
TEST(WaterRun, PluginCallbacks) {
    WaterDir plugs;
    plugs.dir.write("a.vrc", model(true));
    const RunResult r = run_program(plugs.dir, "a.vrc");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<double> v = water_line(r.out);
    ASSERT_EQ(v.size(), 8u) << r.out;

    const double w = 2 * std::numbers::pi / 8, k = w * w / 9.81, a = 1.0;
    const double z = -2.0, x = 2.0, t = 0.01, th = k * x - w * t, e = std::exp(k * z);
    EXPECT_NEAR(v[0], -5.0 - a * std::cos(k * x - w * 12.3), 1e-9);
    const double want[8] = {-4.006029, 0, 2.187777, -0.081471, 0, 0.063987, 0.540179, 8805.43};
    const double exact[8] = {v[0], 0, w * a * e * std::cos(th) + 1.5, -w * a * e * std::sin(th), 0,
                             w * w * a * e * std::sin(th), w * w * a * e * std::cos(th),
                             1025 * 9.81 * a * e * std::cos(th)};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(v[i], exact[i], 1e-8 * std::max(1.0, std::abs(exact[i]))) << i;
        EXPECT_NEAR(v[i], want[i], i == 7 ? 0.01 : 1e-6) << i;
    }
    EXPECT_NE(r.out.find("Water kinematics is loaded, version: wkinplug 1.0"), std::string::npos);
}

// Without the library the surface is the mean water level, the velocity the current alone,
// and the acceleration and fourth value zero; the visualization file's ground is the water.
TEST(WaterRun, NoLibraryAndGround) {
    WaterDir plugs;
    plugs.dir.write("a.vrc", model(false, "visualization ./vis.hdf5; "));
    const RunResult r = run_program(plugs.dir, "a.vrc");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(water_line(r.out), (std::vector<double>{-5, 0, 1.5, 0, 0, 0, 0, 0})) << r.out;

    ardvane::testing::H5Reader h5(plugs.dir.path("vis.hdf5"));
    ASSERT_TRUE(h5.ok());
    std::string ground = h5.attr_text("/", "ground");
    EXPECT_EQ(ground.size(), 256u);
    ground.erase(ground.find_last_not_of(' ') + 1);
    EXPECT_EQ(ground, "water(mean_water_level=-5, mud_level=40)");
}

// A library that cannot be loaded stops the run with code 1 before the first step.
TEST(WaterRun, MissingLibraryStops) {
    WaterDir plugs;
    std::string text = model(true);
    text.replace(text.find("./wkinplug.so"), 13, "./nowhere.dll");
    plugs.dir.write("a.vrc", text);
    const RunResult r = run_program(plugs.dir, "a.vrc");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("*** ERROR *** Water kinematics DLL ./nowhere.dll could not be loaded - error!"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("esysplug run"), std::string::npos);
}
