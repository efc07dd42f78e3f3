#pragma once
// The wave body in the program's time integration: its initial state, the matrices and the
// orientation of each update, the residual of its six equations of motion, its output values
// and its visual values.
//
// Equations (translations in the wave frame, rotations in the body frame, no gyroscopic terms):
//     M q'' = W + gravity moment + hydrostatics + buoyancy - K q - C q' + F_rad + F_dif + F_drag
// with the program's effective matrices MEFF = M + diag(A, I) MADD diag(A, I)^T (the
// infinite-frequency added mass, whose force is part of F_rad), CEFF = C and
// KEFF = K + KGRAV + KHYD. The elevation that drives F_dif is asked of the program at the
// current time plus the kernel span, at the body's position.
#include "plugins/pelagor/pelagor_body.hpp"

namespace ardvane::pelagor {

// Start state (INI_POS, zero rotation states and rates) into the program's arrays, which the
// body keeps; the orientation matrix from the initial Euler parameters.
void PELAGOR_INITCOND(pelagor_body_type& b, double* q, double* qd, double* qdd);
// Advances the orientation (not at time 0) with the body-frame angular velocity qd(4:6) and
// writes MEFF, CEFF, KEFF (6 x 6, by columns). At the first call the program's time step must
// be the body's.
void PELAGOR_UPDATE(pelagor_body_type& b, double time, const double* qd, double* meff, double* ceff, double* keff);
// One implicit Newmark step of the Euler parameters to the angular velocity `omega` (body
// frame); the prediction is made once per new time.
void UPDATE_ROTATION(pelagor_body_type& b, double time, const Vec3& omega);
// qres := M q'' - (all forces) at the time of the last update.
void PELAGOR_RESIDUAL(pelagor_body_type& b, const double* qdd, double* qres);
// The 37 output values: state, velocity, acceleration, radiation and diffraction forces,
// residual (six each), elevation.
void PELAGOR_OUTPUT(const pelagor_body_type& b, double* out);
// Mode 1: position and orientation matrix (12 values); mode 2: COG and COB (6); other modes
// nothing.
void PELAGOR_VISUAL(const pelagor_body_type& b, int mode, double* values);
// The body's axes, 2 m long, red, green and blue, in the program's global frame, from the
// values of mode 1, through the GL call table.
void PELAGOR_DRAW(const double* values);

}  // namespace ardvane::pelagor
