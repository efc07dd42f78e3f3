// The water model: wave frame, current profiles, the water-kinematics library binding and
// the `hydro` block reader with its `water_properties` sub-block.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/stop.hpp"
#include "hydro/hydro.hpp"
#include "platform/dynlib.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;
using ardvane::testing::one_per_line;

namespace {

constexpr double kPi = std::numbers::pi;

// Read-back procedures of the test library (its state is shared by every test of the program).
struct WkinPlug {
    platform::dll_handle lib = platform::LOADDLL(WKINPLUG);
    template <class F>
    F get(const char* name) const { return platform::load_procedure<F>(lib, name); }
    std::string init_text() const { return get<const char* (*)()>("wkinplug_init_text")(); }
    int init_len() const { return get<int (*)()>("wkinplug_init_len")(); }
    double init_value(int i) const { return get<double (*)(int)>("wkinplug_init_value")(i); }
    int calls(int i) const { return get<int (*)(int)>("wkinplug_calls")(i); }  // init, time, elevation, kinematics
    double time() const { return get<double (*)()>("wkinplug_time")(); }
    void set_offset(double v) const { get<void (*)(double)>("wkinplug_set_offset")(v); }
};

hydro::water_type still_water(double mwl, double mudlevel, double theta_deg = 0.0) {
    hydro::water_type w;
    w.mwl = mwl;
    w.mudlevel = mudlevel;
    w.wave_direction = theta_deg * kPi / 180.0;
    return w;
}

void with_current(hydro::water_type& w, int profile, double U0, double alpha, double phi_deg) {
    w.current_profile = profile;
    w.current_speed = U0;
    w.current_exponent = alpha;
    w.current_direction = phi_deg * kPi / 180.0;
}

void expect_vec(const Vec3& got, const Vec3& want, double tol) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i + 1;
}

// Reads one hydro block given as the lines after its begin line; returns the first command
// after the block.
std::string read_hydro_block(const ScratchDir& dir, const std::string& lines) {
    OpenCommandFile cf(dir.write("hydro.vrc", one_per_line(lines + " next_command ;") + "exit ;\n"));
    hydro::HYDROLOAD_INPUT(cf.mf);
    return cf.next().word[1];
}

struct WaterTest : ::testing::Test {
    void SetUp() override {
        hydro::reset_hydro_state();
        core::reset_global_vars();
        core::global_vars().GLOBAL_DELTAT = 0.01;
    }
};

}  // namespace

// The wave frame's axes: rows (-sin t, cos t, 0), (cos t, sin t, 0), (0, 0, -1), its own
// transpose; a wave-frame current along x leaves the frame as global (-sin t, cos t, 0).
TEST_F(WaterTest, WaveFrame) {
    const double s = std::sin(kPi / 6), c = std::cos(kPi / 6);
    const struct {
        double theta;
        Mat3 rows;
    } cases[] = {
        {90.0, (Mat3() << -1, 0, 0, 0, 1, 0, 0, 0, -1).finished()},
        {30.0, (Mat3() << -s, c, 0, c, s, 0, 0, 0, -1).finished()},
        {0.0, (Mat3() << 0, 1, 0, 1, 0, 0, 0, 0, -1).finished()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.theta);
        hydro::water_type w = still_water(-2.0, 40.0, k.theta);
        with_current(w, 1, 1.0, 0.0, 0.0);
        hydro::WATER_INIT(w, 10.0);
        EXPECT_LT((w.wave_to_global - k.rows).cwiseAbs().maxCoeff(), 1e-12);
        EXPECT_LT((w.global_to_wave - k.rows.transpose()).cwiseAbs().maxCoeff(), 1e-12);
        Vec3 vel, acc;
        double pres = 0.0;
        hydro::GET_WATER_VEL_ACC(Vec3(0, 0, 5), w, vel, acc, pres);
        expect_vec(vel, k.rows.col(0), 1e-12);
    }
    EXPECT_NEAR(0.866025, c, 1e-6);
}

