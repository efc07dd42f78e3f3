#pragma once
// Eigenanalysis of the whole structure at start-up (requested by
// `structure_eigenanalysis_file_name`), before the first time step.
//
// Every body node gets six global coordinates (displacements along, then small rotations
// about, the global x, y, z axes); a point where two bodies meet is two nodes. Each body's
// matrices are transformed from its own coordinates into those of its nodes, the
// constraints become linear equations between node coordinates by their type codes (every
// joint is taken as fixed except for the axis of a rotation equation: type 2 holds the three
// displacements of node 1 of its body, 3 all six, 4 joins two nodes rigidly, 6, 12 and 13
// hold the relative rotation about the axis of their two vectors), and a null-space basis
// removes them. External systems take no part.
//
// The run keeps two traces of it: every body's KADD (created when missing) holds the
// stiffness of the body's loads from then on, recorded in modal_state() so that a later
// system eigenanalysis counts it once; and the results in modal_state().STRUCTURE.
#include <string>

namespace ardvane::core { struct structure_type; }

namespace ardvane::eigen {

// Writes "Eigenanalysis performed on entire structure" and "Fix1 constraint in all
// constraints (but fix0 and bearing1) assumed here", solves with or without damping, writes
// the eigen report at file_name and the animation files of at most 20 modes beside it (20
// frames over one period, the shape scaled to a largest modulus of 1).
void MODAL_DO_STRUCTURE(core::structure_type& structure, const std::string& file_name, bool damped);

}  // namespace ardvane::eigen
