#pragma once
// Small numerical tools of the aerodynamic core, shared with the wind field, the induction
// models and the aerodynamic sensors: linear interpolation in several precisions, the
// periodic look-up in a section's profile table, equidistant tables, periodic interpolation
// over azimuth, angle and index wrapping, a first-order low-pass filter, and the frame and
// span-integration tools of the rotor blades.
//
// The linear form of two points is (x - x2)/(x1 - x2) y1 + (x - x1)/(x2 - x1) y2; no tool
// clamps x to [x1, x2], so outside it they extrapolate.
#include <cmath>
#include <limits>
#include <vector>

#include "aero/aero.hpp"
#include "core/global_vars.hpp"
#include "core/types.hpp"

namespace ardvane::aero {

// Coincident abscissae are tested against 1e-7 in single precision, widened.
inline constexpr double INTPOL_TOL = 1.0000000116860974e-7;

// x wrapped into [a, b).
inline double MODULUS_R_REA(double x, double a, double b) { return x - (b - a) * std::floor((x - a) / (b - a)); }
// i wrapped into [lo, hi]: lo - 1 gives hi, hi + 1 gives lo.
int MODULUS_R_INT(long long i, int lo, int hi);
// Linear form; y1 when |x2 - x1| < INTPOL_TOL.
double INTPOL_R8(double x, double x1, double x2, double y1, double y2);
// Linear form of two integers; i1 when |x1 - x2| (single precision) < INTPOL_TOL.
double INTPOL_I_R4(double x, float x1, float x2, int i1, int i2);
// Linear form; y1 when x2 - x1 < 1e-6 (signed, single precision: also whenever x2 < x1).
double INTPOL48(double x, float x1, float x2, float y1, float y2);
// Bilinear in the cell [ylo, ylo + dy] x [zlo, zlo + dz], corner values (low, low),
// (high, low), (high, high), (low, high) of (y, z).
double INTPOL_AREA(double y, double z, double ylo, double zlo, double dy, double dz, double fll,
                   double fhl, double fhh, double flh);

namespace detail {
// The grid points h and l = h + 1 (wrapped) around alfa and their angles; false for an angle
// that is not finite.
inline bool profile_bracket(const profile_table_type& t, double alfa, int& h, int& l, double& th, double& tl) {
    if (!std::isfinite(alfa)) return false;
    const double p = core::global_vars().PI;
    const long long e = static_cast<long long>((p + alfa) / t.DALFA + 1.0);
    // An angle in [-pi, pi) gives a point of the table directly; others wrap.
    h = e >= 1 && e <= t.NALFA ? static_cast<int>(e) : MODULUS_R_INT(e, 1, t.NALFA);
    l = h < t.NALFA ? h + 1 : MODULUS_R_INT(static_cast<long long>(h) + 1, 1, t.NALFA);
    th = (h - 1) * t.DALFA - p;
    tl = (l - 1) * t.DALFA - p;
    return true;
}
}  // namespace detail

// Steady coefficients of a profile table at alpha [rad]; periodic: after the last grid point
// comes point 1 (at -pi). Inline: the momentum update and the dynamic-stall models call it
// for every blade evaluation.
inline void INTERPOLATE_PROFCOEF(const profile_table_type& t, double alfa, double& cl, double& cd, double& cm) {
    int h = 0, l = 0;
    double th = 0.0, tl = 0.0;
    if (!detail::profile_bracket(t, alfa, h, l, th, tl)) {
        cl = cd = cm = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const auto at = [&](const std::vector<float>& c) {
        if (std::abs(th - tl) < INTPOL_TOL) return static_cast<double>(c[h - 1]);
        return c[l - 1] * (alfa - th) / (tl - th) + c[h - 1] * (alfa - tl) / (th - tl);
    };
    cl = at(t.CL);
    cd = at(t.CD);
    cm = at(t.CM);
}
double INTERPOLATE_CL(const profile_table_type& t, double alfa);

// Table of Y(1..n) at x0, x0 + dx, ...: Y(1) below x0, Y(n) at and beyond the last point.
inline double INTPOLTABLE_R4(double x0, double dx, const std::vector<float>& Y, double x) {
    const int n = static_cast<int>(Y.size());
    const double q = std::floor((x - x0) / dx);
    if (!(q >= 0.0)) return Y.front();
    if (q + 1.0 < n) {
        const int g = static_cast<int>(q);
        return Y[g] + (x - x0 - g * dx) / dx * (Y[g + 1] - Y[g]);
    }
    return Y.back();
}

// First estimate of a table's zero-lift angle: down from point int(NALFA / 1.5) to the first
// point whose lift is not positive, then the zero of the line through it and the next point.
// The search stops at point 1; `at_first` tells that the lift was positive down to there.
double zero_lift_estimate(const profile_table_type& t, bool& at_first);

Vec3 CROSS(const Vec3& a, const Vec3& b);

// One filter step of dt, however often it is called within the step (newstep true on the
// first call of a step): every call of a step starts from the output of the previous step.
double FIRSTORDERFILT(bool newstep, double dt, first_order_filter_type& f, double x);
// The filter's memory factor exp(-dt / tau) (0 below exp(-100)), and the step with a factor
// found once for several filters of one time constant: FIRSTORDERFILT_WITH(newstep,
// FIRSTORDERFILT_GAIN(dt, f.TAU), f, x) equals FIRSTORDERFILT(newstep, dt, f, x).
double FIRSTORDERFILT_GAIN(double dt, double tau);
inline double FIRSTORDERFILT_WITH(bool newstep, double a, first_order_filter_type& f, double x) {
    if (f.FIRST) {
        f.Y = x;
        f.FIRST = false;
    }
    if (newstep) f.Y_OLD = f.Y;
    f.Y = x * (1.0 - a) + f.Y_OLD * a;
    return f.Y;
}

// Periodic interpolation over azimuths given in any order.
double INTPOL_POL_VEC(double x, const std::vector<double>& azi, const std::vector<double>& f);
// Neighbours and weights of INTPOL_POL_VEC over two azimuths a1, a2, found once for several
// quantities: pair(f1, f2) equals INTPOL_POL_VEC(x, {a1, a2}, {f1, f2}) to the last bit.
struct polar_pair_weights {
    int lo = 0, up = 0;  // 0: the value at a1, 1: the value at a2
    double w_lo = 1.0, w_up = 0.0;
    bool flat = false;   // coinciding neighbours: the lower one's value
    double operator()(double f1, double f2) const {
        const double f[2] = {f1, f2};
        if (flat) return f[lo];
        return w_lo * f[lo] + w_up * f[up];
    }
};
polar_pair_weights INTPOL_POL_PAIR(double x, double a1, double a2);
// The same over n equidistant sorted azimuths from about 0; x in [-2 pi, 2 pi).
double INTPOL_POL_VEC_FAST(double x, const std::vector<double>& azi, const std::vector<double>& f, int n);
// Neighbours and weights of INTPOL_POL_VEC_FAST, found once for several tables over the same
// azimuths: at(f) equals INTPOL_POL_VEC_FAST(x, azi, f, n) to the last bit.
struct polar_grid_weights {
    int lo = 0, up = 0;
    double w_lo = 1.0, w_up = 0.0;
    bool flat = false;
    template <class F>
    double at(const F& f) const { return flat ? f(lo) : w_lo * f(lo) + w_up * f(up); }
};
polar_grid_weights INTPOL_POL_FAST_WEIGHTS(double x, const std::vector<double>& azi, int n);
// Angle wrapped into (-pi, pi].
double MOD_PI(double x);

// ---- Rotor frames and spanwise integrals ----

// The transpose of Rz(a1) Rx(a2) Ry(a3) Rx(a4) Rz(a5) (right-handed elementary rotations).
Mat3 TRANS_GB(double a1, double a2, double a3, double a4, double a5);
// Azimuth frame of blade `blade` (1-based): the hub axes turned about the rotor axis e2 by the
// blade's azimuth psi = atan2(W1, W3), W the blade body's z axis in hub axes. TRPG turns
// rotor-polar components (tangential, axial, radial) into global ones; TGRP is its transpose.
// Before the blade's link has written its frame the hub axes are returned.
void GET_TRPG_N_TGRP(const aero_rotor_type& rotor, int blade, Mat3& TRPG, Mat3& TGRP);
// The same, with psi = 0 when the blade axis lies (within 1e-6) along the rotor axis.
void GET_TRPG_N_TGRP_BLADEROOT(const aero_rotor_type& rotor, int blade, Mat3& TRPG, Mat3& TGRP);

// Integral over an element of length L of the product of two linear functions.
double INT_REAL8_ELEMENT_LINEAR(double f1, double f2, double g1, double g2, double L);
// Integral over an element of length L of r x f for linear arm r and force f.
Vec3 INT_VEC3_ELEMENT_LINEAR(const Vec3& f1, const Vec3& f2, const Vec3& r1, const Vec3& r2, double L);
// Element by element the linear form of INTPOL_R8.
Vec3 INTPOL_R8_V(double x, double x1, double x2, const Vec3& F0, const Vec3& F1);

// Force (global) of the part of the blade outboard of the span coordinate r; zero at and
// beyond the last section.
Vec3 GET_INTFORCE(const aero_blade_type& blade, double r);
// Mean force per unit span (global) of the element that holds r, between r and the next
// section outboard.
Vec3 GET_NORMALIZEDFORCE(const aero_blade_type& blade, double r);
// Moment (global) of the section forces and moments outboard of r about the centre-line point
// at r of blade `blade` (1-based).
Vec3 GET_INTMOMENT(aero_rotor_type& rotor, const aero_input_type& input, int blade, double r);
// The section nearest to span coordinate r (1-based; half-way goes outboard).
int GETNEARESTSECNUMBER_AE(const aero_blade_type& blade, double r);

}  // namespace ardvane::aero
