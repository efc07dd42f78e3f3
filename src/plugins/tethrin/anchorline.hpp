#pragma once
// An anchor line from a force table (external system `anchorlinelookup` of the mooring
// library): a quasi-static mooring line whose pull on its upper end (the interface point, its
// three states the point's global position) follows from a table of the horizontal force H
// and the vertical force V against the horizontal excursion e. The excursion is the point's
// horizontal distance G from the anchor, less the initial distance L0, plus an offset x0 that
// puts the start at the line's horizontal pre-tension:
//     e = G - L0 + x0,   R = (H(e) ux, H(e) uy, -V(e)),   (ux, uy) the unit vector from the anchor
// R is the system's residual (the line pulls the point by -R: towards the anchor and along +z,
// down); its stiffness dR/dq goes to KEFF, a small constant mass (0.001 on the diagonal) to
// MEFF, no damping. Outside the table the end row's forces are held and the end segment's
// slopes kept. Straight above the anchor (G = 0) the line pulls straight down, with the
// lateral stiffness H' in both horizontal directions.
//
// Data lines of its ext_sys block (ndata 5):
//   1  anchor x, y (and a z, read and not used)
//   2  initial position x, y, z of the interface point
//   3  horizontal pre-tension [N]
//   4  the table file (its first word)
//   5  the scale of the drawn force (force per drawn metre)
// Table file: the number of rows n, then n rows of e [m], H [N], V [N] (further numbers on a
// row skipped); at least two rows, e and H strictly increasing, the slopes of H and V between
// rows finite numbers.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/types.hpp"

namespace ardvane::tethrin {

struct anchor_line_type {
    int nR = 3, nQ = 0, ntot = 3;
    Vec3 anchor = Vec3::Zero();            // z read, not used
    Vec3 initial_position = Vec3::Zero();
    double initial_distance = 0.0;         // L0
    Vec3 mass = Vec3::Constant(0.001);
    double pretension = 0.0;
    double offset = 0.0;                   // x0
    std::vector<double> table;             // n x 3, by columns: e, H, V
    int rows = 0;
    Vec3 R = Vec3::Zero();                 // of the latest update
    Vec3 last_position = Vec3::Zero();     // of the latest update
    double visual_scale = 1.0;
};

struct AnchorlineState {
    std::deque<anchor_line_type> lines;  // one per system; never moved
};
AnchorlineState& anchorline_state();
void reset_anchorline_state();

// Reads the data lines and the table; the sizes out: nR 3, nQ 0, three output values, six
// visual values per step and one in the header. Refused: fewer than five data lines, a line
// without its numbers, a table file that cannot be opened ("ERROR: File <name> does not
// exist"), a table of fewer than two rows, a count of rows the file's length cannot hold, a
// table whose e or H do not increase or whose slopes are not finite numbers.
anchor_line_type& ANCHORLINE_INIT(const char* data, std::int32_t len, std::int32_t& nr, std::int32_t& nq,
                                  std::int32_t& nout, std::int32_t& nvis, std::int32_t& nvis_header);
// The initial interface point, at rest.
void ANCHORLINE_INITCOND(const anchor_line_type& a, double* q, double* qd, double* qdd);
// R and KEFF at the interface point q (3 values); MEFF and CEFF (3 x 3, by columns) written too.
void ANCHORLINE_UPDATE(anchor_line_type& a, const double* q, double* meff, double* ceff, double* keff);
// res := R; also the output values.
void ANCHORLINE_RESIDUAL(const anchor_line_type& a, double* res);
// Mode 1: the point and -R / scale (six values); other modes: nothing.
void ANCHORLINE_VISUAL(const anchor_line_type& a, int mode, double* values);
// The viewer: the force as a line of width 2 from the point values(1:3) to values(1:3) +
// values(4:6).
void ANCHORLINE_DRAW(const double* values);

}  // namespace ardvane::tethrin
