#pragma once
// The upstream rotor of the wake meandering model: a rotor of its own, built from the first
// `aero` block and evaluated once quasi-steadily at a given operating point, whose induction
// gives the deficit just behind it (the wind field's set-up, wind/wake.hpp).
#include "aero/aero.hpp"
#include "core/types.hpp"
#include "wind/wake.hpp"

namespace ardvane::aero {

// The upstream rotor for the wind field's hook: the first aero input with blade-element
// momentum induction (tip loss on), loads on and steady profiles, a new rotor initialised from
// it, evaluated as WAKE_QUASI_ROTOR says with the blades starting `hub_radius` from the rotor
// axis; the aero input is put back afterwards. False when the run has no `aero` block.
bool WAKE_UPSTREAM_ROTOR(const Vec3& hub, double omega, double pitch, double U, double hub_radius,
                         wind::upstream_rotor_type& out);

// An initialised rotor made rigid and evaluated quasi-steadily: its hub at `hub` with the
// global axes as hub axes (the rotor axis along global y), turning at `omega` about global y,
// blade b (1-based) at azimuth -2 pi (b - 1)/B with pitch `pitch`, its centre line starting
// `hub_radius` out along the blade axis (where the blade is mounted on the hub), in the
// uniform wind U along global y. Fills `out` from the rotor's radius, first blade and momentum
// grid.
void WAKE_QUASI_ROTOR(aero_rotor_type& rotor, aero_input_type& input, const Vec3& hub, double omega, double pitch,
                      double U, double hub_radius, wind::upstream_rotor_type& out);

}  // namespace ardvane::aero
