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

}  // namespace ardvane::superelement
