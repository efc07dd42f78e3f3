#pragma once
// Accelerations and Lagrange multipliers consistent with the equations of motion at the start
// of a simulation. Offered to callers that want them; a run starts from the state that the
// initialisation sets.
#include "constraint/structure.hpp"

namespace ardvane::core {

// Accelerations of all bodies and multipliers of all constraints by bounded least squares:
// every body's TOTRES driven to zero while the multipliers are kept small (within +-1e6).
// Leaves QALLDOT2 and LAMBDA at the last point the optimiser evaluated.
void STRUCTURE_INITIAL_LAGACC(structure_type& s);
// Problem function of STRUCTURE_INITIAL_LAGACC on the structure GPSTRC: x = (QALLDOT2 of every
// body, LAMBDA); f = |LAMBDA|^2; g = TOTRES of every body, m = sum of their NDOF values.
void STRUCTURE_MINFUNC(int m, int meq, int n, const double* x, const int* active, double& f,
                       double* g);

// Accelerations of every body, one body after the other, that balance its residual at zero
// acceleration: M a = -TOTRES(a = 0), the residual including the accelerations already found
// for the bodies before it. A singular mass matrix names the body and stops the run.
void STRUCTURE_INITIAL_ACCELERATION(structure_type& s);

// Least-squares multipliers of the first constraint from the residual of the first body:
// (G^T G) lambda = -G^T QRES, G its gradient block for that body.
void STRUCTURE_INITIAL_LAGRANGE(structure_type& s);

}  // namespace ardvane::core
