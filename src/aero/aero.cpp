/*
 * The rotor evaluation has an empty body here and changes nothing.
 */
#include "aero/aero.hpp"

namespace ardvane::aero {

void GET_AEROLOAD(aero_rotor_type&, aero_input_type&, bool, bool) {}

}  // namespace ardvane::aero
