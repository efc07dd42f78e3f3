#pragma once
// Akima's piecewise cubic interpolation: set-up, value and first derivative.

namespace ardvane::numlib {

// Fits the npts points (xs, fs), xs strictly increasing (not checked). brk(0..npts-1) := xs;
// coef is 4 x npts by columns: column i (0-based, i < npts-1) holds the cubic of
// [brk(i), brk(i+1)] in d = x - brk(i): c1 + c2 d + c3 d^2 + c4 d^3; the last column holds
// fs(npts), the end slope, 0, 0. Two points give the straight line through them; fewer than
// two stop the run with code 1. NUMLIB_STATUS := 0.
void NUMLIB_AKIMA_SPLINE(int npts, const double* xs, const double* fs, double* brk, double* coef);

// Value at x of the piecewise cubic with nint intervals (break points brk(0..nint)); the end
// cubics extrapolate. NUMLIB_STATUS := 0.
double NUMLIB_SPLINE_VALUE(double x, int nint, const double* brk, const double* coef);

// First derivative (order = 1) at x of the same piecewise cubic. Any other order prints
// "error in dcsder, only first order derivative implemented yet" on the standard output,
// sets NUMLIB_STATUS to 1 and returns 0.
double DCSDER(int order, double x, int nint, const double* brk, const double* coef);

}  // namespace ardvane::numlib
