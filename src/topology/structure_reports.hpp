#pragma once
// Structure report files: plain-text documents of the model as it was built, written once
// during initialisation after the time-zero updates (module TOPOLOGI_TOOLS).
//
// Every report has one frame: the folders of the file name are created (the current folder is
// left as it is), the file is written from its start, and a header names the version, the
// report, and the time and date of writing. A file that cannot be opened is reported
// ("*** ERROR *** Error opening out file <name>") and the run goes on without it.
//
// Numbers are written in the fixed-width fields of Fortran formatted output (through
// platform/fortran_format): E fields in scientific form d.ddddE+xx (1P), integer fields
// filled with asterisks when the value does not fit.
#include <string>

namespace ardvane::core {
struct structure_type;
}

namespace ardvane::topology {

// The bodies are taken in the order of the structure's body array.

// Beam elements of every body: geometry, orientation in body and global axes, section data.
void WRITE_BODY_BEAM_DATA(const core::structure_type& structure, const std::string& file);
// Initial frame, velocities, mass, inertia, centre of gravity and node positions of every body.
void WRITE_BODY_INITIAL_DATA(const core::structure_type& structure, const std::string& file);
// Mass and centre of gravity of every body, the 6x6 rigid mass of the whole structure about
// the global origin and about its centre of gravity, and the lateral hydrodynamic added mass.
void WRITE_STRUCTURE_INERTIA(const core::structure_type& structure, const std::string& file);
// Eigenfrequencies, logarithmic decrements and complex mode shapes of every body on its own,
// clamped at its first node (its frame held fixed). A body whose eigenproblem cannot be
// formed or solved is reported as a failure in the file and on the message output.
void WRITE_BODY_EIGENANALYSIS_DATA(const core::structure_type& structure, const std::string& file);
// Type, joined bodies, global attachment points, parameters and r0 vectors of every constraint.
void WRITE_CONSTRAINT_INITIAL_DATA(const core::structure_type& structure, const std::string& file);

}  // namespace ardvane::topology
