#pragma once
// The two-node, 12-degree-of-freedom Timoshenko beam element: closed-form stiffness from the
// section properties, and the four element damping models.
//
// Degrees of freedom, 1-based as documented: node 1 u_x, u_y, u_z, theta_x, theta_y, theta_z
// (1..6), node 2 the same (7..12); z along the element axis through the elastic centre, x and y
// the section axes. Bending in the x-z plane (u_x with theta_y: 1, 5, 7, 11) uses Iy and kx,
// bending in the y-z plane (u_y with theta_x: 2, 4, 8, 10) uses Ix and ky.
//
// Storage: full 12x12 by columns (Mat12, both triangles written), or the packed upper
// triangle of 78 entries row by row: (1,1), (1,2) .. (1,12), (2,2) .. (12,12); 1-based
// position p(i, j) = 12(i-1) - (i-1)(i-2)/2 + (j-i+1) for i <= j, shared by (j, i).
//
// FRAMES: every routine here takes and returns matrices in ELEMENT axes. The body turns the
// results into body axes once, with B X B^T, B = diag(AXES, AXES, AXES, AXES).
#include "beam/section.hpp"
#include "core/types.hpp"

#include <array>

namespace ardvane::beam {

using Packed78 = std::array<double, 78>;

// Index tables of the element matrices (filled when first used and by INIT_STIFF_DAMP).
struct TimoshenkoState {
    std::array<std::array<int, 12>, 12> POS12_TABLE{};  // [i-1][j-1] = p(i, j), 1-based
    std::array<int, 78> DAMP_MASS_CODE{};   // packed order; diagonal only: 2 u_x, theta_y;
                                            // 1 u_y, theta_x; 4 u_z; 3 theta_z
    std::array<int, 78> DAMP_STIFF_CODE{};  // packed order; 2 x-z plane, 1 y-z plane, 4 axial,
                                            // 0 elsewhere (torsion-torsion entries included)
};
TimoshenkoState& timoshenko_state();

// Fills POS12_TABLE, DAMP_MASS_CODE and DAMP_STIFF_CODE. Running it again writes the same values.
void INIT_STIFF_DAMP();

// Packed 1-based position of the 1-based pair (i, j), either triangle. No range check.
int POS12(int i, int j);

// Stiffness of the element, ELEMENT axes, from the section's xsc, ysc, E, G, Ix, Iy, K, kx, ky,
// A and the length L, with the shear-centre offsets applied as u_x -> u_x - ysc theta_z,
// u_y -> u_y + xsc theta_z. All 144 entries written, exactly symmetric.
void ELSTIF_SYM(const section_type& section, double L, Mat12& K);
// The same matrix in packed storage (all 78 entries written).
void ELSTIF(const section_type& section, double L, Packed78& Kp);

// Damping models. c = c1..c6, the element's coefficients (damping_coefficients(SECTION)).
// M is the element mass and K the element stiffness, both in ELEMENT axes, full storage;
// C is written in full storage, ELEMENT axes, all 144 entries.
//
// "ray": C(i, j) = alpha_i M(i, j) + beta_i K(i, j) for j >= i, mirrored; the row pair is
// (c3, c4) for rows 1, 5, 7, 11, (c1, c2) for rows 2, 4, 8, 10 and (c5, c6) for 3, 6, 9, 12.
void ELDAMP_SYM(const Vec6& c, const Mat12& M, const Mat12& K, Mat12& C);
// "ray" on packed storage: M full, Kp and Cp packed.
void ELDAMP(const Vec6& c, const Mat12& M, const Packed78& Kp, Packed78& Cp);
// "pos": diagonal mass terms c sqrt|K(i,i) M(i,i)| plus a stiffness-like matrix built from the
// section with separate bending (alpha) and shear (beta) coefficients per plane; symmetric.
// For an element built from a fully populated section matrix (whose isotropic fields are zero)
// the products E I, k G A, E A and G K come from the diagonal of its 6x6 matrix, without
// shear-centre offsets: for an uncoupled section that is the isotropic result.
void MHH_DAMP(const Mat12& M, const Mat12& K, const Vec6& c, Mat12& C,
              const section_type& section, double L);
// "ani": each structurally nonzero entry of K scaled by its plane's coefficient, diagonal root
// terms, and a torsion block of its own. Reads neither section nor L.
void CPAV_DAMP(const Mat12& M, const Mat12& K, const Vec6& c, Mat12& C,
               const section_type& section, double L);
// "stf": C = D K, D = diag(c2, c1, c3, c4, c5, c6, c2, c1, c3, c4, c5, c6): each row of K
// scaled by its coefficient; C is not symmetric when the factors differ.
// K must be the element stiffness in ELEMENT axes (ELSTIF_SYM or KFPM) and C comes back in
// ELEMENT axes: the body rotates C into body axes once, like the other three models.
void STIFFDAMP(const Mat12& K, const Vec6& c, Mat12& C);

}  // namespace ardvane::beam
