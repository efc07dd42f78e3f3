// Actuator-cylinder induction of vertical-axis rotors: the `vawtwake_method` sub-block, the
// level state with its influence coefficients, and the per-step update.
#include "induction/vawt.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "aero/aero.hpp"
#include "aero/aero_tools.hpp"
#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "induction/induction.hpp"
#include "numlib/adaptive_integration.hpp"

namespace ardvane::induction {

namespace {

// Models a vertical-axis rotor as a stack of levels, each a ring of azimuth points carrying the
// blade loads, and derives the induced velocity from those loads. GET_INDUCTION_VAWT_INIT builds
// the grid and its influence coefficients, GET_INDUCTION_VAWT_POST_INIT decides which levels take
// part, and GET_INDUCTION_VAWT_UPDATE then runs each step. The update puts loads on the grid using
// the last induced velocities, turns them into filtered new ones and interpolates these to the
// blade sections. All of this shares the vawt_induction_type record in DYN_INDUC.
double pi() { return core::global_vars().PI; }

Vec3 rotor_axis(const aero::aero_rotor_type& rotor) { return rotor.HUB.ROT.row(1).transpose(); }

}  // namespace

void GET_INDUCTION_VAWT_INPUT(core::masterfile_type*& mf, aero::aero_input_type& input) {
    std::string line;
    core::words_type w;
    int reset = 0;
    // A command whose numbers cannot be read: GET_PARAMETERS has said why; the rest of the
    // sub-block is passed over, so that its `end` does not close the aero block.
    const auto give_up = [&] { core::skip_block(mf, "vawtwake_method"); };
    for (;;) {
        core::read_command(mf, line, w, reset, "vawtwake_method");
        const std::string& key = w.word[1];
        int status = 0;
        if (key.empty()) continue;
        if (key == "end") {
            core::message("dynamic inflow VAWT commands read with succes");
            return;
        } else if (read_inflow_command(key, w, *mf, input, 36, status)) {
            if (status != 0) return give_up();
        } else {
            core::error_in_command_line(*mf);
        }
    }
}

// X and Y lead from a load element at (-sin theta, cos theta) on the unit circle to the point (x,
// y), and the result is their inward normal part over the squared distance. For two distinct
// points on the circle this is 0.5 whatever their positions. At the element itself it is 0 / 0, so
// vawt_influence handles that case apart.
double vawt_func_x(double theta, double x, double y) {
    const double s = std::sin(theta), c = std::cos(theta);
    const double X = x + s, Y = y - c;
    return (X * s - Y * c) / (X * X + Y * Y);
}

// Same offset, but its part along the circle. It changes sign across the element: for theta = 0
// the points (1, 0) and (-1, 0) give 0.5 and -0.5, which is why the own-element value is zero.
double vawt_func_y(double theta, double x, double y) {
    const double s = std::sin(theta), c = std::cos(theta);
    const double X = x + s, Y = y - c;
    return (X * c + Y * s) / (X * X + Y * Y);
}

void vawt_influence(int n, std::vector<double>& rwx, std::vector<double>& rwy) {
    const double p = pi();
    rwx.assign(static_cast<std::size_t>(n) * n, 0.0);
    rwy.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j) {
        const double tj = 2.0 * p * j / n;
        const double x = -std::sin(tj), y = std::cos(tj);
        const numlib::Integrand fx = [x, y](double t) { return vawt_func_x(t, x, y); };
        const numlib::Integrand fy = [x, y](double t) { return vawt_func_y(t, x, y); };
        for (int k = 0; k < n; ++k) {
            // Row j is the point that feels the velocity, column k the element that causes it.
            const std::size_t at = static_cast<std::size_t>(k + n * j);
            if (k == j) {
                // The integrand is singular on the own element: its principal values, a jump
                // of the normal velocity through the loaded element.
                rwy[at] = 0.0;
                // pi / n is the regular part, equal to what any other element gives; the jump of
                // pi is taken off in the first half of the circle and added in the second. For n =
                // 36 the values are about -3.054 and 3.229.
                rwx[at] = j + 1 <= n / 2 ? p * (1.0 / n - 1.0) : p * (1.0 / n + 1.0);
                continue;
            }
            // Element k reaches half a step to each side of its azimuth, so with n = 36 element 0
            // covers -5 to 5 degrees.
            const double a = 2.0 * p * k / n - p / n, b = a + 2.0 * p / n;
            double err = 0.0;
            numlib::NUMLIB_INTEGRATE_ADAPTIVE(fx, a, b, 1e-4, 1e-4, rwx[at], err);
            numlib::NUMLIB_INTEGRATE_ADAPTIVE(fy, a, b, 1e-4, 1e-4, rwy[at], err);
        }
    }
}

