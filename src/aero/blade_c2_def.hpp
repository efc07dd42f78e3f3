#pragma once
// Aerodynamic centre lines of blades independent of the structural main bodies: the
// `blade_c2_def` block gives curve k of every rotor whose blade k is linked to
// "blade_c2_def", as points with a twist. Akima splines of x, y, z and twist over the
// normalised polyline length s (0 at the first point, 1 at the last) are built on first use.
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::aero {

struct blade_c2_point_type {
    double x = 0.0, y = 0.0, z = 0.0;
    double twist = 0.0;   // [rad]
    bool given = false;   // filled by a `sec` line
};

struct blade_c2_input_type {
    int blade = 0;        // blade number of the curve (for messages)
    int nsec = 0;
    std::vector<blade_c2_point_type> SEC;
    std::vector<double> X_S_BREAK, Y_S_BREAK, Z_S_BREAK, TW_S_BREAK;
    std::vector<double> X_S_COEF, Y_S_COEF, Z_S_COEF, TW_S_COEF;  // 4 x nsec by columns
    bool splines_ready = false;
};

struct BladeC2State {
    std::vector<blade_c2_input_type> C2DI;  // curve of blade k at C2DI[k-1]
    bool zero_tangent_warned = false;
};
BladeC2State& blade_c2_state();
void reset_blade_c2_state();

// Reads one `blade_c2_def` block (after its `begin` line) for `nblades` blades.
void BLADE_C2_INPUT(core::masterfile_type*& mf, int nblades);

// Builds the splines of a curve. A curve with fewer than 2 points, an unfilled point or two
// consecutive points at one place stops the run naming its blade.
void AKIMA_INIT(blade_c2_input_type& curve);
// Point at s, in the coordinates the points were given in.
void GET_BLADE_POS(blade_c2_input_type& curve, double s, Vec3& pos);
// Twist at s [rad].
void GET_BLADE_TWIST(blade_c2_input_type& curve, double s, double& twist);
// Point and section frame at s: the columns of A are the section's x, y, z axes, z along
// the tangent, turned by the twist about it.
void GET_BLADE_POSNORIENTATION(blade_c2_input_type& curve, double s, Vec3& pos, Mat3& A);

// The curve of blade `blade` (1-based); a blade without a curve stops the run.
blade_c2_input_type& blade_curve(int blade);

}  // namespace ardvane::aero
