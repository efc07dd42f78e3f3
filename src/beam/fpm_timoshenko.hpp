#pragma once
// Beam element whose cross-section is given by a fully populated 6x6 section stiffness matrix
// (shear, extension, bending and torsion may all be coupled).
//
// Each of the six fields along the element (u_x, u_y, u_z, theta_x, theta_y, theta_z, element
// axes, z along the element) is a polynomial of degree 0 .. NPOL-1 in the distance s from node 1.
// The strain energy of these polynomials is integrated exactly, and the higher coefficients are
// eliminated by making it stationary for given nodal values. The result is NALPHA, the map from
// the 12 nodal coordinates (node 1: u, theta; node 2: u, theta; element axes) to the polynomial
// coefficients, and the element stiffness NALPHA^T D NALPHA.
//
// Orderings (all matrices by columns):
//  - strains: gamma_x = u_x' - theta_y, gamma_y = u_y' + theta_x, eps_z = u_z',
//    kappa_x = theta_x', kappa_y = theta_y', kappa_z = theta_z'; KSEC uses this order, so an
//    uncoupled section is diag(kx G A, ky G A, E A, E Ix, E Iy, G K);
//  - coefficients: 0-based entry 6k + c is the coefficient of s^k of field c (c = 0..5,
//    k = 0..NPOL-1); the first 12 are the constant and linear terms.
#include "beam/section.hpp"
#include "core/types.hpp"

#include <array>
#include <string>

namespace ardvane::beam {

// Polynomial terms per field, and also the number of Gauss points of the element integrals.
inline constexpr int NPOL = 6;
inline constexpr int FPM_NA = 6 * NPOL;   // polynomial coefficients per element (36)
inline constexpr int FPM_NB = FPM_NA - 12; // coefficients condensed out (24)

using MatFpmB = Eigen::Matrix<double, 6, FPM_NA>;  // strain or field matrix at a point

// The fully populated element's block, one inside every beam element record.
struct fpm_element_type {
    Mat6 KSEC = Mat6::Zero();    // section stiffness, strain order, symmetric
    Mat6 MSEC = Mat6::Zero();    // section mass: always zero (nothing fills it)
    MatX D;                      // FPM_NA x FPM_NA: integral of B^T KSEC B over the element
    MatX E;                      // FPM_NA x FPM_NA: integral of N^T MSEC N (zero)
    Mat12 KFPM = Mat12::Zero();  // element stiffness in element axes (FPM_TIMOSHENKO_CREATE)
    Mat12 MFPM = Mat12::Zero();  // element mass from MSEC: zero, read by nothing
    MatX NALPHA;                 // FPM_NA x 12: coefficients = NALPHA * q
};

// Polynomial basis at s: F(k) = s^k, DF(k) = k s^(k-1) (0-based k = 0..NPOL-1), formed by the
// recurrence F(k) = s F(k-1), DF(k) = s DF(k-1) + F(k-1), so DF is exactly 0 at s = 0 for k >= 2.
void GET_INTFUNC(double s, double* F, double* DF);

// Strain matrix at s: B * coefficients = the six section strains at s. Every entry written.
void GET_B_MATRIX_DIFF(double s, MatFpmB& B);
// Field matrix at s: N * coefficients = the six fields at s. Every entry written.
void GET_N_MATRIX_DIFF(double s, MatFpmB& N);

// Builds the element's block from the 21 upper-triangle terms of the section stiffness, row by
// row (K11..K16, K22..K26, .., K66), held at 0-based entries 25..45 of the element's section
// data, and the element length L > 0: KSEC, MSEC = 0, D, E and NALPHA.
// Stops the run (code 1) when the nodal map or the condensed stiffness cannot be inverted (zero
// length, section matrix not positive definite); `element_name` names the element there.
void NBE_NITIALISE(const section_type& section, double length, fpm_element_type& fpm,
                   const std::string& element_name = "");

// Element stiffness KFPM = NALPHA^T D NALPHA and mass MFPM = NALPHA^T E NALPHA (zero), both in
// element axes, from a block that NBE_NITIALISE has built. Changes nothing else.
void FPM_TIMOSHENKO_CREATE(fpm_element_type& fpm);

}  // namespace ardvane::beam
