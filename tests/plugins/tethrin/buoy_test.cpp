// The buoy: its data lines, start state, matrices, residual against the balance of forces
// at terminal velocity, visual values and stored position.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/tethrin/buoy.hpp"
#include "plugins/tethrin/initcond_file.hpp"

using namespace ardvane;
using namespace ardvane::tethrin;
using plugin_test::InDir;
using plugin_test::ScratchDir;
using Sizes = plugin_test::EsysSizes;

namespace {

std::vector<std::string> buoy_lines(const std::string& switches = "0 0", const std::string& last = "0") {
    return {"1000 100", "3.25 -1.5 -5", "50 2", "0.5", switches, last};
}

buoy_type& init(const std::vector<std::string>& lines, Sizes& s) {
    return plugin_test::init_system(BUOY_INIT, lines, s);
}

// A buoy with its three state arrays, as the program keeps them.
struct Buoy {
    Sizes sizes;
    buoy_type& b;
    double q[3] = {}, qd[3] = {}, qdd[3] = {};
    explicit Buoy(const std::vector<std::string>& lines) : b(init(lines, sizes)) { BUOY_INITCOND(b, q, qd, qdd); }
};

class BuoyTest : public ::testing::Test {
protected:
    ScratchDir dir;
    InDir in{dir.dir()};
    void SetUp() override {
        reset_buoy_state();
        reset_initcond_file_state();
    }
    void TearDown() override { reset_initcond_file_state(); }
};

}  // namespace

// The sizes, the data lines' values and the start state of a buoy without the file.
TEST_F(BuoyTest, InitAndStartFromTheDataLines) {
    Buoy buoy(buoy_lines());
    EXPECT_EQ(buoy.sizes.nr, 0);
    EXPECT_EQ(buoy.sizes.nq, 3);
    EXPECT_EQ(buoy.sizes.nout, 0);
    EXPECT_EQ(buoy.sizes.nvis, 3);
    EXPECT_EQ(buoy.sizes.nvis_header, 1);
    EXPECT_EQ(buoy.q[0], 3.25);
    EXPECT_EQ(buoy.q[1], -1.5);
    EXPECT_EQ(buoy.q[2], -5.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buoy.qd[i] + buoy.qdd[i], 0.0);
    EXPECT_FALSE(std::filesystem::exists(INITCOND_FILE_NAME));
    BUOY_EXIT(buoy.b);  // writing off: no file
    EXPECT_FALSE(std::filesystem::exists(INITCOND_FILE_NAME));
}

// Fewer than six data lines, and a line without its numbers, are refused by init.
TEST_F(BuoyTest, BadDataLinesRefused) {
    Sizes s;
    std::vector<std::string> lines = buoy_lines();
    lines.pop_back();
    EXPECT_THROW(init(lines, s), plugins::plugin_error);
    EXPECT_THROW(init(buoy_lines("1"), s), plugins::plugin_error);        // one switch only
    EXPECT_THROW(init(buoy_lines("1 1", ""), s), plugins::plugin_error);  // line 6 is read, unused
    EXPECT_TRUE(buoy_state().buoys.empty());
}

// M = (1 + Ca) m I and C = c1 I at the first update only (the program keeps them); with m 1000,
// Ca 0.5, w 100, c1 50, c2 2 the residual vanishes at the terminal velocity v of
// 2 v^2 + 50 v = 9.816 * 100, v = (-50 + sqrt(50^2 + 8 * 981.6)) / 4 = 12.937178 m/s, and is
// M a elsewhere than at rest with w = 0.
TEST_F(BuoyTest, MatricesAtFirstUpdateResidualAtTerminalVelocity) {
    Buoy buoy(buoy_lines());
    double M[9], C[9], K[9];
    for (double* m : {M, C, K}) std::fill(m, m + 9, -7.0);
    BUOY_UPDATE(buoy.b, M, C, K);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(M[i + 3 * j], i == j ? 1500.0 : 0.0);
            EXPECT_EQ(C[i + 3 * j], i == j ? 50.0 : 0.0);
            EXPECT_EQ(K[i + 3 * j], 0.0);
        }
    M[0] = 1.0;
    BUOY_UPDATE(buoy.b, M, C, K);
    EXPECT_EQ(M[0], 1.0);

    const double v_t = (-50.0 + std::sqrt(50.0 * 50.0 + 8.0 * 981.6)) / 4.0;
    EXPECT_NEAR(v_t, 12.937178, 1e-6);
    buoy.qd[2] = v_t;
    BUOY_UPDATE(buoy.b, M, C, K);
    double res[3] = {9, 9, 9};
    BUOY_RESIDUAL(buoy.b, buoy.qdd, res);
    EXPECT_EQ(res[0], 0.0);
    EXPECT_NEAR(res[2], 0.0, 1e-10);

    // Velocity along x with the quadratic part: damping -(c1 + c2 |v|) v; acceleration adds M a.
    buoy.qd[0] = 3.0;
    buoy.qd[1] = 4.0;
    buoy.qd[2] = 0.0;
    buoy.qdd[1] = 0.5;
    BUOY_UPDATE(buoy.b, M, C, K);
    BUOY_RESIDUAL(buoy.b, buoy.qdd, res);
    EXPECT_DOUBLE_EQ(res[0], (50.0 + 2.0 * 5.0) * 3.0);
    EXPECT_DOUBLE_EQ(res[1], 1500.0 * 0.5 + (50.0 + 2.0 * 5.0) * 4.0);
    EXPECT_DOUBLE_EQ(res[2], -981.6);
}

TEST_F(BuoyTest, VisualValues) {
    Buoy buoy(buoy_lines());
    double values[3] = {0, 0, 0};
    BUOY_VISUAL(buoy.b, 2, values);
    EXPECT_EQ(values[0], 1.0);
    buoy.q[2] = 8.0;  // read through the kept state array
    BUOY_VISUAL(buoy.b, 1, values);
    EXPECT_EQ(values[0], 3.25);
    EXPECT_EQ(values[2], 8.0);
    BUOY_VISUAL(buoy.b, -1, values);  // drawing: nothing to draw for a buoy
    EXPECT_EQ(values[2], 8.0);
}

// Two buoys with both switches on: each writes its final position at exit, in the order of
// the systems, and the next run starts each from its own; a buoy that only reads starts from
// the stored position again and leaves the file alone.
TEST_F(BuoyTest, PositionsKeptFromRunToRun) {
    {
        Buoy first(buoy_lines("0 1")), second(buoy_lines("0 1"));
        first.q[2] = 11.0;
        second.q[2] = 22.0;
        BUOY_EXIT(first.b);
        BUOY_EXIT(second.b);
    }
    const std::string stored = plugin_test::file_text(dir.path(INITCOND_FILE_NAME));
    for (int run = 0; run < 2; ++run) {
        reset_initcond_file_state();
        Buoy first(buoy_lines("1 0")), second(buoy_lines("1 0"));
        EXPECT_EQ(first.q[0], 3.25);
        EXPECT_EQ(first.q[2], 11.0);
        EXPECT_EQ(second.q[2], 22.0);
        EXPECT_EQ(second.qd[2], 0.0);
        BUOY_EXIT(first.b);
    }
    EXPECT_EQ(plugin_test::file_text(dir.path(INITCOND_FILE_NAME)), stored);
}