// Without a library: the current alone between the sea bed and the mean water level (both
// included), no acceleration, the surface at mwl and the pressure untouched.
TEST_F(WaterTest, ConstantCurrentWithoutLibrary) {
    hydro::water_type w = still_water(-2.0, 40.0, 30.0);
    with_current(w, 1, 1.5, 0.0, 0.0);
    hydro::WATER_INIT(w, 10.0);
    const Vec3 flow(-1.5 * 0.5, 1.5 * std::sqrt(3.0) / 2, 0.0);  // (-0.75, 1.299038, 0)
    const struct {
        Vec3 pos;
        Vec3 vel;
    } cases[] = {
        {{0, 0, 5}, flow},              // 7 m below the surface
        {{0, 0, -2}, flow},             // on the surface
        {{0, 0, 40}, flow},             // on the sea bed
        {{0, 0, -5}, Vec3::Zero()},     // in the air
        {{0, 0, 45}, Vec3::Zero()},     // in the ground
        {{0, 0, 40 + 1e-9}, Vec3::Zero()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pos.z());
        Vec3 vel = Vec3::Constant(9), acc = Vec3::Constant(9);
        double pres = 123.0;
        hydro::GET_WATER_VEL_ACC(k.pos, w, vel, acc, pres);
        expect_vec(vel, k.vel, 1e-12);
        expect_vec(acc, Vec3::Zero(), 0.0);
        EXPECT_EQ(pres, 123.0);
        EXPECT_EQ(hydro::GET_WATER_SURFACE(k.pos, w), -2.0);
    }
    EXPECT_NEAR(flow.y(), 1.299038, 1e-6);

    // Direction 90 at wave direction 0: (0, -U0, 0) in the wave frame, (-U0, 0, 0) global.
    hydro::water_type w2 = still_water(-2.0, 40.0, 0.0);
    with_current(w2, 1, 1.5, 0.0, 90.0);
    hydro::WATER_INIT(w2, 10.0);
    Vec3 vel, acc;
    double pres = 0.0;
    hydro::GET_WATER_VEL_ACC(Vec3(3, 4, 5), w2, vel, acc, pres);
    expect_vec(vel, Vec3(-1.5, 0, 0), 1e-12);

    // Profiles 0 and 3: no current.
    for (int profile : {0, 3}) {
        with_current(w2, profile, 1.5, 0.0, 90.0);
        hydro::GET_WATER_VEL_ACC(Vec3(3, 4, 5), w2, vel, acc, pres);
        expect_vec(vel, Vec3::Zero(), 0.0);
    }
}

// Power law U = U0 r^alpha, r the height above the sea bed over the depth: at half depth
// 0.5^(1/7) = 0.905724 and 0.5^0.5 = 0.707107; nothing at the bed; and no current at all
// (no division by zero) when the sea bed lies at the mean water level.
TEST_F(WaterTest, PowerLawCurrent) {
    const struct {
        double alpha, ratio;
    } cases[] = {{1.0 / 7.0, 0.905724}, {0.5, 0.707107}};
    for (const auto& k : cases) {
        hydro::water_type w = still_water(-2.0, 38.0);  // depth 40
        with_current(w, 2, 2.0, k.alpha, 0.0);
        hydro::WATER_INIT(w, 10.0);
        Vec3 vel, acc;
        double pres = 0.0;
        hydro::GET_WATER_VEL_ACC(Vec3(0, 0, 18), w, vel, acc, pres);
        EXPECT_NEAR(vel.norm() / 2.0, std::pow(0.5, k.alpha), 1e-12);
        EXPECT_NEAR(vel.norm() / 2.0, k.ratio, 1e-6);
        hydro::GET_WATER_VEL_ACC(Vec3(0, 0, 38), w, vel, acc, pres);
        EXPECT_EQ(vel.norm(), 0.0);
    }
    hydro::water_type flat = still_water(-2.0, -2.0);
    with_current(flat, 2, 2.0, 0.5, 0.0);
    CapturedMessages m;
    hydro::WATER_INIT(flat, 10.0);
    EXPECT_TRUE(m.has("*** WARNING *** In hydroload: the sea bed"));
    Vec3 vel, acc;
    double pres = 0.0;
    hydro::GET_WATER_VEL_ACC(Vec3(0, 0, -2), flat, vel, acc, pres);
    EXPECT_TRUE(vel.allFinite());
    EXPECT_EQ(vel.norm(), 0.0);
}

