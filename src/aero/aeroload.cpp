// Rotor evaluation in every Newton iteration: free wind at the sections and over the rotor,
// angle of attack and relative speed, coefficients and section loads.
#include <algorithm>
#include <cmath>

#include "aero/aero.hpp"
#include "aero/aero_tools.hpp"
#include "aero/dynstall_ateflap.hpp"
#include "aero/dynstall_mhh.hpp"
#include "aero/dynstall_so.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "wind/wind.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::aero {

namespace {

// ROT turns global components into hub components, so its row i is hub axis i written in global
// components.
Vec3 hub_axis(const aero_rotor_type& rotor, int i) { return rotor.HUB.ROT.row(i).transpose(); }

// Rotor radius from the global tip positions: with one blade the tip's distance from the line
// through the hub centre along `axis`, otherwise the mean distance of the tips from their
// centroid. The turbulence buffers grow to the rotor's diameter.
void update_radius(aero_rotor_type& rotor, const Vec3& axis) {
    const std::size_t n = rotor.BLADE.size();
    double R = 0.0;
    if (n == 1) {
        R = core::DISTANCE(axis, rotor.HUB.HUBPOS, rotor.BLADE[0].SECLINKS.back().POS);
    } else if (n > 1) {
        // For evenly spaced tips the centroid lies on the rotor axis in the tip plane, so coning
        // adds nothing to the distance and the axis argument is not needed here. Without blades R
        // stays 0.
        Vec3 m = Vec3::Zero();
        for (const auto& b : rotor.BLADE) m += b.SECLINKS.back().POS;
        m /= static_cast<double>(n);
        for (const auto& b : rotor.BLADE) R += (b.SECLINKS.back().POS - m).norm();
        R /= static_cast<double>(n);
    }
    rotor.RADIUS = R;
    auto& gv = core::global_vars();
    // The length is shared by all rotors and is only ever raised here, so a smaller rotor cannot
    // shorten what a larger one needs.
    gv.TURB_BUFFER_LENGTH = std::max(gv.TURB_BUFFER_LENGTH, 2.0 * R);
}

// Derivative at x of the parabola through three points (a straight line through two); a
// single point has no slope (a rotor of one level is taken as a straight cylinder).
double parabola_slope(double x, const double* X, const double* Y, int n) {
    if (n < 2) return 0.0;
    if (n == 2) return X[1] != X[0] ? (Y[1] - Y[0]) / (X[1] - X[0]) : 0.0;
    double d = 0.0;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const double den = (X[i] - X[j]) * (X[i] - X[k]);
        if (den == 0.0) return 0.0;
        // Each term is the derivative of one Lagrange polynomial times its value. For the points
        // (0, 0), (1, 1), (2, 4) at x = 1 the terms are 0, 0 and 4 * 1 / 2, giving the slope 2.
        // Coinciding abscissae return 0 above instead of dividing by zero.
        d += Y[i] * ((x - X[j]) + (x - X[k])) / den;
    }
    return d;
}

