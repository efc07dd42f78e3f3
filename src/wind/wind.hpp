#pragma once
// The free wind at any point (module WINDTURB_CALLS).
//
// Frames: the global z axis points down. The wind frame has x along the mean wind (u), y
// lateral (v) and z up (w); with the three wind-field angles zero the mean wind blows along
// global +y. Wind-frame positions are taken relative to the wind centre `center_pos0`.
//
// The run drives it so: WINDINPUT reads each `wind` block (wind_input.hpp); GETWINDSPEED_INIT
// prepares the state once in the post-initialisation, after the aerodynamic rotors;
// GETWINDSPEED then answers every load model, sensor and export.
#include "core/types.hpp"

namespace ardvane::wind {

// Prepares the wind field for the run ("Initialization of wind"): horizontal-input
// correction, the frames, the wind centre in the wind frame, the shear parameter and the user
// tables. `time_stop` is the run's stop time; a turbulence time offset beyond it stops the
// run.
void GETWINDSPEED_INIT(double time_stop);

// Free wind at a global position at the current time [m/s, global frame]; with
// `tower_shadow` the selected tower-shadow model is applied. Not re-entrant: it keeps the
// last point's wind-frame data in the wind state.
void GETWINDSPEED(const Vec3& pos, Vec3& velocity, bool tower_shadow);

// True when GETWINDSPEED without tower shadow gives the same wind at every point at one
// moment (no shear law but the constant one, no position-dependent gust, user table, measured
// wind, wake or turbulence), so that a caller sampling many points at one time may evaluate once.
bool WIND_UNIFORM();

// The rotation between the global frame and the wind frame for the three wind-field angles
// [rad]: global_to_wind has the columns e1, e2, e3 (a global vector r becomes
// r1 e1 + r2 e2 + r3 e3 in the wind frame); wind_to_global is its transpose.
void MAKE_TRANS_MATRICES(double a1, double a2, double a3, Mat3& wind_to_global, Mat3& global_to_wind);

// Closes the turbulence files (nothing is open without a turbulence model).
void CLOSEWIND();

// Writes the turbulence-export planes due at the current time (first iteration only).
void EXPORT_WINDFIELD(bool first_iteration);

}  // namespace ardvane::wind
