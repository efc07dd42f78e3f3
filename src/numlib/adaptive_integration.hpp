#pragma once
// Globally adaptive Gauss-Kronrod integration of a real function over a finite interval.
#include <functional>

namespace ardvane::numlib {

using Integrand = std::function<double(double)>;

// The integral of f over [a, b] (b < a gives the negative of the integral over [b, a]) to
// max(epsabs, epsrel |integral|), with the 21-point rule and at most 1000 subintervals.
// NUMLIB_STATUS := 0 when the accuracy was reached; 1 when 1000 subintervals did not suffice;
// 2 when round-off prevented it; 3 when a subinterval became too small to bisect (result and
// abserr then hold the estimates reached); 6 for invalid tolerances (result = abserr = 0).
void NUMLIB_INTEGRATE_ADAPTIVE(const Integrand& f, double a, double b, double epsabs,
                               double epsrel, double& result, double& abserr);

// One Gauss-Kronrod rule on [a, b].
struct KronrodResult {
    double result = 0.0;  // the Kronrod estimate of the integral
    double abserr = 0.0;  // its error estimate
    double resabs = 0.0;  // the rule applied to |f|
    double resasc = 0.0;  // the rule applied to |f - mean of f|
};
// key <= 1: 15 points, 2: 21, 3: 31, 4: 41, 5: 51, >= 6: 61.
KronrodResult gauss_kronrod(int key, const Integrand& f, double a, double b);
inline KronrodResult qk15(const Integrand& f, double a, double b) { return gauss_kronrod(1, f, a, b); }
inline KronrodResult qk21(const Integrand& f, double a, double b) { return gauss_kronrod(2, f, a, b); }
inline KronrodResult qk31(const Integrand& f, double a, double b) { return gauss_kronrod(3, f, a, b); }
inline KronrodResult qk41(const Integrand& f, double a, double b) { return gauss_kronrod(4, f, a, b); }
inline KronrodResult qk51(const Integrand& f, double a, double b) { return gauss_kronrod(5, f, a, b); }
inline KronrodResult qk61(const Integrand& f, double a, double b) { return gauss_kronrod(6, f, a, b); }

// The lists of the adaptive driver, each of `limit` entries (1-based positions as stored in
// iord): subinterval ends, integral and error estimates, and the positions ordered by
// decreasing error.
struct AdaptiveLists {
    double* alist;
    double* blist;
    double* rlist;
    double* elist;
    int* iord;
};

// The adaptive driver with a caller-chosen rule key and limit (lists of at least `limit`
// entries). Returns the error indicator (codes as above); neval and last receive the number of
// integrand evaluations and of subintervals used.
int adaptive_driver(const Integrand& f, double a, double b, double epsabs, double epsrel, int key,
                    int limit, double& result, double& abserr, int& neval, int& last,
                    const AdaptiveLists& lists);

// Keeps iord ordered by decreasing error after a bisection (positions 1-based): maxerr and
// errmax become the position and error of the subinterval to bisect next.
void adaptive_sort_errors(int limit, int last, int& maxerr, double& errmax, const double* elist,
                          int* iord, int& nrmax);

}  // namespace ardvane::numlib
