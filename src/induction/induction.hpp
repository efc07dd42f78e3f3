#pragma once
// Induction models of the aerodynamic rotors: readers of their sub-blocks of the `aero`
// block, their initialisation and their per-iteration update.
//
// The momentum, near-wake and vertical-axis models are not built yet: their sub-blocks are
// passed over with a warning, and the models keep every induced velocity at zero. The
// records they would fill exist, so that the rotor's free-wind sampling of the induction
// grids runs as it will with the models.
#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::aero {
struct aero_input_type;
struct aero_rotor_type;
}  // namespace ardvane::aero

namespace ardvane::induction {

// Sub-block readers of the `aero` block (called after the sub-block's `begin` line).
void GET_INDUCTION_BEM_INPUT(core::masterfile_type*& mf, aero::aero_input_type& input);
void GET_INDUCTION_NEARWAKE_INPUT(core::masterfile_type*& mf, aero::aero_input_type& input);
void GET_INDUCTION_VAWT_INPUT(core::masterfile_type*& mf, aero::aero_input_type& input);

// Creates the rotor's induction state by INDUCTION_METHOD once its blades and sections exist.
void GET_INDUCTION_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input);
// At the rotor's first evaluation.
void GET_INDUCTION_POST_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input);
// Induced velocities of the sections for the rotor-average free wind `wmean` (hub axes).
void GET_INDUCTION(aero::aero_rotor_type& rotor, aero::aero_input_type& input, const Vec3& wmean,
                   bool newstep);
// Quasi-steady momentum induction (wake set-up).
void GET_INDUCTION_BEM_POST_INIT(aero::aero_rotor_type& rotor);
void GET_INDUCTION_BEM_QUASI(aero::aero_rotor_type& rotor, aero::aero_input_type& input, const Vec3& w);

}  // namespace ardvane::induction
