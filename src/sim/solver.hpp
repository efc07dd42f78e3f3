#pragma once
// The Newton solver of the constrained structure. Every body and external system is solved
// on its own with its effective Newton matrix K (condensed solves); the participants are
// coupled only through the multiplier system
//
//     GMG dlambda = LG,   GMG(c,k) = sum G_c^T K^-1 G_k,   LG_c = g_c - sum G_c^T K^-1 r,
//
// a symmetric positive-definite matrix of the order of all constraint equations, factorised
// by Cholesky. Afterwards INC = K^-1 (-r - sum G dlambda) for every participant.
//
// A participant of unsymmetric K (a body on the general solve: added stiffness or damping, a
// concentrated mass's Coriolis rate terms; an external system of unsymmetric matrices) makes
// the true GMG unsymmetric, and its upper triangle alone, mirrored, can be indefinite. Its
// share of GMG is therefore the symmetric part of the pair of blocks,
//     1/2 (G_c^T K^-1 G_k + (G_k^T K^-1 G_c)^T) = G_c^T 1/2 (K^-1 + K^-T) G_k,
// which is positive definite whenever the symmetric part of K is (x^T K^-1 x = y^T K y with
// y = K^-1 x), so that the Cholesky factor and the test for redundant constraints stand. The
// Newton correction is then a consistent approximation: LG and the increments take the true
// K^-1, the residuals stay exact and the converged state is unchanged; the constraints' part
// of the correction converges by the factor of the skew part of K^-1 against its symmetric
// part (of order gamma omega dt for Coriolis terms). Bodies of the general solve take the
// symmetric part of their interface compliance, S := (S + S^T)/2; those solved in full, and
// external systems, the mean of the two products G_c^T W_k and W_c^T G_k.
//
// Sparsity, which keeps the cost of a step linear in the number of bodies:
// - GMG(c,k) is nonzero only where constraints c and k share a participant. Its equations
//   are ordered (constraint by constraint, in input order or by reverse Cuthill-McKee,
//   whichever has the smaller envelope) and it is stored and factorised by its envelope:
//   for a chain of welded bodies the envelope is a band.
// - The gradients of the built-in constraint types touch only the frame coordinates of a
//   body and one node's. For such a body K^-1 is needed only between its interface
//   coordinates I (the frame and the nodes that constraints hold): the compliance
//   S = K^-1(I, I) follows from the condensed solve,
//       S_rr = Sc^-1,  S_qr = -W_I Sc^-1,  S_rq = -Sc^-1 V_I,  S_qq = KQQ^-1(I, I) + W_I Sc^-1 V_I,
//   with W = KEFFQQ^-1 KEFFQR, V_I = KEFFRQ KEFFQQ^-1(:, I) and Sc the condensed frame matrix
//   (for symmetric matrices V_I = W_I^T); KEFFQQ^-1(:, I) is kept while KEFFQQ's factor is
//   unchanged. Then K^-1 G = S G on the rows I, without a solve per equation, and when every
//   constraint holds the body at one position its whole share of GMG is one Gram product
//   GI^T S GI over the columns of all its constraints (the entries of the upper triangle,
//   row constraint before column constraint, as the assembly by blocks takes them). Other
//   participants solve K^-1 G in full.
// - A chain of 6 x 6 blocks (welded bodies) is factorised block by block (numlib chain6).
// - A tree of bodies (blades on a hub) gives GMG holes inside its envelope: the rows of a weld
//   (constraints coupled with each other and the same others) form one block, and when the
//   blocks the factor fills hold fewer entries than the envelope, GMG is factorised and solved
//   on those blocks only (numlib envelope_block_tree); the elimination of a branch's welds from
//   its tip inwards fills nothing beyond the tree's own blocks.
#include <array>
#include <vector>

#include "constraint/structure.hpp"
#include "numlib/small_kernels.hpp"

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
    // Set when GMG is shaped: the two constraints' records and their first equations in
    // GMG's order, so that the assembly reads no container by index.
    const constraint::constraint_type* row_cstr = nullptr;
    const constraint::constraint_type* col_cstr = nullptr;
    int gmg_row = 0, gmg_col = 0;
    // The participant's K may be unsymmetric and its K^-1 G is solved in full: the block takes
    // the symmetric part of the pair (see the header). A body (its solve chosen at every
    // update) or an external system of unsymmetric matrices; set when the book is made.
    const body::body_type* full_body = nullptr;
    bool unsymmetric_esys = false;
};

// Interface of a body whose constraint gradients are all sparse (see above).
struct solver_interface {
    body::body_type* body = nullptr;
    bool general = false;          // the body takes the general solve (unsymmetric matrices)
    std::vector<int> node_rows;    // first QALL row of each held node, ascending
    int factor_count = -1;         // the body's FACTOR_COUNT that CQQ belongs to
    MatX CQQ;                      // KEFFQQ^-1 on the held nodes' rows (6 per node, squared)
    MatX UNIT;                     // NQ x 6 nodes: unit right-hand sides, then their solutions
    MatX VI;                       // general solve: V_I = KEFFRQ KEFFQQ^-1(:, I), NR x 6 nodes
    MatX S;                        // compliance on I: frame rows, then the nodes' rows
    MatX WQR;                      // NQ x NR: KEFFQQ^-1 KEFFQR from the first held node's rows
    MatX WI;                       // rows of KEFFQQ^-1 KEFFQR at the held nodes
    MatX SQR;                      // -WI Sc^-1
    // The body's share of GMG formed at once, when every constraint holds the body at one
    // position: GI holds the gradient columns of all its constraints on the interface rows
    // (zero for released ones), GMG gets the upper triangle of GI^T S GI at GRAM_TARGET
    // (offsets into GMG's values, column by column of that triangle).
    struct gram_column {
        const constraint::constraint_type* c = nullptr;
        int pos = 0;       // participant index of the body in c
        int col = 0;       // first column of c in GI
        int row = -1;      // interface row of the held node's block, or -1 (frame only)
    };
    bool gram = false;
    int FRAME_COLS = 0;    // leading columns of GI that hold the frame rows only
    std::vector<gram_column> GRAM_COLS;
    std::vector<int> GRAM_TARGET;
    MatX GI, SGI;
};

