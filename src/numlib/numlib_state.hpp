#pragma once
// Run-wide state of the numerical library: its one status value and the work storage that
// the routines reuse between calls, so that a solve inside the time step does not allocate
// once the arrays have reached their working size.
#include <complex>
#include <vector>

namespace ardvane::numlib {

struct NumlibState {
    // Status of the last routine that sets it: 0 on success, the INFO value of the LAPACK
    // routine that failed, or the routine's own code.
    int NUMLIB_STATUS = 0;

    // Work storage, grown on demand and never visible to callers.
    std::vector<double> work_matrix;   // copies of input matrices
    std::vector<double> work_lapack;   // LAPACK workspaces
    std::vector<double> work_vector;   // right-hand sides, residuals, error bounds
    std::vector<int> work_pivots;      // pivot vectors, integer workspaces
    std::vector<float> work_single;    // single-precision copies
    std::vector<std::complex<double>> work_complex;
};

NumlibState& numlib_state();
void reset_numlib_state();

// The current status value (shorthand for numlib_state().NUMLIB_STATUS).
inline int numlib_status() { return numlib_state().NUMLIB_STATUS; }

}  // namespace ardvane::numlib
