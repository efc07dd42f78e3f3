#pragma once
// Steps of the superelement build (internal to superelement/).
#include <string_view>

#include "core/types.hpp"
#include "superelement/superelement.hpp"

namespace ardvane::superelement {

// Stops the run with code 1: "*** ERROR *** Superelement <number>: <text>".
[[noreturn]] void build_error(const superelement_type& se, std::string_view text);

// True when the square matrix A is regular: its smallest singular value is above 1e-10 times
// its largest, or times 1 when that is smaller (a matrix of rounding noise is not regular).
// Callers scale the columns of A so that an entry of 1 is a full-size one.
bool regular(const MatX& A);

// S := [A1^-1, -A1^-1 A2] for A = [A1 A2] (m x n, A1 its leading m x m block), by an LU
// factorisation of A1; false when A1 has a zero pivot.
bool leading_block_solution(const MatX& A, MatX& S);

// The interface numbering: IFACE_GLOBAL_DOFS from the interface nodes of the block, ordered by
// member, and within a member by input order (a body node gives its six coordinates, node 1
// the frame's). A name that matches no member or a number outside the member stops the run.
void interface_dofs(superelement_type& se);

// The change to interface coordinates. G (niface x nind) holds the interface rows of a null-space
// basis; T (nind x nind) := a regular transformation of the independent coordinates x = T z
// such that G T = [I 0]: the first niface new coordinates are the interface coordinates. The
// columns of G are taken in the order of a pivoted QR factorisation, so that the leading
// block G1 (the columns placed first) is as well conditioned as G allows, and
//     T = P [G1^-1, -G1^-1 G2; 0, I]   (P: the column permutation).
// False, with T unset, when G has dependent rows (G1 singular).
bool interface_transformation(const MatX& G, MatX& T);

// The shape families that the block selects (superelement_shapes.cpp), in the order static,
// eigen, internal, gravity, with their mode reports under modes_static/, modes_eigen/ and
// modes_internal/; then the basis RMATR from them, with the rows of excluded bodies cleared.
void shape_families(superelement_type& se);
void reduction_basis(superelement_type& se);

// MR, CR, KR := RMATR^T (GM, GC, GK) RMATR; with exclude_mhyd the bodies' hydrodynamic added
// mass is taken out of GM first (superelement_reduce.cpp).
void reduced_matrices(superelement_type& se);
// OUTPUT_T from the element stiffness KBODY next to each output node and the basis, sign
// reversed: the loads of the element on the node. An output node that names no body of the
// structure, or no node of its elements, stops the build.
void output_transformation(superelement_type& se);

// The shape file (superelement_files.cpp): every column of RMATR as the undeformed node
// positions of the member bodies in their current frames, with the nodes' translations and
// rotations in the shape, global axes.
void write_shape_file(superelement_type& se);
// The superelement file of a build (the basic superelement file when basic_se is given) up to
// its loads, and the listing up to its loads.
void write_build_files(superelement_type& se);
// The reduced model stored in the basic_se file instead of a build, and the head of the
// superelement file from it. A file that cannot be read to the end of its basis, a negative
// count, a count that announces more values than the file holds, a value that is not finite,
// a basis of another number of member coordinates than the model, or a superelement file that
// is not named or is the basic file itself, stops the build naming the file, the item and
// its byte.
void read_basic_superelement(superelement_type& se);

// loads := factor [QEXTALL of the member bodies; -QRES of the member systems], the member
// loads of the last residual pass (loads sized to the member coordinates).
void member_loads(const superelement_type& se, double factor, VecX& loads);

}  // namespace ardvane::superelement
