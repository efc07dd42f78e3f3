#pragma once
// Induction models of the aerodynamic rotors: readers of their sub-blocks of the `aero`
// block, their initialisation and their per-step update. Method 0 keeps every induced
// velocity at zero; method 1 is the blade-element momentum (BEM) model on a polar grid with
// tip loss, skewed-wake correction and two-stage dynamic inflow. Method 2 couples it, after the
// first 10 s, with the near wake of the vorticity each blade trails (near_wake.hpp), the grid's
// loads reduced by the far-wake factor KFW. Method 3, the actuator-cylinder model of
// vertical-axis rotors, is in vawt.hpp.
#include <string>

#include "aero/induction_types.hpp"
#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::aero {
struct aero_input_type;
struct aero_rotor_type;
}  // namespace ardvane::aero

namespace ardvane::induction {

// Sub-block readers of the `aero` block (called after the sub-block's `begin` line).
void GET_INDUCTION_BEM_INPUT(core::masterfile_type*& mf, aero::aero_input_type& input);
void GET_INDUCTION_VAWT_INPUT(core::masterfile_type*& mf, aero::aero_input_type& input);
// The commands that the momentum and vertical-axis sub-blocks share, `nazi`, `fw` and `nw`,
// into `input`: false when `key` is none of them; status != 0 when its numbers could not be
// read (GET_PARAMETERS has said why). A negative `nazi` stops the run.
bool read_inflow_command(const std::string& key, const core::words_type& w, const core::masterfile_type& mf,
                         aero::aero_input_type& input, int default_nazi, int& status);
// Reads an a-CT file into `act`; any fault stops the run naming the file and the row.
void READ_A_CT_FILE(a_ct_type& act, const std::string& filename);

// Creates the rotor's induction state by INDUCTION_METHOD once its blades and sections exist.
void GET_INDUCTION_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input);
// At the rotor's first evaluation.
void GET_INDUCTION_POST_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input);
// Induced velocities of the sections for the rotor-average free wind `wmean` (hub axes); acts
// on the first iteration of a step only, later iterations keep the step's induced velocities.
void GET_INDUCTION(aero::aero_rotor_type& rotor, aero::aero_input_type& input, const Vec3& wmean,
                   bool newstep);

// ---- Blade-element momentum model ----

// The BEM record of the rotor: grid, filters, the a-CT relation; defaults of the two
// dynamic-inflow stages in `input`. Refuses rotors the grid cannot serve.
void GET_INDUCTION_BEM_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input);
// Once the sections are placed: grid radii, a-CT coefficients, cell areas. Later calls keep them.
void GET_INDUCTION_BEM_POST_INIT(aero::aero_rotor_type& rotor);
// One time step of the BEM induction: grid loads and thrust coefficients, induction factors,
// skewed wake, dynamic inflow, and the sections' V_IND.
void GET_INDUCTION_BEM_UPDATE(aero::aero_rotor_type& rotor, aero::aero_input_type& input, bool newstep,
                              const Vec3& V);
// Converged momentum induction in the uniform wind V (rotor axes), without dynamic inflow.
void GET_INDUCTION_BEM_QUASI(aero::aero_rotor_type& rotor, aero::aero_input_type& input, const Vec3& V);

// Pieces of the update, for their own checks.
// Azimuth of a point: 0 along the rotor's third axis, growing towards the first, in (-pi, pi];
// 0 on the axis.
double GET_AZI(const aero::aero_rotor_type& rotor, const Vec3& pos);
// Axial factor from the local CT by the point's cubic, continued along its tangent from
// |CT| = 2.5, odd in CT.
double a_from_ct(const bem_grid_point_type& g, double ct);
// Skewed-wake coefficients of the angle chi between mean wind and rotor axis.
struct skew_coefficients {
    double pA = 0.0, pB = 0.0, pC = 0.0;
    double factor(double ct_abs) const;  // K = 1 + pC y + pA y^2 + pB y^3, held at y = 0.9 above it
};
skew_coefficients skew_of(double chi);
// Start-up factors of the near- and far-wake time constants at time t.
void startup_factors(const std::array<double, 4>& t_ramp, double t, double& f_nw, double& f_fw);
// Far- and near-wake time constants per metre of TAUFAC: mu_fw, mu_nw for the axial mean
// wind vy and mean induced velocity my.
void time_constant_factors(double my, double vy, double f_nw, double f_fw, double& mu_fw, double& mu_nw);

}  // namespace ardvane::induction