// Works in three passes that build on each other: slice axes and mean radii, then cone and sweep
// angles, then the azimuth points. Section k of each blade is taken to belong to slice k, so no
// blade may have fewer sections than there are slices. The axes follow the mean wind left by the
// previous evaluation, as the new mean is formed only in the last pass.
void vawt_freewind(aero_rotor_type& rotor, induction::vawt_induction_type& v, Vec3& W, bool newstep) {
    const Vec3 c = rotor.HUB.HUBPOS;
    const Vec3 e1 = hub_axis(rotor, 0), e2 = hub_axis(rotor, 1), e3 = hub_axis(rotor, 2);
    const int n = v.NDISC;
    const double nb = static_cast<double>(rotor.BLADE.size());
    const auto section_pos = [&](const aero_blade_type& b, int k) -> const Vec3& { return b.SECLINKS[k].POS; };
    // 1. Slice axes after the slice's mean wind, mean radius and height.
    for (int k = 0; k < n; ++k) {
        auto& disc = v.DISC[k];
        // W is overwritten by each slice, so the caller receives the last slice's mean wind, in
        // global components and as it was before the third pass renews it.
        W = disc.WSP_MEAN;
        Vec3 A1 = e1, A2 = -e3;
        const Vec3 A3 = e2;
        // The wind's angle in the plane of A1 and A2, which turns A1 to the wind direction in that
        // plane. Starting from -e3 makes A1, A2, A3 right-handed, since e1 x (-e3) = e2.
        const double psi = std::atan2(A2.dot(disc.WSP_MEAN), A1.dot(disc.WSP_MEAN));
        A1 = core::ROTATE(A1, A3, psi);
        A2 = core::ROTATE(A2, A3, psi);
        disc.TGD.row(0) = A1.transpose();
        disc.TGD.row(1) = A2.transpose();
        disc.TGD.row(2) = A3.transpose();
        disc.TDG = disc.TGD.transpose();
        double r = 0.0, z = 0.0;
        for (const auto& b : rotor.BLADE) {
            r += core::DISTANCE(A3, c, section_pos(b, k));
            z += section_pos(b, k)(2);
        }
        v.RADIUS[k] = nb > 0 ? r / nb : 0.0;
        v.POS_Z[k] = nb > 0 ? z / nb : 0.0;
    }
    // 2. Cone and sweep angles from the neighbouring slices.
    const auto first_of_three = [&](int k) { return n <= 3 ? 0 : std::clamp(k - 1, 0, n - 3); };
    std::vector<double>& phi = v.BETA;  // the mean azimuths are kept here until BETA is formed
    for (int k = 0; k < n; ++k) {
        const int a = first_of_three(k), m = std::min(n, 3);
        // The cone angle follows from the change of radius with height. A constant radius gives 0,
        // and a radius that shrinks by 1 per unit of height gives +45 degrees.
        v.GAMMA[k] = -std::atan(parabola_slope(v.POS_Z[k], &v.POS_Z[a], &v.RADIUS[a], m));
        const Vec3 A1 = v.DISC[k].TGD.row(0).transpose(), A2 = v.DISC[k].TGD.row(1).transpose();
        double sum = 0.0;
        for (const auto& b : rotor.BLADE) {
            const Vec3& p = section_pos(b, k);
            sum += std::atan2(-A1.dot(p), A2.dot(p));
        }
        phi[k] = nb > 0 ? sum / nb : 0.0;
    }
    if (n >= 2) {
        // beta of each neighbouring pair (a, a + 1), then per slice.
        double prev_pair = 0.0;
        const auto pair = [&](int a) {
            const int b = a + 1;
            // Compares the shift along the circumference (radius times azimuth) with the height
            // drop from slice a to slice b. Both entries of phi must still be azimuths when this
            // is called.
            return std::atan2(v.RADIUS[b] * phi[b] - v.RADIUS[a] * phi[a], v.POS_Z[a] - v.POS_Z[b]);
        };
        double first_pair = pair(0);
        for (int k = 0; k < n; ++k) {
            const double lower = k == 0 ? first_pair : prev_pair;
            // pair(k) has to be formed before phi[k] is overwritten below, and the value of the
            // pair underneath is carried in prev_pair because phi[k - 1] is already an angle by
            // then. With three slices and pair angles P0 and P1 the results are P0, (P0 + P1) / 2
            // and P1.
            const double upper = k + 1 < n ? pair(k) : lower;
            prev_pair = upper;
            phi[k] = k == 0 ? upper : (k == n - 1 ? lower : 0.5 * (lower + upper));
        }
    }
    // 3. Azimuth points: frames, positions and, for active slices, the mean free wind.
    for (int k = 0; k < n; ++k) {
        auto& disc = v.DISC[k];
        const Vec3 A1 = disc.TGD.row(0).transpose(), A2 = disc.TGD.row(1).transpose(),
                   A3 = disc.TGD.row(2).transpose();
        Vec3 sum = Vec3::Zero();
        const int npts = std::min<int>(v.NAZI, static_cast<int>(disc.GRID.size()));
        for (int m = 0; m < npts; ++m) {
            auto& g = disc.GRID[m];
            const double az = v.AZIMUTH[m];
            Vec3 f1 = core::ROTATE(A1, A3, az), f2 = core::ROTATE(A2, A3, az), f3 = A3;
            // Inactive slices still get an upright frame, but no cone tilt, position or wind.
            if (disc.ACTIVE) {
                f2 = core::ROTATE(f2, f1, v.GAMMA[k]);
                f3 = core::ROTATE(f3, f1, v.GAMMA[k]);
            }
            g.TRPG.col(0) = f1;
            g.TRPG.col(1) = f2;
            g.TRPG.col(2) = f3;
            g.TGRP = g.TRPG.transpose();
            if (!disc.ACTIVE) continue;
            // The point lies on the mean circle of the slice: the hub centre gives x and y, while
            // the height is the slice's own.
            g.POS_GLOBAL = Vec3(c(0), c(1), v.POS_Z[k]) + v.RADIUS[k] * f1;
            // The wind is sampled at the first evaluation of a step. Later iterations move the
            // point and its frame but average the stored winds again.
            if (newstep) wind::GETWINDSPEED(g.POS_GLOBAL, g.WSP_GLOBAL, true);
            sum += g.WSP_GLOBAL;
            // The floor keeps the speed above zero in still air.
            g.WSP_NORM = std::max(g.WSP_GLOBAL.norm(), 0.01);
        }
        // This mean sets the slice axes at the next evaluation.
        if (disc.ACTIVE && npts > 0) disc.WSP_MEAN = sum / npts;
    }
}

}  // namespace

