// Aero sensor lines, the walk over an output block, the shared section selection and labels,
// and the rotor totals of a rotor filled by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "aero_output/aero_output_fixture.hpp"
#include "aero_output/aero_output.hpp"
#include "aero_output/aero_sensor_frame.hpp"
#include "core/output_driver.hpp"
#include "sim/output_support.hpp"

using namespace ardvane;
using namespace ardvane::aero_output;
using ardvane::testing::CapturedMessages;
using ardvane::testing::Block;
using ardvane::testing::HandRotor;

namespace {
constexpr double kPi = 3.141592653589793;
}  // namespace

TEST(AeroSensorLines, KeywordsNumbersAndReservedPositions) {
    struct Case {
        const char* line;
        // Number of consecutive places in the block that the line takes, one per output channel.
        int positions;  // 0: neglected
    };
    // The number of positions can depend on the values in the line. Here grid_all_ct 12 takes 12,
    // while grid_all_wsp 4 takes 4 * 3 = 12 with second number 1 and 4 * 2 = 8 with 2 or 3; 2.5
    // counts as 2, giving 2 * 2 = 4. The spinner_lidar line with eight numbers is one short and is
    // refused whole, while the ninth makes it take 3.
    const Case cases[] = {
        {"aero time 1 2", 1},       {"aero vrel 1", 0},          {"aero vrel 1 20", 1},
        {"aero vrel a 20", 0},      {"aero grid_all_ct 12", 12}, {"aero grid_all_ct 1", 1},
        {"aero grid_all_ct 0", 0},  {"aero grid_all_wsp 4 1", 12}, {"aero grid_all_wsp 4 2", 8},
        {"aero grid_all_wsp 4 3", 8}, {"aero grid_all_wsp 2.5 2", 4},
        {"aero spinner_lidar 1 1 50 15 1 0 0.5 10", 0},
        {"aero spinner_lidar 1 1 50 15 1 0 0.5 10 1.5e-6", 3},
        {"aero windspeed_boom 1 30 2 0", 3}, {"aero int_moment 1 1 2 30", 1},
        {"aero vawt_induc_x 1 2", 1}, {"aero no_such_keyword 1 2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CapturedMessages messages;
        reset_aero_output_state();
        Block b;
        // A sensor of another owner comes first, so the aero line starts at index 1 and a refused
        // line must leave exactly this one sensor behind.
        b.add("general constant 1");
        b.add(c.line);
        ASSERT_EQ(b.block.NSENSOR(), 1 + c.positions);
        if (c.positions == 0) {
            EXPECT_TRUE(messages.has("*** ERROR *** Error in command line 7 Masterfile name: model.vrc"));
            EXPECT_TRUE(messages.has("Output sensor neglected"));
            // A refused line must leave no record in the module's own list either, not only no
            // sensor in the block.
            EXPECT_EQ(aero_output_state().lines.size(), 0u);
            continue;
        }
        const core::sensor_type& s = b.block.SENSOR[1];
        EXPECT_EQ(s.WORDS[1], "aero");
        // KIND leads back to the keyword as it was written, so the stored kind and the keyword
        // table must stay in step.
        EXPECT_EQ(keyword(s.KIND).word, s.WORDS[2]);
        // The first position alone carries the line's words. The further ones, indices 2 to
        // positions, are placeholders with a blank owner word.
        for (int k = 2; k <= c.positions; ++k) EXPECT_EQ(b.block.SENSOR[static_cast<std::size_t>(k)].WORDS[1], "");
        EXPECT_FALSE(messages.has("neglected"));
    }
}

// Only a sensor that reads the blade sections' accelerations makes the residual pass work them
// out; any other line leaves them alone.
TEST(AeroSensorLines, AccelerationSensorsAskForSectionAccelerations) {
    const struct {
        const char* line;
        bool accelerations;
    } cases[] = {
        {"aero velocity 1 1 1 40", false},
        {"aero position 3 1 1 40", false},
        {"aero acceleration 3 1 1 40", true},
        {"aero_mr velocity rotor1 2 1 3 30", false},
        {"aero_mr acceleration rotor1 2 1 3 30", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CapturedMessages messages;
        // The flag lives in state shared by all blocks. Without this reset the true left by the
        // third case would fail the fourth.
        reset_aero_output_state();
        Block b;
        b.add(c.line);
        EXPECT_EQ(b.block.NSENSOR(), 1);
        EXPECT_EQ(aero_output_state().section_accelerations, c.accelerations);
    }
}

TEST(AeroSensorLines, NumbersAreStoredAndSurplusWordsIgnored) {
    reset_aero_output_state();
    Block b;
    // The numbers fill PARAMS from index 1: 4, 2, 3 and 35.5 go to 1 through 4. The fifth number,
    // 99, is dropped, so PARAMS[5] stays 0.
    b.add("aero int_force 4 2 3 35.5 99");
    const core::sensor_type& s = b.block.SENSOR[0];
    EXPECT_EQ(s.PARAMS[1], 4.0);
    EXPECT_EQ(s.PARAMS[4], 35.5);
    EXPECT_EQ(s.PARAMS[5], 0.0);
    EXPECT_EQ(s.KIND, KW_INT_FORCE);
}

TEST(AeroSensorFrame, SectionSelection) {
    aero::aero_rotor_type rotor;
    rotor.NBLADES = 3;
    rotor.BLADE.resize(3);
    for (auto& b : rotor.BLADE) {
        b.NSEC = 3;
        b.SEC.resize(3);
        for (int j = 0; j < 3; ++j) b.SEC[static_cast<std::size_t>(j)].S = 10.0 * j;
    }
    struct Case {
        double blade, r;
        bool outside;
        int sec;
    };
    // With sections at 0, 10 and 20 m the nearest one is taken and a tie goes outboard: 4.9 gives
    // section 1, 5.0 gives 2, 14.99 still 2. Radii beyond either end fall to the end section and
    // are not outside. Only the blade number can be outside; its fraction is cut, so 2.9 is blade
    // 2 and 0.5 is no blade.
    const Case cases[] = {
        {1, 4.9, false, 1}, {1, 5.0, false, 2}, {2.9, 14.99, false, 2}, {3, 25.0, false, 3},
        {1, -3.0, false, 1}, {4, 10.0, true, 0}, {0.5, 10.0, true, 0}, {-1, 10.0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        const section_choice sel = select_section(rotor, c.blade, c.r);
        EXPECT_EQ(sel.outside, c.outside);
        if (!c.outside) {
            EXPECT_EQ(sel.blade, static_cast<int>(c.blade));
            EXPECT_EQ(sel.sec, c.sec);
        }
    }
}

TEST(AeroSensorFrame, LabelsAndFixedChannels) {
    EXPECT_EQ(label_blade_radius("Vrel of blade ", 1, 35.5), "Vrel of blade  1 at radius  35.50");
    EXPECT_EQ(label_radius("Vrel, R=", 35.5), "Vrel, R= 35.5");
    // A number too wide for its fixed field becomes asterisks: 1000.0 needs six characters where
    // five are available, just as blade 100 does not fit in two.
    EXPECT_EQ(label_radius("Vrel, R=", 1000.0), "Vrel, R=*****");
    EXPECT_EQ(label_blade("Azi ", 100), "Azi **");
    EXPECT_EQ(label_blade_radius("Aero force ", 2, 20.0, frame_description(3)),
              "Aero force  2 at radius  20.00, global coo.");
    core::channel_type ch;
    outside_channel(ch, "Vrel of blade  4", "Vrel of blade  4");
    EXPECT_EQ(ch.DESCRIPTION, "Vrel of blade  4 requested outside structure!");
    // NAME holds the first 30 characters of the text, while DESCRIPTION keeps it whole.
    EXPECT_EQ(ch.NAME, std::string("Vrel of blade  4 requested outside structure!").substr(0, 30));
    EXPECT_EQ(ch.UNIT, "-");
    // The same channel is reused, so this also shows that the earlier texts are overwritten and
    // that the unit comes from the caller.
    empty_channel(ch, "kN");
    EXPECT_EQ(ch.NAME, " Empty");
    EXPECT_EQ(ch.DESCRIPTION, " Empty");
    EXPECT_EQ(ch.UNIT, "kN");
}

// Torque = sum over blades of the integral of the tangential force times its arm from the
// hub, 3 * 100 N/m * integral over s in [0, 20] of (2 + s) ds = 72 kNm; power = torque * 1.2;
// thrust = 3 * 50 N/m * 20 m = 3 kN. With the roots at the hub: 3 * 100 * 20^2 / 2 = 60 kNm.
TEST(AeroRotorSensors, TorquePowerAndThrustOfAThreeBladedRotor) {
    for (double root : {2.0, 0.0}) {
        SCOPED_TRACE(root);
        // The rotor must be made before the sensor lines are added, because its constructor resets
        // the aero output state that those lines are recorded in.
        HandRotor hr;
        hr.build({0, 120, 240}, root, 100.0, 50.0, 1.2);
        Block b;
        b.add("aero torque");
        b.add("aero power");
        b.add("aero thrust");
        b.add("aero omega");
        const auto& ch = b.evaluate();
        ASSERT_EQ(ch.size(), 4u);
        const double torque = 3 * 100.0 * (root * 20.0 + 20.0 * 20.0 / 2.0) / 1000.0;
        // The force is constant and its arm grows linearly along the span, so the integrand is
        // linear and the 2 m sections cost no accuracy; the tolerance covers rounding only.
        EXPECT_NEAR(ch[0].VALUE, torque, 1e-9 * torque);
        EXPECT_NEAR(ch[1].VALUE, torque * 1.2, 1e-9 * torque);
        EXPECT_NEAR(ch[2].VALUE, 3.0, 1e-9 * 3.0);
        EXPECT_EQ(ch[3].VALUE, 1.2);
        EXPECT_EQ(ch[0].NAME, "Ae rot. torque");
        EXPECT_EQ(ch[0].UNIT, "kNm");
        EXPECT_EQ(ch[1].UNIT, "kW");
        EXPECT_EQ(ch[2].DESCRIPTION, "Aero rotor thrust");
        // A result of 0 from rfind with start 0 means that the text begins with these words.
        EXPECT_EQ(ch[3].DESCRIPTION.rfind(" Rotor speed", 0), 0u);
        EXPECT_EQ(ch[3].NAME.rfind(" Omega", 0), 0u);
        EXPECT_EQ(ch[3].UNIT, "rad/s");
        // Torque and power share one moment within a pass, never one of the pass before.
        for (auto& blade : hr.rotor->BLADE)
            for (auto& sec : blade.SEC) sec.F *= 2.0;
        // This refers to the same vector as ch, whose earlier values are now overwritten; the
        // check therefore compares with the computed torque.
        const auto& again = b.evaluate();
        EXPECT_NEAR(again[0].VALUE, 2.0 * torque, 2e-9 * torque);
        EXPECT_NEAR(again[1].VALUE, 2.0 * torque * 1.2, 2e-9 * torque);
    }
}

TEST(AeroRotorSensors, RotorWithoutBladesGivesEmpty) {
    // Without a call to build the rotor record exists but has been given no blades.
    HandRotor hr;
    Block b;
    b.add("aero thrust");
    b.add("aero torque");
    for (const auto& c : b.evaluate()) {
        EXPECT_EQ(c.NAME, " Empty");
        EXPECT_EQ(c.VALUE, 0.0);
    }
}

TEST(AeroRotorSensors, AzimuthFromRotorComponentThreeTowardOne) {
    HandRotor hr;
    hr.build({0, 90, 180}, 2.0, 0.0, 0.0, 0.0);
    {
        Block b;
        // The fourth line asks for a blade that the rotor lacks. It is accepted when added and
        // only becomes Empty at evaluation.
        for (int k = 1; k <= 4; ++k) b.add("aero azimuth " + std::to_string(k));
        const auto& ch = b.evaluate();
        EXPECT_NEAR(ch[0].VALUE, 0.0, 1e-12);
        // The conversion factor is slightly larger than 180/pi, so the expected value is about
        // 90.000001. An exact conversion would miss the 1e-9 tolerance.
        EXPECT_NEAR(ch[1].VALUE, 90.0 * 57.295780181884766 * kPi / 180.0, 1e-9);
        // At half a turn, rounding in the sine decides between +180 and -180, so only the size is
        // compared.
        EXPECT_NEAR(std::abs(ch[2].VALUE), 180.0 * 57.295780181884766 * kPi / 180.0, 1e-9);
        EXPECT_EQ(ch[0].DESCRIPTION, "Azimuth of blade  1");
        EXPECT_EQ(ch[1].NAME, "Azi  2");
        EXPECT_EQ(ch[1].UNIT, "deg");
        EXPECT_EQ(ch[3].NAME, " Empty");
        EXPECT_EQ(ch[3].UNIT, "-");
        EXPECT_EQ(ch[3].VALUE, 0.0);
    }
}

// Other owners' sensors keep their positions; a multi-channel line takes exactly its own.
TEST(AeroSensorWalk, PositionsOfMixedBlocks) {
    CapturedMessages messages;
    HandRotor hr;
    hr.build({0, 120, 240}, 2.0, 100.0, 50.0, 1.2);
    // The time is global and outlives the test, hence the return to 0 at the end.
    core::global_vars().GLOBAL_TIME = 2.5;
    Block b;
    b.add("general constant 7");
    b.add("aero time");
    b.add("aero grid_all_ct 12");
    b.add("aero omega");
    b.add("general constant 8");
    const auto& ch = b.evaluate();
    // 1 + 1 + 12 + 1 + 1 channels: the grid line fills indices 2 to 13, which puts omega at 14 and
    // the last constant at 15.
    ASSERT_EQ(ch.size(), 16u);
    EXPECT_EQ(ch[0].VALUE, 7.0);
    EXPECT_EQ(ch[1].VALUE, 2.5);
    EXPECT_EQ(ch[1].UNIT, "s");
    EXPECT_EQ(ch[1].NAME, "Time");
    for (int k = 2; k < 14; ++k) EXPECT_EQ(ch[static_cast<std::size_t>(k)].NAME, " Empty");
    EXPECT_EQ(ch[14].VALUE, 1.2);
    EXPECT_EQ(ch[15].VALUE, 8.0);
    // A second step reuses the texts and updates the values.
    core::global_vars().GLOBAL_TIME = 3.0;
    EXPECT_EQ(b.evaluate()[1].VALUE, 3.0);
    core::global_vars().GLOBAL_TIME = 0.0;
}

TEST(AeroSensorWalk, NothingWithoutARotor) {
    // No HandRotor is made here, so both states are cleared by hand of whatever earlier tests
    // left.
    aero::reset_aero_state();
    reset_aero_output_state();
    Block b;
    b.add("general constant 7");
    b.add("aero time");
    const auto& ch = b.evaluate();
    ASSERT_EQ(ch.size(), 2u);
    EXPECT_EQ(ch[0].VALUE, 7.0);
    // Even the time sensor, which needs no blade data, is passed over. Its channel keeps its place
    // but has a blank name, unlike the " Empty" given when a rotor exists without blades.
    EXPECT_EQ(ch[1].NAME, "");
}
