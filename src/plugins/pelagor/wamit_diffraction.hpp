#pragma once
// Wave-excitation (diffraction) force of the wave body from WAMIT excitation data (".3" file).
//
// For every mode j and every wave heading s of the file, the excitation per unit wave
// amplitude X_js(w) (times rho g) becomes a kernel over the surface elevation. The kernels are
// not causal: they reach from -T to +T, T the kernel span, and the caller passes the elevation
// T ahead of the current time, so that the history holds the elevation from t - T to t + T:
//
//     F_j(t) = sum over the two bracketing headings of w_s * integral over [-T, T] of K_js(tau) eta(t - tau) dtau,
//
// weighted linearly in the angle between the two listed headings that enclose the wave
// heading relative to the body (across the wrap from the last heading to the first when the
// file covers less than the full circle). One heading serves every direction with weight 1;
// a file without rows gives no force.
//
// The rows are read and checked at set-up; the kernels of a heading are built at its first
// use (the two headings that bracket the body's heading), from those rows, and then kept. All
// kernels share one lag grid and one elevation history, so a heading built late convolves the
// full history.
#include <array>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "plugins/pelagor/trf2ir.hpp"
#include "plugins/pelagor/wamit_files.hpp"

namespace ardvane::pelagor {

struct diffraction_type {
    std::string FILE_BASE;         // WAMIT file name without extension
    double TSPAN_NEG = 0.0;        // first lag of the kernels [s], minus the span
    double TSPAN_POS = 0.0;        // last lag of the kernels [s], the span
    double DT = 0.0;               // lag step [s], the program's time step
    int NWDIR = 0;                 // wave headings in use
    std::vector<double> WDIRS;     // headings [rad], ascending; the first NWDIR are used
    double RHO = 1025.0;           // water density [kg/m^3]
    double GRAV = 9.82;            // gravity [m/s^2]
    std::vector<trf2ir_type> DIF;  // DIF(j, s) = DIF[(j-1) + 6 (s-1)]: mode j, heading s
    std::vector<char> BUILT;       // per heading: its kernels are built
    Vec6 FDIF = Vec6::Zero();      // diffraction force of the last update [N, N m]
    std::vector<double> TAU_GRID;  // lag grid shared by every kernel
    std::vector<double> ETA_HISTORY;  // elevation history shared by every kernel
    std::string DUMP_PREFIX;       // prefix of the kernel dump files; blank: no dump
    std::array<int, 2> IWDIRS{1, 2};         // the bracket found by the last update
    std::array<double, 2> WFUNC{1.0, 0.0};   // its two weights
    std::vector<wamit_excitation_row> ROWS;  // the rows of the ".3" file

    trf2ir_type& dif(int j, int s) { return DIF[static_cast<std::size_t>((j - 1) + NMODE * (s - 1))]; }
};

// x brought into [-pi, pi) by whole turns [rad]; a value that is not finite stays as it is,
// one beyond a thousand radians is taken by its remainder of a turn first.
double wrapped_angle(double x);

// Reads and checks the ".3" file and its headings; builds no kernel. A file that cannot be
// read, a period that is not positive, periods of one mode and heading that do not decrease,
// a heading whose rows are split or that the first period does not list, coefficients that
// times rho g are not finite numbers, or a span whose lag grid would exceed the limit for one
// array stops the set-up.
void WAMITDIFFRACTION_INITIALISE(diffraction_type& d);
// The kernels of every mode for heading s (from 1); a dump that cannot be written is reported
// and the run goes on; a kernel that is not finite stops the run.
void WAMITDIFFRACTION_INITIALISE_IRF_WDIR(diffraction_type& d, int s);
// FDIF at `time` from the elevation [m, up] at the body at time + span and the wave heading
// relative to the body `beta` [rad, within -pi .. pi].
void WAMITDIFFRACTION_UPDATE(diffraction_type& d, double time, double eta, double beta);

}  // namespace ardvane::pelagor
