#pragma once
// Accelerations and Lagrange multipliers consistent with the equations of motion at the start
// of a simulation. Offered to callers that want them; a run starts from the state that the
// initialisation sets.
#include "core/structure.hpp"

namespace ardvane::core {

// Accelerations of every body, one body after the other, that balance its residual at zero
// acceleration: M a = -TOTRES(a = 0), the residual including the accelerations already found
// for the bodies before it. A singular mass matrix names the body and stops the run.
void STRUCTURE_INITIAL_ACCELERATION(structure_type& s);

// Least-squares multipliers of the first constraint from the residual of the first body:
// (G^T G) lambda = -G^T QRES, G its gradient block for that body.
void STRUCTURE_INITIAL_LAGRANGE(structure_type& s);

}  // namespace ardvane::core
