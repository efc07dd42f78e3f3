#pragma once
// Adaptive trailing-edge flaps: spanwise flap sections, each with a polar over angle of attack
// and flap angle, whose flap angle a controller sets during the run. Sections inside a flap
// run the flap model (indicial responses to angle of attack and flap angle, lags of the
// potential lift and of the separation point, flap-rate terms), all read from the flap's
// table; sections outside every flap run an MHH-type model with three indicial terms.
#include <string>

#include "aero/aero.hpp"
#include "loadlink/genlink.hpp"

namespace ardvane::aero {

// Reads a `dynstall_ateflap` sub-block (after its `begin` line) into `input`; flaps are added
// after those already defined.
void DYNSTALL_ATEFLAP_INPUT(core::masterfile_type*& mf, dynstall_ateflap_input_type& input);
// Reads one flap data file into flap section `flap`. A file that cannot be opened or read
// whole stops the run naming it.
void READDSINPUT(const std::string& filename, flap_section_type& flap);

// The six coefficients of a flap's polar.
struct flap_coefficients {
    double cl = 0.0, cl_at = 0.0, cl_fs = 0.0, cd = 0.0, cm = 0.0, f = 0.0;
};
// Bilinear look-up of the flap polar at angle of attack alpha [rad] and flap angle beta [deg]
// by direct row addressing on the 1 deg grid (rows beyond the table take its ends).
flap_coefficients INTPOLTABLE_FLAP(const flap_section_type& flap, double alpha, double beta);

// Creates the state of section j (1-based) of blade b once its profile table is final, and
// maps it to the last flap whose span range holds it. More than 500 sections on one flap
// stop the run.
void DYNSTALL_ATEFLAP_INIT(aero_section_type& sec, dynstall_ateflap_input_type& input, int b, int j);
// The section's CL, CD, CM for its current angle of attack, relative speed and flap angle;
// `rotor_omega` as for DYNSTALL_MHH_CALC.
void DYNSTALL_ATEFLAP_CALC(aero_section_type& sec, const loadlink::seclink_type& link, bool newstep,
                           const dynstall_ateflap_input_type& input, const Vec3& rotor_omega = Vec3::Zero());

// Flap angle [deg] of flap k on blade b: set on every section of the blade mapped to the flap,
// read from the first. Flap numbers outside 1 .. 99 are ignored (get returns 0).
void DYNSTALL_ATEFLAP_SETBETA(aero_rotor_type& rotor, int b, int k, const dynstall_ateflap_input_type& input,
                              double value);
double DYNSTALL_ATEFLAP_GETBETA(const aero_rotor_type& rotor, int b, int k, const dynstall_ateflap_input_type& input);

}  // namespace ardvane::aero
