#include "aero/aero.hpp"

namespace ardvane::aero {

void AEROLOAD_INIT(aero_rotor_type&, aero_input_type&) {}
void GET_AEROLOAD(aero_rotor_type&, aero_input_type&, bool, bool) {}

}  // namespace ardvane::aero
