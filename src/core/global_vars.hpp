#pragma once
// Run-wide variables that nearly every subsystem reads.
#include <string>

namespace ardvane::core {

struct GlobalVars {
    std::string VERSION_ID;      // "Ardvane2MB 12.4 " blank-padded to 64 characters
    double GLOBAL_TIME = 0.0;    // simulated time [s]: step number x time step
    double GLOBAL_DELTAT = 0.0;  // time step of the run [s]
    double PI = 0.0;
    double DEG2RAD = 0.0;
    double RAD2DEG = 0.0;
    // Reference length of the turbulence-box buffers [m]: 400 at start, raised to the
    // diameter of any larger rotor by the rotor initialisation.
    double TURB_BUFFER_LENGTH = 400.0;
};

GlobalVars& global_vars();
void reset_global_vars();

// Sets PI, DEG2RAD and RAD2DEG.
void GLOBAL_VARS_INIT();
// Sets VERSION_ID and prints "Ardvane2MB version: " with it.
void ECHO_VERSION();

inline constexpr const char* VERSION_TEXT = "Ardvane2MB 12.4 ";

}  // namespace ardvane::core
