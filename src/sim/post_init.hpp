#pragma once
// The last step of the initialisation: takes the built structure to the state from which
// the first time step starts (multipliers and solver arrays, load models and their links,
// controllers and forces, every body, external system and constraint evaluated at time 0,
// reports, visualization and result files).

namespace ardvane::core {

void POST_INIT();

// Distance from the rotor axis at which the blades of the first rotor start, in the
// structure's state after its placement: the mean over the blades of the distance of the
// origin of the main body that carries the blade (where its centre line and the coordinates
// of its aerodynamic sections begin) from the line through the hub centre along the rotor
// axis. 0 without a rotor.
double FIRST_ROTOR_HUB_RADIUS();

}  // namespace ardvane::core
