#pragma once
// Cholesky kernels of our own for the small, narrow systems of the time step: the band
// factors of beam bodies (a dozen codiagonals), the condensed 6 x 6 systems of their frames
// and the sparse multiplier systems of chains of bodies. For such sizes a LAPACK call per
// right-hand side spends most of its time in calls and argument checks; these loops do the
// arithmetic alone, for many right-hand sides at once. Factors are those of LAPACK's upper
// forms (A = U^T U), so either side may make them.
#include <vector>

namespace ardvane::numlib {

// Solves A X = B in place for nrhs columns of x (leading dimension ldx) with the band factor
// of NUMLIB_BAND_CHOLESKY_FACTOR (kd codiagonals, upper band storage).
void band_cholesky_solve_many(int n, const double* fact, int ldfact, int kd, int nrhs, double* x,
                              int ldx);
// The two halves of that solve: U^T Y = B (forward), and U X = Y (back) for the rows from
// row0 on; rows above row0 then hold work values. Forward, then back from row 0, is the solve.
void band_cholesky_forward_many(int n, const double* fact, int ldfact, int kd, int nrhs,
                                double* x, int ldx);
void band_cholesky_back_many(int n, const double* fact, int ldfact, int kd, int nrhs, double* x,
                             int ldx, int row0 = 0);
// Solves A X = B in place for nrhs columns of x (leading dimension ldx) with the band LU
// factors of NUMLIB_BAND_LU_FACTOR (kl codiagonals below, ku above, pivots 1-based): the row
// interchanges and multipliers of L column by column, then U (kl + ku codiagonals) back.
void band_lu_solve_many(int n, int kl, int ku, const double* fact, int ldfact, const int* ipiv, int nrhs,
                        double* x, int ldx);
// The band of the n x n matrix a (dense storage, leading dimension lda): kl and ku, the
// farthest distances below and above the diagonal at which it holds an entry other than zero
// (0 and 0 for a diagonal or zero matrix; a NaN counts as an entry).
void band_widths(int n, const double* a, int lda, int& kl, int& ku);
// Copies that band of a into the general band storage of NUMLIB_BAND_LU_FACTOR (element (i, j)
// in row kl + ku + i - j of column j, ldfact >= 2 kl + ku + 1) and zeroes the rows the
// factorisation fills in; entries of a outside the band are not read.
void band_lu_pack(int n, int kl, int ku, const double* a, int lda, double* fact, int ldfact);
// The same halves for the band factor of a matrix made of 6 x 6 node blocks coupled only to
// the neighbouring nodes (beams of two-node elements, six coordinates a node): kd = 11,
// ldfact = 12, n a multiple of 6, and the entries of the band outside those blocks zero, as
// node_band_pattern checks; or a single node (n = 6, kd = 5, ldfact = 6). The back half gives
// the band kernel's result to the bit (rows from the node of row0 on; row0 rounded down to a
// node), the forward half sums in another order.
bool node_band_pattern(int n, int kd, const double* fact, int ldfact);
void node_band_forward_many(int n, const double* fact, int ldfact, int nrhs, double* x, int ldx);
void node_band_back_many(int n, const double* fact, int ldfact, int nrhs, double* x, int ldx,
                         int row0 = 0);
// S -= Z^T Z on the upper triangle of the ncol x ncol matrix S, Z of n rows.
void gram_subtract_upper(int n, int ncol, const double* z, int ldz, double* s, int lds);
// y += A x for an n x n matrix in dense storage (leading dimension lda) whose nonzeros lie
// within kd of the diagonal: only the band is read.
void band_multiply_add(int n, int kd, const double* a, int lda, const double* x, double* y);
// y += A1 x1 + A2 x2 + A3 x3 for three such matrices of one leading dimension, in one pass.
void band_multiply_add3(int n, int kd, const double* a1, const double* x1, const double* a2,
                        const double* x2, const double* a3, const double* x3, int lda,
                        double* y);
// The same for three band matrices kept together by columns: column j of `bands` (leading
// dimension 3 (2 kd + 1)) holds A1(j - kd .. j + kd, j), then A2's and A3's, zeros outside the
// matrix. ypad holds y with kd entries before and after it (y[i] at ypad[kd + i]); those are
// work entries. Every column is then a full one, of fixed length for kd = 11.
void band3_multiply_add_padded(int n, int kd, const double* bands, const double* x1,
                               const double* x2, const double* x3, double* ypad);
// The same for three matrices of 6 x 6 node blocks coupled only to the neighbouring nodes
// (block tridiagonal, n a multiple of 6): column j of node b = j / 6 of `bands` (leading
// dimension 54) holds rows 6 (b - 1) .. 6 (b + 2) - 1 of A1, then of A2 and A3 (18 each;
// entries outside the matrix unused). y has n entries; the sums are those of the padded
// product without the band's zeros.
void node_band3_multiply_add(int n, const double* bands, const double* x1, const double* x2,
                             const double* x3, double* y);
// The same with a dense upper Cholesky factor (NUMLIB_CHOLESKY_FACTOR).
void cholesky_solve_many(int n, const double* fact, int ldfact, int nrhs, double* x, int ldx);
// The inverse A^-1 = U^-1 U^-T from a dense upper Cholesky factor, both triangles into out
// (leading dimension ldout).
void cholesky_inverse_small(int n, const double* fact, int ldfact, double* out, int ldout);
// Dense upper Cholesky factor in place (strict lower triangle untouched). Returns 0, or the
// 1-based order of the first leading minor that is not positive definite (as LAPACK does).
int cholesky_factor_small(int n, double* a, int lda);

// A symmetric matrix stored by its envelope: column j holds rows first[j] .. j of the upper
// triangle. The Cholesky factor of such a matrix has the same envelope, so the work grows
// with the envelope, not with n^3: linearly for a chain of coupled blocks.
struct envelope_matrix {
    int n = 0;
    std::vector<int> first;    // first stored row of column j (first[j] <= j)
    std::vector<int> start;    // offset of column j's first stored entry; start[n]: size
    std::vector<double> value;
    // Set by envelope_shape when the matrix is a chain of 6 x 6 blocks (the equations of
    // welds between bodies): the six columns of every block start at the block's own first row
    // or at the previous block's. Factor and solve then run block by block with fixed-size
    // loops; the results are those of the column-wise loops up to the order of the sums.
    bool chain6 = false;
    // With chain6, per block b: the inverse of its diagonal factor U_b^-1, then the coupling
    // block U(b - 1, b), both 6 x 6 by columns (72 values a block).
    std::vector<double> chain6_blocks;
    // Set by envelope_block_tree when the matrix's blocks couple like a tree (blades on a hub)
    // or otherwise leave holes in the envelope: factor and solve then run on the blocks the
    // factor fills, not on the envelope. The envelope keeps the matrix, and the factor's
    // diagonal in place of the matrix's.
    struct block_tree_type {
        bool on = false;
        std::vector<int> row;        // first row of block j; row[nb] = n
        std::vector<int> diag;       // offset of block j's diagonal factor in value
        std::vector<int> inverse;    // offset of the inverse of block j's diagonal factor
        std::vector<int> off_begin;  // block j's coupling blocks U(j, k), k > j: entries
                                     // off_begin[j] .. off_begin[j + 1] of off_block/off_at
        std::vector<int> off_block;
        std::vector<int> off_at;
        std::vector<int> update_begin;  // per j: pairs of (source, target) offsets
        std::vector<int> update;        // [a, b, target, columns of a, columns of b]: U(j, a)^T U(j, b) from target
        std::vector<double> value;
    } tree;
    double& at(int i, int j) { return value[start[j] + i - first[j]]; }  // first[j] <= i <= j
    double at(int i, int j) const { return value[start[j] + i - first[j]]; }
    bool holds(int i, int j) const { return i <= j && i >= first[j]; }
};
// Shapes m for the given first rows (first[j] is clamped to 0 .. j) and zeroes it.
void envelope_shape(envelope_matrix& m, const std::vector<int>& first);
// Blocks of the matrix (block j: rows block_row[j] .. block_row[j + 1] - 1) and, per block, the
// earlier blocks it is coupled with (coupled[j], any order; entries outside these blocks are
// zero). Takes the block factor when the blocks the factor fills (the coupling blocks and
// their fill) hold fewer entries than the envelope and lie inside it; otherwise the envelope
// factor stays. Call after envelope_shape.
void envelope_block_tree(envelope_matrix& m, const std::vector<int>& block_row,
                         const std::vector<std::vector<int>>& coupled);
// In-place Cholesky factor A = U^T U. Returns 0, or the 1-based column whose pivot is not
// positive (the factor is then incomplete).
int envelope_cholesky_factor(envelope_matrix& m);
// Solves A x = b in place with the factor.
void envelope_cholesky_solve(const envelope_matrix& m, double* x);

}  // namespace ardvane::numlib
