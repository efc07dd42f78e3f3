#include "aero/aero.hpp"

namespace ardvane::aero {

namespace {
AeroState g_state;
}

AeroState& aero_state() { return g_state; }
void reset_aero_state() { g_state = AeroState{}; }

// Rotors exist only once the `aero` block can be read; until then these are never reached.
void AEROLOAD_INIT(aero_rotor_type&, aero_input_type&) {}
void GET_AEROLOAD(aero_rotor_type&, aero_input_type&, bool, bool) {}

}  // namespace ardvane::aero
