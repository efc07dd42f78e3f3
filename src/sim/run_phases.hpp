#pragma once
// The phases of a run: input, initialisation (the time loop is in time_loop.hpp).
#include <string>

namespace ardvane::core {

// The input phase: the angle constants, then the whole input command file `filename`.
void READINPUT(const std::string& filename);

// The initialisation phase: element tables, Newmark constants, structure, post-initialisation.
void INITIALIZE();

// Stops the run when time_stop in steps of deltat takes more time steps than the time loop's
// step counter (an int) holds: such a run would never end.
void check_step_count(double time_stop, double deltat);

// INITIALIZE without its post-initialisation sequence.
void PRE_INIT();

}  // namespace ardvane::core
