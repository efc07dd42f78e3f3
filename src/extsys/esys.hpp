#pragma once
// External systems: libraries that bring degrees of freedom of their own into the solved
// system, and the controller libraries. The core walks ESYSS in index order in the
// predictor, the residual pass, the structure residual, the Newton solver and the
// increment; it calls the controller libraries once per residual pass.
//
// The library binding (`ext_sys` and `dll` blocks) is not part of this build yet: ESYSS and
// the controller list stay empty, and every procedure below is the interface the core
// calls.
#include <deque>
#include <string>

#include "core/types.hpp"

namespace ardvane::body { struct newmark_type; }

namespace ardvane::extsys {

struct esys_type {
    std::string name;
    void* INSTANCE = nullptr;                  // instance area: filled by the library's init
    int NTOT = 0;                              // all degrees of freedom (interface + internal)
    VecX QALL, QALLDOT, QALLDOT2;              // state, velocities, accelerations
    VecX PREDQ, PREDQDOT;                      // Newmark predictions
    VecX QRES;                                 // residual without constraint forces
    VecX GRES;                                 // constraint forces
    VecX TOTRES;                               // QRES + GRES
    VecX WRKNDOF;                              // work vector of the Newton solver
    VecX INC;                                  // Newton increment
    body::newmark_type* NEWMARK = nullptr;     // own Newmark record, or the structure's
};

struct EsysState {
    std::deque<esys_type> ESYSS;   // stable storage: constraints keep references
};
EsysState& esys_state();
void reset_esys_state();

// Brings the system's matrices up to the current state and factorises its effective matrix.
void ESYS_UPDATE(esys_type& sys, double time);
// QRES := the library's residual (GRES copied in first); GRES and TOTRES stay.
void ESYS_RESIDUAL(esys_type& sys);
// X(:, k) := K^-1 B(:, k) for m columns of NTOT rows; B is only read.
void ESYS_SOLVE(esys_type& sys, int m, const double* B, int ldb, double* X, int ldx);
// PREDQ and PREDQDOT from the constants of the system's Newmark record.
void ESYS_UPDATE_PREDICTOR(esys_type& sys);
// QALL += relax * INC.
void ESYS_INCREMENT(esys_type& sys, double relax);
// The library's exit procedure, when it has one.
void ESYS_EXIT(esys_type& sys);

// Controller libraries: load and initialise, call once per residual pass, close.
void CALL_DLL_INIT_ALL();
void CALL_DLL_ALL(bool first_iteration);
void CALL_DLL_CLOSE_ALL();

}  // namespace ardvane::extsys