void GET_INDUCTION_VAWT_INIT(aero::aero_rotor_type& rotor, aero::aero_input_type& input) {
    core::message("Initialization of rotor induction");
    if (rotor.BLADE.empty())
        throw StopRun{1, core::cat("*** ERROR *** Aero rotor ", rotor.NAME, " has no blades for its vertical-axis induction")};
    const std::size_t ndisc = rotor.BLADE.front().SEC.size();
    // Blade 1 sets the number of levels and the update indexes the sections of all blades with it.
    // Extra sections on another blade are allowed and get no induction from here.
    for (std::size_t b = 1; b < rotor.BLADE.size(); ++b)
        if (rotor.BLADE[b].SEC.size() < ndisc)
            throw StopRun{1, core::cat("*** ERROR *** Aero rotor ", rotor.NAME, ": blade ", b + 1, " has ",
                                       rotor.BLADE[b].SEC.size(), " sections, fewer than the ", ndisc,
                                       " levels of blade 1 that the vertical-axis induction uses")};
    if (input.NAZI < 0)
        throw StopRun{1, core::cat("*** ERROR *** Aero rotor ", rotor.NAME, ": nazi ", input.NAZI, " is negative")};

    // Defaults for filters that the input left out. The weights 0.4 and 0.6 add up to 1, and at a
    // radius of 10 m in 10 m/s wind the time constants are 2 s and 0.5 s. The update dereferences
    // BEM_FW without a test, so it must be set by now.
    if (!input.BEM_FW) input.BEM_FW = dyn_inflow_filter_type{{0.0, 0.0, 0.0, 2.0}, 0.4, {}};
    if (!input.BEM_NW) input.BEM_NW = dyn_inflow_filter_type{{0.0, 0.0, 0.0, 0.5}, 0.6, {}};

    auto v = std::make_unique<vawt_induction_type>();
    v->T_RAMP = {1.0, 2.0, 9.0, 10.0};
    v->NDISC = static_cast<int>(ndisc);
    for (auto* f : {&v->RADIUS, &v->POS_Z, &v->GAMMA, &v->BETA}) f->assign(ndisc, 0.0);
    // Zero means not given and selects 36 points.
    v->NAZI = input.NAZI != 0 ? input.NAZI : 36;
    const int nazi = v->NAZI;
    // The product is formed in double, so a huge nazi cannot overflow int before the check, which
    // comes ahead of the allocations that depend on it.
    core::check_input_count(static_cast<double>(nazi) * static_cast<double>(ndisc), sizeof(vawt_grid_point_type),
                            "vertical-axis grid points (nazi x discs)");
    v->AZIMUTH.resize(static_cast<std::size_t>(nazi));
    for (int j = 0; j < nazi; ++j) v->AZIMUTH[j] = aero::MOD_PI(2.0 * pi() * j / nazi);
    v->DISC.assign(ndisc, vawt_disc_type{});
    for (auto& d : v->DISC) d.GRID.assign(static_cast<std::size_t>(nazi), vawt_grid_point_type{});
    vawt_influence(nazi, v->RWX, v->RWY);
    v->K1 = 0.0;
    v->K2 = 0.246;
    v->K3 = 0.0586;
    v->K4 = 0.0883;
    const std::size_t nb = rotor.BLADE.size();
    for (auto* f : {&v->AZI_TMP, &v->PLUSAZ, &v->MINUSAZ}) f->assign(nb, 0.0);
    v->PAIR_AZI.assign(2, 0.0);
    v->PAIR_Q.assign(2, 0.0);
    v->WORK.assign(static_cast<std::size_t>(nazi), 0.0);

    // A rotor that already has an induction record keeps it; only the VAWT part and the blade
    // records are replaced.
    if (!rotor.DYN_INDUC) rotor.DYN_INDUC = std::make_unique<induction_state_type>();
    induction_state_type& st = *rotor.DYN_INDUC;
    st.VAWT = std::move(v);
    st.BLADE.assign(nb, induc_blade_type{});
    for (std::size_t b = 0; b < nb; ++b) st.BLADE[b].INDUC_SEC.assign(rotor.BLADE[b].SEC.size(), induc_sec_type{});
}

