/*
 * Advances second-order states by a prediction from the old state and a correction that derives
 * the rates from a new X. The constants are fixed together with the array sizes, so a later change
 * of beta, gamma or deltat needs a new initialisation.
 */
#include "plugins/common/newmark.hpp"

namespace ardvane::plugins {

void NEWMARK_INITIALISE(newmark_integrator_type& nm) {
    const auto n = static_cast<std::size_t>(nm.n);
    for (std::vector<double>* v : {&nm.PREDX, &nm.PREDXDOT, &nm.X, &nm.XDOT, &nm.XDOT2, &nm.LAST_X, &nm.LAST_XDOT,
                                   &nm.LAST_XDOT2})
        v->assign(n, 0.0);
    const double dt = nm.deltat;
    // With the default beta and gamma and a step of 0.1, c1 = 400, c2 = c3 = 0.05, c4 = 0.0025 and
    // c5 = 20.
    nm.c1 = 1.0 / (nm.beta * dt * dt);
    nm.c2 = nm.gamma * dt;
    nm.c3 = (1.0 - nm.gamma) * dt;
    nm.c4 = (1.0 - 2.0 * nm.beta) * 0.5 * dt * dt;
    nm.c5 = nm.gamma / (nm.beta * dt);
}

void NEWMARK_PREDICTOR(newmark_integrator_type& nm) {
    for (std::size_t i = 0; i < nm.X.size(); ++i) {
        nm.PREDX[i] = nm.X[i] + nm.deltat * nm.XDOT[i] + nm.c4 * nm.XDOT2[i];
        nm.PREDXDOT[i] = nm.XDOT[i] + nm.c3 * nm.XDOT2[i];
    }
}

void NEWMARK_CORRECTOR(newmark_integrator_type& nm) {
    for (std::size_t i = 0; i < nm.X.size(); ++i) {
        nm.XDOT2[i] = nm.c1 * (nm.X[i] - nm.PREDX[i]);
        nm.XDOT[i] = nm.PREDXDOT[i] + nm.c2 * nm.XDOT2[i];
    }
}

void NEWMARK_UPDATE_D0(newmark_integrator_type& nm, double time, const double* d0) {
    // Repeated calls at one time correct against the same prediction, so iterations do not
    // accumulate.
    if (time > nm.time_last) {
        nm.time_last = time;
        NEWMARK_PREDICTOR(nm);
        nm.LAST_X = nm.X;
        nm.LAST_XDOT = nm.XDOT;
        nm.LAST_XDOT2 = nm.XDOT2;
    }
    for (std::size_t i = 0; i < nm.X.size(); ++i) nm.X[i] = d0[i];
    NEWMARK_CORRECTOR(nm);
}

}  // namespace ardvane::plugins
