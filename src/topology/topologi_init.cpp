// Building the structure from the topology input, and the report dispatch.
#include <string>

#include "constraint/constraint_input.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "topology/division.hpp"
#include "topology/placement.hpp"
#include "topology/structure_reports.hpp"
#include "topology/topologi_calls.hpp"
#include "topology/topologi_typesnvars.hpp"

namespace ardvane::topology {

namespace {

// Constraints of the input and the welds between the bodies of divided main bodies, with
// the bearing handles: created by the constraint subsystem from input.CONSTRAINT.
void create_constraints(core::structure_type& structure, structure_input_type& input) {
    constraint::constraint_input_type& ci = *input.CONSTRAINT;
    constraint::CONSTRAINT_INIT(structure, ci);
    if (!ci.CTR_BEA2_INPUT.empty()) constraint::BEARING2_HANDLES_INIT(ci.NBEA2, ci.CTR_BEA2_INPUT, structure);
    if (!ci.CTR_BEA3_INPUT.empty()) constraint::BEARING3_HANDLES_INIT(ci.NBEA3, ci.CTR_BEA3_INPUT, structure);
}

}  // namespace

void TOPOLOGI_ARDVANESTRUCTURE_INIT(core::structure_type& structure, structure_input_type& input) {
    // Main bodies without an orientation block would all start at the origin in the global
    // axes: a structure that runs, but is not the one described (the input reported it).
    if (!input.ORIENTATION && !input.MAIN_BODY.empty())
        throw StopRun{1, "*** ERROR *** In topologi, orientation not defined!"};
    MBODY_FILLINPUTDATA(structure, input);
    // Bodies are placed whenever there is orientation input, whether or not constraints
    // were given.
    if (input.ORIENTATION) UPDATE_BODY_POSNORIENTATION(*input.ORIENTATION);
    if (input.CONSTRAINT) create_constraints(structure, input);
}

void TOPOLOGI_INIT(core::structure_type& structure) {
    TopologyState& state = topology_state();
    if (!state.STRUCTURE_INPUT) return;
    TOPOLOGI_ARDVANESTRUCTURE_INIT(structure, *state.STRUCTURE_INPUT);
}

void TOPOLOGI_WRITE(core::structure_type& structure) {
    TopologyState& state = topology_state();
    if (!state.STRUCTURE_INPUT) return;
    const structure_input_type& in = *state.STRUCTURE_INPUT;
    if (in.WRITE_BEAM) WRITE_BODY_BEAM_DATA(structure, in.BEAM_FILE);
    if (in.WRITE_BODY) WRITE_BODY_INITIAL_DATA(structure, in.BODY_FILE);
    if (in.WRITE_INERTIA) WRITE_STRUCTURE_INERTIA(structure, in.INERTIA_FILE);
    if (in.WRITE_BODY_EIGEN) WRITE_BODY_EIGENANALYSIS_DATA(structure, in.BODY_EIGEN_FILE);
    if (in.WRITE_CONSTRAINT) WRITE_CONSTRAINT_INITIAL_DATA(structure, in.CONSTRAINT_FILE);
    if (in.STRUCT_EIGEN) {
        if (structure_eigenanalysis_fn analyse = structure_eigenanalysis())
            analyse(structure, in.STRUCT_EIGEN_FILE, in.STRUCT_EIGEN_DAMPED);
        else
            core::msg("*** WARNING *** The structure eigenanalysis report is not written: ", in.STRUCT_EIGEN_FILE);
    }
}

structure_eigenanalysis_fn& structure_eigenanalysis() {
    static structure_eigenanalysis_fn analyse = nullptr;
    return analyse;
}

}  // namespace ardvane::topology
