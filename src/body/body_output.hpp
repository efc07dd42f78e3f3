#pragma once
// The `body` output sensors: section forces and moments, node deflections and rotations,
// the state of a point on an element, pitch-sensor readings and the tower-base reaction.
//
//   body forcevec  <body nr> <element nr> <element node> <frame> ;   3 channels [kN]
//   body momentvec ...                                             ;   3 channels [kNm]
//   body node_defl ... / body node_rot ...                          ;   3 channels [m] / [rad]
//   body pitchangle <unit 1 rad, 2 deg> <pitch sensor nr> ;  body pitchspeed ... ; 1 channel
//   body tmp_gen_speed ;                                            1 channel
//   body tower_reaction ;                                           6 channels
//   body node_state <pos|vel|acc> <body name> <element nr> <relative position> <n> ; 3 channels
//
// Body and element numbers, pitch sensors and registry entries are resolved at every output
// step, a node_state body name until it is found (then its number is kept in PARAMS[10] of
// the line); a sensor that cannot be resolved writes "Empty" channels of value 0.
#include <string_view>

#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::body {

// Reading of a pitch sensor of the constraints: true when a sensor of that name exists, with
// its current angle [rad] and angular speed [rad/s].
using pitch_sensor_lookup_fn = bool (*)(std::string_view name, double& angle, double& speed);

struct BodyOutputState {
    // Set by the constraints subsystem when it offers pitch sensors. Without it no pitch
    // sensor is found (the lookup's not-found message is written all the same).
    pitch_sensor_lookup_fn pitch_sensor = nullptr;
    // The channel handed to PUT_OUTPUT, reused for every value so that its texts keep their
    // storage from one output step to the next.
    core::channel_type channel;
};
BodyOutputState& body_output_state();
void reset_body_output_state();

// Reads one `body` sensor line into the block's sensor list (one record per channel), or
// neglects it with a message.
void BODY_OUTPUT_DEF(const core::words_type& words, core::masterfile_type& mf,
                     core::output_type& output);

// Hands the channels of every `body` sensor of the block to PUT_OUTPUT.
void BODY_OUTPUT_CALC(core::output_mode mode, core::output_type& output, bool first_iteration);

}  // namespace ardvane::body