namespace {

// Free wind of every momentum-grid point at the hub's present place and attitude.
void bem_grid_freewind(aero_rotor_type& rotor, induction::bem_induction_type& bem) {
    const double pi = core::global_vars().PI;
    const Vec3 c = rotor.HUB.HUBPOS;
    const Vec3 e1 = hub_axis(rotor, 0), e3 = hub_axis(rotor, 2);
    const double R = rotor.RADIUS;
    // A wind the same everywhere is evaluated at the first point only.
    const bool uniform = wind::WIND_UNIFORM();
    const induction::bem_grid_point_type* first = nullptr;
    for (int i = 0; i < bem.NAZI; ++i) {
        const double psi = 2.0 * pi * i / bem.NAZI;
        const double s = std::sin(psi), co = std::cos(psi);
        for (int j = 0; j < bem.NRAD; ++j) {
            const double r = R * bem.RADIUS_ND[j];
            auto& g = bem.point(i, j);
            // Once the first point of a uniform wind is known, the others copy it without asking
            // the wind field again.
            if (first) {
                g.WSP_GLOBAL = first->WSP_GLOBAL;
                g.WSP_NORM = first->WSP_NORM;
                continue;
            }
            // Azimuth 0 lies on hub axis 3 and grows towards axis 1, so psi = 90 degrees is a
            // point on +e1.
            wind::GETWINDSPEED(c + r * s * e1 + r * co * e3, g.WSP_GLOBAL, false);
            g.WSP_NORM = std::max(g.WSP_GLOBAL.norm(), 0.01);
            if (uniform) first = &g;
        }
    }
    bem.GRID_WIND_STALE = false;
}

}  // namespace

// W is given in hub axes for BEM but in global ones for VAWT. It stays zero without an induction
// state and in the later iterations of a BEM step, so a receiver must heed newstep before using
// it.
void GET_ROTOR_FREEWIND(aero_rotor_type& rotor, Vec3& W, bool newstep) {
    W.setZero();
    induction::induction_state_type* ind = rotor.DYN_INDUC.get();
    if (!ind) return;
    if (ind->BEM) {
        // The momentum update reads the rotor-mean wind and the grid's winds once per step, at
        // its first evaluation; later iterations only mark the grid's winds as behind the hub,
        // and an output of them brings them up to date.
        if (!newstep) {
            ind->BEM->GRID_WIND_STALE = true;
            return;
        }
        const double pi = core::global_vars().PI;
        const Vec3 c = rotor.HUB.HUBPOS;
        const Vec3 e1 = hub_axis(rotor, 0), e3 = hub_axis(rotor, 2);
        const double R = rotor.RADIUS;
        Vec3 sum = Vec3::Zero(), v;
        const bool uniform = wind::WIND_UNIFORM();
        for (int i = 0; i < 12; ++i) {
            const double psi = 2.0 * pi * i / 12.0;
            const double co = std::cos(psi), s = std::sin(psi);
            for (int j = 1; j <= 4; ++j) {
                const double r = j * R / 4.0;
                // In a uniform wind v keeps the first sample and is still added 48 times, so the
                // division by 48 below holds in both cases. The points sit at R/4, R/2, 3R/4 and R
                // with equal weight, not weighted by area.
                if (!uniform || (i == 0 && j == 1)) wind::GETWINDSPEED(c + r * co * e1 + r * s * e3, v, false);
                sum += v;
            }
        }
        W = rotor.HUB.ROT * (sum / 48.0);
        bem_grid_freewind(rotor, *ind->BEM);
    } else if (ind->VAWT) {
        vawt_freewind(rotor, *ind->VAWT, W, newstep);
    }
}

