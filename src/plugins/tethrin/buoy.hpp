#pragma once
// The buoy of the mooring library (external system `buoyesys`): a point mass with added mass
// whose three internal states are its global position (x, y, z). A constant force acts along
// +z, the direction of gravity in the program's global frame, against a linear-plus-quadratic
// damping force:
//     (1 + Ca) m a + (c1 + c2 |v|) v = (0, 0, 9.816 w)
// It has no interface states (nR 0, nQ 3); other parts of a model reach it through constraint
// libraries. It can start from the position a previous run stored in the start-state file and
// store its final position there (initcond_file.hpp).
//
// Data lines of its ext_sys block (ndata 6):
//   1  m, w        mass [kg] and the mass whose weight drives it [kg]
//   2  x, y, z     initial position [m]
//   3  c1, c2      linear [N s/m] and quadratic [N s^2/m^2] damping
//   4  Ca          added-mass coefficient
//   5  read, write switches of the start-state file (integers, nonzero: on)
//   6  one number, read and not used
#include <cstdint>
#include <deque>

#include "core/types.hpp"

namespace ardvane::tethrin {

// Gravity of the buoy's driving force [m/s^2] (not the program's gravity).
inline constexpr double BUOY_GRAVITY = 9.816;

struct buoy_type {
    int nR = 0, nQ = 3, ntot = 3;
    double m = 0.0;   // mass
    double w = 0.0;   // force mass
    double c1 = 0.0;  // linear damping
    double c2 = 0.0;  // quadratic damping
    double Ca = 0.0;  // added-mass coefficient
    int read_switch = 0, write_switch = 0;
    Vec3 initial_position = Vec3::Zero();
    Mat3 M = Mat3::Zero(), C = Mat3::Zero(), K = Mat3::Zero();  // set at initcond
    Vec3 F0 = Vec3::Zero();  // constant force, set at initcond
    Vec3 Fd = Vec3::Zero();  // damping force of the latest update
    bool first_update = true;
    // The program's state arrays of the system, kept from initcond (they stay in place).
    double* QALL = nullptr;
    double* QALLDOT = nullptr;
    double* QALLDOT2 = nullptr;
};

struct BuoyState {
    std::deque<buoy_type> buoys;  // one per system; never moved, never released in a run
};
BuoyState& buoy_state();
void reset_buoy_state();

// Reads the data lines into a new buoy; the sizes out: nR 0, nQ 3, no output values, three
// visual values per step and one in the header. Fewer than six data lines, or a line without
// its numbers, stops the init with an error.
buoy_type& BUOY_INIT(const char* data, std::int32_t len, std::int32_t& nr, std::int32_t& nq,
                     std::int32_t& nout, std::int32_t& nvis, std::int32_t& nvis_header);
// Start state (stored position when reading is on and the file exists, else the data line's),
// zero rates, the constant matrices and force.
void BUOY_INITCOND(buoy_type& b, double* q, double* qd, double* qdd);
// Hands M, C and K (3 x 3, by columns) to the program at the first call only (the program
// keeps them); the damping force from the current velocity at every call.
void BUOY_UPDATE(buoy_type& b, double* meff, double* ceff, double* keff);
// res := M a - F0 - Fd.
void BUOY_RESIDUAL(const buoy_type& b, const double* qdd, double* res);
// Mode 1: the position (3 values); mode 2: the header value 1; other modes: nothing.
void BUOY_VISUAL(const buoy_type& b, int mode, double* values);
// Stores the final position in the start-state file when writing is on.
void BUOY_EXIT(const buoy_type& b);

}  // namespace ardvane::tethrin