void GET_INDUCTION_VAWT_POST_INIT(aero::aero_rotor_type& rotor) {
    vawt_induction_type& v = *rotor.DYN_INDUC->VAWT;
    const Vec3 axis = rotor_axis(rotor);
    const double nb = static_cast<double>(rotor.BLADE.size());
    for (int i = 0; i < v.NDISC; ++i) {
        double S = 0.0;
        Vec3 w = Vec3::Zero();
        for (const auto& b : rotor.BLADE) {
            S += core::DISTANCE(axis, rotor.HUB.HUBPOS, b.SECLINKS[i].POS);
            w += b.SEC[i].V_FREE;
        }
        const double chord = rotor.BLADE.front().SEC[i].PROFDATA->CHORD;
        // A level takes part only if the distances of its blade sections from the axis add up to
        // at least two chords. Three sections at 0.5 m with a 0.5 m chord pass, as 1.0 <= 1.5; at
        // 0.2 m they fail. The update skips inactive levels altogether, so their sections keep the
        // V_IND they have.
        v.DISC[i].ACTIVE = 2.0 * chord <= S;
        v.DISC[i].WSP_MEAN = w / nb;
    }
}

// Azimuth about the hub in the frame of T, from -pi to pi: zero on the second axis and growing
// towards the negative first axis, which matches the grid points at (-sin, cos). Within about 1e-6
// of the axis the angle has no meaning and 0 is returned.
double GET_AZI(const aero::aero_rotor_type& rotor, const Mat3& T, const Vec3& pos) {
    const Vec3 p = T * (pos - rotor.HUB.HUBPOS);
    if (std::sqrt(p(0) * p(0) + p(1) * p(1)) < 9.999999974752427e-7) return 0.0;
    return std::atan2(-p(0), p(1));
}

// Gives the induction as a fraction of the wind speed, before the thrust correction. It sums over
// the whole ring, so QN_INDUC must be complete for the level.
void vawt_point_induction(const vawt_induction_type& v, const vawt_disc_type& disc, int j, double& wx, double& wy) {
    const int nazi = v.NAZI;
    double sx = 0.0, sy = 0.0;
    for (int k = 0; k < nazi; ++k) {
        sx += disc.GRID[k].QN_INDUC * v.rwx(j, k);
        sy += disc.GRID[k].QN_INDUC * v.rwy(j, k);
    }
    wx = sx / (2.0 * pi());
    // Downwind points lie in the wake of the upwind point at the mirrored azimuth, on the same
    // streamline (the middle point of the downwind half is its own mirror).
    if (j + 1 > nazi / 2) wx -= disc.GRID[static_cast<std::size_t>((nazi - j) % nazi)].QN_INDUC;
    wy = sy / (2.0 * pi());
}

