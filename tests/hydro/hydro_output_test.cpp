// Hydro output sensors: the sensor lines and their records, the nearest section, the channel
// texts, channels that cannot be evaluated, and through the program an Airy wave on a fixed
// cylinder against the closed-form wave kinematics and Morison loads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "hydro/hydro.hpp"
#include "sim/output_support.hpp"
#include "validation/validation_support.hpp"

using namespace ardvane;
using namespace ardvane::hydro;

namespace {

// Sensors of one block whose channels are collected in its exchange vector.
class HydroSensors : public ::testing::Test {
protected:
    void SetUp() override {
        reset_hydro_state();
        core::reset_output_lists();
        block_.DATA_FORMAT = "ardvane_dll";
    }
    void TearDown() override { reset_hydro_state(); }
    void add(const std::string& line) { ardvane::testing::add_sensor(block_, line); }
    // Evaluates the block once; the channels in channel-number order.
    const std::vector<core::channel_type>& evaluate() {
        core::UPDATE_OUTPUT_NUMBERS(block_);
        block_.OV.assign(static_cast<std::size_t>(block_.NCHANNEL), core::channel_type{});
        HYDRO_CALC_OUTPUT(core::output_mode::first, block_, true);
        return block_.OV;
    }
    // A model of `n` elements on main body `name`, each with sections at 0, 10 and 20 along it;
    // section axes turned a quarter about z from global (section x = global y).
    static void model(int n, const std::string& name = "monopile") {
        auto& m = hydro_state().HYDRO_OBJECT;
        m = std::make_unique<hydro_type>();
        for (int e = 0; e < n; ++e) {
            hydro_element_type& elem = m->ELM.emplace_back();
            elem.mbdy_name = name;
            elem.SEC.assign(3, hydro_section_type{});
            elem.SECLINKS.assign(3, loadlink::seclink_type{});
            for (int k = 0; k < 3; ++k) {
                elem.SECLINKS[k].ZSEC = 10.0 * k;
                elem.SECLINKS[k].TSEC << 0, -1, 0, 1, 0, 0, 0, 0, 1;
            }
        }
    }
    static void expect_empty(const core::channel_type& ch, const char* unit = "") {
        EXPECT_EQ(ch.NAME, "empty");
        EXPECT_EQ(ch.DESCRIPTION, "empty");
        EXPECT_EQ(ch.UNIT, unit);
        EXPECT_EQ(ch.VALUE, 0.0);
    }
    core::output_type block_;
    ardvane::testing::CapturedMessages messages_;
};

}  // namespace

// Sections at 0, 10 and 20: the nearest by position, halves to the higher number, clamped to
// the first and the last.
TEST_F(HydroSensors, NearestSection) {
    model(1);
    const hydro_element_type& e = hydro_state().HYDRO_OBJECT->ELM.front();
    const struct {
        double radius;
        int section;
    } cases[] = {{4.9, 1}, {5.0, 2}, {15.0, 3}, {-3.0, 1}, {25.0, 3}, {0.0, 1}, {20.0, 3}, {14.9, 2}};
    for (const auto& c : cases) EXPECT_EQ(GETNEARESTSECNUMBER_HY(e, c.radius), c.section) << c.radius;
    EXPECT_EQ(GETNEARESTSECNUMBER_HY(hydro_element_type{}, 1.0), 0);
}

