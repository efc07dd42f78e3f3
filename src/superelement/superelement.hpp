#pragma once
// Superelements: the reduction of the whole model (every body and external system) to a few
// shapes at a chosen time, and its reduced loads in every later step.
//
// A `superelement` block names the interface (body nodes, external-system coordinates),
// excluded main bodies, output nodes and the shape families. At the end of the first step at
// or after init_at the superelement is built, once:
//   member system    every body and external system, linearised about the current state
//                    (eigen/modalsys.hpp), its independent coordinates changed so that the
//                    interface coordinates come first (the interface coordinates);
//   shapes           static shapes of the interface coordinates, free-interface eigenmodes,
//                    fixed-interface (Craig-Bampton) modes and the static deflection under the
//                    loads of the step, joined into the basis RMATR whose first columns move
//                    one interface coordinate by 1 and hold the others at 0;
//   reduced model    MR, CR, KR on the basis and the loads per shape at the output nodes,
//                    written to the superelement file (or read back from a stored basic
//                    superelement), with a text listing and a shape file.
// From then on the structure is frozen (the time loop makes one residual pass per step) and
// every step appends the reduced loads RMATR^T FEXT to the files.
//
// Member coordinates (0-based here): the bodies in structure order, each with its NDOF
// coordinates in the order of its QALL, then the external systems in input order, each with
// its NTOT coordinates. Body, node and coordinate numbers of the input are 1-based.
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"
#include "eigen/modalsys.hpp"

namespace ardvane::superelement {

// A file a superelement writes from its build to the end of the run (closed then, also after
// a stop).
struct output_file_type {
    std::FILE* f = nullptr;
    std::string name;      // as given
    std::string resolved;  // the file on this file system
};

struct superelement_type {
    bool initialised = false;           // the build has been triggered (never cleared)
    double init_at = 0.0;               // time at or after which it is built [s]
    std::string basic_se;               // basic superelement file: reused when it exists
    std::string name;                   // superelement file
    int number = 0;                     // position in SUPERELEMENTS (1-based)

    // Interface: body nodes (body name, node 1 .. NELEM+1) and external-system coordinates
    // (system name, coordinate 1 .. NTOT), in input order.
    int n_body_iface_nodes = 0;
    int n_esys_iface_nodes = 0;
    std::vector<std::string> BODY_IFACE_BODY, ESYS_IFACE_BODY;
    std::vector<int> BODY_IFACE_NODE, ESYS_IFACE_NODE;
    std::vector<int> IFACE_GLOBAL_DOFS;  // member coordinates of the interface (0-based)

    // Excluded main bodies and the numbers of their bodies (1-based).
    int n_exclude_bodies = 0;
    std::vector<std::string> EXCLUDE_BODY;
    std::vector<int> EXCLUDE_IBODY;

    eigen::modalsys_type member_system;

    // Shape selections and families (member coordinates x shapes): static, eigen, internal
    // and gravity shapes.
    std::vector<int> SSHAPE_INDEX, DSHAPE_INDEX, CSHAPE_INDEX, GSHAPE_INDEX;
    MatX SEVEC, DEVEC, CEVEC, GEVEC;
    int nshapes = 0;
    MatX SHAPES;                         // the families side by side: static, internal, eigen, gravity
    MatX RMATR;                          // the reduction basis

    MatX MR, CR, KR;                     // reduced mass, damping and stiffness

    // Output nodes: body name and node. OUTPUT_T (6 nout x nshapes): rows 6 (io - 1) + 1 .. 6 io
    // hold the section loads (forces, moments, body axes) at output node io per unit amplitude
    // of each shape, the loads of the adjacent element on the node.
    int nout = 0;
    std::vector<std::string> OUTPUT_BODY;
    std::vector<int> OUTPUT_NODE;
    MatX OUTPUT_T;

    std::string write_shapes;            // shape file; empty: none
    bool exclude_mhyd = false;           // leave the hydrodynamic added mass out of MR

    // Loads of the current step: member loads and reduced loads (sized at the build).
    VecX FEXT, FR;

    // Files: the superelement file (or the basic superelement file it builds), the listing of
    // the reduced model and the shape file; each open from the build to the end of the run.
    std::shared_ptr<output_file_type> SE_FILE, LISTING, SHAPE_FILE;
    std::string LISTING_LINE;            // the reduced loads of a step as listing rows
};

struct SuperelementState {
    std::deque<superelement_type> SUPERELEMENTS;  // one per block, in input order
};
SuperelementState& superelement_state();
void reset_superelement_state();

// Reads one superelement block (after its begin line) into a new record of SUPERELEMENTS.
void SUPERELEMENT_INPUT(core::masterfile_type*& mf);

// Builds the superelement at the first call with time >= init_at, or reads it back from its
// basic_se file when that exists, writes the superelement file and the loads of the step;
// does nothing otherwise.
void SUPERELEMENT_INITIALISE(superelement_type& se, double time);
// At initialisation, before the result files are opened: reads back every basic superelement
// file that exists already, that no superelement of the run writes and that a build before
// `time_stop` will read, with the checks of the build's reading (its counts against its
// length, its values finite, the model's number of member coordinates, a superelement file
// named apart from it), so that a damaged or unfit file stops the run before it starts. The
// build reads the file again.
void check_stored_bases(double time_stop);
// Appends the reduced loads FR = RMATR^T FEXT of the current step to the superelement file
// (nshapes doubles) and to the listing (rows of 30 values), FEXT being the member loads:
// QEXTALL of the bodies and -QRES of the external systems. No allocation.
void SUPERELEMENT_UPDATE(superelement_type& se);

}  // namespace ardvane::superelement
