/*
 * Forwards queries for water surface, water motion and time step to functions found by name in the
 * running program, and answers with zeros where one is absent. Each query has its own first-call
 * flag and address in a shared static state. A failed search is remembered as a null address, so
 * it is not repeated until the state is reset.
 */
#include "plugins/common/callbacks.hpp"

#include "plugins/common/stop_rule.hpp"

namespace ardvane::plugins {

namespace {

platform::proc_address find_in_program(const char* name) {
    return platform::LOADSYMBOL(platform::running_program_handle(), name);
}

// The address of `name`, looked up at the first call only.
template <class F>
F bound(bool& first, F& address, const char* name) {
    if (first) {
        first = false;
        CallbackState& s = callback_state();
        ++s.lookups;
        // A finder set in the state replaces the search in the program, but only for names not yet
        // looked up. The cast is unchecked: F must match the function's real signature.
        address = reinterpret_cast<F>((s.find ? s.find : find_in_program)(name));
    }
    return address;
}

}  // namespace

CallbackState& callback_state() {
    static CallbackState s;
    return s;
}

void reset_callback_state() { callback_state() = CallbackState{}; }

void ARDVANE2ENVIRONMENT_GET_WATER_SURFACE(const double* time, const double* position, double* surface) {
    CallbackState& s = callback_state();
    // Copied before bound clears the flag; read afterwards it would be false and the warning would
    // never appear.
    const bool first = s.surface_first;
    if (auto f = bound(s.surface_first, s.surface, "get_water_surface")) {
        double t = *time;
        double pos[3] = {position[0], position[1], position[2]};
        f(&t, pos, surface);
        return;
    }
    if (first) error_line("WARNING :: \"get_water_surface\" function not found - no water kinematics is available!");
    *surface = 0.0;
}

void ARDVANE2ENVIRONMENT_GET_WATER_VEL_ACC(const double* /*time*/, const double* position, double* velocity,
                                          double* acceleration, double* extra) {
    CallbackState& s = callback_state();
    if (auto f = bound(s.vel_acc_first, s.vel_acc, "get_water_vel_acc")) {
        double pos[3] = {position[0], position[1], position[2]};
        f(pos, velocity, acceleration, extra);
        return;
    }
    for (int i = 0; i < 3; ++i) velocity[i] = acceleration[i] = 0.0;
    *extra = 0.0;
}

void ARDVANE2ENVIRONMENT_GET_TIMESTEP(double* dt) {
    CallbackState& s = callback_state();
    if (auto f = bound(s.timestep_first, s.timestep, "get_timestep")) {
        f(dt);
        return;
    }
    *dt = 0.0;
}

}  // namespace ardvane::plugins
