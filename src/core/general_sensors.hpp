#pragma once
// The `general` sensors (module GENERAL_OUTPUT): signals that depend only on the simulation
// clock (constants, impulses, steps and ramps, harmonics, stairs, a random signal, the
// time, the time step and a run-status flag). A line reads
//     general <kind> p1 p2 ... ;
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::core {

// Reads one `general` sensor line into a new sensor of the block.
void GEN_OUTPUT(const words_type& words, masterfile_type& mf, output_type& output);

// Values of every `general` sensor of the block at the current time, routed by PUT_OUTPUT.
// first_iteration: true only in the first Newton iteration of a step when a controller
// evaluates its block (read by `status`).
void GEN_CALC_OUTPUT(output_mode mode, output_type& output, bool first_iteration);

// One step of the minimal-standard generator (multiplier 48271, modulus 2^31 - 1, Schrage's
// form) on `state`; returns the new value times 2^-31 in single precision. A state of 0 or
// 1 is left as it is.
float random_next(int& state);

}  // namespace ardvane::core
