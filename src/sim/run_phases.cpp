#include "sim/run_phases.hpp"

#include <cmath>
#include <limits>

#include "beam/timoshenko.hpp"
#include "body/newmark.hpp"
#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"
#include "sim/input_file.hpp"
#include "sim/post_init.hpp"
#include "sim/simulation_input.hpp"
#include "topology/topologi_calls.hpp"

namespace ardvane::core {

void READINPUT(const std::string& filename) {
    GLOBAL_VARS_INIT();
    stdout_line("Opening main command file: " + filename);
    READ_INPUTFILE(filename);
    // A command file without a simulation block (empty, cut short, or the wrong file) would
    // otherwise run no step at all and end as a success.
    if (!simulation_settings().time_stop_given)
        throw StopRun{1, "*** ERROR *** No simulation block with a time_stop was read from " + filename};
}

void check_step_count(double time_stop, double deltat) {
    const double steps = std::ceil(time_stop / deltat);
    if (steps < static_cast<double>(std::numeric_limits<int>::max())) return;
    throw StopRun{1, cat("*** ERROR *** time_stop ", time_stop, " in steps of ", deltat, " takes ", steps,
                         " time steps, more than the step counter holds (", std::numeric_limits<int>::max(), ")")};
}

void PRE_INIT() {
    message("Initialization of structure");
    beam::INIT_STIFF_DAMP();
    // The Newmark constants of the structure, which also fix the run's time step. External
    // systems with a record of their own step with the structure's time step.
    body::newmark_type& structure_newmark = body::newmark_state().NEWMARK;
    body::NEWMARK_INITIALISE(structure_newmark);
    check_step_count(simulation_settings().time_stop, structure_newmark.deltat);
    for (auto& sys : extsys::esys_state().ESYSS) {
        if (sys.NEWMARK == nullptr) {
            sys.NEWMARK = &structure_newmark;
        } else if (sys.NEWMARK != &structure_newmark) {
            sys.NEWMARK->deltat = structure_newmark.deltat;
            body::NEWMARK_INITIALISE(*sys.NEWMARK);
        }
    }
    // The topology fills the structure container of the run; from then on the other
    // subsystems reach it through GPSTRC.
    topology::TOPOLOGI_INIT(structure_state().structure);
    structure_state().GPSTRC = &structure_state().structure;
}

void INITIALIZE() {
    PRE_INIT();
    POST_INIT();
}

}  // namespace ardvane::core
