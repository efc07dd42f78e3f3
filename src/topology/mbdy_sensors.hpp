#pragma once
// The `mbdy` output sensors (module TOPOLOGI_MAINBODY_OUTPUT): quantities at a place on a main
// body, given by the main body's name and an element number along it.
//
//   mbdy forcevec  <main body> <element> <node> <frame> ;                 3 channels [kN]
//   mbdy momentvec <main body> <element> <node> <frame> ;                 3 channels [kNm]
//   mbdy state     <pos|vel|acc|acg> <main body> <element> <z rel> <frame> ;       3 channels
//   mbdy state_at  <pos|vel|acc|acg> <main body> <element> <z rel> <frame> <x> <y> ;  offsets in
//                  the element frame; state_at2: offsets in the frame of the centre line
//   mbdy state_rot <axisangle|eulerp|eulerang_xyz|eulerang_yxz|proj_ang|omega|omegadot>
//                  <main body> <element> <z rel> <frame> ;                4 or 3 channels
// each optionally followed by "only <channel>" and "# label".
//
// <node>: 1 the element's first node, any other value its second; negative reverses the sign.
// <frame>: "global", "local" (element axes, force and moment only) or the name of a main body,
// whose first body's axes then serve as the frame.
//
// A line takes one sensor record per channel; a refused line takes none. Names, elements and
// frames are resolved at the first output time (an unknown main-body name stops the run
// there); the channel texts are made once, so an output step does no text work.
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::topology {

// Reads one `mbdy` sensor line into the block's sensor list.
void MBDY_OUTPUT_DEF(const core::words_type& words, core::masterfile_type& mf, core::output_type& output);

// Hands the channels of every `mbdy` sensor of the block to PUT_OUTPUT.
void MBDY_OUTPUT_CALC(core::output_mode mode, core::output_type& output, bool first_iteration);

// Resolved sensors are kept between output times; a test that builds a new structure starts here.
void reset_mbdy_sensor_state();

}  // namespace ardvane::topology
