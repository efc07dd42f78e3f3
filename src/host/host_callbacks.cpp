// Procedures the program exports for plug-in libraries (external systems, constraints): the
// time step and the water kinematics. A plug-in finds them by name in the running program.
// Every argument by address, reals 64-bit.
#include <type_traits>

#include "core/global_vars.hpp"
#include "hydro/hydro.hpp"
#include "plugins/common/callbacks.hpp"

namespace {

const ardvane::hydro::water_type* water() {
    const auto& object = ardvane::hydro::hydro_state().HYDRO_OBJECT;
    return object ? &object->WATER : nullptr;
}

}  // namespace

extern "C" {

// dt := the simulation time step (0 until the simulation block or the structure sets it).
void get_timestep(double* dt) { *dt = ardvane::core::global_vars().GLOBAL_DELTAT; }

// surf := global z of the water surface above pos at time t; the water library is set back
// to the current time afterwards. 0 without a hydrodynamic model.
void get_water_surface(double* t, double* pos, double* surf) {
    using namespace ardvane;
    const hydro::water_type* w = water();
    if (!w) {
        *surf = 0.0;
        return;
    }
    hydro::WATER_SETNEWTIME(*w, *t);
    *surf = hydro::GET_WATER_SURFACE(Vec3(pos[0], pos[1], pos[2]), *w);
    hydro::WATER_SETNEWTIME(*w, core::global_vars().GLOBAL_TIME);
}

// Water velocity and acceleration (global) at pos at the current time, and the kinematics
// library's fourth value (its pressure; 0 without a library); all zero without a
// hydrodynamic model. External systems are updated before the hydrodynamic loads of a
// residual pass, so the library is set to the current time here first.
void get_water_vel_acc(double* pos, double* vel, double* acc, double* fourth) {
    using namespace ardvane;
    *fourth = 0.0;
    Vec3 v = Vec3::Zero(), a = Vec3::Zero();
    if (const hydro::water_type* w = water()) {
        hydro::WATER_SETNEWTIME(*w, core::global_vars().GLOBAL_TIME);
        hydro::GET_WATER_VEL_ACC(Vec3(pos[0], pos[1], pos[2]), *w, v, a, *fourth);
    }
    for (int i = 0; i < 3; ++i) {
        vel[i] = v[i];
        acc[i] = a[i];
    }
}

}  // extern "C"

// The plug-ins call these through the procedure types of their callback module.
static_assert(std::is_same_v<decltype(&get_timestep), ardvane::plugins::get_timestep_fn>);
static_assert(std::is_same_v<decltype(&get_water_surface), ardvane::plugins::get_water_surface_fn>);
static_assert(std::is_same_v<decltype(&get_water_vel_acc), ardvane::plugins::get_water_vel_acc_fn>);
