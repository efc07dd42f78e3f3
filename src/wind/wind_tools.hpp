#pragma once
// Small numerical tools of the wind field: linear interpolation in one, two and three
// dimensions in the precisions of the turbulence boxes, user tables and met-mast tables,
// sample statistics, index wrapping for periodic boxes, and the cross product. None keeps
// state and none clamps: outside an interval or cell they extrapolate.
#include <span>

#include "core/types.hpp"

namespace ardvane::wind {

// i wrapped into [lo, hi]: lo + ((i - lo) mod (hi - lo + 1)), the remainder not negative.
int MODULUS_R_INT(int i, int lo, int hi);

// Mean, variance (divided by n - 1) and standard deviation of a sample, sums in array order.
void MEANVARSTDEV(std::span<const double> x, double& mean, double& var, double& stdev);
// The same for single-precision samples: sums in double, mean, variance and standard
// deviation rounded to single, the deviations and their squares formed in single.
void MEANVARSTDEV4(std::span<const float> x, float& mean, float& var, float& stdev);

// Linear form (x - x2)/(x1 - x2) y1 + (x - x1)/(x2 - x1) y2; no test on x1 == x2.
double INTPOL(double x, double x1, double x2, double y1, double y2);
float INTPOL4(float x, float x1, float x2, float y1, float y2);

// Bilinear in the cell [y_lo, y_lo + dy] x [z_lo, z_lo + dz], corner values in the order
// (low, low), (high, low), (high, high), (low, high) of (y, z). Weights in single precision,
// the weighted sum in double, the result single.
float INTPOL4_AREA(float y, float z, float y_lo, float z_lo, float dy, float dz, float f_ll, float f_hl,
                   float f_hh, float f_lh);
// The same rule in double precision on single-precision corner values.
float INTPOL84_AREA(double y, double z, double y_lo, double z_lo, double dy, double dz, float f_ll,
                    float f_hl, float f_hh, float f_lh);

// Trilinear in the cell [x_lo, x_lo + dx] x [y_lo, y_lo + dy] x [z_lo, z_lo + dz]. Corner
// values f[0..7] at (x, y, z) = lll, llh, lhh, lhl, hll, hlh, hhh, hhl (l low, h high). The
// weights are products of absolute distances to the opposite faces: a point outside the
// cell gets weights that do not sum to one, so callers keep the point inside.
float INTPOL_VOL_CART(float x, float y, float z, float x_lo, float y_lo, float z_lo, float dx, float dy,
                      float dz, const float f[8]);

// Interpolation in a cylindrical cell [x_lo, x_lo + dx] x [th_lo, th_lo + dth] x
// [r_lo, r_lo + dr], radial weight by area, corners in the order of INTPOL_VOL_CART with
// (x, theta, r) for (x, y, z). A cell that reaches past 2 pi is first turned by -pi together
// with the point (th and th_lo are updated in place).
float INTPOL_VOL_POL(float x, float& th, float r, float x_lo, float& th_lo, float r_lo, float dx, float dth,
                     float dr, const float f[8]);

// a x b.
Vec3 CROSS(const Vec3& a, const Vec3& b);

}  // namespace ardvane::wind
