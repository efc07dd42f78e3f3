// Procedures the program exports for plug-in libraries (external systems, constraints): the
// time step and the water kinematics. A plug-in finds them by name in the running program.
// Every argument by address, reals 64-bit.
#include <type_traits>

#include "core/global_vars.hpp"
#include "plugins/common/callbacks.hpp"

extern "C" {

// dt := the simulation time step (0 until the simulation block or the structure sets it).
void get_timestep(double* dt) { *dt = ardvane::core::global_vars().GLOBAL_DELTAT; }

// surf := the water surface level at the horizontal location of pos at time t. Without a
// hydrodynamic model the surface is 0.
void get_water_surface(double* /*t*/, double* /*pos*/, double* surf) {
    // The water model has no kinematics yet: with or without a hydro block the still water
    // level at 0 is the answer.
    *surf = 0.0;
}

// Water velocity and acceleration at pos at the current time, and the kinematics library's
// fourth value; all zero without a hydrodynamic model.
void get_water_vel_acc(double* /*pos*/, double* vel, double* acc, double* fourth) {
    for (int i = 0; i < 3; ++i) {
        vel[i] = 0.0;
        acc[i] = 0.0;
    }
    *fourth = 0.0;
}

}  // extern "C"

// The plug-ins call these through the procedure types of their callback module.
static_assert(std::is_same_v<decltype(&get_timestep), ardvane::plugins::get_timestep_fn>);
static_assert(std::is_same_v<decltype(&get_water_surface), ardvane::plugins::get_water_surface_fn>);
static_assert(std::is_same_v<decltype(&get_water_vel_acc), ardvane::plugins::get_water_vel_acc_fn>);