void REFRESH_GRID_FREEWIND(aero_rotor_type& rotor) {
    induction::induction_state_type* ind = rotor.DYN_INDUC.get();
    // Does nothing unless a later iteration has marked the grid, so repeated requests cost no
    // further wind evaluations.
    if (ind && ind->BEM && ind->BEM->GRID_WIND_STALE) bem_grid_freewind(rotor, *ind->BEM);
}

void CALC_ALFAVREL(aero_rotor_type& rotor) {
    for (auto& b : rotor.BLADE)
        for (std::size_t j = 0; j < b.SEC.size(); ++j) {
            aero_section_type& sec = b.SEC[j];
            const loadlink::seclink_type& l = b.SECLINKS[j];
            sec.V_SEC = l.VEL;
            // The air's velocity seen from the moving section, in global components: the free and
            // induced parts less the section's own motion.
            const Vec3 e = sec.V_FREE + sec.V_IND + sec.V_IND_NW - sec.V_SEC;
            const Vec3 v = l.TSEC_T * e;  // section axes
            // The component along the span, v(2), is left out of the speed and the angle.
            sec.VREL = std::sqrt(v(0) * v(0) + v(1) * v(1));
            // Flow along the negative first axis is zero incidence: v = (-10, 1) gives atan2(1,
            // 10), about 5.7 degrees. Subtracting from 0.0 rather than negating avoids a negative
            // zero, for which atan2 would return pi instead of 0 when there is no flow.
            sec.ALFA = std::atan2(v(1), 0.0 - v(0));
        }
}

void GET_AEROLOADS_NORMAL(aero_rotor_type& rotor, bool fade_in) {
    const auto& gv = core::global_vars();
    const double t = gv.GLOBAL_TIME;
    double f = 1.0;
    if (fade_in) {
        if (t < 5.0) {
            f = 0.0;
        } else if (t < 10.0) {
            // The squared sine rises from 0 to 1 with no slope at either end; at t = 7.5 the
            // factor is 0.5.
            const double s = std::sin(0.5 * gv.PI * (t - 5.0) / 5.0);
            f = s * s;
        }
    }
    const double rho = wind::wind_state().wind.density;
    for (auto& b : rotor.BLADE) {
        for (auto& sec : b.SEC) {
            const float chord = sec.PROFDATA->CHORD;
            const double c = chord;
            const double q = 0.5 * rho * sec.VREL * sec.VREL;
            sec.LIFT = q * c * sec.CL;
            sec.DRAG = q * c * sec.CD;
            sec.MOMENT = q * static_cast<double>(chord * chord) * sec.CM;
            const double sa = std::sin(sec.ALFA), ca = std::cos(sec.ALFA);
            // Lift acts across the flow and drag along it: at ALFA = 0 the force is (-DRAG, LIFT,
            // 0). The fade factor enters here and in M only, so LIFT, DRAG and MOMENT keep their
            // full values.
            sec.F = Vec3(f * (sec.LIFT * sa - sec.DRAG * ca), f * (sec.LIFT * ca + sec.DRAG * sa), 0.0);
            sec.M = Vec3(0.0, 0.0, f * sec.MOMENT);
        }
        // The force acts at the force point: its moment about the section point.
        for (std::size_t j = 0; j < b.SEC.size(); ++j) {
            aero_section_type& sec = b.SEC[j];
            // Added to the profile moment set in the loop above, which must have run first. The
            // force is already faded, so the factor is not applied again.
            sec.M += CROSS(sec.PROFDATA->FORCE_POINT, sec.F);
            b.SECLINKS[j].FDIST = sec.F;
            b.SECLINKS[j].MDIST = sec.M;
        }
    }
}