// The test library's Airy wave (H 2, T 8, k = w^2/g) through the water model at t = 1 s with
// mwl -2 and wave direction 0 (wave x = global y, wave z = -global z).
TEST_F(WaterTest, LibraryWaves) {
    const WkinPlug plug;
    hydro::water_type w = still_water(-2.0, 40.0);
    w.WKIN_DLL = std::make_unique<hydro::wkin_dll_type>();
    w.WKIN_DLL->dll_name = WKINPLUG;
    w.WKIN_DLL->init_text = "2.0:8.0";
    hydro::WATER_INIT(w, 100.0);
    hydro::WATER_SETNEWTIME(w, 1.0);
    EXPECT_EQ(plug.time(), 1.0);

    const double om = 2 * kPi / 8, k = om * om / 9.81, a = 1.0;
    EXPECT_NEAR(hydro::GET_WATER_SURFACE(Vec3(0, 3, 0), w), -2.0 - a * std::cos(3 * k - om), 1e-9);
    EXPECT_NEAR(hydro::GET_WATER_SURFACE(Vec3(0, 3, 0), w), -2.827161, 1e-6);

    // (0, 3, 5): wave point (3, 0, -7) from the mean water level.
    const double e = std::exp(-7 * k), th = 3 * k - om;
    Vec3 vel, acc;
    double pres = 0.0;
    hydro::GET_WATER_VEL_ACC(Vec3(0, 3, 5), w, vel, acc, pres);
    expect_vec(vel, Vec3(0, om * a * e * std::cos(th), -om * a * e * std::sin(th)), 1e-9);
    expect_vec(acc, Vec3(0, om * om * a * e * std::sin(th), om * om * a * e * std::cos(th)), 1e-9);
    expect_vec(vel, Vec3(0, 0.418333, 0.284211), 1e-6);
    expect_vec(acc, Vec3(0, -0.223219, 0.328558), 1e-6);
    EXPECT_NEAR(pres, 1025 * 9.81 * a * e * std::cos(th), 1e-6);

    // Above the crest the library still answers, the current does not.
    with_current(w, 1, 1.0, 0.0, 0.0);
    hydro::GET_WATER_VEL_ACC(Vec3(0, 3, -3), w, vel, acc, pres);
    EXPECT_NEAR(vel.y(), om * a * std::exp(k) * std::cos(th), 1e-9);
}