struct SolverState {
    bool first_call = true;
    numlib::envelope_matrix GMG;                 // multiplier matrix, then its Cholesky factor
    VecX LG;                                     // right-hand side of the multiplier system
    VecX GMG_DIAG;                               // diagonal of GMG before its factorisation
    VecX LG_ORDERED;                             // LG in the order of GMG's equations
    std::vector<int> CSTR_POS;                   // first GMG equation of each constraint
    std::vector<int> ORIGINAL_ROW;               // LG row of each GMG equation
    std::vector<gmg_book_entry> GMG_BODY_BOOK;   // blocks shared through bodies
    std::vector<gmg_book_entry> GMG_ESYS_BOOK;   // blocks shared through external systems
    std::vector<gmg_book_entry> GMG_ASSEMBLY_BOOK;  // body blocks not formed by an interface
                                                    // body's Gram product
    std::vector<double*> GMG_COLUMN;             // &GMG.at(0, j) (entries above first[j] unused)
    MatX BLOCK;                                  // one product block of GMG
    std::vector<solver_interface> INTERFACES;    // bodies solved through their compliance
    std::vector<std::vector<int>> CSTR_INTERFACE;  // per constraint and body participant:
                                                   // index into INTERFACES, or -1
    // Per body of the structure (its order): the first elastic row (0-based) that constraint
    // gradients touch when it is an interface body of the symmetric solve (NQ when only its
    // frame is held), else -1.
    // The residual solve of such a body needs K^-1 TOTRES from that row on only, and its
    // increment solve reuses the residual's forward half.
    std::vector<int> BODY_FIRST_ROW;
    bool factor_ready = false;                   // GMG holds a factor (a solve has run)
    // Rate projection (SOLVER_PROJECT_RATES): the participants of the constraints, found at
    // its first call, a work vector per external system and one constraint's rates.
    bool rate_participants_found = false;
    std::vector<body::body_type*> RATE_BODIES;
    std::vector<int> RATE_FIRST_ROW;             // BODY_FIRST_ROW of each of RATE_BODIES
    std::vector<extsys::esys_type*> RATE_ESYS;
    std::vector<VecX> RATE_ESYS_WORK;
    VecX RATE_WORK;                              // one constraint's rates at one level
    std::array<VecX, 2> RATE_DEFECT;             // defects kept after the last projection:
                                                 // velocity, acceleration level (GMG order)
};
SolverState& solver_state();
void reset_solver_state();

// Sizes LG by the number of constraint equations (after STRUCTURE_INITIALISE_GLOBALS); GMG
// is shaped at the first solve, when the coupling of the constraints is known.
void SOLVER_INITIALISE();
// One Newton correction: INC of every body and external system and DLAMBDA. Expects the
// residual pass of the same iteration (effective matrices, TOTRES, GEQ and G current).
// A multiplier system that is not positive definite (redundant constraints) stops the run.
void SOLVER_SOLVE(structure_type& s);

// Keeps the converged rates of the step free of the oscillation the Newmark relations leave
// in the coordinates that joints hold. For a held coordinate they leave its velocity and
// acceleration a mode of their own, multiplied by about -1 per step (undamped when
// beta = gamma/2), and a position error e left by the iteration enters the acceleration as
// e/(beta dt^2): both pile up in that mode. The defect of the rates of the equations,
// d = dGEQ/dt at the velocity level and d2GEQ/dt2 at the acceleration level, has then a part
// that changes sign from step to step. Each level is corrected by half the change of its
// defect since the last step,
//     qdot -= K^-1 G mu,   (G^T K^-1 G) mu = (d - d_kept)/2,   d_kept := (d + d_kept)/2,
// first the velocities, then the accelerations (whose defect holds the velocities): the
// alternating part goes in one step, while the smooth defect the scheme makes (of order dt^2,
// the Newmark motion is not exactly on the velocity level) is left as it is: driving that to
// zero as well would correct the scheme's own motion at every step. K and the multiplier
// matrix are those of the step's last solve (BODY_SOLVE_KEPT), so the correction meets the
// gradients of that solve exactly (with an unsymmetric participant, to the symmetric part
// the multiplier matrix takes). Equations whose rates are not known (library constraints,
// released constraints) are left as they are; the angle of a bearing2 set from outside takes
// part with the rates of its prescribed angle. Runs after the
// iteration of every step; does nothing before the first solve. Bodies that joints hold turn
// by their rotation coordinates
// (TURN_BY_ROTATION, set at the first solve), so that their discrete motion is on the joints'
// velocity level for a steady rotation. at_update: the structure is where the last residual
// pass left it (no increment since), so the rates reuse what its constraint updates formed.
void SOLVER_PROJECT_RATES(structure_type& s, double time, bool at_update = false);

// A check of a computed correction: every body's WRKNDOF := K INC + sum over the constraints
// of the body's gradient rows times DLAMBDA, K assembled from KEFFRR, KEFFQR and KEFFQQ. For a
// correct correction (no released constraint) this is -TOTRES. Compares and reports nothing;
// external systems are left out.
void CHECK_JACOBIAN_SOLUTION(structure_type& s);

}  // namespace ardvane::core
