#pragma once
// Output sensors of the free wind (owner word `wind`) at a fixed global point:
//     wind free_wind c x y z;          Vx, Vy, Vz
//     wind free_wind_shadow c x y z;   the same with the tower-shadow model
//     wind free_wind_hor c x y z;      horizontal speed and direction
// c = 1: global coordinates; c = 2: the coordinates of the first aerodynamic rotor's hub.
#include <deque>

#include "core/output_records.hpp"
#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::wind {

// Reads a sensor line of the `output` block.
void WIND_OUTPUT(const core::words_type& words, core::masterfile_type& mf, core::output_type& output);
// Evaluates the block's wind sensors and hands their channels on.
void WIND_CALC_OUTPUT(core::output_mode mode, core::output_type& output, bool first_iteration);

// The reading shared by the sensor lines of the wind owners: one entry per channel, `nparams`
// numbers from the third word on into the first entry's PARAMS, the channel selection into
// every entry's exclude flag, the label into every entry and the kind word into the first.
// Returns the 1-based index of the first entry; 0 when the kind word is not `known` or a
// number or the selection cannot be read: then, after the command-line error and "Output
// sensor neglected", the line leaves no entries.
int read_sensor_line(const core::words_type& words, core::masterfile_type& mf, core::output_type& output, bool known,
                     int nparams, int channels);

// Where the rotor frame comes from: the aerodynamic rotors register a procedure that fills
// the first rotor's hub frame (global to hub axes, v_hub = M w_global) and returns true, or
// returns false when the run has no rotor.
using rotor_frame_fn = bool (*)(Mat3& frame);
void set_rotor_frame_source(rotor_frame_fn fn);
rotor_frame_fn rotor_frame_source();

// One sensor line with its channel texts, made when the line is read.
struct wind_sensor_type {
    int kind = 0;      // free_wind, free_wind_shadow or free_wind_hor
    int coo = 1;       // coordinate system as read
    Vec3 point = Vec3::Zero();
    int n = 3;         // channels
    core::channel_type ch[3];
};
struct WindOutputState {
    std::deque<wind_sensor_type> lines;  // sensors refer to them by ISTATE (1-based)
};
WindOutputState& wind_output_state();
void reset_wind_output_state();

}  // namespace ardvane::wind
