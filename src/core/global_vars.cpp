/*
 * Keeps the run-wide variables in one function-local static, whose PI and angle factors stay zero
 * until GLOBAL_VARS_INIT has run.
 */
#include "core/global_vars.hpp"

#include "core/messages.hpp"

namespace ardvane::core {

GlobalVars& global_vars() {
    static GlobalVars g;
    return g;
}

// PI and the angle factors go back to zero too, so GLOBAL_VARS_INIT must run again.
void reset_global_vars() { global_vars() = GlobalVars{}; }

void GLOBAL_VARS_INIT() {
    GlobalVars& g = global_vars();
    g.PI = 3.141592653589793;
    g.DEG2RAD = g.PI / 180.0;
    g.RAD2DEG = 180.0 / g.PI;
}

void ECHO_VERSION() {
    GlobalVars& g = global_vars();
    g.VERSION_ID = VERSION_TEXT;
    g.VERSION_ID.resize(64, ' ');
    std::string shown = g.VERSION_ID;
    shown.erase(shown.find_last_not_of(' ') + 1);
    message(std::string("Ardvane2MB version: ") + shown);
}

}  // namespace ardvane::core
