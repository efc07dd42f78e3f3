#include "core/time_loop.hpp"

#include "body/newmark.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/simulation_input.hpp"
#include "platform/clock.hpp"

namespace ardvane::core {

void SIMULATE() {
    const double start = platform::seconds_since_midnight();
    const double dt = body::newmark_state().NEWMARK.deltat;
    const double time_stop = simulation_settings().time_stop;
    GlobalVars& g = global_vars();
    message("Starting simulation");
    // The time is always step number x time step, never a running sum.
    for (int step = 1; time_stop > g.GLOBAL_TIME; ++step) {
        g.GLOBAL_TIME = step * dt;
    }
    const double elapsed = platform::elapsed_wall_seconds(start, platform::seconds_since_midnight());
    msg("Elapsed time : ", static_cast<float>(elapsed));
}

}  // namespace ardvane::core
