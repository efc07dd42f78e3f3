#pragma once
// The structure container: every body and constraint of the model, and the global vector of
// Lagrange multipliers. Bodies and constraints are appended during the topology
// initialisation; from the post-initialisation on the sizes never change and every loop of
// the time step walks the same records by index.
//
// Numbering: body i (1-based, its NUMBER) is BODY[i-1]; constraint c is CSTR[c-1].
// Multipliers: LAMBDA is 0-based; constraint c owns the entries r_c .. r_c + neq_c - 1 with
// r_1 = 0 and r_{c+1} = r_c + neq_c (constraints in CSTR order).
#include <algorithm>
#include <deque>

#include "body/body.hpp"
#include "constraint/constraint.hpp"
#include "core/types.hpp"
#include "loadlink/loadlink.hpp"

namespace ardvane::core {

struct structure_type {
    int NBODY = 0;                                  // bodies in use
    int NCSTR = 0;                                  // constraints in use
    int NDST = 0;                                   // distributed-load records (none in a run)
    std::deque<body::body_type> BODY;               // stable: links and constraints keep addresses
    std::deque<constraint::constraint_type> CSTR;
    std::deque<loadlink::distload_link_type> DST;
};

// Module state of the container, alive for the whole run.
struct StructureState {
    structure_type structure;              // the one container of the run
    structure_type* GPSTRC = nullptr;      // run-wide reference, set once the topology is built
    bool FULL_STRUCTURE_ACTIVE = true;     // cleared once, when a superelement takes over
    int NLAMBDA = 0;                       // total number of constraint equations
    VecX LAMBDA;                           // Lagrange multipliers (never resized after set-up)
    VecX DLAMBDA;                          // their Newton change
};
StructureState& structure_state();
void reset_structure_state();

// Appends one default body (number NBODY after the call) and returns it.
body::body_type& INC_BODY_ARRAY(structure_type& s);
// Appends one default constraint (number NCSTR after the call) and returns it.
constraint::constraint_type& INC_CONSTRAINT_ARRAY(structure_type& s);
// The same appends for callers that grow the arrays themselves (the storage never moves, so
// no spare capacity is kept).
body::body_type& STRUCTURE_NEW_BODY(structure_type& s);
constraint::constraint_type& STRUCTURE_NEW_CONSTRAINT(structure_type& s);
// Creates NBODY bodies, NCSTR constraints and NDST distributed-load records (counts already
// set) with default contents, numbers the bodies 1 .. NBODY and points BODIES at them.
void STRUCTUR_INITIALISE(structure_type& s);

// Counts the constraint equations, creates LAMBDA (zeros) and DLAMBDA and gives every
// constraint its slice of LAMBDA.
void STRUCTURE_INITIALISE_GLOBALS(structure_type& s);

// QALL += relax INC for every body, LAMBDA += relax DLAMBDA, and every external system.
void STRUCTURE_INCREMENT(structure_type& s, double relax);
// Newmark predictions of every body.
void STRUCTURE_UPDATE_PREDICTOR(structure_type& s);
// Kinetic energy 1/2 qdot^T M qdot of all bodies.
double STRUCTURE_EKIN(structure_type& s);
// Elastic strain energy 1/2 q^T KQQ q of all bodies.
double STRUCTURE_EPOT(structure_type& s);

// TOTRES = QRES + sum of G lambda over the constraints, for every body and external system.
void STRUCTURE_RESIDUAL(structure_type& s);

// First global multiplier row of every constraint, in CSTR order (r_c above).
inline int constraint_first_row(const structure_type& s, int c_index0) {
    int r = 0;
    for (int c = 0; c < c_index0; ++c) r += std::max(s.CSTR[c].neq, 0);
    return r;
}

}  // namespace ardvane::core
