#pragma once
// Controller actions of the owner `wind` (module WINDTURB_ACTIONS):
//     wind windspeed_u ;   the controller's value [m/s] is added to the along-wind component
//                          at every point, before gusts, profiles and turbulence
//     wind winddir ;       the controller's value [rad] is added to the first wind-frame
//                          angle (positive turns the wind from global +y toward -x)
//     wind printvar ;      writes "local_test_var = <value>" to the standard output
// Both values exist from the reading of the first action that declares them, start at 0 and
// keep the last value a controller set.
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::wind {

// Reads one action line: appends its entry to the list, or reports the line and leaves the
// list as it was.
void WIND_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf, core::action_list_type& actions);
// Carries out entry k (1-based) with the controller's value.
void WIND_ACTION_CALC(int k, core::action_list_type& actions, double value);

}  // namespace ardvane::wind
