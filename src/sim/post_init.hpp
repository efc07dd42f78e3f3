#pragma once
// The last step of the initialisation: takes the built structure to the state from which
// the first time step starts (multipliers and solver arrays, load models and their links,
// controllers and forces, every body, external system and constraint evaluated at time 0,
// reports, visualization and result files).

namespace ardvane::core {

void POST_INIT();

}  // namespace ardvane::core
