#include "core/run_phases.hpp"

#include "beam/timoshenko.hpp"
#include "body/newmark.hpp"
#include "core/global_vars.hpp"
#include "core/input_file.hpp"
#include "core/messages.hpp"

namespace ardvane::core {

void READINPUT(const std::string& filename) {
    GLOBAL_VARS_INIT();
    stdout_line("Opening main command file: " + filename);
    READ_INPUTFILE(filename);
}

void PRE_INIT() {
    message("Initialization of structure");
    beam::INIT_STIFF_DAMP();
    // The Newmark constants of the structure, which also fix the run's time step. External
    // systems with a record of their own step with the structure's time step.
    body::NEWMARK_INITIALISE(body::newmark_state().NEWMARK);
}

void INITIALIZE() { PRE_INIT(); }

}  // namespace ardvane::core
