/*
 * Declares wind sensors from output lines, evaluates the block once and checks the channels'
 * values, names, units, descriptions and messages. The wind must be set up and initialised before
 * evaluation, and channels follow the order in which the sensors were added. Sensor lists, wind
 * state and the source of the rotor frame are shared between tests, so the fixture resets or
 * restores them around each one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "sim/output_support.hpp"
#include "wind/wind_fixture.hpp"
#include "wind/wind_output.hpp"

using namespace ardvane;
using namespace ardvane::wind;
using ardvane::testing::WindTest;

namespace {
constexpr double deg = 3.141592653589793 / 180.0;
}

// Sensors of one block whose channels are collected in its exchange vector.
class WindSensors : public WindTest {
protected:
    void SetUp() override {
        WindTest::SetUp();
        reset_wind_output_state();
        core::reset_output_lists();
        block_.DATA_FORMAT = "ardvane_dll";
        saved_source_ = rotor_frame_source();
        // Tests start without a rotor; one that needs a hub frame installs its own source, and
        // TearDown puts the saved one back.
        set_rotor_frame_source(nullptr);
    }
    void TearDown() override {
        set_rotor_frame_source(saved_source_);
        reset_wind_output_state();
        WindTest::TearDown();
    }
    void add(const std::string& line) { ardvane::testing::add_sensor(block_, line); }
    // Evaluates the block once; the channels in channel-number order.
    const std::vector<core::channel_type>& evaluate() {
        // The numbering has to come first, because it sets NCHANNEL, which sizes the vector on the
        // next line. Assigning fresh channels also removes the values of an earlier evaluation.
        // The returned reference is to the block's own vector, so the next call overwrites what it
        // shows.
        core::UPDATE_OUTPUT_NUMBERS(block_);
        block_.OV.assign(static_cast<std::size_t>(block_.NCHANNEL), core::channel_type{});
        WIND_CALC_OUTPUT(core::output_mode::first, block_, true);
        return block_.OV;
    }
    // A mean wind of 10 m/s turned by the first wind-frame angle.
    void wind_along(double first_angle_deg) {
        mean_wind(10.0, SHEAR_CONSTANT, 0.0);
        // Set before init(), as are the mean wind values.
        wind().windfield_rotations = Vec3(first_angle_deg * deg, 0, 0);
        init();
    }
    core::output_type block_;
    rotor_frame_fn saved_source_ = nullptr;
};

TEST_F(WindSensors, FreeWindInGlobalCoordinatesWithItsTexts) {
    wind_along(0);
    add("wind free_wind 1 0 0 -90 # hub height");
    add("wind free_wind_shadow 1 5 0 -90");
    const auto& ch = evaluate();
    // Two sensors with three components each: the free wind fills channels 0 to 2 and the shadowed
    // wind 3 to 5.
    ASSERT_EQ(ch.size(), 6u);
    const char* comp[] = {"Vx", "Vy", "Vz"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ch[k].NAME, std::string("WSP gl. coo.,") + comp[k]);
        EXPECT_EQ(ch[k].UNIT, "m/s");
        // Each coordinate is printed seven characters wide with two decimals, so the run of blanks
        // is part of the expected text.
        EXPECT_EQ(ch[k].DESCRIPTION,
                  std::string("Free wind speed ") + comp[k] + ", gl. coo, of gl. pos    0.00,   0.00, -90.00 " +
                      block_.SENSOR[0].LABEL);
        // One line makes one SENSOR entry per channel, and each entry carries the text after the
        // `#`.
        EXPECT_NE(block_.SENSOR[static_cast<std::size_t>(k)].LABEL.find("hub height"), std::string::npos);
        EXPECT_NEAR(ch[k].VALUE, k == 1 ? 10.0 : 0.0, 1e-12);
        // Without a tower-shadow model the shadowed wind is the free wind.
        EXPECT_NEAR(ch[3 + k].VALUE, ch[k].VALUE, 1e-12);
    }
    EXPECT_EQ(messages.count("*** ERROR"), 0);
}

TEST_F(WindSensors, HorizontalSpeedAndDirection) {
    struct Case {
        double angle;  // first wind-frame angle [deg]
        double direction;
    };
    for (const Case& c : {Case{0, 0}, Case{-90, -90}, Case{90, 90}, Case{30, 30}}) {
        reset_wind_output_state();
        core::reset_output_lists();
        // A fresh block drops the sensor of the previous case; otherwise the channel count would
        // grow past two. It also loses the data format, which is why that is set again.
        block_ = core::output_type{};
        block_.DATA_FORMAT = "ardvane_dll";
        reset_wind_state();
        wind_along(c.angle);
        add("wind free_wind_hor 1 0 0 -90");
        const auto& ch = evaluate();
        ASSERT_EQ(ch.size(), 2u);
        EXPECT_NEAR(ch[0].VALUE, 10.0, 1e-9) << c.angle;
        // The direction equals the first wind-frame angle, sign included, in degrees and not
        // wrapped to 0 to 360: -90 stays -90.
        EXPECT_NEAR(ch[1].VALUE, c.direction, 1e-9) << c.angle;
        EXPECT_EQ(ch[0].NAME, "WSP gl. coo.,Abs_vhor");
        EXPECT_EQ(ch[1].NAME, "WSP gl. coo.,Vdir_hor");
        EXPECT_EQ(ch[1].UNIT, "deg");
    }
}

TEST_F(WindSensors, RotorCoordinatesUseTheFirstRotorsHubFrame) {
    wind_along(0);
    add("wind free_wind 2 0 0 -90");
    add("wind free_wind_hor 2 0 0 -90");
    // Without rotors: global components, one message per channel at every output step.
    for (int step = 0; step < 2; ++step) {
        const auto& ch = evaluate();
        EXPECT_NEAR(ch[1].VALUE, 10.0, 1e-12);
        EXPECT_EQ(ch[0].NAME, "WSP nonr. rot coo.,Vx");
        EXPECT_EQ(ch[3].NAME, "WSP nonr. rot coo.,Abs_vhor");
        EXPECT_EQ(ch[0].DESCRIPTION.rfind("Free wind speed Vx, nonr. rotor coo, of gl. pos ", 0), 0u);
    }
    // Two steps times three channels give 6; the horizontal sensor has two channels and so gives
    // 4.
    EXPECT_EQ(messages.count("*** ERROR *** Rotor coordinates requested in free_wind output, but rotor not defined"), 6);
    EXPECT_EQ(messages.count("free_wind_hor output, but rotor not defined"), 4);

    // A rotor whose hub axes are global (z, x, y): v_hub = M w with the axes as rows.
    set_rotor_frame_source([](Mat3& M) {
        // With w = (0, 10, 0) the rows give 0, 0 and 10: all of the wind falls on the third hub
        // axis, which is global y.
        M << 0, 0, 1, 1, 0, 0, 0, 1, 0;
        return true;
    });
    messages.lines.clear();
    const auto& ch = evaluate();
    EXPECT_NEAR(ch[0].VALUE, 0.0, 1e-12);
    EXPECT_NEAR(ch[1].VALUE, 0.0, 1e-12);
    EXPECT_NEAR(ch[2].VALUE, 10.0, 1e-12);
    EXPECT_NEAR(ch[3].VALUE, 0.0, 1e-12);  // the hub's horizontal plane holds no wind
    EXPECT_EQ(messages.count("*** ERROR"), 0);
}

TEST_F(WindSensors, UnknownCoordinateSystemWritesZerosWithAMessagePerChannel) {
    wind_along(0);
    add("wind free_wind 3 0 0 -90");
    const auto& ch = evaluate();
    ASSERT_EQ(ch.size(), 3u);
    // The line is accepted when it is read, and the unknown system 3 shows up only on evaluation.
    // The names then fall back to the global wording.
    for (const auto& c : ch) EXPECT_EQ(c.VALUE, 0.0);
    EXPECT_EQ(ch[0].NAME, "WSP gl. coo.,Vx");
    EXPECT_EQ(messages.count("*** ERROR ***  in coordinates system, output windspeed"), 3);
}

TEST_F(WindSensors, BadLinesAreNeglectedWithoutChannels) {
    wind_along(0);
    // In turn: a coordinate missing, an unknown sensor name, a coordinate that is not a number,
    // and a selection of channel 3 from a sensor that has two.
    for (const char* line : {"wind free_wind 1 0 0", "wind free_breeze 1 0 0 0", "wind free_wind 1 0 x 0",
                             "wind free_wind_hor 1 0 0 0 only 3"}) {
        messages.lines.clear();
        add(line);
        EXPECT_EQ(block_.NSENSOR(), 0) << line;
        EXPECT_TRUE(messages.has("*** ERROR ***  in command line 7 Masterfile name: model.vrc")) << line;
        EXPECT_TRUE(messages.has("Output sensor neglected")) << line;
    }
    messages.lines.clear();
    add("wind free_wind 1 0 0");
    EXPECT_TRUE(messages.has("*** ERROR *** Not correct number of parameters in command line"));

    // A selected channel: only Vy is written.
    add("wind free_wind 1 0 0 -90 only 2");
    const auto& ch = evaluate();
    // The short line before added nothing, so the single channel belongs to the valid line. `only`
    // counts from 1, so 2 picks Vy, and it moves to index 0 of the vector.
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0].NAME, "WSP gl. coo.,Vy");
    EXPECT_NEAR(ch[0].VALUE, 10.0, 1e-12);
}
