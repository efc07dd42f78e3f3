#pragma once
// Gauss quadrature rules: nodes and weights of the n-point rule of a weight function.

namespace ardvane::numlib {

// Weight codes of NUMLIB_GAUSS_RULE.
enum GaussWeightCode : int {
    GAUSS_LEGENDRE = 1,       // 1 on [-1, 1]
    GAUSS_CHEBYSHEV_TC = 2,   // 1/sqrt(1-x^2) on [-1, 1], rule with both end points
    GAUSS_CHEBYSHEV_2 = 3,    // sqrt(1-x^2) on [-1, 1]
    GAUSS_HERMITE = 4,        // exp(-x^2) on (-inf, inf)
    GAUSS_JACOBI = 5,         // (1-x)^beta (1+x)^alpha on [-1, 1]
    GAUSS_LAGUERRE = 6,       // x^alpha exp(-x) on [0, inf)
    GAUSS_NO_WEIGHT = 7,      // not offered: status 1
};

// The n-point rule of weight `code` into x(0..n-1) and w(0..n-1); `alpha` and `beta` are the
// exponents of codes 5 and 6 (beta belongs to (1-x), alpha to (1+x) or x). `nfix` and `fixed`
// are not read (callers pass 0 and nullptr). NUMLIB_STATUS := 0 after a rule; codes other than
// 1 to 6 set it to 1 and write nothing. An order without a table (Legendre, Hermite) or a
// Chebyshev end-point rule with n < 2 prints its error on the standard output and stops the
// run with code 1.
void NUMLIB_GAUSS_RULE(int n, int code, double alpha, double beta, int nfix, const double* fixed,
                       double* x, double* w);

// The single rules (nodes ascending unless stated).
void LEGENDRE_SET(int n, double* x, double* w);       // orders 1-20, 32, 64
void CHEB_TC_SET(int n, double* x, double* w);        // n >= 2, nodes from 1 down to -1
void CHEB_SECOND_SET(int n, double* x, double* w);    // nodes descending; n <= 0 writes nothing
void HERMITE_SET(int n, double* x, double* w);        // orders 1-20, 30, 32, 40, 50, 60, 64
void GAUSS_JACOBI_SET(int n, double* x, double* w, double beta, double alpha);
void GAUSS_LAGUERRE_SET(int n, double* x, double* w, double alpha);

// Steps of the Jacobi and Laguerre generators.
// Jacobi polynomial P_n^(a,b) (weight (1-x)^a (1+x)^b) at x: value, derivative and P_{n-1}.
void jacobi_recurrence(int n, double a, double b, double x, double& p, double& dp, double& pm1);
// Newton refinement of one Jacobi root from the estimate x (at most 10 steps); returns the
// root and its derivative value P_n'(root).
double jacobi_root(int n, double a, double b, double x, double& dp);
// Generalised Laguerre polynomial L_n^(alpha) at x: value, derivative and L_{n-1}.
void laguerre_recurrence(int n, double alpha, double x, double& p, double& dp, double& pm1);
double laguerre_root(int n, double alpha, double x, double& dp);

}  // namespace ardvane::numlib
