/*
 * Keeps the wind state in one function-local static; a reset assigns defaults, so references stay
 * valid.
 */
#include "wind/wind_types.hpp"

namespace ardvane::wind {

WindState& wind_state() {
    static WindState s;
    return s;
}

void reset_wind_state() { wind_state() = WindState{}; }

wind_ramp_type& INC_WIND_RAMP(std::vector<wind_ramp_type>& list) { return list.emplace_back(); }

}  // namespace ardvane::wind
