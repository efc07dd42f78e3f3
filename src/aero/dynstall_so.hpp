#pragma once
// Øye dynamic stall: the static separation function of a section, which places its static
// lift between the attached-flow line and the fully separated lift curve, lags behind with
// the time constant TAUFAK chord / relative speed; the lagged value blends the two curves.
// Drag and moment stay static.
#include "aero/aero.hpp"

namespace ardvane::aero {

// Reads a `dynstall_so` sub-block (after its `begin` line) into `input`.
void DYNSTALL_SO_INPUT(core::masterfile_type*& mf, dynstall_so_input_type& input);

}  // namespace ardvane::aero
