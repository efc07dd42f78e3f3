#pragma once
// Newmark time integration parameters: the record of the structure (read from the `newmark`
// sub-block of the `simulation` block) and the constants derived from them.
#include "core/tokenizer.hpp"

namespace ardvane::body {

// Parameters of the Newmark method and the constants derived from them by NEWMARK_INITIALISE.
// The predictor forms PREDQ = QALL + dt*QALLDOT + pred_pos_factor*QALLDOT2 and
// PREDQDOT = QALLDOT + pred_vel_factor*QALLDOT2; the iteration updates the rates as
// QALLDOT2 = acc_factor*(QALL - PREDQ), QALLDOT = PREDQDOT + vel_factor*QALLDOT2; the effective
// matrix is K + bdynamic*(damp_factor*C + acc_factor*M).
struct newmark_type {
    double beta = 0.27;             // Newmark beta
    double gamma = 0.51;            // Newmark gamma
    double deltat = 0.02;           // time step [s]
    double acc_factor = 0.0;        // 1/(beta dt^2)
    double vel_factor = 0.0;        // gamma dt
    double pred_vel_factor = 0.0;   // (1 - gamma) dt
    double pred_pos_factor = 0.0;   // dt^2 (1 - 2 beta)/2
    double damp_factor = 0.0;       // gamma/(beta dt)
    double bdynamic = 1.0;          // whole number: 0 drops mass and damping from the effective matrices
    int symmetry = 1;               // 1: effective matrices symmetric (banded Cholesky); other: general (LU)
    bool symmetric_solve = true;    // symmetry == 1
};

struct NewmarkState {
    newmark_type NEWMARK;        // the structure's record
    bool deltat_given = false;   // a `deltat` command has been read
};
NewmarkState& newmark_state();
void reset_newmark_state();

// Reads the `newmark` sub-block, its `begin` line already read, up to and including its
// `end`, into the structure's record. A beta or time step that is not positive and a block
// without `deltat` stop the run. A value that cannot be read is reported and the rest of
// the sub-block is passed over to its `end`.
void NEWMARK_INPUT(core::masterfile_type*& mf);

// Derives the constants of `nm` from its beta, gamma and time step and makes its time step
// the run's GLOBAL_DELTAT. A beta or time step that is not positive stops the run.
void NEWMARK_INITIALISE(newmark_type& nm);

}  // namespace ardvane::body
