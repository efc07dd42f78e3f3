#pragma once
// The two procedures of the mooring-line force library as the program calls them (the
// exports `brennic` and `output` hand their arguments here). One mooring system serves the
// whole library: every `force` block that names the library shares it. The first call of
// either procedure reads the input file (mooringsys.hpp); none reads it again.
#include <cstdint>

namespace ardvane::brennic {

// Yaw restoring stiffness of the moored body [N m/rad].
inline constexpr double YAW_STIFFNESS = 98340000.0;

struct BrennicState {
    bool called = false;          // `brennic` has been called
    double remembered_time = 0.0; // the time of the latest log record
};
BrennicState& brennic_state();
void reset_brennic_state();

// Force and moment on the force point (global frame) from its position, acceleration,
// orientation (3 x 3 by columns: the force frame's axes in global components) and angular
// velocity; the velocity and angular acceleration have no effect. The lines, the added mass
// and the yaw damping of the system, and a restoring moment about the third axis of
// YAW_STIFFNESS times the yaw angle atan2(A(2,1), A(2,2)) in single precision. At the first
// call at a new time the state of the previous call is logged.
void BRENNIC_UPDATE(double time, const double* pos, const double* acc, const double* A, const double* omega,
                    double* force, double* moment);

// count 0: the channel count (one tension per line) is returned in count; count equal to the
// line count: the fairlead tensions [kN] of the latest evaluation (zeros before the first);
// any other count changes nothing.
void BRENNIC_OUTPUT(std::int32_t& count, double* values);

}  // namespace ardvane::brennic
