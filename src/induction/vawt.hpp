#pragma once
// Actuator-cylinder induction of a vertical-axis rotor (induction method 3). The rotor is cut
// into levels normal to its axis, one per section of blade 1; each level is a two-dimensional
// actuator cylinder of unit radius on which the blades' loads are spread over NAZI azimuth
// points. The induced velocity of a point follows from the normal loads of its level through
// two influence matrices of the unit circle, is scaled by a correction from the level's thrust
// coefficient and passes two first-order dynamic-inflow filters.
#include <array>

#include "aero/induction_types.hpp"
#include "core/types.hpp"

namespace ardvane::aero {
struct aero_input_type;
struct aero_rotor_type;
}  // namespace ardvane::aero

namespace ardvane::induction {

// The level state of the rotor, its influence coefficients and the filter defaults in `input`.
// Refuses blades with fewer sections than blade 1.
void GET_INDUCTION_VAWT_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input);
// At the first load computation: which levels are active, and their first mean wind.
void GET_INDUCTION_VAWT_POST_INIT(aero::aero_rotor_type& rotor);
// One time step: loads on the grid, actuator-cylinder induction, dynamic inflow, and the
// sections' V_IND. `load_scale` multiplies the section force coefficients.
void GET_INDUCTION_VAWT_UPDATE(aero::aero_rotor_type& rotor, aero::aero_input_type& input, bool newstep,
                               double load_scale);

// Azimuth of the point `pos` in the frame whose global-to-frame rotation is T, measured about
// the rotor centre: atan2(-p1, p2) in (-pi, pi]; 0 within 1e-6 of the frame's third axis.
double GET_AZI(const aero::aero_rotor_type& rotor, const Mat3& T, const Vec3& pos);

// Pieces of the model, for their own checks.
// Integrands of the influence coefficients at the point (x, y) of the disc.
double vawt_func_x(double theta, double x, double y);
double vawt_func_y(double theta, double x, double y);
// Influence of element k on point j (0-based) of an n-point grid, each integral to 1e-4.
void vawt_influence(int n, std::vector<double>& rwx, std::vector<double>& rwy);
// Unscaled induced velocity (disc x, y, per unit wind speed) at point j (0-based) of a level
// from the normal loads QN_INDUC of its points.
void vawt_point_induction(const vawt_induction_type& v, const vawt_disc_type& disc, int j, double& wx, double& wy);
// Factor of the filter time constants at time t by the start-up schedule.
double vawt_startup_factor(const std::array<double, 4>& t_ramp, double t);
// Correction factor 1 / (1 - a) of a level with thrust coefficient ct, a = K1 + K2 CT + ...
// within [0, 0.5].
double vawt_ct_factor(const vawt_induction_type& v, double ct);

}  // namespace ardvane::induction
