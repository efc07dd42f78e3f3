#pragma once
// The element-mean cross-section data of a beam element: 53 reals in element axes (z along the
// element axis through the elastic centre). The names are those of the beam report columns;
// positions below are 0-based (the documented 1-based entry is one more).
#include "core/types.hpp"

#include <array>

namespace ardvane::beam {

using section_type = std::array<double, 53>;

namespace sec {
inline constexpr int M = 0;         // mass per unit length
inline constexpr int X_CG = 1;      // mass centre, relative to the elastic centre
inline constexpr int Y_CG = 2;
inline constexpr int RI_Y = 3;      // radius of gyration about section y: int x^2 dm = M ri_y^2
inline constexpr int RI_X = 4;      // radius of gyration about section x: int y^2 dm = M ri_x^2
inline constexpr int XSC = 5;       // shear centre, relative to the elastic centre
inline constexpr int YSC = 6;
inline constexpr int EMOD = 7;      // modulus of elasticity
inline constexpr int GMOD = 8;      // shear modulus
inline constexpr int IX = 9;        // area moment about section x
inline constexpr int IY = 10;       // area moment about section y
inline constexpr int IZ = 11;       // torsion constant
inline constexpr int KX = 12;       // shear factor, shear along x
inline constexpr int KY = 13;       // shear factor, shear along y
inline constexpr int AREA = 14;     // cross-section area
inline constexpr int STRC_P = 15;   // structural pitch plus centre-line twist [rad]
inline constexpr int R_XY = 16;     // product-of-inertia radius: int x y dm = M r_xy^2
inline constexpr int DAMP = 17;     // 17..22: damping coefficients c1..c6 (command numbers 1,4,2,5,3,6)
inline constexpr int ETA_X = 23;    // eta_x and eta_y of the classic shape functions, written
inline constexpr int ETA_Y = 24;    //   by every evaluation of GETSHAPEFUNCTION_ORI
inline constexpr int FPM_K = 25;    // 25..45: 21 upper-triangle terms of the 6x6 section stiffness
inline constexpr int FPM_FLAG = 52; // exactly 1.0 selects the fully populated element
}  // namespace sec

// True when the section selects the element built from a fully populated section matrix: the
// flag must be exactly 1.0 (0.9999 or NaN select the classic element).
inline bool is_fpm(const section_type& section) { return section[sec::FPM_FLAG] == 1.0; }

// The six element damping coefficients c1..c6 of the section data.
inline Vec6 damping_coefficients(const section_type& section) {
    return Eigen::Map<const Vec6>(section.data() + sec::DAMP);
}

}  // namespace ardvane::beam