void GET_AEROLOAD(aero_rotor_type& rotor, aero_input_type& input, bool newstep, bool fade_in) {
    // Done before the method test, so the radius and buffer length stay current even for a rotor
    // without an aerodynamic calculation.
    update_radius(rotor, hub_axis(rotor, 1));
    if (input.AEROCALC_METHOD != 1) return;
    if (newstep)
        for (auto& b : rotor.BLADE)
            for (std::size_t j = 0; j < b.SEC.size(); ++j) wind::GETWINDSPEED(b.SECLINKS[j].POS, b.SEC[j].V_FREE, true);
    // Runs once, after the sections have had a chance to get their free wind and before COEF_MODEL
    // is first read below.
    if (!rotor.POST_INITIALISED) {
        GET_AEROLOADS_POST_INIT(rotor, input);
        if (induction_hooks().post_init) induction_hooks().post_init(rotor, input);
        rotor.POST_INITIALISED = true;
    }
    Vec3 W;
    GET_ROTOR_FREEWIND(rotor, W, newstep);
    if (induction_hooks().update) induction_hooks().update(rotor, input, W, newstep);
    // Comes after the induction update because it reads the induced velocities, and before the
    // coefficients because they depend on ALFA and VREL.
    CALC_ALFAVREL(rotor);
    // The stall models receive the rotor's angular velocity in global components, hence the turn
    // out of hub axes.
    const Vec3 rotor_omega = rotor.HUB.ROT_T * rotor.HUB.HUBOMEGA;
    for (auto& b : rotor.BLADE)
        for (std::size_t j = 0; j < b.SEC.size(); ++j) {
            aero_section_type& sec = b.SEC[j];
            // The parameter blocks dereferenced in these branches were created by the
            // post-initialisation together with the model number.
            if (sec.COEF_MODEL == 0) {
                INTERPOLATE_PROFCOEF(*sec.PROFDATA, sec.ALFA, sec.CL, sec.CD, sec.CM);
            } else if (sec.COEF_MODEL == 1) {
                DYNSTALL_SO_CALC(sec, newstep, *input.DSSO_INPUT);
            } else if (sec.COEF_MODEL == 2) {
                DYNSTALL_MHH_CALC(sec, b.SECLINKS[j], newstep, *input.DSMHH_INPUT, rotor_omega);
            } else if (sec.COEF_MODEL == 3) {
                DYNSTALL_ATEFLAP_CALC(sec, b.SECLINKS[j], newstep, *input.DSATEFLAP_INPUT, rotor_omega);
            }
        }
    GET_AEROLOADS_NORMAL(rotor, fade_in);
}

void GET_AEROLOAD_QUASI(aero_rotor_type& rotor, aero_input_type& input, const Vec3& W) {
    update_radius(rotor, hub_axis(rotor, 0));
    if (input.AEROCALC_METHOD != 1) return;
    for (auto& b : rotor.BLADE)
        for (auto& sec : b.SEC) sec.V_FREE = W;
    if (!rotor.DYN_INDUC || !rotor.DYN_INDUC->BEM) {
        core::msg("*** ERROR *** Aero rotor ", rotor.NAME,
                  " has no blade-element momentum induction: its quasi-steady loads are not computed");
        return;
    }
    auto& bem = *rotor.DYN_INDUC->BEM;
    const Vec3 w = rotor.HUB.ROT * W;
    for (auto& g : bem.GRID) {
        g.WSP_GLOBAL = W;
        // Here the component of the wind along the rotor axis is stored, not the length of the
        // vector.
        g.WSP_NORM = w(1);
    }
    // The grid now holds the given wind; clearing the mark stops REFRESH_GRID_FREEWIND from
    // replacing it with the wind field's values.
    bem.GRID_WIND_STALE = false;
    const InductionHooks& ih = induction_hooks();
    // Called each time, with no once-only guard like the one in GET_AEROLOAD, and before the
    // quasi-steady solution.
    if (ih.bem_post_init) ih.bem_post_init(rotor);
    if (ih.bem_quasi) ih.bem_quasi(rotor, input, w);
}

}  // namespace ardvane::aero
