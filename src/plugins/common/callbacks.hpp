#pragma once
// The program's callbacks, as a plug-in reaches them. The program exports three procedures
// by name from its executable (get_water_surface, get_water_vel_acc, get_timestep); a plug-in
// has no reference to them at link time. Each operation here looks its name up in the running
// program on its first call, keeps the address (or its absence) for the rest of the process,
// and forwards its arguments. Without the export the answers are zeros, so that a plug-in runs
// without water kinematics instead of failing; only the missing water surface is reported,
// once, on standard error. No allocation after the first call of each.
#include "platform/dynlib.hpp"

namespace ardvane::plugins {

// The program's procedures, every argument by address (src/host_callbacks.cpp).
using get_water_surface_fn = void (*)(double* time, double* position, double* surface);
using get_water_vel_acc_fn = void (*)(double* position, double* velocity, double* acceleration,
                                      double* extra);
using get_timestep_fn = void (*)(double* dt);

struct CallbackState {
    bool surface_first = true, vel_acc_first = true, timestep_first = true;
    get_water_surface_fn surface = nullptr;
    get_water_vel_acc_fn vel_acc = nullptr;
    get_timestep_fn timestep = nullptr;
    // How a name is looked up: in the running program (tests put another finder here).
    platform::proc_address (*find)(const char* name) = nullptr;
    int lookups = 0;  // lookups made, for the tests
};
CallbackState& callback_state();
void reset_callback_state();

// surface := the z coordinate of the water surface (global frame, z down) at the horizontal
// position at `time`; 0 without the program's procedure.
void ARDVANE2ENVIRONMENT_GET_WATER_SURFACE(const double* time, const double* position, double* surface);
// Water velocity and acceleration at the position (global frame) and the kinematics library's
// fourth value; all zero without the program's procedure. `time` is not passed on.
void ARDVANE2ENVIRONMENT_GET_WATER_VEL_ACC(const double* time, const double* position, double* velocity,
                                          double* acceleration, double* extra);
// dt := the program's time step; 0 without the program's procedure.
void ARDVANE2ENVIRONMENT_GET_TIMESTEP(double* dt);

}  // namespace ardvane::plugins
