#pragma once
// MHH dynamic stall, a Beddoes-Leishman-type model of one aerodynamic section: two exponential
// indicial terms delay the attached-flow response to the angle of attack (effective angle),
// the potential lift adds the pitch-rate term, a lag of the potential lift gives an equivalent
// angle from which the static separation point follows, and a second lag delays that point.
// Lift, drag and moment are assembled from the attached lift, a fully separated lift curve and
// the lagged separation point by the Kirchhoff relation cl = L ((1 + sqrt f) / 2)^2, L the
// straight attached-flow line.
#include <vector>

#include "aero/aero.hpp"
#include "loadlink/genlink.hpp"

namespace ardvane::aero {

// Reads a `dynstall_mhh` sub-block (after its `begin` line) into `input`.
void DYNSTALL_MHH_INPUT(core::masterfile_type*& mf, dynstall_mhh_input_type& input);

// Shape functions of a section with fit F and profile table P, at angle a [rad]; L(a) is
// CL_SLOPE (a - ALPHA0), "inside" the open linear range.
// The attached-flow lift: L(a) inside, the static lift outside.
double CLLIN(const mhh_prep_type& F, const profile_table_type& P, double a);
// CLLIN - L / 4: its zero beyond the linear range is the point of full separation.
double FCN_FULLSEP(const mhh_prep_type& F, const profile_table_type& P, double a);
// Static separation point by inverting the Kirchhoff relation; 0 beyond full separation.
double F_POINT(const mhh_prep_type& F, const profile_table_type& P, double a);
// Fully separated lift: L / 2 inside, (CLLIN - L f) / (1 - f) outside.
double CL_FULLSEP(const mhh_prep_type& F, const profile_table_type& P, double a);

// The fit of a section's static polar and its tables of fully separated lift `cl_fs` and
// static separation point `fsep` (single precision, one value per point of P's grid). Grid
// point k (1-based) lies at (k - 1) DALFA - pi, or at 2 pi ((k - 1) / NALFA - 1/2) with
// `flap_grid` (the grid of the flap model).
void mhh_prepare(const profile_table_type& P, mhh_prep_type& F, std::vector<float>& cl_fs, std::vector<float>& fsep,
                 bool flap_grid);

// Creates the section's MHH state once its profile table is final.
void DYNSTALL_MHH_INIT(aero_section_type& sec);
// The section's CL, CD, CM for its current angle of attack and relative speed; `link` gives
// the section's rotation and angular velocity (pitch rate), `newstep` is true in the first
// iteration of a time step: the states advance by one step per step.
// `rotor_omega` is the angular velocity of the rotor (its hub) in global axes: the section's
// pitch rate is its rotation about the span relative to the rotor (see pitch_rate).
void DYNSTALL_MHH_CALC(aero_section_type& sec, const loadlink::seclink_type& link, bool newstep,
                       const dynstall_mhh_input_type& input, const Vec3& rotor_omega = Vec3::Zero());

// Tools shared with the flap model.
// Decay factor exp(-dt / T) of a lag, exactly 0 once it would fall below 1e-4.
double mhh_decay(double dt, double T);
// The angle `alpha` continued from `alpha_cont_old` (given when the angle was `alpha_old`)
// without jumps of 2 pi.
double continuous_angle(double alpha, double alpha_old, double alpha_cont_old);
// Pitch rate: the section's angular velocity about its spanwise axis, relative to the rotor's
// rotation `rotor_omega` (global axes). On a coned or flapped blade the rotor's own rotation
// has a steady component along the span, Omega sin(cone), but the flow seen by the section
// turns with it: the angle of attack (taken at the three-quarter-chord point, where the
// curvature of that flow is already felt) stays constant, so that component must not drive
// the non-circulatory lift or tilt the force. Pitching, torsion and the rates of bending count.
double pitch_rate(const loadlink::seclink_type& link, const Vec3& rotor_omega);

}  // namespace ardvane::aero