// Names, units and descriptions of each kind; numbers in F7.2, asterisks when too wide.
TEST_F(HydroSensors, ChannelTexts) {
    model(1);
    add("hydro fm 1 5 1");
    add("hydro fd 1 10 2");
    add("hydro fd 1 10000 1");
    add("hydro water_surface 3 4");
    add("hydro water_vel_acc 1 -2 10000");
    const auto& ch = evaluate();
    ASSERT_EQ(ch.size(), 16u);
    const char* comp[] = {"Fx", "Fy", "Fz"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ch[k].NAME, std::string("Hydro Fm gl.coo.,") + comp[k]);
        EXPECT_EQ(ch[k].UNIT, "kN/m");
        EXPECT_EQ(ch[k].DESCRIPTION, std::string("Hydro Fm force/m monopile ") + comp[k] + ", gl.coo, at radius    5.00");
        EXPECT_EQ(ch[3 + k].NAME, std::string("Hydro Fd sec.coo.,") + comp[k]);
    }
    EXPECT_EQ(ch[4].DESCRIPTION, "Hydro Fd force/m monopile Fy, l.sec coo, at radius   10.00");
    EXPECT_EQ(ch[6].DESCRIPTION, "Hydro Fd force/m monopile Fx, gl.coo, at radius *******");
    EXPECT_EQ(ch[9].NAME, "Water surf.");
    EXPECT_EQ(ch[9].UNIT, "m");
    EXPECT_EQ(ch[9].DESCRIPTION, "Water surface gl. coo, at gl. coo, x,y=   3.00,   4.00");
    const char* names[] = {"W_vel_x", "W_vel_y", "W_vel_z", "W_acc_x", "W_acc_y", "W_acc_z"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(ch[10 + k].NAME, names[k]);
        EXPECT_EQ(ch[10 + k].UNIT, k < 3 ? "m/s" : "m/s^2");
    }
    EXPECT_EQ(ch[10].DESCRIPTION, "Water vel., x-dir, at gl. coo, x,y,z=   1.00,  -2.00,*******");
    EXPECT_EQ(ch[15].DESCRIPTION, "Water acc., z-dir, at gl. coo, x,y,z=   1.00,  -2.00,*******");
}

// The loads of the chosen section in kN/m, in section components or turned to global ones.
TEST_F(HydroSensors, LoadsOfTheNearestSection) {
    model(2);
    hydro_element_type& e = hydro_state().HYDRO_OBJECT->ELM[1];
    e.SEC[1].fm = Vec3(1000, 2000, 0);
    e.SEC[1].fd = Vec3(-500, 0, 0);
    add("hydro fm 2 9 2");
    add("hydro fm 2 9 1");
    add("hydro fd 2 11 1");
    const auto& ch = evaluate();
    ASSERT_EQ(ch.size(), 9u);
    const double want[9] = {1, 2, 0, -2, 1, 0, 0, -0.5, 0};  // global = TSEC f, section x along global y
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(ch[k].VALUE, want[k], 1e-15) << k;
}

// `only n` writes channel n of the line alone; a bad or missing `only` number, a missing number
// or an unknown kind neglect the line and leave no records behind.
TEST_F(HydroSensors, OnlyAndNeglectedLines) {
    model(1);
    add("hydro water_vel_acc 0 0 10 only 4");
    ASSERT_EQ(block_.NSENSOR(), 6);
    const auto& ch = evaluate();
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0].NAME, "W_acc_x");

    for (const char* line : {"hydro water_vel_acc 0 0 10 only 7", "hydro water_vel_acc 0 0 10 only",
                             "hydro fm 1 5", "hydro fd 1 x 1", "hydro fm 1 5 1 only 0", "hydro water_surface 3",
                             "hydro water_speed 1 2 3"}) {
        SCOPED_TRACE(line);
        messages_.lines.clear();
        add(line);
        EXPECT_EQ(block_.NSENSOR(), 6);
        EXPECT_EQ(messages_.count("Output sensor neglected"), 1);
        EXPECT_EQ(messages_.count("*** ERROR *** Error in command line 7 Masterfile name: model.vrc"), 1);
    }
    add("hydro fd 1 5 2 only 3");
    EXPECT_EQ(block_.NSENSOR(), 9);
    EXPECT_EQ(evaluate().size(), 2u);
}

