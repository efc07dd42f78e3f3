#pragma once
// The time loop: from time 0 to time_stop with the fixed time step of the structure's
// Newmark record. Each step: Newmark predictor, Newton iterations (residual pass, three-norm
// convergence test, correction) and the output of the step.

namespace ardvane::core {

// The whole time loop and the end of the run. Stops the run (code 1) when the iterations of
// a step do not converge and the run is not to continue on no convergence.
void SIMULATE();

// The residual norms of the current iteration (see residual_norm).
struct residual_norms {
    double resq = 0.0;   // force residual of every body and external system (TOTRES)
    double resd = 0.0;   // Newton increments (INC)
    double resg = 0.0;   // constraint equations (GEQ)
};
// Norms of the current state: the root of each sum of squares below 1e10, the sum itself
// from 1e10 on.
residual_norms residual_norms_now();
double residual_norm(double sum_of_squares);

// The Newmark predictor of the start of a step: predictions of every body and external
// system, and their first iterate QALL = PREDQ + QALLDOT2 / c1.
void PREDICTORSTEP();
// The norms of the current iteration and the convergence test (all three strictly below
// their convergence_limits).
void CHECK_CONVERGENCE(bool& converged, double& resq, double& resg, double& resd);
// Numbers (1-based) of the body with the largest squared TOTRES entry, of the constraint with
// the largest squared GEQ entry and of the body with the largest squared INC entry. A number
// changes only when an entry above 0 is found, so it keeps its incoming value otherwise.
void GET_MAX_RESIDUAL_BODY_CONSTRAINT(int& body_q, int& cstr_g, int& body_d);

}  // namespace ardvane::core
