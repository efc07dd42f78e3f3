#pragma once
// The phases of a run: input, initialisation (the time loop is in time_loop.hpp).
#include <string>

namespace ardvane::core {

// The input phase: the angle constants, then the whole input command file `filename`.
void READINPUT(const std::string& filename);

// The initialisation phase: element tables, Newmark constants, structure, post-initialisation.
void INITIALIZE();

// INITIALIZE without its post-initialisation sequence.
void PRE_INIT();

}  // namespace ardvane::core