// Channels that cannot be evaluated are "empty" zeros: no hydro block, an element number out of
// range. An unknown coordinate code is reported at every output, channel by channel.
TEST_F(HydroSensors, ChannelsThatCannotBeEvaluated) {
    add("hydro water_surface 0 0");
    add("hydro water_vel_acc 0 0 5");
    add("hydro fd 1 0 1");
    {
        const auto& ch = evaluate();
        ASSERT_EQ(ch.size(), 10u);
        for (const auto& c : ch) expect_empty(c);
    }

    reset_hydro_state();
    core::reset_output_lists();
    block_ = core::output_type{};
    block_.DATA_FORMAT = "ardvane_dll";
    model(2);
    hydro_state().HYDRO_OBJECT->ELM[0].SEC[0].fm = Vec3(1000, 1000, 0);
    add("hydro fm 3 0 1");
    add("hydro fm 0 0 1");
    add("hydro fm 1 0 3");
    for (int step = 0; step < 2; ++step) {
        const auto& ch = evaluate();
        ASSERT_EQ(ch.size(), 9u);
        for (int k = 0; k < 6; ++k) expect_empty(ch[k]);
        for (int k = 6; k < 9; ++k) expect_empty(ch[k], "kN/m");
    }
    EXPECT_EQ(messages_.count("*** ERROR *** Error in coordinates system, output hydro Fm"), 6);
}

// tests/models/hydro_output/cylinder.vrc: the test library's Airy wave (H 2 m, T 8 s, deep
// water, crests along global y) on a fixed vertical cylinder of D 1 m from 5 to 15 m below the
// mean water level at the origin. At the origin the surface is -a cos wt (global z down), and
// 5 m deep the water moves with u = a w e^(-5k) (0, cos wt, sin wt), k = w^2/g, and accelerates
// with a w^2 e^(-5k) (0, -sin wt, cos wt). The section at the top takes
//   Fm = rho (Afk + Ca Aref) a_y = 1025 (pi/4 + pi/4) a_y,   Fd = 1/2 rho Cd D u_y |u_y| = 615 u_y |u_y|
// along global y, nothing along x and z.
TEST(HydroSensorsRun, AiryWaveOnAFixedCylinder) {
    const double w = 2.0 * std::numbers::pi / 8.0, k = w * w / 9.81, decay = std::exp(-5.0 * k);
    const double speed = w * decay, fm = 1025.0 * std::numbers::pi / 2.0 * w * w * decay / 1000.0;
    ASSERT_NEAR(speed, 0.573520, 1e-6);
    ASSERT_NEAR(fm, 0.725240, 1e-6);
    validation::ModelRun run("hydro_output");
    std::filesystem::create_symlink(WKINPLUG, run.dir() / "wkinplug.so");
    const validation::ResultFile r = run.run_and_read("cylinder.vrc", "res/cylinder");
    ASSERT_EQ(r.nchannels, 14);
    const auto t = r.column(1);
    ASSERT_EQ(t.size(), 80u);
    const auto ch = [&](int c, std::size_t row) { return r.rows[row][static_cast<std::size_t>(c - 1)]; };
    EXPECT_EQ(r.channels[1].name, "Water surf.");
    EXPECT_EQ(r.channels[7].name, "W_acc_z");
    EXPECT_EQ(r.channels[8].name, "Hydro Fm gl.coo.,Fx");
    EXPECT_EQ(r.channels[11].name, "Hydro Fd gl.coo.,Fx");
    int checked = 0;
    for (std::size_t row = 0; row < t.size(); ++row) {
        if (std::abs(t[row] - std::round(t[row])) > 1e-6) continue;
        SCOPED_TRACE(::testing::Message() << "t = " << t[row]);
        ++checked;
        const double c = std::cos(w * t[row]), s = std::sin(w * t[row]);
        const double u = speed * c;
        const double want[14] = {t[row], -c, 0.0, u, speed * s, 0.0, -speed * w * s, speed * w * c,
                                 0.0, -fm * s, 0.0, 0.0, 0.615 * u * std::abs(u), 0.0};
        const double scale[14] = {1, 1, 1, speed, speed, speed * w, speed * w, speed * w, fm, fm, fm,
                                  0.615 * speed * speed, 0.615 * speed * speed, 0.615 * speed * speed};
        for (int j = 2; j <= 14; ++j) EXPECT_NEAR(ch(j, row), want[j - 1], 2e-4 * scale[j - 1]) << "channel " << j;
    }
    EXPECT_EQ(checked, 8);
}
