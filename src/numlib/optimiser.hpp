#pragma once
// Bounded nonlinear least squares for problems with equality constraints and an objective.
#include <functional>

namespace ardvane::numlib {

// Problem function: fcn(m, meq, n, x, active, f, g) with the point x (n values) and the flags
// `active` (n entries, all 1); it returns the objective in f and the m constraint values in g.
using DnconfProblem =
    std::function<void(int m, int meq, int n, const double* x, const int* active, double& f,
                       double* g)>;

// Finds x within [XLB, XUB], starting from XGUESS, that minimises the sum of squares of the
// constraint values and the objective, by a projected trust-region Gauss-Newton method with a
// forward-difference Jacobian (step 1e-8). Stopping tolerances 1e-5, at most `maxit`
// iterations, at most 100 trial steps per iteration, initial trust-region size 100. x receives
// the point reached and fobj the objective there. Only equality constraints (meq = m) are
// accepted. The bound type, XSCALE and the print level are not read.
// Failures print one line on the standard output and set NUMLIB_STATUS (1: meq != m, x and fobj
// untouched; 2: invalid sizes or bounds, x = XGUESS; 3: the residuals are not finite); a
// successful run leaves NUMLIB_STATUS as it was. Nothing waits for input.
void DNCONF(const DnconfProblem& fcn, int m, int meq, int n, const double* XGUESS, int ibtype,
            const double* XLB, const double* XUB, const double* XSCALE, int iprint, int maxit,
            double* x, double& fobj);

// Forward-difference Jacobian of the residual vector (g(1..meq), f) at x: fjac is
// (meq + 1) x n by columns; fobj receives the objective of the last call of fcn.
void dnconf_jacobian(const DnconfProblem& fcn, int m, int meq, int n, const double* x,
                     const int* active, double* fjac, double& fobj);

}  // namespace ardvane::numlib
