#pragma once
// Placement of the bodies along the orientation tree: every body reachable from a base
// entry gets its initial frame, origin, velocity and angular velocity.
#include "topology/orientation.hpp"

namespace ardvane::body {
struct body_type;
}

namespace ardvane::topology {

// Walks the tree below every base entry (depth first, children in entry order) and places
// each body reached; reports the relative entries that no walk used.
void UPDATE_BODY_POSNORIENTATION(orientation_input_type& O_INPUT);

// Places the first unused relative entry whose body-1 node lies on the mother body MB and
// returns the child it placed, or nullptr when no entry applies.
body::body_type* GETNUPDATE_NEWBODYCHILD_FROM_RELATIVE_ORIENTATION(orientation_input_type& O_INPUT,
                                                                   body::body_type& MB);

// One line per relative entry that no walk used.
void CHECK_FOR_UNUSED_RELATIVE_ORIENTATIONS(const orientation_input_type& O_INPUT);

}  // namespace ardvane::topology
