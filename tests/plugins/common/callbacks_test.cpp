// The program's callbacks as a plug-in reaches them. This test program plays the program: it
// exports get_timestep, get_water_surface and get_water_vel_acc (ENABLE_EXPORTS) and records
// what they receive.
#include <gtest/gtest.h>

#include <array>

#include "plugin_test_support.hpp"
#include "plugins/common/callbacks.hpp"

namespace {

struct HostCalls {
    int timestep = 0, surface = 0, vel_acc = 0;
    double time = 0.0;
    std::array<double, 3> position{};
};
HostCalls host;

}  // namespace

extern "C" {

void get_timestep(double* dt) {
    ++host.timestep;
    *dt = 0.025;
}

void get_water_surface(double* t, double* pos, double* surf) {
    ++host.surface;
    host.time = *t;
    host.position = {pos[0], pos[1], pos[2]};
    *surf = -1.25;
}

void get_water_vel_acc(double* pos, double* vel, double* acc, double* extra) {
    ++host.vel_acc;
    host.position = {pos[0], pos[1], pos[2]};
    for (int i = 0; i < 3; ++i) {
        vel[i] = 1.0 + i;
        acc[i] = 10.0 + i;
    }
    *extra = 7.0;
}

}  // extern "C"

// The program's procedures are the host's types.
static_assert(std::is_same_v<decltype(&get_timestep), ardvane::plugins::get_timestep_fn>);
static_assert(std::is_same_v<decltype(&get_water_surface), ardvane::plugins::get_water_surface_fn>);
static_assert(std::is_same_v<decltype(&get_water_vel_acc), ardvane::plugins::get_water_vel_acc_fn>);

using namespace ardvane::plugins;

class Callbacks : public ::testing::Test {
protected:
    void SetUp() override {
        reset_callback_state();
        host = HostCalls{};
    }
    void TearDown() override { reset_callback_state(); }
};

// A program that exports them answers through them; each name is looked up at its first call
// only, however often it is called.
TEST_F(Callbacks, ForwardedToTheProgramLookedUpOnce) {
    for (int k = 0; k < 3; ++k) {
        double dt = 0.0, surface = 0.0, extra = 0.0, time = 4.5;
        const double pos[3] = {1.0, 2.0, -3.0 - k};
        double vel[3], acc[3];
        ARDVANE2ENVIRONMENT_GET_TIMESTEP(&dt);
        ARDVANE2ENVIRONMENT_GET_WATER_SURFACE(&time, pos, &surface);
        EXPECT_EQ(host.time, 4.5);
        ARDVANE2ENVIRONMENT_GET_WATER_VEL_ACC(&time, pos, vel, acc, &extra);
        EXPECT_EQ(dt, 0.025);
        EXPECT_EQ(surface, -1.25);
        EXPECT_EQ(host.position[2], -3.0 - k);
        EXPECT_EQ(vel[2], 3.0);
        EXPECT_EQ(acc[0], 10.0);
        EXPECT_EQ(extra, 7.0);
    }
    EXPECT_EQ(host.timestep, 3);
    EXPECT_EQ(host.surface, 3);
    EXPECT_EQ(host.vel_acc, 3);
    EXPECT_EQ(callback_state().lookups, 3);
}

// A program without them: zeros, one warning for the missing surface (on standard error, the
// other two say nothing), and no second lookup.
TEST_F(Callbacks, WithoutTheProgramsProceduresZeros) {
    callback_state().find = [](const char*) -> ardvane::platform::proc_address { return nullptr; };
    plugin_test::CapturedConsole console;
    for (int k = 0; k < 4; ++k) {
        double dt = 9.0, surface = 9.0, extra = 9.0, time = 1.0;
        const double pos[3] = {1.0, 2.0, 3.0};
        double vel[3] = {9, 9, 9}, acc[3] = {9, 9, 9};
        ARDVANE2ENVIRONMENT_GET_TIMESTEP(&dt);
        ARDVANE2ENVIRONMENT_GET_WATER_SURFACE(&time, pos, &surface);
        ARDVANE2ENVIRONMENT_GET_WATER_VEL_ACC(&time, pos, vel, acc, &extra);
        EXPECT_EQ(dt, 0.0);
        EXPECT_EQ(surface, 0.0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(vel[i], 0.0);
            EXPECT_EQ(acc[i], 0.0);
        }
        EXPECT_EQ(extra, 0.0);
    }
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "WARNING :: \"get_water_surface\" function not found - no water kinematics is available!");
    EXPECT_EQ(callback_state().lookups, 3);
    EXPECT_EQ(host.timestep + host.surface + host.vel_acc, 0);
}
