#pragma once
// Centre line of a main body (`c2_def`): rows of points with a twist, Akima splines through
// them, and the geometry queries along it.
//
// Every query addresses a point by its curve position s: the fraction of the length of the
// polyline through the rows (0 at the first row, 1 at the last). Between rows s is the
// parameter of the splines; outside 0..1 the end cubics extrapolate.
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::topology {

// One row of the centre line.
struct c2def_sec_type {
    double X = 0.0, Y = 0.0, Z = 0.0;  // point, main-body coordinates
    double TWIST = 0.0;                // twist [rad]
    bool DEFINED = false;              // set by a `sec` line
};

struct c2def_input_type {
    int NSEC = 0;                       // number of rows
    int N_INTERVALS = 0;                // spline intervals (spline points - 1)
    std::vector<c2def_sec_type> SEC;    // row k at SEC[k-1]
    // Akima splines of x, y, z and twist over s; breaks hold the spline points' curve
    // positions, coefficients 4 per interval (value, slope, d^2, d^3 terms).
    std::vector<double> X_S_BREAK, Y_S_BREAK, Z_S_BREAK, TW_S_BREAK;
    MatX X_S_COEF, Y_S_COEF, Z_S_COEF, TW_S_COEF;  // 4 x spline points
    bool AKIMA_DONE = false;            // the spline set-up has run
    // The block ended with every row defined and a usable polyline (no zero-length
    // segment). Only such a centre line can carry a main body.
    bool complete = false;
};

// Reads a `c2_def` sub-block up to its `end` into `c2def`.
void C2_DEF_INPUT(core::masterfile_type*& mf, c2def_input_type& c2def);

// Length of the polyline through the rows; 0 with fewer than two rows.
double GET_MBDY_TOTAL_LENGTH(const c2def_input_type& c2def);

// Builds the four splines (run by the queries on their first call).
void AKIMA_INIT(c2def_input_type& c2def);

// Position of the centre line at s (main-body coordinates).
void GET_BODY_POS(c2def_input_type& c2def, double s, Vec3& pos);
// Twist at s [rad].
void GET_BODY_TWIST(c2def_input_type& c2def, double s, double& twist);
// Position and section frame at s: columns of A are the section's x, y, z axes in main-body
// coordinates, z along the tangent.
void GET_BODY_POSNORIENTATION(c2def_input_type& c2def, double s, Vec3& pos, Mat3& A);
// The frame rule on its own: z along `direction`, turned by theta [rad] about it.
void GET_ORIENTATION_THETAZ(const Vec3& direction, double theta, Mat3& A);

// The row at x on the straight line through sec1 (at x1) and sec2 (at x2).
c2def_sec_type INTPOL_SEC(double x, double x1, double x2, const c2def_sec_type& sec1,
                          const c2def_sec_type& sec2);

}  // namespace ardvane::topology
