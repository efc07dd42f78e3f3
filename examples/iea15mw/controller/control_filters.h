/* Linear filters of the IEA 15 MW controller: sections of first or second order, given by their
   continuous transfer functions and stepped as their bilinear (Tustin) discretisation,
   prewarped at a frequency of the filter's own (its corner, or a notch's centre), so that the
   discrete filter's response at that frequency is the continuous one's:

     second order  H(s) = (b2 s^2 + b1 s + b0) / (s^2 + a1 s + a0)
     first order   H(s) = (b1 s + b0) / (s + a0)

   with s = c (z - 1) / (z + 1), c = wp / tan(wp dt / 2). The discrete response at w is the
   continuous one at c tan(w dt / 2): within (w dt)^2 / 12 of w for the controller's steps.
   The section is stepped in the transposed direct form II; it keeps its states when the step
   changes (its coefficients are made again for the new step). Plain C, also read by the
   controller's tests. */
#ifndef IEA15MW_CONTROL_FILTERS_H
#define IEA15MW_CONTROL_FILTERS_H

#include <math.h>

typedef struct {
    int order;                 /* 1 or 2 */
    double b2, b1, b0, a1, a0; /* continuous coefficients (a1 unused in first order) */
    double wp;                 /* prewarping frequency [rad/s] */
    double dt;                 /* step of the coefficients below (0: none made yet) */
    double n0, n1, n2, d1, d2; /* discrete coefficients */
    double s1, s2;             /* states */
} lti_section;

/* Second-order low-pass of corner w [rad/s] and damping z: w^2 / (s^2 + 2 z w s + w^2). */
static lti_section lti_low_pass2(double w, double z) {
    lti_section f = {2, 0.0, 0.0, w * w, 2.0 * z * w, w * w, w, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    return f;
}

/* First-order high-pass of corner w [rad/s]: s / (s + w). */
static lti_section lti_high_pass1(double w) {
    lti_section f = {1, 0.0, 1.0, 0.0, 0.0, w, w, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    return f;
}

/* Notch at w [rad/s]: (s^2 + 2 bn w s + w^2) / (s^2 + 2 bd w s + w^2); bn = 0 takes the
   centre frequency out whole, bd sets the width. */
static lti_section lti_notch(double w, double bn, double bd) {
    lti_section f = {2, 1.0, 2.0 * bn * w, w * w, 2.0 * bd * w, w * w, w, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    return f;
}

/* The discrete coefficients for the step dt [s]. */
static void lti_discretise(lti_section *f, double dt) {
    const double c = f->wp / tan(0.5 * f->wp * dt);
    if (f->order == 1) {
        const double D = c + f->a0;
        f->n0 = (f->b1 * c + f->b0) / D;
        f->n1 = (f->b0 - f->b1 * c) / D;
        f->n2 = 0.0;
        f->d1 = (f->a0 - c) / D;
        f->d2 = 0.0;
    } else {
        const double c2 = c * c, D = c2 + f->a1 * c + f->a0;
        f->n0 = (f->b2 * c2 + f->b1 * c + f->b0) / D;
        f->n1 = 2.0 * (f->b0 - f->b2 * c2) / D;
        f->n2 = (f->b2 * c2 - f->b1 * c + f->b0) / D;
        f->d1 = 2.0 * (f->a0 - c2) / D;
        f->d2 = (c2 - f->a1 * c + f->a0) / D;
    }
    f->dt = dt;
}

/* The section at rest under the held input x (its output the steady gain times x). */
static void lti_start(lti_section *f, double x, double dt) {
    lti_discretise(f, dt);
    const double y = (f->n0 + f->n1 + f->n2) / (1.0 + f->d1 + f->d2) * x;
    f->s2 = f->n2 * x - f->d2 * y;
    f->s1 = f->n1 * x - f->d1 * y + f->s2;
}

/* One step of dt [s] with the input x; returns the output. */
static double lti_step(lti_section *f, double x, double dt) {
    if (dt != f->dt) lti_discretise(f, dt);
    const double y = f->n0 * x + f->s1;
    f->s1 = f->n1 * x - f->d1 * y + f->s2;
    f->s2 = f->n2 * x - f->d2 * y;
    return y;
}

#endif
