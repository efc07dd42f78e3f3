/*
 * Keeps one state object for the process; resetting destroys its models.
 */
#include "hydro/hydro.hpp"

#include "core/messages.hpp"

namespace ardvane::hydro {

namespace {
HydroState g_state;
}

HydroState& hydro_state() { return g_state; }
void reset_hydro_state() { g_state = HydroState{}; }

}  // namespace ardvane::hydro
