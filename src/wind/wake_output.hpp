#pragma once
// Output sensors of the wake model (owner word `wind_wake`):
//     wind_wake wake_pos s;   the meandered wake centre of source s, wind frame: pos_x (always
//                             0), pos_y (lateral) and pos_z (vertical)
// A source that does not act (outside 1 .. nsource, downstream of the wind centre, or no wake
// model) gives three " Empty" channels of value 0.
#include <deque>

#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::wind {

// Reads a sensor line of the `output` block.
void WIND_WAKE_OUTPUT(const core::words_type& words, core::masterfile_type& mf, core::output_type& output);
// Evaluates the block's wake sensors and hands their channels on.
void WIND_WAKE_CALC_OUTPUT(core::output_mode mode, core::output_type& output, bool first_iteration);

// One sensor line with the texts of its channels, made when the line is read.
struct wake_sensor_type {
    int source = 0;  // 1-based, as read (truncated)
    core::channel_type ch[3];
};
struct WakeOutputState {
    std::deque<wake_sensor_type> lines;  // sensors refer to them by ISTATE (1-based)
};
WakeOutputState& wake_output_state();
void reset_wake_output_state();

}  // namespace ardvane::wind
