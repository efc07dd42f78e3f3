#pragma once
// Controller actions on the aerodynamics (owner word `aero`): `printvar` prints the controller's
// output vector, `ignore n` consumes n outputs, `beta b k` sets the flap angle of flap k on
// blade b of the first rotor, `bem_grid_a n` prescribes the axial induction of the first
// rotor's momentum grid.
#include <span>

#include "core/output_records.hpp"

namespace ardvane::aero {

// Appends the entries of one action line (word 1 `aero`).
void AERO_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf, core::action_list_type& actions);
// Carries out entry k (1-based) with the controller's whole output vector (values[0] is
// output 1).
void AERO_ACTION_CALL(int k, core::action_list_type& actions, std::span<const double> values);

}  // namespace ardvane::aero
