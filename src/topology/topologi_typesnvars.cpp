/*
 * Holds the one topology state of the run and points the main-body lookups at the record that last
 * gained a body.
 */
#include "topology/topologi_typesnvars.hpp"

namespace ardvane::topology {

TopologyState& topology_state() {
    static TopologyState state;
    return state;
}

// Destroys every record, the retired ones included, so no reference to a main body may outlive
// this call.
void reset_topology_state() { topology_state() = TopologyState{}; }

std::deque<mainbody_type>& MBDS() {
    static std::deque<mainbody_type> none;
    TopologyState& s = topology_state();
    return s.MBDS ? *s.MBDS : none;
}

mainbody_type& INC_MAIN_BODY(structure_input_type& input) {
    input.MAIN_BODY.emplace_back();
    input.NMAINBODY = static_cast<int>(input.MAIN_BODY.size());
    topology_state().MBDS = &input.MAIN_BODY;
    return input.MAIN_BODY.back();
}

}  // namespace ardvane::topology
