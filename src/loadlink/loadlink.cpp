#include "loadlink/loadlink.hpp"

namespace ardvane::loadlink {

namespace {
ForceState g_force;
}

ForceState& force_state() { return g_force; }
void reset_force_state() { g_force = ForceState{}; }

// Links exist only for load models, which come with their own input blocks; until those
// are read there is no link to build or update.
void GENLINK_CREATE_LINK(genlink_type&, std::vector<seclink_type>&, baselink_type&,
                         const std::vector<body::body_type*>&, int) {}
void GENLINK_UPDATE_INPUT(genlink_type&) {}
void GENLINK_UPDATE_DISTFORCE(genlink_type&) {}
void GENLINK_UPDATE_CFORCE(genlink_type&) {}
void HUBLINK_UPDATE_INPUT(hublink_type&, bool) {}
void NUMERICAL_UPDATE_ADDED_STIFFNESS(genlink_type&, void (*)()) {}
void NUMERICAL_UPDATE_ADDED_DAMPING(genlink_type&, void (*)()) {}
void DISTLOAD_UPDATE(distload_link_type&) {}

void FORCE_CLASS_INITIALISE(force_class_type&) {}
void FORCE_CLASS_UPDATE_ALL(double /*time*/) {
    // Without a `force` block the list of forces is empty.
}

}  // namespace ardvane::loadlink
