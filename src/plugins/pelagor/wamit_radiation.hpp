#pragma once
// Radiation force of the wave body from WAMIT added mass and damping (".1" file).
//
// Every pair of modes (i, j) with positive-period rows becomes a kernel K_ij over the body's
// acceleration (kind 2, the wave body) or velocity (kind 1), built by the corrected transform
// from the frequency-dependent part of its added mass and damping; the infinite-frequency
// added mass A_inf is kept apart. At every residual evaluation
//
//     F_i(t) = - sum_j A_inf,ij a_j(t) - sum_j (K_ij * u_j)(t),    u = a (kind 2) or v (kind 1),
//
// the convolution running over the history of u_j (zero before the first call). With the
// dimensional A(w) = rho A_bar and B(w) = rho w B_bar the transfer functions are
//     kind 2:  H(w) = [A(w) - A_inf] - i B(w)/w      (acceleration to force)
//     kind 1:  H(w) = B(w) + i w [A(w) - A_inf]      (velocity to force)
//
// The rows of a pair with kernel are its zero-frequency row (taken at 1e-8 rad/s with zero
// damping), its infinite-frequency row, then its periods from the longest to the shortest.
// A pair with an infinite-frequency row and no positive periods keeps A_inf without kernel,
// as the body's effective mass does.
#include <array>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "plugins/pelagor/trf2ir.hpp"
#include "plugins/pelagor/wamit_files.hpp"

namespace ardvane::pelagor {

struct radiation_type {
    std::string FILE_BASE;       // WAMIT file name without extension
    int KIND = 2;                // 1: kernels over velocity, any other value: over acceleration
    double SPAN = 0.0;           // kernel span [s]; 0: the first positive period of the first pair with data
    double DT = 0.0;             // lag step [s], the program's time step
    double RHO = 1025.0;         // water density [kg/m^3]
    std::array<trf2ir_type, NMODE * NMODE> RAD;  // RAD(i, j) = RAD[(i-1) + 6 (j-1)]: force i from motion j
    Mat6 AINF = Mat6::Zero();    // infinite-frequency added mass, dimensional
    Vec6 FRAD = Vec6::Zero();    // radiation force of the last update [N, N m]
    std::string DUMP_PREFIX;     // prefix of the kernel dump files; blank: no dump
    std::vector<double> TAU;     // lag grid shared by every kernel
    std::array<std::vector<double>, NMODE> HIST;  // history of u_j, shared by the kernels RAD(., j)

    trf2ir_type& rad(int i, int j) { return RAD[static_cast<std::size_t>((i - 1) + NMODE * (j - 1))]; }
};

// Reads the ".1" file, builds every kernel and writes the dump files. A file that cannot be
// read, a pair whose rows are out of the order above or whose longest period lies at or below
// the zero-frequency point, coefficients whose dimensional values or kernel are not finite
// numbers, a span whose lag grid would exceed the limit for one array, or a dump that cannot
// be written stops the set-up.
void WAMITRADIATION_INITIALISE(radiation_type& r);
// FRAD at `time` from the body-frame velocity and acceleration.
void WAMITRADIATION_UPDATE(radiation_type& r, double time, const Vec6& vel, const Vec6& acc);

// "r<prefix>_ i_ j.bin" (indices right-aligned in two characters), the dump file of RAD(i, j);
// the diffraction kernels take the letter d.
std::string kernel_dump_name(char letter, const std::string& prefix, int a, int b);

}  // namespace ardvane::pelagor
