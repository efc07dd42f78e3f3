#pragma once
// The time loop of a run.

namespace ardvane::core {

// Steps the simulated time from 0 to `time_stop` with the structure's time step, then
// reports the elapsed wall-clock time.
void SIMULATE();

}  // namespace ardvane::core