// "init" gets the text without trailing blanks and its length by value, a zero, the stop
// time and the time step; a blank text arrives with length 0; a library without "version"
// binds with a note.
TEST_F(WaterTest, LibraryInitArguments) {
    const WkinPlug plug;
    const struct {
        const char* library;
        const char* text;
        int len;
        bool version;
    } cases[] = {{WKINPLUG, "2.0:8.0", 7, true}, {WKINPLUG, "", 0, true}, {WKINPLUG_NOVER, "1:5", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        hydro::water_type w = still_water(-2.0, 40.0);
        w.WKIN_DLL = std::make_unique<hydro::wkin_dll_type>();
        w.WKIN_DLL->dll_name = c.library;
        w.WKIN_DLL->init_text = c.text;
        CapturedMessages m;
        hydro::WATER_INIT(w, 600.0);
        EXPECT_EQ(m.has("Water kinematics is loaded, version: wkinplug 1.0"), c.version);
        EXPECT_EQ(m.has("*** INFO *** In water kinematics. The DLL subroutineversion could not be loaded - error!"),
                  !c.version);
        if (std::string(c.library) == WKINPLUG) {
            EXPECT_EQ(plug.init_len(), c.len);
            EXPECT_EQ(plug.init_text(), c.text);
            EXPECT_EQ(plug.init_value(0), 0.0);
            EXPECT_EQ(plug.init_value(1), 600.0);
            EXPECT_EQ(plug.init_value(2), 0.01);
        }
        EXPECT_TRUE(hydro::WKIN_DLL_BOUND(*w.WKIN_DLL));
    }
}

// A library that does not load, or that lacks "get_kinematics", stops the run with code 1.
TEST_F(WaterTest, LibraryFailuresStop) {
    const struct {
        const char* library;
        const char* message;
    } cases[] = {
        {WKINPLUG_NOKIN, "*** ERROR *** In water kinematics. The DLL subroutineget_kinematics could not be loaded - error!"},
        {"./no_such_library.dll", "*** ERROR *** Water kinematics DLL ./no_such_library.dll could not be loaded - error!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        hydro::water_type w = still_water(-2.0, 40.0);
        w.WKIN_DLL = std::make_unique<hydro::wkin_dll_type>();
        w.WKIN_DLL->dll_name = c.library;
        CapturedMessages m;
        try {
            hydro::WATER_INIT(w, 10.0);
            ADD_FAILURE() << "the run went on";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
        }
        EXPECT_TRUE(m.has(c.message));
        EXPECT_FALSE(hydro::WKIN_DLL_BOUND(*w.WKIN_DLL));
        // A query before binding sees still water and calls nothing.
        EXPECT_EQ(hydro::GET_WATER_SURFACE(Vec3(0, 0, 0), w), -2.0);
    }
}

// The block: water properties with every command; a library name written without quotes
// reaches the loader in lower case; the block's own end closes it.
TEST_F(WaterTest, ReaderAllCommands) {
    ScratchDir dir;
    std::filesystem::create_symlink(WKINPLUG, dir.dir() / "wkinplug.so");
    InDir in(dir.dir());
    CapturedMessages m;
    const std::string next = read_hydro_block(
        dir, "begin water_properties; rho 1025; gravity 9.80665; mwl -20; mudlevel 30; wave_direction 90;"
             "current 2 1.5 0.14 45; water_kinematics_dll ./WKINPLUG.SO 2.0:8.0; end water_properties; end hydro;");
    EXPECT_EQ(next, "next_command");
    EXPECT_TRUE(m.has("Hydroload water properties commands read with succes"));
    EXPECT_TRUE(m.has("Hydrodynamic commands read with succes"));
    const hydro::water_type& w = hydro::hydro_state().HYDRO_OBJECT->WATER;
    EXPECT_EQ(w.rho, 1025.0);
    EXPECT_EQ(w.gravity, 9.80665);
    EXPECT_EQ(w.mwl, -20.0);
    EXPECT_EQ(w.mudlevel, 30.0);
    EXPECT_DOUBLE_EQ(w.wave_direction, kPi / 2);
    EXPECT_EQ(w.current_profile, 2);
    EXPECT_EQ(w.current_speed, 1.5);
    EXPECT_EQ(w.current_exponent, 0.14);
    EXPECT_DOUBLE_EQ(w.current_direction, kPi / 4);
    ASSERT_TRUE(w.WKIN_DLL);
    EXPECT_EQ(w.WKIN_DLL->dll_name, "./wkinplug.so");
    EXPECT_EQ(w.WKIN_DLL->init_text, "2.0:8.0");
    hydro::HYDROLOAD_INIT(10.0);
    EXPECT_TRUE(hydro::WKIN_DLL_BOUND(*w.WKIN_DLL));
}

// Reader messages and recovery: after each case a complete sub-block and the block's end
// are read in step.
TEST_F(WaterTest, ReaderErrorsAndRecovery) {
    const struct {
        const char* lines;
        const char* message;  // expected
        int successes;        // sub-blocks that report success, the trailing one included
    } cases[] = {
        {"begin water_properties; rho 1025; end water_properties;",
         "*** ERROR *** Not all needed hydroload water properties commands present - error", 1},
        {"begin water_properties; rho 1025; mwl 1; end water_properties;",
         "In hydroload: MWL is greater than zero!, please check input", 2},
        {"begin water_properties; rho abc; mwl -2; mudlevel 7; end water_properties;",
         "*** ERROR *** Error reading parameters in command line: rho abc", 1},
        {"begin water_properties; rho 1025; mwl -3; colour blue; end water_properties;",
         "*** ERROR *** Error in command line", 2},
        {"begin hydro_elements; mbdy_name tower; begin nested; end nested; end hydro_elements;",
         "Error in command line", 1},
        {"colour blue;", "*** ERROR *** Error in command line", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        hydro::reset_hydro_state();
        ScratchDir dir;
        CapturedMessages m;
        const std::string next = read_hydro_block(
            dir, std::string(c.lines) + "begin water_properties; rho 1000; mwl -1; gravity 9.5; end water_properties; end hydro;");
        EXPECT_EQ(next, "next_command");
        EXPECT_TRUE(m.has(c.message));
        EXPECT_EQ(m.count("Hydroload water properties commands read with succes"), c.successes);
        EXPECT_EQ(m.count("Hydrodynamic commands read with succes"), 1);
        EXPECT_EQ(hydro::hydro_state().HYDRO_OBJECT->WATER.gravity, 9.5);
        // Lines after a bad number in a sub-block are not read as its values.
        EXPECT_EQ(hydro::hydro_state().HYDRO_OBJECT->WATER.mudlevel, 0.0);
    }
}

// Two blocks, two sub-blocks: each overwrites only what it names.
TEST_F(WaterTest, LaterSubBlocksOverwriteWhatTheyName) {
    ScratchDir dir;
    read_hydro_block(dir, "begin water_properties; rho 1025; mwl -5; mudlevel 40; current 1 2 0 10; end water_properties; end hydro;");
    read_hydro_block(dir, "begin water_properties; rho 1010; mwl -6; end water_properties; end hydro;");
    const hydro::water_type& w = hydro::hydro_state().HYDRO_OBJECT->WATER;
    EXPECT_EQ(w.rho, 1010.0);
    EXPECT_EQ(w.mwl, -6.0);
    EXPECT_EQ(w.mudlevel, 40.0);
    EXPECT_EQ(w.current_profile, 1);
    EXPECT_EQ(w.current_speed, 2.0);
    EXPECT_EQ(w.gravity, static_cast<double>(9.81f));
}
