#pragma once
// The Newton solver of the constrained structure. Every body and external system is solved
// on its own with its effective Newton matrix K (condensed solves); the participants are
// coupled only through the multiplier system
//
//     GMG dlambda = LG,   GMG(c,k) = sum G_c^T K^-1 G_k,   LG_c = g_c - sum G_c^T K^-1 r,
//
// a dense symmetric positive-definite matrix of the order of all constraint equations,
// factorised by Cholesky. Afterwards INC = K^-1 (-r - sum G dlambda) for every participant.
#include <array>
#include <vector>

#include "core/structure.hpp"

namespace ardvane::core {

// One product block of GMG: participant `pos_row` of constraint `crow` against participant
// `pos_col` of constraint `ccol`, at rows `row` and columns `col` of GMG (all 0-based).
struct gmg_book_entry {
    int crow = 0;       // row constraint (index into CSTR)
    int ccol = 0;       // column constraint, ccol >= crow
    int pos_row = 0;    // block index of the shared participant in the row constraint's G
    int pos_col = 0;    // block index of the same participant in the column constraint's WRK
    int row = 0;        // first row of the row constraint in GMG
    int col = 0;        // first column of the column constraint in GMG
};

struct SolverState {
    bool first_call = true;
    MatX GMG;                                    // multiplier matrix, then its Cholesky factor
    VecX LG;                                     // right-hand side of the multiplier system
    VecX GMG_DIAG;                               // diagonal of GMG before its factorisation
    std::vector<gmg_book_entry> GMG_BODY_BOOK;   // blocks shared through bodies
    std::vector<gmg_book_entry> GMG_ESYS_BOOK;   // blocks shared through external systems
};
SolverState& solver_state();
void reset_solver_state();

// Sizes GMG and LG by the number of constraint equations (after STRUCTURE_INITIALISE_GLOBALS).
void SOLVER_INITIALISE();
// One Newton correction: INC of every body and external system and DLAMBDA. Expects the
// residual pass of the same iteration (effective matrices, TOTRES, GEQ and G current).
// A multiplier system that is not positive definite (redundant constraints) stops the run.
void SOLVER_SOLVE(structure_type& s);

// A check of a computed correction: every body's WRKNDOF := K INC + sum over the constraints
// of the body's gradient rows times DLAMBDA, K assembled from KEFFRR, KEFFQR and KEFFQQ. For a
// correct correction (no released constraint) this is -TOTRES. Compares and reports nothing;
// external systems are left out.
void CHECK_JACOBIAN_SOLUTION(structure_type& s);

}  // namespace ardvane::core