// Multiplies the filter time constants, so that the wake builds up quickly early in a run. With
// times 1, 2, 9 and 10 it is 1 up to 1 s, 0.525 at 1.5 s, 0.05 from 2 to 9 s and 1 again from 10
// s. The times must not decrease; two equal ones skip their ramp without a division by zero.
double vawt_startup_factor(const std::array<double, 4>& t_ramp, double t) {
    const double t0 = t_ramp[0], t1 = t_ramp[1], t2 = t_ramp[2], t3 = t_ramp[3];
    if (t <= t0) return 1.0;
    if (t <= t1) {
        const double s = std::sin(0.5 * pi() * (t - t0) / (t1 - t0));
        return 1.0 - 0.95 * s * s;
    }
    if (t <= t2) return 0.05;
    if (t <= t3) {
        const double s = std::sin(0.5 * pi() * (t - t2) / (t3 - t2));
        return 0.05 + 0.95 * s * s;
    }
    return 1.0;
}

double vawt_ct_factor(const vawt_induction_type& v, double ct) {
    // Induction factor as a cubic in ct. For ct = 0.8 and the coefficients set in INIT, a is about
    // 0.280 and the result 1.39. The limits hold the result between 1, for zero or negative
    // thrust, and 2.
    const double a = std::clamp(((v.K4 * ct + v.K3) * ct + v.K2) * ct + v.K1, 0.0, 0.5);
    return 1.0 / (1.0 - a);
}

