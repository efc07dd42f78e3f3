#pragma once
// Mean-wind profiles and the user tables of shear and turbulence intensity (module
// WINDTURB_SHEARS).
//
// Every lookup takes the point's wind-frame position p relative to the wind centre (x along
// the wind, y lateral, z up; single precision), the ramp factor F and the ramp offset A. The
// mean speed of the profiles is S = U F + A; the height of a point is h = z + c_z, c_z the
// wind centre's height in the wind frame, so the profiles equal S at the wind centre.
#include <array>

#include "wind/wind_types.hpp"

namespace ardvane::wind {

using Vec3f = std::array<float, 3>;

// u += S.
void GET_SHEAR_CONSTANT(const Vec3f& p, float& u, double F, double A);
// u += S ln(h'/z0) / ln(c_z/z0), h' = max(h, 1e-6).
void GET_SHEAR_LOGARITHMIC(const Vec3f& p, float& u, double F, double A);
// u += S q^alpha, q = max(h/c_z, 1e-6).
void GET_SHEAR_POWERLAW(const Vec3f& p, float& u, double F, double A);
// u += k z + S: the gradient acts on the height above the wind centre and is not ramped.
void GET_SHEAR_LINEAR(const Vec3f& p, float& u, double F, double A);

// Adds the table's multiples of S to (u, v, w) at the point.
void GET_USER_DEFINED_SHEAR(const user_shear_type& table, const Vec3f& p, Vec3f& velocity, double F,
                            double A);
// The table's turbulence factors at the point.
void GET_USER_DEFINED_SHEAR_TURBULENCE(const user_shear_type& table, const Vec3f& p, Vec3f& factors);

// Read the table files. A missing file, a grid with fewer than two points in a direction,
// or a file that cannot be read whole stops the run, naming the file.
void USER_DEFINED_SHEAR_INIT(user_shear_type& table);
void USER_DEFINED_SHEAR_TURBULENCE_INIT(user_shear_type& table);

}  // namespace ardvane::wind
