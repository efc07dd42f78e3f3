#pragma once
// Øye dynamic stall: the static separation function of a section, which places its static
// lift between the attached-flow line and the fully separated lift curve, lags behind with
// the time constant TAUFAK chord / relative speed; the lagged value blends the two curves.
// Drag and moment stay static.
#include "aero/aero.hpp"

namespace ardvane::aero {

// Reads a `dynstall_so` sub-block (after its `begin` line) into `input`.
void DYNSTALL_SO_INPUT(core::masterfile_type*& mf, dynstall_so_input_type& input);

// Shape of the fully separated lift curve of a section: a line of slope DCLDAS through the
// zero-lift angle ALPHA0, joined by parabolas of half-width r1 (r2) about A1 (A2) to the
// constant lift cl_s (cl_n) that the static polar has at +ALFS (-ALFS), and the static polar
// itself at and beyond +-ALFS.
struct oye_separated_shape {
    double ALPHA0 = 0.0, DCLDAS = 0.0, ALFS = 0.0;
    double cl_s = 0.0, A1 = 0.0, r1 = 0.0;
    double cl_n = 0.0, A2 = 0.0, r2 = 0.0;
};
// The shape of a section's static table for the model's parameters.
oye_separated_shape oye_shape(const profile_table_type& table, double alpha0, const dynstall_so_input_type& input);
// Fully separated lift at angle a; `static_cl` is the static lift there (used beyond +-ALFS).
double oye_separated_lift(const oye_separated_shape& s, double a, double static_cl);

// Creates the section's state once its profile table is complete: the zero-lift angle and the
// fully separated lift on the table's angle grid. A table whose lift stays positive down to
// its first point takes the zero crossing of its first two points, with a warning naming
// `where`.
void DYNSTALL_SO_INIT(aero_section_type& sec, const dynstall_so_input_type& input, const std::string& where);
// The section's CL, CD and CM for its current angle of attack and relative speed; the
// separation function lags by one time step per step however often a step is iterated.
void DYNSTALL_SO_CALC(aero_section_type& sec, bool newstep, const dynstall_so_input_type& input);

}  // namespace ardvane::aero
