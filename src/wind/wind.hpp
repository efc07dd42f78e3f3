#pragma once
// The free wind field.
namespace ardvane::wind {

// Prepares the wind field for the run; writes "Initialization of wind".
void GETWINDSPEED_INIT();
// Writes the turbulence-export planes due at the current time (first iteration only).
void EXPORT_WINDFIELD(bool first_iteration);

}  // namespace ardvane::wind
