#pragma once
// A Newmark-beta integrator that a plug-in carries for states it integrates itself (the wave
// body's Euler parameters, a gearbox's rotations), independent of the program's settings:
//
//   predict:  x~ = x + dt x' + (1/2 - beta) dt^2 x'',    x'~ = x' + (1 - gamma) dt x''
//   correct:  x'' = (x - x~) / (beta dt^2),              x'  = x'~ + gamma dt x''
//
// so that along a correction x' = x'~ + c5 (x - x~), c5 = gamma / (beta dt), which an implicit
// update uses to linearise its own kinematic equation.
//
//     plugins::newmark_integrator_type nm;   // beta, gamma, deltat, n set
//     plugins::NEWMARK_INITIALISE(nm);      // arrays of n zeros, constants
//     plugins::NEWMARK_PREDICTOR(nm);       // once per new step
//     nm.X = ...; plugins::NEWMARK_CORRECTOR(nm);
//
// The arrays are sized once, by NEWMARK_INITIALISE; nothing allocates afterwards. No check:
// beta and deltat must not be zero.
#include <vector>

namespace ardvane::plugins {

struct newmark_integrator_type {
    double beta = 0.25;
    double gamma = 0.5;
    double deltat = 0.0;          // time step [s]
    double c1 = 0.0;              // 1 / (beta dt^2)
    double c2 = 0.0;              // gamma dt
    double c3 = 0.0;              // (1 - gamma) dt
    double c4 = 0.0;              // (1 - 2 beta) dt^2 / 2
    double c5 = 0.0;              // gamma / (beta dt)
    int n = 0;                    // number of states
    std::vector<double> PREDX, PREDXDOT;       // predictions
    std::vector<double> X, XDOT, XDOT2;        // current states and derivatives
    double time_last = 0.0;       // start of the current step, as seen by NEWMARK_UPDATE_D0
    std::vector<double> LAST_X, LAST_XDOT, LAST_XDOT2;  // saved at the start of the current step
};

// Arrays of n values (states and derivatives zero) and the five constants.
void NEWMARK_INITIALISE(newmark_integrator_type& nm);
// PREDX and PREDXDOT from X, XDOT, XDOT2.
void NEWMARK_PREDICTOR(newmark_integrator_type& nm);
// XDOT2 and XDOT from X against the prediction.
void NEWMARK_CORRECTOR(newmark_integrator_type& nm);
// X := the first n values of d0, corrected; a time beyond the last starts a new step first
// (prediction, and the states saved in LAST_*).
void NEWMARK_UPDATE_D0(newmark_integrator_type& nm, double time, const double* d0);

}  // namespace ardvane::plugins