void GET_INDUCTION_VAWT_UPDATE(aero::aero_rotor_type& rotor, aero::aero_input_type& input, bool newstep,
                               double load_scale) {
    vawt_induction_type& v = *rotor.DYN_INDUC->VAWT;
    const auto& gv = core::global_vars();
    const double p = pi(), two_pi = 2.0 * p;
    const int nazi = v.NAZI, B = static_cast<int>(rotor.BLADE.size());
    const double f = vawt_startup_factor(v.T_RAMP, gv.GLOBAL_TIME);

    // Loads on the grid: every point takes the loads of the two blades nearest to it in
    // azimuth, each evaluated as if it stood at the point, with the point's free wind and the
    // induced velocity of the previous step.
    for (int j = 0; j < nazi; ++j) {
        // Brought to the same 0 to 2 pi range as the blade azimuths, since the two are subtracted
        // below.
        const double psi = aero::MODULUS_R_REA(v.AZIMUTH[j], 0.0, two_pi);
        for (int i = 0; i < v.NDISC; ++i) {
            vawt_disc_type& disc = v.DISC[i];
            if (!disc.ACTIVE) continue;
            vawt_grid_point_type& G = disc.GRID[j];
            int b1 = 0, b2 = 0;
            if (B == 1) {
                v.AZI_TMP[0] = 0.0;
            } else {
                for (int b = 0; b < B; ++b)
                    v.AZI_TMP[b] = aero::MODULUS_R_REA(GET_AZI(rotor, disc.TGD, rotor.BLADE[b].SECLINKS[i].POS), 0.0, two_pi);
                // With two blades both are neighbours of every point, so no search is needed.
                if (B == 2) {
                    b2 = 1;
                } else {
                    // b1: the nearest blade behind the point, b2: the nearest ahead; ties go to
                    // the higher blade number, and a blade at the point is behind it.
                    for (int b = 0; b < B; ++b) {
                        // Angle from the blade forward to the point. For psi = 0.5 and blades at
                        // 0.3, 2.4 and 4.5, plus is 0.2, 4.38 and 2.28: blade 0 is nearest behind,
                        // and blade 1, with 1.9 left to a full turn, nearest ahead.
                        double plus = psi - v.AZI_TMP[b];
                        if (plus < 0.0) plus += two_pi;
                        v.PLUSAZ[b] = plus;
                        v.MINUSAZ[b] = two_pi - plus;
                        if (v.MINUSAZ[b] <= v.MINUSAZ[b2]) b2 = b;
                        if (v.PLUSAZ[b] <= v.PLUSAZ[b1]) b1 = b;
                    }
                }
            }
            const Vec3 n = disc.TDG.col(2);
            const double Ri = v.RADIUS[i], V = G.WSP_NORM, cb = std::cos(v.BETA[i]);
            for (int k = 0; k < 2; ++k) {
                if (k == 1 && B == 1) {
                    G.QN_BL[1] = G.QN_BL[0];
                    G.QT_BL[1] = G.QT_BL[0];
                    break;
                }
                const int b = k == 0 ? b1 : b2;
                const aero::aero_section_type& sec = rotor.BLADE[b].SEC[i];
                const loadlink::seclink_type& link = rotor.BLADE[b].SECLINKS[i];
                // Turning the section axes and the section velocity by this angle about the
                // level's axis moves the blade to the grid point.
                const double delta = psi - v.AZI_TMP[b];
                const Vec3 r1 = core::ROTATE(link.TSEC.col(0), n, delta);
                const Vec3 r2 = core::ROTATE(link.TSEC.col(1), n, delta);
                const Vec3 us = core::ROTATE(link.VEL, n, delta);
                const Vec3 e = G.WSP_GLOBAL + G.INDUC_GLOBAL - us;
                const double e1 = r1.dot(e), e2 = r2.dot(e);
                // Only the flow in the section plane counts; the part along the third section axis
                // is dropped.
                const double W2 = e1 * e1 + e2 * e2;
                // Flow straight against the first section axis has zero incidence: e1 = -50 and e2
                // = 5 give about 0.1 rad.
                const double alpha = std::atan2(e2, -e1);
                double cl = 0.0, cd = 0.0, cm = 0.0;
                aero::INTERPOLATE_PROFCOEF(*sec.PROFDATA, alpha, cl, cd, cm);
                const double sa = std::sin(alpha), ca = std::cos(alpha);
                const Vec3 F = (cl * sa - cd * ca) * r1 + (cl * ca + cd * sa) * r2;
                const Vec3 g = load_scale * (G.TGRP * F);
                const double c = sec.PROFDATA->CHORD;
                // Makes the load dimensionless and spreads it over the circumference. Three blades
                // of 0.5 m chord with W2 = 1600, a radius of 10 m, 10 m/s wind and beta = 0 give
                // about 0.191. Radius, wind speed and cos(beta) must not be zero.
                const double scale = B * c * W2 / (4.0 * p * Ri * V * V) / cb;
                G.QN_BL[k] = -g(1) * scale;
                G.QT_BL[k] = g(0) * scale;
            }
            if (B == 1) {
                // The single blade stands in for both neighbours.
                G.QN = G.QN_BL[0];
                G.QT = G.QT_BL[0];
                G.QN_INDUC = G.QN;
                continue;
            }
            v.PAIR_AZI[0] = v.AZI_TMP[b1];
            v.PAIR_AZI[1] = v.AZI_TMP[b2];
            v.PAIR_Q[0] = G.QN_BL[0];
            v.PAIR_Q[1] = G.QN_BL[1];
            // Interpolates on the circle between the two neighbours, so the load at the point
            // follows the nearer blade more closely.
            G.QN = aero::INTPOL_POL_VEC(psi, v.PAIR_AZI, v.PAIR_Q);
            v.PAIR_Q[0] = G.QT_BL[0];
            v.PAIR_Q[1] = G.QT_BL[1];
            G.QT = aero::INTPOL_POL_VEC(psi, v.PAIR_AZI, v.PAIR_Q);
            G.QN_INDUC = G.QN;
        }
    }

    // Actuator-cylinder induction and dynamic inflow, level by level.
    const dyn_inflow_filter_type& fw = *input.BEM_FW;
    const dyn_inflow_filter_type* nw = input.BEM_NW ? &*input.BEM_NW : nullptr;
    const double dt = gv.GLOBAL_DELTAT;
    for (int i = 0; i < v.NDISC; ++i) {
        vawt_disc_type& disc = v.DISC[i];
        if (!disc.ACTIVE) continue;
        // Thrust coefficient: the level's load summed along the wind.
        const Vec3 xw = disc.TGD.row(0).transpose();
        double ct = 0.0;
        // Each point stands for an azimuth step of 2 pi / nazi, and the first row of TGD picks the
        // part of its load along the wind.
        for (const auto& G : disc.GRID) ct += (2.0 * p / nazi) * xw.dot(G.TRPG * Vec3(-G.QT, -G.QN_INDUC, 0.0));
        const double ka = vawt_ct_factor(v, ct);
        // A calm level: no induction, and the filters keep their outputs for a long time.
        const double VL = std::max(disc.WSP_MEAN.norm(), 0.01);
        const double Ri = v.RADIUS[i];
        for (int j = 0; j < nazi; ++j) {
            vawt_grid_point_type& G = disc.GRID[j];
            double wx = 0.0, wy = 0.0;
            // This needs the loads of all points of the level, so the load loop above has to
            // finish first.
            vawt_point_induction(v, disc, j, wx, wy);
            const double u1 = ka * VL * wx, u2 = ka * VL * wy;

            // A larger radius or a weaker wind slows the wake down. During the start-up hold,
            // where f = 0.05, 2 s becomes 0.1 s.
            const double tau_fw = f * fw.POLY[3] * Ri / VL;
            G.FILT_FW[0].TAU = G.FILT_FW[1].TAU = tau_fw;
            const double y1 = aero::FIRSTORDERFILT(newstep, dt, G.FILT_FW[0], u1);
            const double y2 = aero::FIRSTORDERFILT(newstep, dt, G.FILT_FW[1], u2);
            if (nw) {
                const double tau_nw = f * nw->POLY[3] * Ri / VL;
                G.FILT_NW[0].TAU = G.FILT_NW[1].TAU = tau_nw;
                const double z1 = aero::FIRSTORDERFILT(newstep, dt, G.FILT_NW[0], u1);
                const double z2 = aero::FIRSTORDERFILT(newstep, dt, G.FILT_NW[1], u2);
                G.INDUC_DISC = {fw.WEIGHT * y1 + nw->WEIGHT * z1, fw.WEIGHT * y2 + nw->WEIGHT * z2};
            } else {
                // Without the second filter the first one passes at full strength; its weight is
                // not applied.
                G.INDUC_DISC = {y1, y2};
            }
            const double sj = std::sin(v.AZIMUTH[j]), cj = std::cos(v.AZIMUTH[j]);
            const double w1 = G.INDUC_DISC[0], w2 = G.INDUC_DISC[1];
            // Turns the level components into the point's own polar axes and from there to global
            // ones. At azimuth 0 they pass unchanged, at a quarter turn (w1, w2) becomes (w2,
            // -w1). The next step's load loop reads the result.
            G.INDUC_GLOBAL = G.TRPG * Vec3(cj * w1 + sj * w2, -sj * w1 + cj * w2, 0.0);
        }
    }

    // Hand-over: every section of an active level takes the induced velocity of its level at
    // its own azimuth.
    for (auto& blade : rotor.BLADE) {
        const int ns = std::min<int>(static_cast<int>(blade.SEC.size()), v.NDISC);
        for (int s = 0; s < ns; ++s) {
            const vawt_disc_type& disc = v.DISC[s];
            if (!disc.ACTIVE) continue;
            const double psi = GET_AZI(rotor, disc.TGD, blade.SECLINKS[s].POS);
            for (int m = 0; m < 3; ++m) {
                // Gathers one global component around the ring for the interpolation; WORK was
                // given nazi entries in INIT.
                for (int j = 0; j < nazi; ++j) v.WORK[j] = disc.GRID[j].INDUC_GLOBAL(m);
                blade.SEC[s].V_IND(m) = aero::INTPOL_POL_VEC(psi, v.AZIMUTH, v.WORK);
            }
        }
    }
}

}  // namespace ardvane::induction
