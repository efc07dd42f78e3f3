// Output values of external systems as sensors, and controller actions that feed a system's
// input procedure, with the test library esysplug (three output values).
#include <gtest/gtest.h>

#include "core/global_vars.hpp"
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "esys_fixture.hpp"

using namespace esys_test;

namespace {

core::words_type words(const std::string& text) {
    core::words_type w;
    core::GETWORDS2(text, w);
    return w;
}

struct EsysSensors : ::testing::Test {
    PlugDir plugs;
    CapturedMessages messages;
    EsysPlug plug;
    core::masterfile_type mf;
    void SetUp() override {
        extsys::reset_esys_state();
        core::reset_global_vars();
        read_block(plugs.dir, "name one ; dll " + plugs.esysplug() + " ; end ext_sys ;");
        extsys::esys_type& quiet = extsys::ESYS_ADD();  // a system without output values
        quiet.NAME = "quiet";
    }
    void TearDown() override {
        extsys::reset_esys_state();
        core::reset_global_vars();
    }
};

}  // namespace

// One esys line yields a channel per output value, in order; the values are those of the
// last output call (zero before it); an unknown name is reported and adds nothing, a system
// without output values adds nothing silently.
TEST_F(EsysSensors, OneChannelPerOutputValue) {
    core::output_type block;
    block.DATA_FORMAT = "type2_dll";
    core::INC_OUTPUT_SENSOR(block, 1);  // a sensor of another owner before
    messages.lines.clear();
    extsys::ESYS_OUTPUT_DEF(words("esys quiet"), mf, block);
    EXPECT_EQ(block.NSENSOR(), 1);
    EXPECT_TRUE(messages.lines.empty());
    extsys::ESYS_OUTPUT_DEF(words("esys nobody"), mf, block);
    EXPECT_EQ(block.NSENSOR(), 1);
    EXPECT_TRUE(messages.has("*** ERROR ***  in command line "));
    EXPECT_TRUE(messages.has("*** ERROR *** ESYS does not exist :: Output sensor neglected"));
    extsys::ESYS_OUTPUT_DEF(words("esys one"), mf, block);
    ASSERT_EQ(block.NSENSOR(), 4);
    EXPECT_EQ(block.SENSOR[3].WORDS[1], "esys");
    EXPECT_EQ(block.SENSOR[3].PARAMS[1], 1.0);
    EXPECT_EQ(block.SENSOR[3].PARAMS[2], 3.0);

    core::UPDATE_OUTPUT_NUMBERS(block);
    block.OV.resize(4);
    extsys::esys_type& sys = extsys::esys_state().ESYSS.front();
    extsys::ESYS_OUTPUT_CALC(core::output_mode::first, block, true);
    EXPECT_EQ(block.OV[1].VALUE, 0.0);  // before the first output call
    core::global_vars().GLOBAL_TIME = 0.25;
    extsys::ESYS_OUTPUT(sys);
    extsys::ESYS_OUTPUT_CALC(core::output_mode::later, block, false);
    const double expected[] = {0.25, static_cast<double>(plug.id(sys.INSTANCE)), 42.0};
    for (int k = 1; k <= 3; ++k) {
        const core::channel_type& ch = block.OV[static_cast<std::size_t>(k)];
        char description[64];
        std::snprintf(description, sizeof description, "ESYS one SENSOR %12d", k);
        EXPECT_EQ(ch.DESCRIPTION, description);
        EXPECT_EQ(ch.NAME, std::string(description).substr(0, 30));
        EXPECT_EQ(ch.UNIT, "N/A");
        EXPECT_EQ(ch.VALUE, expected[k - 1]);
    }
}

// A control action hands the system the controller's values from its own position to the
// end; an action word other than control is refused at input; an unknown system is
// reported at every execution.
TEST_F(EsysSensors, ControlActionFeedsTheInputProcedure) {
    core::action_list_type actions;
    core::INC_ACTION_SENSOR(actions, 3);  // positions 1 to 3 belong to other owners
    extsys::ESYS_ACTION_INPUT(words("esys control one"), mf, actions);
    extsys::ESYS_ACTION_INPUT(words("ext_sys control ghost"), mf, actions);
    ASSERT_EQ(actions.count(), 5);
    extsys::ESYS_ACTION_INPUT(words("esys steer one"), mf, actions);
    EXPECT_EQ(actions.count(), 5);
    EXPECT_TRUE(messages.has("Action sensor neglected"));

    const double values[] = {1.0, 2.0, 3.0, 4.0, 5.0};
    const int inputs = plug.calls(EsysPlug::input);
    extsys::ESYS_ACTION_CALC(4, actions, values + 3, 2);
    EXPECT_EQ(plug.calls(EsysPlug::input), inputs + 1);
    EXPECT_EQ(plug.last_input_count(), 2);
    EXPECT_EQ(plug.last_input(0), 4.0);
    EXPECT_EQ(plug.last_input(1), 5.0);

    messages.lines.clear();
    extsys::ESYS_ACTION_CALC(5, actions, values + 4, 1);
    extsys::ESYS_ACTION_CALC(5, actions, values + 4, 1);
    EXPECT_EQ(messages.count("*** ERROR *** In extsys actions, ghost"), 2);
    EXPECT_EQ(plug.calls(EsysPlug::input), inputs + 1);
}
