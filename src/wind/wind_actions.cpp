/*
 * Turns controller action lines into list entries and shared wind settings, which WIND_ACTION_CALC
 * then updates by entry number and GETWINDSPEED reads at its next call.
 */
#include "wind/wind_actions.hpp"

#include "core/messages.hpp"
#include "topology/input_util.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

void WIND_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf, core::action_list_type& actions) {
    // The entry is added before the action word is checked, so an unknown word must take it off
    // again to keep the entry numbers right.
    core::INC_ACTION_SENSOR(actions, 1);
    core::action_type& a = actions.SENSOR.back();
    a.WORDS[1] = core::sensor_word(words, 1);
    const std::string& action = words.word[2];
    wind_type& wind = wind_state().wind;
    if (action == "windspeed_u") {
        // The flag makes GETWINDSPEED use the value; zero means no change until the controller
        // sets one.
        wind.action_windspeed_declared = true;
        wind.ACTION_WINDSPEED_U = 0.0;
    } else if (action == "winddir") {
        wind.action_winddir_declared = true;
        wind.ACTION_WINDDIR = 0.0;
    } else if (action != "printvar") {
        topology::command_line_error(mf);
        core::message("Action sensor neglected");
        core::DECR_ACTION_SENSOR(actions, 1);
        return;
    }
    a.WORDS[2] = core::sensor_word(words, 2);
}

void WIND_ACTION_CALC(int k, core::action_list_type& actions, double value) {
    // An entry number outside the list is ignored without a message.
    if (k < 1 || k > actions.count()) return;
    const std::string& action = actions.SENSOR[static_cast<std::size_t>(k - 1)].WORDS[2];
    wind_type& wind = wind_state().wind;
    if (action == "windspeed_u") {
        wind.ACTION_WINDSPEED_U = value;
    } else if (action == "winddir") {
        wind.ACTION_WINDDIR = value;
    } else if (action == "printvar") {
        core::stdout_msg("local_test_var = ", value);
    }
}

}  // namespace ardvane::wind
