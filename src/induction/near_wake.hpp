#pragma once
// Near-wake model of induction method 2: the vorticity each blade trails just behind it, as a
// sum over trailed vortices of exponentially fading responses to their circulation history.
// This module holds the model's settings reader, its state, the placement of sections and
// vortices with their decay and amplitude coefficients, and one pass of the trailed-vortex
// induction (bound circulation with its lag, trailed circulation, memory terms).
#include "aero/induction_types.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::aero {
struct aero_input_type;
struct aero_rotor_type;
}  // namespace ardvane::aero

namespace ardvane::induction {

// Reads a `nearwake_method` sub-block (after its `begin` line) into `input`.
void GET_INDUCTION_NEARWAKE_INPUT(core::masterfile_type*& mf, aero::aero_input_type& input);

// Creates the rotor's near-wake state once its BEM record exists; sets KFW to 0.8 (single).
// Rotors with fewer than 4 sections on blade 1, or whose radii do not increase, are refused.
void GET_INDUCTION_NEARWAKE_INIT(aero::aero_rotor_type& rotor);

// Geometry of the near wake at the current rotor radius: section and vortex radii, the
// interpolation tables, decay and amplitude coefficients (PHI_STRAIGHT preset by the caller),
// the rotor-plane velocities, blade 1's wake azimuth step and the chords. Returns the
// relaxation factor of the iteration; 0 and nothing changed when the radius is 0.05 m or less.
double nearwake_geometry(aero::aero_rotor_type& rotor, const aero::aero_input_type& input, double dt);

// Rotor-plane relative velocity VREL_POLAR of every section of every blade.
void nearwake_polar_velocities(aero::aero_rotor_type& rotor);
// Wake azimuth step of blade 1 per vortex (row 1 of BETA); returns the tip's tangential speed.
double nearwake_azimuth_step(aero::aero_rotor_type& rotor, double dt);
// Relaxation factor m of the iteration from the current sections; `set_chord` also
// interpolates the near-wake chords.
double nearwake_relaxation(aero::aero_rotor_type& rotor, double dt, double tip_speed, bool set_chord);

// Time-step update of the near wake: accepts the previous step on a new step, places the wake,
// runs the relaxed fixed-point iteration (at most 500 passes; the 500th discards the step's
// iteration and raises the relaxation safety) and hands V_IND_NW to every section. Returns the
// number of passes made. Nothing happens before a rotor radius above 0.05 m has been seen.
int GET_INDUCTION_NEARWAKE_UPDATE(aero::aero_rotor_type& rotor, const aero::aero_input_type& input, bool newstep);
// Interpolates W to every section's V_IND_NW (rotor-polar (-w_t, -w_a, 0) through TRPG).
void nearwake_transfer(aero::aero_rotor_type& rotor, const aero::aero_input_type& input);

// Fitted tilt-correction coefficient r (0-based row) at relative radial distance x.
double nearwake_tilt_fit(const nearwake_state_type& nw, int r, double x);

// One pass of the trailed-vortex model. `kinematics` refreshes the tilt, decay factors and
// gains (first pass of a step, or every pass without the fast mode).
void nearwake_circulation(aero::aero_rotor_type& rotor, const aero::aero_input_type& input, double dt);
void nearwake_kinematics(aero::aero_rotor_type& rotor, const aero::aero_input_type& input, double dt);
void nearwake_induction(aero::aero_rotor_type& rotor, const aero::aero_input_type& input);

}  // namespace ardvane::induction
