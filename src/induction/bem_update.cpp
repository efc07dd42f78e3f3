// Blade-element momentum induction on the polar grid: once per time step every grid point
// takes the loads of the two blades around its azimuth, evaluated as if they stood there, and
// turns them into local thrust and torque coefficients; the momentum balance (a-CT relation)
// gives the induction factors, corrected for a skewed wake, and the quasi-steady induced
// velocity passes a far-wake and a near-wake first-order stage before the sections take it.
#include <algorithm>
#include <cmath>

#include "aero/aero.hpp"
#include "aero/aero_tools.hpp"
#include "aero/dynstall_ateflap.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "induction/induction.hpp"

namespace ardvane::induction {

namespace {

using aero::FIRSTORDERFILT;
using aero::MODULUS_R_REA;

// A speed used as a divisor: at least 0.01 m/s in magnitude, sign kept.
double floored(double v) { return v < 0.0 ? std::min(v, -0.01) : std::max(v, 0.01); }

// Rotor axes as columns turned about the rotor axis (second axis) by psi: polar -> global.
Mat3 polar_frame(const aero::aero_rotor_type& rotor, double psi) {
    // HUB.ROT maps global vectors to rotor axes, so its rows are those axes in global components.
    const Mat3& Q = rotor.HUB.ROT;
    const Vec3 e1 = Q.row(0).transpose(), e2 = Q.row(1).transpose(), e3 = Q.row(2).transpose();
    const double c = std::cos(psi), s = std::sin(psi);
    Mat3 T;
    T.col(0) = core::ROTATE_CS(e1, e2, c, s);
    T.col(1) = e2;
    T.col(2) = core::ROTATE_CS(e3, e2, c, s);
    return T;
}

// Prandtl's tip-loss factor at r/R = x for the inflow angle phi (limits in the precision given).
double prandtl(int nblades, double x, double phi, double xmax, double phimin, double fmin) {
    // The limits keep the formula finite: x below 1 stops the exponent from vanishing at the tip,
    // phimin avoids a zero sine, and fmin keeps the result usable as a divisor. With 3 blades, x =
    // 0.9 and phi = 0.1 the exponent is -0.3 / 0.1797 = -1.67 and the factor about 0.88.
    x = std::min(x, xmax);
    const double e = std::max(-nblades * (1.0 - x) / (2.0 * x * std::sin(std::max(std::abs(phi), phimin))), -100.0);
    return std::max(2.0 / core::global_vars().PI * std::acos(std::exp(e)), fmin);
}

// The same with the terms of one radius worked out once: tip(phi, ...) equals
// prandtl(nblades, x, phi, xmax, ...) to the last bit.
struct tiploss_terms {
    double num, den;  // -nblades (1 - x) and 2 x, x limited to xmax
    tiploss_terms(int nblades, double x, double xmax) {
        x = std::min(x, xmax);
        num = -nblades * (1.0 - x);
        den = 2.0 * x;
    }
    double operator()(double phi, double phimin, double fmin, double pi) const {
        // Keep the grouping of the products as in prandtl; another order would change the last
        // bits.
        const double e = std::max(num / (den * std::sin(std::max(std::abs(phi), phimin))), -100.0);
        return std::max(2.0 / pi * std::acos(std::exp(e)), fmin);
    }
};

}  // namespace

// Azimuth of a global point about the shaft, between -pi and pi: 0 along the third rotor axis,
// positive towards the first. Within 1e-6 of the shaft the angle has no meaning and 0 is returned.
// Callers that need 0 to 2 pi wrap it themselves.
double GET_AZI(const aero::aero_rotor_type& rotor, const Vec3& pos) {
    const Vec3 p = rotor.HUB.ROT * (pos - rotor.HUB.HUBPOS);
    if (std::sqrt(p(0) * p(0) + p(2) * p(2)) < 9.999999974752427e-7) return 0.0;
    return std::atan2(p(0), p(2));
}

// The cubic holds up to a magnitude of 2.5; beyond it the tangent at 2.5 goes on, so value and
// slope stay continuous (6.25 and 15.625 are the powers of 2.5, 18.75 is 3 times 6.25). The sign
// of ct is put back at the end: with the default coefficients 0.8 gives 0.2795 and -0.8 gives
// -0.2795.
double a_from_ct(const bem_grid_point_type& g, double ct) {
    const double x = std::abs(ct), s = ct < 0.0 ? -1.0 : 1.0;
    if (x >= 2.5)
        return s * std::abs(g.K1 + 2.5 * g.K2 + 6.25 * g.K3 + 15.625 * g.K4 +
                            (g.K2 + 5.0 * g.K3 + 18.75 * g.K4) * (x - 2.5));
    return s * std::abs(g.K1 + g.K2 * x + g.K3 * x * x + g.K4 * x * x * x);
}

// The three cubics in the skew angle (radians) have no constant term, so a wind along the shaft
// gives zeros and a factor of exactly 1.
skew_coefficients skew_of(double chi) {
    skew_coefficients k;
    k.pA = 0.8646 * chi * chi * chi - 2.6145 * chi * chi + 2.1735 * chi;
    k.pB = -0.6481 * chi * chi * chi + 2.1667 * chi * chi - 2.0705 * chi;
    k.pC = -0.164 * chi * chi * chi + 0.4438 * chi * chi - 0.5136 * chi;
    return k;
}

double skew_coefficients::factor(double y) const {
    // Above 0.9 the factor stays at its value for 0.9, whose square and cube are written out. With
    // chi = 0.5 and y = 0.8 the other branch gives 1 - 0.133 + 0.346 - 0.294 = 0.919.
    if (y > 0.9) return 1.0 + 0.9 * pC + 0.81 * pA + 0.7290000000000001 * pB;
    return 1.0 + pC * y + pA * y * y + pB * y * y * y;
}

// Factors that shorten the wake's time constants during start-up: they fall from 1 between t0 and
// t1, stay low until t2 and return to 1 at t3. For the times 0, 10, 20, 30, t = 5 gives a squared
// sine of 0.5, so 0.525 and 0.505. Equal neighbouring times cause no division by zero, since their
// branch is then not entered.
void startup_factors(const std::array<double, 4>& t_ramp, double t, double& f_nw, double& f_fw) {
    const double pi = core::global_vars().PI;
    const auto [t0, t1, t2, t3] = t_ramp;
    if (t <= t0 || t > t3) {
        f_nw = f_fw = 1.0;
    } else if (t <= t1) {
        const double s = std::sin(0.5 * pi * (t - t0) / (t1 - t0));
        f_nw = 1.0 - 0.95 * s * s;
        f_fw = 1.0 - 0.99 * s * s;
    } else if (t <= t2) {
        f_nw = 0.05;
        f_fw = 0.01;
    } else {
        const double s = std::sin(0.5 * pi * (t - t2) / (t3 - t2));
        f_nw = 0.05 + 0.95 * s * s;
        f_fw = 0.01 + 0.99 * s * s;
    }
}

// Turns the axial wind vy and the mean axial induced velocity my into multipliers of the
// radius-dependent time constants. With my = -2, vy = 10 and both start-up factors 1, q is 0.6, so
// mu_fw = 1 / (0.4 * 10) = 0.25 and mu_nw = 1 / (1.6 * 10) = 0.0625. The limits 0.2 and 2 bound
// the effect of a strong induction.
void time_constant_factors(double my, double vy, double f_nw, double f_fw, double& mu_fw, double& mu_nw) {
    vy = floored(vy);
    const double q = std::abs(3.0 * my / vy);
    mu_fw = std::abs(f_fw / (std::max(1.0 - q, 0.2) * vy));
    mu_nw = std::abs(f_nw / (std::min(1.0 + q, 2.0) * vy));
}

// One pass without inner iteration: the loads use the induced velocity left by the previous call,
// and the new one is ready for the next. The grid must have been placed, and the free wind at its
// points, WSP_GLOBAL and WSP_NORM, must be filled beforehand, as it is read here and not set.
void GET_INDUCTION_BEM_UPDATE(aero::aero_rotor_type& rotor, aero::aero_input_type& input, bool newstep,
                              const Vec3& V) {
    const auto& gv = core::global_vars();
    const double pi = gv.PI, dt = gv.GLOBAL_DELTAT, time = gv.GLOBAL_TIME;
    induction_state_type& st = *rotor.DYN_INDUC;
    bem_induction_type& bem = *st.BEM;
    const int nazi = bem.NAZI, nrad = bem.NRAD, B = static_cast<int>(rotor.BLADE.size());
    const double R = rotor.RADIUS;
    const Mat3& Q = rotor.HUB.ROT;
    const bool mean_load = input.USE_MEAN_AVERAGE_LOAD && !bem.VFREE_POL_AVE.empty();
    const int tiploss = input.TIPLOSS_METHOD == 1 ? 1 : 0;
    const bool near_wake = input.INDUCTION_METHOD == 2;
    // Under the trailing-edge flap model a flapped section loads the grid with the steady
    // coefficients of its flap's polar at the current flap angle.
    const aero::dynstall_ateflap_input_type* flaps =
        input.DYNSTALL_METHOD == 3 && input.DSATEFLAP_INPUT ? input.DSATEFLAP_INPUT.get() : nullptr;

    // 1-3: rotor speed and its running switch, mean wind, start-up factors.
    const double omega_f = FIRSTORDERFILT(newstep, dt, bem.FVAR_OMEGA, std::abs(rotor.HUB.HUBOMEGA(1)));
    // A filtered 0 or 1 that later multiplies the induced velocity, so induction fades in and out
    // as the rotor passes 0.1 rad/s. The tiny remainder of a fade-out is cut to exactly 0.
    double on = FIRSTORDERFILT(newstep, dt, bem.FVAR_ONOFF, omega_f >= 0.1 ? 1.0 : 0.0);
    if (on < 0.0001) on = 0.0;
    bem.ON = on;
    bem.VMEAN = std::max(V.norm(), 0.01);
    rotor.TIP_SPEED_RATIO = R * omega_f / bem.VMEAN;
    double f_nw = 1.0, f_fw = 1.0;
    startup_factors(bem.T_RAMP, time, f_nw, f_fw);

    // 4-6: grid and section frames, tangential speeds.
    if (newstep)
        for (int i = 0; i < nazi; ++i) {
            // The grid frames are rebuilt on a new step and reused by further calls within it; the
            // section frames below are renewed on each call.
            const Mat3 T = polar_frame(rotor, bem.AZIMUTH[i]);
            for (int j = 0; j < nrad; ++j) {
                bem.point(i, j).TRPG = T;
                bem.point(i, j).TGRP = T.transpose();
            }
        }
    for (int b = 0; b < B; ++b) {
        Mat3 TRPG, TGRP;
        aero::GET_TRPG_N_TGRP(rotor, b + 1, TRPG, TGRP);
        for (auto& sec : rotor.BLADE[b].SEC) {
            sec.TRPG = TRPG;
            sec.TGRP = TGRP;
        }
    }
    for (int j = 0; j < nrad; ++j) bem.AM_NORM[j] = R * omega_f * bem.RADIUS_ND[j];

    // 7-8: rotor-mean induced velocity of the previous step and the skew of the wake.
    Vec3 m = Vec3::Zero();
    // Taken before the end of this call overwrites INDUC_GLOBAL. The points count equally,
    // whatever their area, and Q turns the mean into rotor axes.
    for (const auto& g : bem.GRID) m += g.INDUC_GLOBAL;
    m = Q * (m / static_cast<double>(bem.GRID.size()));
    bem.MEAN_INDUC_AX = m(1);
    // V is combined component by component with m, so it must be given in rotor axes too. chi
    // comes from the wind alone, while SKEW_X and SKEW_Z include the mean induced velocity.
    const double chi = std::abs(std::atan2(std::sqrt(V(0) * V(0) + V(2) * V(2)), std::abs(V(1))));
    const skew_coefficients skew = skew_of(chi);
    bem.SKEW_X = -std::atan2(V(0) + m(0), std::abs(V(1) + m(1)));
    bem.SKEW_Z = -std::atan2(V(2) + m(2), std::abs(V(1) + m(1)));
    const double tx = std::tan(0.4 * bem.SKEW_X), tz = std::tan(0.4 * bem.SKEW_Z);

    // 9-10: section azimuths in [0, 2 pi); azimuth-mean polar free wind.
    for (int b = 0; b < B; ++b)
        for (std::size_t s = 0; s < rotor.BLADE[b].SEC.size(); ++s) {
            double psi = GET_AZI(rotor, rotor.BLADE[b].SECLINKS[s].POS);
            if (psi < 0.0) psi += 2.0 * pi;
            st.BLADE[b].INDUC_SEC[s].AZIMUTH = psi;
        }
    if (mean_load)
        for (int j = 0; j < nrad; ++j) {
            Vec3 sum = Vec3::Zero();
            // Averaging in polar axes keeps the axial and tangential parts; in global axes the
            // frames of different azimuths would be mixed.
            for (int i = 0; i < nazi; ++i) sum += bem.point(i, j).TGRP * bem.point(i, j).WSP_GLOBAL;
            bem.VFREE_POL_AVE[j] = sum / nazi;
        }

    // 11: loads of the two neighbouring blades at every grid point, radius by radius (the grid
    // is stored azimuth by azimuth within a radius). What depends on a blade's section alone,
    // its azimuth and its own velocity in polar axes, is found once per radius.
    for (int j = 0; j < nrad; ++j) {
        const double r = R * bem.RADIUS_ND[j];
        for (int b = 0; b < B; ++b) {
            induc_sec_type& is = st.BLADE[b].INDUC_SEC[j];
            const aero::aero_blade_type& blade = rotor.BLADE[b];
            is.AZIMUTH_PAIR = B == 2 ? MODULUS_R_REA(GET_AZI(rotor, blade.SECLINKS[j].POS), 0.0, 2.0 * pi) : is.AZIMUTH;
            is.VEL_POLAR = blade.SEC[j].TGRP * blade.SECLINKS[j].VEL;
        }
        const tiploss_terms tip(B, bem.RADIUS_ND[j], 0.9999999);
        for (int i = 0; i < nazi; ++i) {
            bem_grid_point_type& g = bem.point(i, j);
            const double psi_g = MODULUS_R_REA(bem.AZIMUTH[i], 0.0, 2.0 * pi);
            // Picks the two blades whose loads are blended at this point. A single blade fills
            // both places, two blades are the pair as they stand, and three or more are searched.
            int bl[2] = {0, 0};
            double azi[2] = {0.0, 0.0};
            if (B == 2) {
                bl[1] = 1;
            } else if (B >= 3) {
                // The nearest blade behind the grid azimuth and the nearest ahead; ties go to
                // the higher blade number.
                double best_plus = 0.0, best_minus = 0.0;
                for (int b = 0; b < B; ++b) {
                    // Angle from the blade forward to the grid azimuth, with minus as the rest of
                    // the circle. For blades at 0, 120 and 240 degrees and a point at 150, plus is
                    // 150, 30 and 270, so the second blade lies behind; minus is 210, 330 and 90,
                    // so the third lies ahead.
                    double plus = psi_g - st.BLADE[b].INDUC_SEC[j].AZIMUTH_PAIR;
                    if (plus < 0.0) plus += 2.0 * pi;
                    const double minus = 2.0 * pi - plus;
                    if (b == 0 || plus <= best_plus) {
                        best_plus = plus;
                        bl[0] = b;
                    }
                    if (b == 0 || minus <= best_minus) {
                        best_minus = minus;
                        bl[1] = b;
                    }
                }
            }
            if (B >= 2)
                for (int k = 0; k < 2; ++k) azi[k] = st.BLADE[bl[k]].INDUC_SEC[j].AZIMUTH_PAIR;
            for (int k = 0; k < 2; ++k) {
                const aero::aero_blade_type& blade = rotor.BLADE[bl[k]];
                const aero::aero_section_type& sec = blade.SEC[j];
                const loadlink::seclink_type& link = blade.SECLINKS[j];
                const Mat3& S = link.TSEC;
                Vec3 u;
                if (mean_load) {
                    const Vec3 axis = Q.row(1).transpose();
                    // Turns the section's axes and velocity about the shaft from the blade's
                    // azimuth to that of the grid point, so the mean wind there meets the section
                    // at the right angle.
                    const double delta = psi_g - azi[k];
                    const Mat3 Sr = core::ROTATE_MAT(S, axis, delta);
                    const Vec3 us = core::ROTATE(link.VEL, axis, delta);
                    const Vec3 v = g.TRPG * bem.VFREE_POL_AVE[j] + g.INDUC_GLOBAL - us + sec.V_IND_NW;
                    u = Sr.transpose() * v;
                } else {
                    const Vec3& vel_polar = st.BLADE[bl[k]].INDUC_SEC[j].VEL_POLAR;
                    // Polar components do not change when a blade is turned about the shaft. The
                    // wind is therefore taken into the polar axes of the grid point, the section's
                    // velocity is subtracted there, and sec.TRPG leads to the section where it
                    // really stands. This saves turning the section itself.
                    const Vec3 q = sec.TRPG * (g.TGRP * (g.WSP_GLOBAL + sec.V_IND_NW) - vel_polar + g.INDUC_POLAR);
                    u = S.transpose() * q;
                }
                // The spanwise component u(2) is left out: just the flow in the section plane
                // makes lift and drag.
                const double W2 = u(0) * u(0) + u(1) * u(1);
                const double alfa = std::atan2(u(1), -u(0));
                double cl = 0.0, cd = 0.0, cm = 0.0;
                const aero::dynstall_ateflap_state_type* flap = flaps ? sec.DSATEFLAP_SEC.get() : nullptr;
                // FLAP counts from 1, and 0 means a section without flap, hence the minus 1 in the
                // index.
                if (flap && flap->FLAP > 0) {
                    const aero::flap_coefficients q =
                        aero::INTPOLTABLE_FLAP(flaps->FLAPS[static_cast<std::size_t>(flap->FLAP - 1)], alfa, flap->BETA);
                    cl = q.cl;
                    cd = q.cd;
                } else {
                    aero::INTERPOLATE_PROFCOEF(*sec.PROFDATA, alfa, cl, cd, cm);
                }
                // Drag points along the flow, (-cos, sin) of alfa in section axes, and lift at
                // right angles to it, (sin, cos).
                const Vec3 c(cl * std::sin(alfa) - cd * std::cos(alfa), cl * std::cos(alfa) + cd * std::sin(alfa), 0.0);
                // In polar axes component 1 is axial (thrust) and component 0 tangential (torque).
                // KFW lowers the loads that the far wake sees when the near wake carries the rest.
                const Vec3 cp = bem.KFW[j] * (sec.TGRP * (S * c));
                const double vn = mean_load ? floored(bem.VFREE_POL_AVE[j](1)) : g.WSP_NORM;
                const double chord = sec.PROFDATA->CHORD;
                // Load of all blades spread over the ring at r and divided by the wind's dynamic
                // pressure; the density cancels. With 3 blades, chord 2, W2 = 2500, cp(1) = 1, vn
                // = 10 and r = 30 this is 15000 / 18850 = 0.80.
                const double ct = B * chord * W2 * cp(1) / (vn * vn * 2.0 * pi * r);
                const double cq = B * chord * W2 * cp(0) / (vn * vn * 2.0 * pi * r);
                g.CT_NOTIP_BL[k] = ct;
                g.CQ_BL[k] = g.CQ_NOTIP_BL[k] = cq;
                double F_P = 1.0;
                if (tiploss == 1 || near_wake) {
                    const Vec3 w = mean_load ? Vec3(bem.VFREE_POL_AVE[j] + sec.TGRP * (g.INDUC_GLOBAL - link.VEL + sec.V_IND_NW))
                                             : Vec3(sec.TGRP * (g.WSP_GLOBAL + g.INDUC_GLOBAL - link.VEL + sec.V_IND_NW));
                    // This angle is also needed with the tip loss switched off, because the
                    // near-wake thrust below is divided by F_P in either case.
                    const double phi = std::atan2(w(1), -w(0));
                    F_P = tip(phi, 0.0001, 0.001, pi);
                }
                g.TIPLOSS_F_BL[k] = tiploss == 1 ? F_P : 1.0;
                // Dividing by the factor gives the higher thrust felt at the blade itself. Near
                // the tip the factor may drop to 0.001, so the result is limited to 4 in
                // magnitude. The torque coefficient is not divided.
                g.CT_BL[k] = std::clamp(ct / g.TIPLOSS_F_BL[k], -4.0, 4.0);
                // The near wake takes the thrust of the unreduced loads, with the tip loss its
                // trailed vortices do not model.
                if (near_wake) g.CT_NW_BL[k] = std::clamp(g.CT_BL[k] / bem.KFW[j] / F_P, -4.0, 4.0);
            }
            // One set of weights, found from the three azimuths, blends all quantities of the two
            // blades.
            const aero::polar_pair_weights pair = aero::INTPOL_POL_PAIR(psi_g, azi[0], azi[1]);
            g.CT = pair(g.CT_BL[0], g.CT_BL[1]);
            g.CQ = pair(g.CQ_BL[0], g.CQ_BL[1]);
            g.TIPLOSS_F = pair(g.TIPLOSS_F_BL[0], g.TIPLOSS_F_BL[1]);
            g.CT_NOTIP = pair(g.CT_NOTIP_BL[0], g.CT_NOTIP_BL[1]);
            g.CQ_NOTIP = pair(g.CQ_NOTIP_BL[0], g.CQ_NOTIP_BL[1]);
            if (near_wake) {
                g.CT_NW = pair(g.CT_NW_BL[0], g.CT_NW_BL[1]);
                // The minus sign makes an induced velocity against the wind a positive induction
                // factor, comparable with A_BEM, to which the load factor step adds it.
                g.A_NW = -pair(rotor.BLADE[bl[0]].SEC[j].V_IND_NW(1), rotor.BLADE[bl[1]].SEC[j].V_IND_NW(1)) / g.WSP_NORM;
                // Takes the load factor out of the torque again, so the tangential induction of
                // the grid follows the full load.
                if (input.ONLY_AXIAL_NW == 1) g.CQ /= bem.KFW[j];
            }
            // An externally supplied A is kept below a thrust coefficient of 2.5 and replaced by
            // the relation from there on. The supplier must set it anew before each call, since
            // the skew factor is multiplied into g.A further down.
            if (!bem.A_EXTERNAL || std::abs(g.CT) >= 2.5) g.A = a_from_ct(g, g.CT);
        }
    }

    // 12: disc-averaged thrust coefficients inside each radius.
    double S = 0.0;
    for (int j = 0; j < nrad; ++j) {
        double sum = 0.0;
        for (int i = 0; i < nazi; ++i) sum += bem.point(i, j).CT_NOTIP;
        bem.CT_AVE[j] = sum / nazi;
        const double x = bem.RADIUS_ND[j];
        if (j == 0) {
            // S integrates CT over the disc in units of the rotor radius. Inside the first radius
            // CT is taken as constant, so the mean there is CT_AVE[0] itself; the later rings add
            // to it.
            S = pi * x * x * bem.CT_AVE[0];
        } else {
            const double x0 = bem.RADIUS_ND[j - 1];
            S += aero::INT_REAL8_ELEMENT_LINEAR(bem.CT_AVE[j - 1], bem.CT_AVE[j], 2.0 * pi * x0, 2.0 * pi * x, x - x0);
        }
        // The mean over the disc inside this radius, limited to 1 in magnitude with its sign kept.
        const double avg = std::min(std::abs(S / (pi * x * x)), 1.0);
        bem.CT_INT_DISC[j] = S < 0.0 ? -avg : avg;
    }
    bem.CT_TOTAL = bem.CT_INT_DISC[nrad - 1];

    // Time constants of the two stages per radius.
    dyn_inflow_filter_type& fw = *input.BEM_FW;
    dyn_inflow_filter_type& nw = *input.BEM_NW;
    const auto cubic = [](const std::array<double, 4>& p, double x) { return ((p[0] * x + p[1]) * x + p[2]) * x + p[3]; };
    for (int j = 0; j < nrad; ++j) {
        // Recomputed on each call, as the input may be shared or the radius may change. For R = 50
        // and the default polynomial, x = 1 gives 50 * 1.856 = 92.8; times a mu_fw of 0.25 that is
        // a time constant of 23.2 s.
        fw.TAUFAC[j] = R * cubic(fw.POLY, bem.RADIUS_ND[j]);
        nw.TAUFAC[j] = 1.8 * R * cubic(nw.POLY, bem.RADIUS_ND[j]);
    }
    double mu_fw = 0.0, mu_nw = 0.0;
    time_constant_factors(m(1), V(1), f_nw, f_fw, mu_fw, mu_nw);
    // The floor keeps the tangential factor finite on a standing rotor.
    const double omega_c = std::max(omega_f, 0.1);
    const double K = skew.factor(std::abs(bem.CT_TOTAL));

    // Induction factors, skewed wake and the two stages of the dynamic inflow.
    // The time constants depend on the radius only: one memory factor per radius and stage;
    // the skewed wake's azimuth terms on the azimuth only.
    for (int i = 0; i < nazi; ++i) {
        const double psi_g = MODULUS_R_REA(bem.AZIMUTH[i], 0.0, 2.0 * pi);
        // These equal -sin and -cos of the azimuth. At azimuth 0, along the third rotor axis, the
        // first is 0 and the second -1, so just the skew about SKEW_Z acts there.
        bem.SKEW_COS[2 * i] = std::cos(psi_g + pi / 2.0);
        bem.SKEW_COS[2 * i + 1] = std::cos(psi_g + pi);
    }
    for (int j = 0; j < nrad; ++j) {
        const double tau_fw = fw.TAUFAC[j] * mu_fw, tau_nw = nw.TAUFAC[j] * mu_nw;
        const double gain_fw = aero::FIRSTORDERFILT_GAIN(dt, tau_fw), gain_nw = aero::FIRSTORDERFILT_GAIN(dt, tau_nw);
        for (int i = 0; i < nazi; ++i) {
            bem_grid_point_type& g = bem.point(i, j);
            const double x = bem.RADIUS_ND[j], r = R * x;
            // A_BEM records the skew-corrected factor for the load factor step at the end.
            g.A *= K;
            g.A_BEM = g.A;
            const double a = std::abs(g.A);
            // Above a = 0.9 the term 1 - a is held at 0.1, which turns 4 into 0.4; the two
            // branches meet at 0.9.
            g.AM = a <= 0.9 ? g.CQ * g.WSP_NORM / (4.0 * omega_c * r * (1.0 - a)) : g.CQ * g.WSP_NORM / (0.4 * omega_c * r);
            const double vn = mean_load ? bem.VFREE_POL_AVE[j].norm() : g.WSP_NORM;
            double w_ax = -g.A * on * vn;
            const double w_tan = -on * bem.AM_NORM[j] * g.AM, w_rad = 0.0;
            // The skewed wake makes the axial induction vary round the disc, in proportion to the
            // radius.
            w_ax *= (1.0 + tx * x * bem.SKEW_COS[2 * i]) * (1.0 + tz * x * bem.SKEW_COS[2 * i + 1]);
            const double in[3] = {w_ax, w_tan, w_rad};
            double F[3], N[3];
            for (int k = 0; k < 3; ++k) {
                g.FILT_FW[k].TAU = tau_fw;
                // Both stages take the same quasi-steady input and run side by side; neither feeds
                // the other.
                F[k] = aero::FIRSTORDERFILT_WITH(newstep, gain_fw, g.FILT_FW[k], in[k]);
                g.FILT_NW[k].TAU = tau_nw;
                N[k] = aero::FIRSTORDERFILT_WITH(newstep, gain_nw, g.FILT_NW[k], in[k]);
            }
            if (near_wake) {
                const double y = std::abs(g.CT_NW);
                // A_TOTAL comes from the thrust before the reduction by KFW and is the target that
                // BEM plus near wake should reach.
                const double a = y >= 2.5 || !bem.A_EXTERNAL ? a_from_ct(g, g.CT_NW) : g.A_TOTAL;
                g.A_TOTAL = skew.factor(y) * a;
                // Under the coupling these weights replace those of the input, defaults included.
                fw.WEIGHT = 0.4;
                nw.WEIGHT = 1.0 - fw.WEIGHT;
            }
            // The order changes here: the stages hold axial, tangential, radial, while polar
            // vectors hold tangential, axial, radial.
            g.INDUC_POLAR = Vec3(fw.WEIGHT * F[1] + nw.WEIGHT * N[1], fw.WEIGHT * F[0] + nw.WEIGHT * N[0],
                                 fw.WEIGHT * F[2] + nw.WEIGHT * N[2]);
            g.INDUC_GLOBAL = g.TRPG * g.INDUC_POLAR;
        }
    }

    // Hand-over: every section interpolates its grid column at its own azimuth.
    for (int b = 0; b < B; ++b) {
        auto& blade = rotor.BLADE[b];
        // Sections beyond the grid keep the V_IND they had.
        const int nsec = std::min(static_cast<int>(blade.SEC.size()), nrad);
        for (int s = 0; s < nsec; ++s) {
            induc_sec_type& is = st.BLADE[b].INDUC_SEC[s];
            const double psi = is.AZIMUTH;
            // The weights are found once per section and reused for each interpolated field.
            const aero::polar_grid_weights col = aero::INTPOL_POL_FAST_WEIGHTS(psi, bem.AZIMUTH_POSITIVE, nazi);
            const auto at = [&](auto field) { return col.at([&](int i) { return field(bem.point(i, s)); }); };
            const Vec3 w(at([](const bem_grid_point_type& g) { return g.INDUC_POLAR(0); }),
                         at([](const bem_grid_point_type& g) { return g.INDUC_POLAR(1); }),
                         at([](const bem_grid_point_type& g) { return g.INDUC_POLAR(2); }));
            is.CT = at([](const bem_grid_point_type& g) { return g.CT; });
            is.CQ = at([](const bem_grid_point_type& g) { return g.CQ; });
            is.TIPLOSS_F = at([](const bem_grid_point_type& g) { return g.TIPLOSS_F; });
            // The polar components are turned to global axes at the section's own azimuth, not at
            // that of a grid point.
            blade.SEC[s].V_IND = polar_frame(rotor, psi) * w;
        }
    }

    // Far-wake load factor: 1 while the rotor starts or stands; under the near-wake coupling the
    // fixed value, or one smoothed Newton step towards BEM plus near-wake induction matching the
    // induction of the unreduced loads, spread over the rotor as its area-weighted mean.
    if (omega_f <= 0.1 || time <= 10.0) {
        std::fill(bem.KFW.begin(), bem.KFW.end(), 1.0);
        return;
    }
    if (!near_wake) return;
    // The value 1000 marks a factor that is to be computed; another value is used as given.
    if (input.FIXED_KFW != 1000.0f) {
        std::fill(bem.KFW.begin(), bem.KFW.end(), static_cast<double>(input.FIXED_KFW));
        return;
    }
    // Dividing by f_nw removes the start-up shortening, so the load factor is smoothed with the
    // full near-wake time constant.
    const double tau_per_taufac = mu_nw / f_nw;
    double kfw_area = 0.0;
    for (int j = 0; j < nrad; ++j) {
        double& kfw = bem.KFW[j];
        // Sums round the ring: ST is the target induction, SB the present one and SD its slope
        // with respect to kfw. The step is (target - present) / slope: means of 0.30, 0.27 and
        // 0.30 raise kfw from 0.8 to 0.9. The result is kept between 1e-6 and 1.
        double ST = 0.0, SB = 0.0, SD = 0.0, ct_sum = 0.0;
        for (int i = 0; i < nazi; ++i) {
            const bem_grid_point_type& g = bem.point(i, j);
            ct_sum += std::abs(g.CT);
            ST += g.A_TOTAL;
            SB += g.A_BEM + g.A_NW;
            // CT already contains kfw, so this is the thrust at factor 1, and the line below
            // differentiates the cubic at kfw * x by kfw.
            const double x = g.CT / kfw;
            SD += x >= 2.5 ? 2.19627925 * x : x * (g.K2 + 2.0 * g.K3 * kfw * x + 3.0 * g.K4 * kfw * kfw * x * x);
        }
        // A radius without load has no slope: its factor stays.
        if (SD != 0.0) kfw = std::max(std::min(1.0, kfw + (ST / nazi - SB / nazi) / (SD / nazi)), 1e-6);
        bem.FVAR_KFW[j].TAU = nw.TAUFAC[j] * tau_per_taufac;
        kfw = FIRSTORDERFILT(newstep, dt, bem.FVAR_KFW[j], kfw);
        bem.CT_RADIAL[j] = ct_sum / nazi * bem.AREA[j];
        // AREA[j] is the cell of one azimuth, so nazi of them make the ring; dividing the sum by
        // the annulus area gives the weighted mean.
        kfw_area += nazi * bem.AREA[j] * kfw;
    }
    const double kfw_mean = std::max(std::min(kfw_area / bem.AREA[nrad], 1.0), 1e-6);
    std::fill(bem.KFW.begin(), bem.KFW.end(), kfw_mean);
    core::msg("kfw ", kfw_mean);
}

// Steady counterpart of the update: it iterates the balance to convergence at the first grid
// azimuth with the sections of blade 1, then gives the result to all blades.
void GET_INDUCTION_BEM_QUASI(aero::aero_rotor_type& rotor, aero::aero_input_type& input, const Vec3& V) {
    const auto& gv = core::global_vars();
    const double pi = gv.PI, dt = gv.GLOBAL_DELTAT;
    bem_induction_type& bem = *rotor.DYN_INDUC->BEM;
    const int nrad = bem.NRAD, B = static_cast<int>(rotor.BLADE.size());
    const double R = rotor.RADIUS;
    bem.VMEAN = std::max(V.norm(), 0.01);
    rotor.TIP_SPEED_RATIO = rotor.HUB.HUBOMEGA.norm() * R / bem.VMEAN;
    const double chi = std::abs(std::atan2(std::sqrt(V(0) * V(0) + V(2) * V(2)), V(1)));
    const Mat3 T1 = polar_frame(rotor, bem.AZIMUTH[0]);
    for (int j = 0; j < nrad; ++j) {
        bem.point(0, j).TRPG = T1;
        bem.point(0, j).TGRP = T1.transpose();
    }
    const double omega_q = std::max(std::abs(rotor.HUB.HUBOMEGA(1)), 0.01);
    for (int j = 0; j < nrad; ++j) bem.AM_NORM[j] = omega_q * R * bem.RADIUS_ND[j];
    // Skew coefficients with the constants held in single precision.
    const double pB = ((2.1666998863220215 - 0.6481000185012817 * chi) * chi - 2.070499897003174) * chi;
    const double pA = ((0.8646000027656555 * chi - 2.614500045776367) * chi + 2.1735000610351562) * chi;
    const double pC = ((0.4438000023365021 - 0.164000004529953 * chi) * chi - 0.5135999917984009) * chi;
    // The skew factor at CT = 0.9, held for larger CT in the loop.
    const double K09 = 1.0 + 0.8999999761581421 * pC + 0.8099999570846563 * pA + 0.7289999420642869 * pB;
    const int tiploss = input.TIPLOSS_METHOD == 1 ? 1 : 0;
    auto& blade1 = rotor.BLADE.front();
    Mat3 TRPG_b, TGRP_b;
    aero::GET_TRPG_N_TGRP(rotor, 1, TRPG_b, TGRP_b);

    for (int j = 0; j < nrad; ++j) {
        bem_grid_point_type& P = bem.point(0, j);
        aero::aero_section_type& sec = blade1.SEC[j];
        const loadlink::seclink_type& link = blade1.SECLINKS[j];
        const Mat3& S = link.TSEC;
        const double r = R * bem.RADIUS_ND[j];
        // A wind without axial component keeps a finite CT.
        const double vn = P.WSP_NORM == 0.0 ? 0.01 : (std::abs(P.WSP_NORM) < 0.01 ? std::copysign(0.01, P.WSP_NORM) : P.WSP_NORM);
        // Fresh filters for each radius damp the iteration, so induction and loads do not chase
        // each other with full steps.
        aero::first_order_filter_type relax_ax, relax_tan;
        relax_ax.TAU = relax_tan.TAU = 0.1;
        double prev = 0.0;
        // Stops when the damped axial velocity changes by no more than 1e-6, or after 1001 passes.
        // The first pass cannot stop it, since prev has no real value yet, and the negated test
        // also leaves the loop on a NaN.
        for (int n = 1; n <= 1001; ++n) {
            const Vec3 u = S.transpose() * (P.WSP_GLOBAL + P.INDUC_GLOBAL - link.VEL);
            const double W2 = u(0) * u(0) + u(1) * u(1);
            const double alfa = std::atan2(u(1), -u(0));
            double cl = 0.0, cd = 0.0, cm = 0.0;
            aero::INTERPOLATE_PROFCOEF(*sec.PROFDATA, alfa, cl, cd, cm);
            const Vec3 c(cl * std::sin(alfa) - cd * std::cos(alfa), cl * std::cos(alfa) + cd * std::sin(alfa), 0.0);
            const Vec3 cp = TGRP_b * (S * c);
            const double chord = sec.PROFDATA->CHORD;
            P.CT = B * chord * W2 * cp(1) / (vn * vn * 2.0 * pi * r);
            P.CQ = B * chord * W2 * cp(0) / (2.0 * pi * r * vn * vn);
            double F = 1.0;
            if (tiploss == 1) {
                const Vec3 w = TGRP_b * (P.WSP_GLOBAL + P.INDUC_GLOBAL - link.VEL);
                F = prandtl(B, bem.RADIUS_ND[j], std::atan2(w(1), -w(0)), 0.9999998807907104, 9.999999747378752e-05,
                            0.0010000000474974513);
            }
            P.CT = std::clamp(P.CT / F, -4.0, 4.0);
            double a = P.A;
            if (P.CT >= 2.5)
                a = (P.CT - 2.5) * 2.196279287338257 + 2.3606622219085693;
            else if (!bem.A_EXTERNAL)
                a = P.K1 + P.K2 * P.CT + P.K3 * P.CT * P.CT + P.K4 * P.CT * P.CT * P.CT;
            const double K = P.CT <= 0.8999999761581421 ? 1.0 + pC * P.CT + pA * P.CT * P.CT + pB * P.CT * P.CT * P.CT : K09;
            P.A = K * a;
            P.AM = P.A <= 0.9 ? P.CQ * vn / (omega_q * 4.0 * r * (1.0 - P.A)) : P.CQ * vn / (omega_q * 0.4 * r);
            const double w_ax = -vn * P.A, w_tan = -bem.AM_NORM[j] * P.AM;
            const double f_ax = FIRSTORDERFILT(true, dt, relax_ax, w_ax);
            const double f_tan = FIRSTORDERFILT(true, dt, relax_tan, w_tan);
            P.INDUC_POLAR = Vec3(f_tan, f_ax, 0.0);
            // The next pass computes its inflow from this value, which closes the loop.
            P.INDUC_GLOBAL = P.TRPG * P.INDUC_POLAR;
            sec.V_IND = P.INDUC_GLOBAL;
            const double D = f_ax - prev;
            prev = f_ax;
            if (n > 1 && !(std::abs(D) > 9.999999974752427e-7)) break;
        }
    }
    for (auto& blade : rotor.BLADE) {
        const int nsec = std::min(static_cast<int>(blade.SEC.size()), nrad);
        for (int s = 0; s < nsec; ++s) {
            const Vec3& p = bem.point(0, s).INDUC_POLAR;
            // The axial and tangential velocities at a radius are the same for all blades; just
            // the direction follows the azimuth of the section.
            blade.SEC[s].V_IND = polar_frame(rotor, GET_AZI(rotor, blade.SECLINKS[s].POS)) * Vec3(p(0), p(1), 0.0);
        }
    }
}

}  // namespace ardvane::induction
