// Near-wake model of induction method 2: settings, state, geometry and the trailed-vortex pass.
#include "induction/near_wake.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "aero/aero.hpp"
#include "aero/aero_tools.hpp"
#include "aero/dynstall_ateflap.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"

namespace ardvane::induction {

namespace {

// Computes the velocity that the vortices trailed by each blade induce on that same blade, by a
// relaxed fixed-point iteration. GET_INDUCTION_NEARWAKE_INIT must first create the state behind
// DYN_INDUC->NW, which the other wake functions share. An update places sections and vortices,
// then loops through circulation, decay factors, induction, transfer to the blade sections and new
// angles of attack until W settles. For the memory terms, arrays ending in _ITER hold the trial
// values of the current step and their partners hold the accepted step, so a pass can be repeated
// from the same start.
constexpr double kPi = std::numbers::pi;

// Tilt-correction fits: cubic in x for x >= 0, exponential form for x < 0.
constexpr std::array<std::array<float, 4>, 4> kAhrPoly{{
    {-1.6463675f, 8.148214f, -12.178486f, 5.0265265f},
    {-0.49900666f, 6.084653f, -15.171201f, 14.825414f},
    {3.908356f, -18.766233f, 39.12433f, -29.48701f},
    {-1.6062285f, 7.4295273f, -15.859478f, 11.6870165f},
}};
// Columns are e1 to e5 in the order nearwake_tilt_fit unpacks them. At x = 0 both exponentials are
// 1 and the sum collapses to e1, so the first column is the limit of the fit as x rises to zero.
constexpr std::array<std::array<float, 5>, 4> kAhrExp{{
    {1.019332f, -0.13566816f, 0.3955247f, 0.0801823f, 44.83475f},
    {12.987452f, 50.0f, 0.0023534521f, 11.311607f, 3935.3433f},
    {-0.69015914f, 101.23878f, -0.0015446759f, 3.9952037f, 0.3945415f},
    {-0.2692534f, 50.0f, -0.0024797558f, 0.4036425f, 1.1661047f},
}};

nearwake_state_type& nw_of(aero::aero_rotor_type& rotor) { return *rotor.DYN_INDUC->NW; }
const bem_induction_type& bem_of(const aero::aero_rotor_type& rotor) { return *rotor.DYN_INDUC->BEM; }

// Interval j (1-based, points j and j+1 of r) holding x, searched upwards from j, and the
// fraction of x in it. The last interval takes anything beyond it.
void locate(const std::vector<double>& r, double x, int& j, int& out, double& frac) {
    // The caller's j is left where the search stopped, so ascending x values walk the table once;
    // an x below the starting interval would run on to the last one. With r = {1, 2, 4} and j = 1,
    // x = 3 gives interval 2 and fraction 0.5, while x = 5 gives interval 2 and fraction 1.5, an
    // extrapolation.
    const int n = static_cast<int>(r.size());
    while (j < n - 1 && !(r[j - 1] <= x && x <= r[j])) ++j;
    j = std::min(j, n - 1);
    out = j;
    frac = (x - r[j - 1]) / (r[j] - r[j - 1]);
}

}  // namespace

void GET_INDUCTION_NEARWAKE_INPUT(core::masterfile_type*& mf, aero::aero_input_type& input) {
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "nearwake_method");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") {
            core::message("Nearwake commands read with succes");
            return;
        }
        // The name is checked before the number is read, so an unknown command is reported and
        // skipped on its own, while a known command with a bad number ends the whole sub-block.
        const bool known = key == "only_one_nw_function" || key == "only_axial_nw" || key == "fast_nwm" ||
                           key == "fixed_kfw" || key == "r_core";
        if (!known) {
            core::error_in_command_line(*mf);
            continue;
        }
        double v = 0.0;
        int status = 0;
        core::GET_PARAMETERS(w, 2, 1, &v, status);
        // GET_PARAMETERS has said why; the rest of the sub-block is passed over, so that its
        // `end` does not close the aero block.
        if (status != 0) return core::skip_block(mf, "nearwake_method");
        // Limits the value before the cast, because converting a double outside the int range is
        // undefined: 2.9 becomes 2 and 3e9 becomes 2147483647.
        const auto truncated = [&] { return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); };
        if (key == "only_one_nw_function") input.ONLY_ONE_NW_FUNCTION = truncated();
        else if (key == "only_axial_nw") input.ONLY_AXIAL_NW = truncated();
        else if (key == "fast_nwm") input.FAST_NWM = truncated();
        else if (key == "fixed_kfw") input.FIXED_KFW = static_cast<float>(std::max(v, 1e-6));
        else input.R_CORE = static_cast<float>(v);
    }
}

void GET_INDUCTION_NEARWAKE_INIT(aero::aero_rotor_type& rotor) {
    auto& st = *rotor.DYN_INDUC;
    auto& bem = *st.BEM;
    const int nrad = bem.NRAD;
    // Four sections leave two near-wake sections, the fewest that nearwake_geometry can
    // interpolate between: its tables divide by RADIUS[1] - RADIUS[0].
    if (nrad < 4)
        throw StopRun{1, core::cat("*** ERROR *** Aero rotor ", rotor.NAME, ": the near wake needs at least 4 sections on blade 1, not ", nrad)};
    // Written as a negated comparison so that equal radii and NaN are refused too; equal radii
    // would give an interval of zero length to divide by.
    for (int s = 1; s < nrad; ++s)
        if (!(bem.RADIUS_ND[s] > bem.RADIUS_ND[s - 1]))
            throw StopRun{1, core::cat("*** ERROR *** Aero rotor ", rotor.NAME, ": the near wake needs increasing section radii; section ", s + 1,
                                       " of blade 1 is not outboard of section ", s)};
    st.NW = std::make_unique<nearwake_state_type>();
    auto& nw = *st.NW;
    // Both end sections of the blade carry a vortex instead of a near-wake section, and one
    // further vortex lies between each pair of neighbouring near-wake sections. With 6 blade
    // sections that makes 4 near-wake sections and 5 vortices, so section i always lies between
    // vortices i and i + 1.
    const int nb = rotor.NBLADES, nsec = nrad - 2, nvort = nrad - 1;
    nw.NSEC = nsec;
    nw.NVORT = nvort;
    nw.RADIUS.assign(nsec, 0.0);
    nw.VRADIUS.assign(nvort, 0.0);
    nw.BEMRFAC.assign(nsec, 0.0);
    nw.RBEMFAC.assign(nrad, 0.0);
    nw.BEMVFAC.assign(nvort, 0.0);
    nw.BEMRINT.assign(nsec, 0);
    nw.RBEMINT.assign(nrad, 0);
    nw.BEMVINT.assign(nvort, 0);
    // One column more than there are vortices: nearwake_circulation writes columns 1 to nsec only,
    // and the outer columns 0 and nvort stand for the circulation beyond root and tip in the
    // differences of nearwake_induction.
    for (auto* a : {&nw.GAMMAEL, &nw.GAMMAELSTEADY, &nw.GAMMAELSTEADY_ITER}) a->size(nb, nvort + 1);
    for (auto* a : {&nw.DGAMMA, &nw.DGAMMA_TAN, &nw.DGAMMA_AX, &nw.ANG_TILT_LOCAL, &nw.COS_TILT_LOCAL,
                    &nw.SIN_TILT_LOCAL, &nw.BETA})
        a->size(nb, nvort);
    // The last index is the component: 0 axial, 1 tangential.
    for (auto* a : {&nw.W, &nw.W_LASTTIME, &nw.W_ITER}) a->size(nb, nsec, 2);
    for (auto* a : {&nw.EXPX, &nw.FAC_X, &nw.EXPY, &nw.FAC_Y, &nw.CONVCORR}) a->size(nb, nsec, nvort);
    for (auto* a : {&nw.XW, &nw.XW_ITER, &nw.YW, &nw.YW_ITER}) a->size(nb, nsec, nvort, 2);
    for (auto* a : {&nw.VREL, &nw.CHORD, &nw.XC, &nw.XC_ITER, &nw.YC, &nw.YC_ITER, &nw.ZC, &nw.ZC_ITER})
        a->size(nb, nsec);
    for (auto* a : {&nw.PHI, &nw.PHI_STRAIGHT, &nw.D_X, &nw.D_Y}) a->size(nsec, nvort);
    nw.A_HR.size(nsec, nvort, 4);
    nw.WORK.assign(nrad, 0.0);
    nw.A_HR_POLY = kAhrPoly;
    nw.A_HR_EXP = kAhrExp;
    // Starting value only; the update raises it by 0.1 each time an iteration reaches the pass
    // limit.
    nw.RELAX_SAFETY = static_cast<double>(0.2f);
    nw.RECOMPUTE_FLAG = false;
    std::fill(bem.KFW.begin(), bem.KFW.end(), static_cast<double>(0.8f));
}

// V_IND_NW is part of the sum, so the result goes stale whenever nearwake_transfer writes a new
// wake. Callers run this before reading VREL_POLAR, whose component 0 serves as the tangential and
// component 1 as the axial speed.
void nearwake_polar_velocities(aero::aero_rotor_type& rotor) {
    for (auto& blade : rotor.BLADE)
        for (auto& sec : blade.SEC) sec.VREL_POLAR = sec.TGRP * (sec.V_FREE + sec.V_IND + sec.V_IND_NW - sec.V_SEC);
}

double nearwake_azimuth_step(aero::aero_rotor_type& rotor, double dt) {
    auto& nw = nw_of(rotor);
    const auto& sec = rotor.BLADE.front().SEC;
    double vt = 0.0;
    for (int k = 0; k < nw.NVORT; ++k) {
        const int n = nw.BEMVINT[k] - 1;
        const double f = nw.BEMVFAC[k];
        vt = sec[n].VREL_POLAR(0) + (sec[n + 1].VREL_POLAR(0) - sec[n].VREL_POLAR(0)) * f;
        const double va = sec[n].VREL_POLAR(1) + (sec[n + 1].VREL_POLAR(1) - sec[n].VREL_POLAR(1)) * f;
        // Angle travelled in one step, seen from the rotor centre: 60 m/s for 0.01 s at a radius
        // of 30 m gives 0.02 rad. Only row 0 is written here; nearwake_kinematics fills the rows
        // of all blades.
        nw.BETA(0, k) = std::abs(dt * std::sqrt(vt * vt + va * va) / nw.VRADIUS[k]);
    }
    // vt still holds the value of the last vortex, which sits on the outermost section (fraction
    // 1), hence the tip speed.
    return std::abs(vt);
}

// Estimates for each near-wake section, from blade averages, how strongly one pass feeds a change
// of induction back into itself, and takes the largest relaxation factor that this calls for. BETA
// row 0, PHI, D_X and D_Y must be current, so it runs after nearwake_azimuth_step.
double nearwake_relaxation(aero::aero_rotor_type& rotor, double dt, double tip_speed, bool set_chord) {
    auto& nw = nw_of(rotor);
    const int nb = rotor.NBLADES;
    double m = 0.0;
    for (int i = 0; i < nw.NSEC; ++i) {
        const int n = nw.BEMRINT[i] - 1;
        const double f = nw.BEMRFAC[i];
        double vbar = 0.0, abar = 0.0, cbar = 0.0, uy = 0.0;
        for (int b = 0; b < nb; ++b) {
            const auto& in = rotor.BLADE[b].SEC[n];
            const auto& out = rotor.BLADE[b].SEC[n + 1];
            vbar += in.VREL + (out.VREL - in.VREL) * f;
            abar += in.ALFA + (out.ALFA - in.ALFA) * f;
            uy += in.V_FREE(1) + (out.V_FREE(1) - in.V_FREE(1)) * f;
            if (set_chord) {
                // The chord difference is formed in single precision and widened afterwards;
                // changing that order alters the last digits. With set_chord false the chords of
                // the last placement are reused.
                const float ci = in.PROFDATA->CHORD, dc = out.PROFDATA->CHORD - ci;
                nw.CHORD(b, i) = ci + static_cast<double>(dc) * f;
            }
            cbar += nw.CHORD(b, i);
        }
        vbar /= nb;
        abar /= nb;
        cbar /= nb;
        const double U = std::abs(uy / nb);
        double T[2];
        for (int j = 0; j < 2; ++j) {
            // Vortices i and i + 1 flank section i. More circulation on the section strengthens
            // them with opposite signs, which is why T[0] - T[1] enters the gain below.
            const int k = i + j;
            const double beta = nw.BETA(0, k), phi = nw.PHI(i, k);
            T[j] = (1.0 - std::exp(-beta / phi)) * nw.D_X(i, k) - (1.0 - std::exp(-4.0 * beta / phi)) * nw.D_Y(i, k);
        }
        const double sigma = 2.0 * vbar / cbar;
        const double a1 = 0.3064 * sigma * dt, a2 = 0.0439 * sigma * dt, a3 = 3.2277 * sigma * dt;
        // Share of the lagged circulation response reached within the step. The weights 0.5547,
        // 0.1828 and 0.2625 add up to 1, so L tends to 0 for a very short step and to 1 for a long
        // one. The divisions need a nonzero dt and mean speed.
        const double L = 1.0 - 0.5547 * (1.0 - std::exp(-a1)) / a1 - 0.1828 * (1.0 - std::exp(-a2)) / a2 -
                         0.2625 * (1.0 - std::exp(-a3)) / a3;
        const double vt = tip_speed;
        const double G = abar * U / vbar + vbar / ((U / (vt * vt) + 1.0) * vt);
        const double X = kPi * cbar * G * (T[0] - T[1]) * L;
        // A pass with gain X, relaxed by m, has the gain (1 - m) X + m. Setting that to -1, the
        // edge of oscillating divergence, gives this m. For X = -3 it is 0.5. Starting from m = 0
        // means that sections with a mild gain ask for no relaxation.
        m = std::max(m, -(1.0 + X) / (1.0 - X));
    }
    // Moves m part of the way to 1 to get clear of the edge: 0.5 with a safety of 0.2 becomes 0.6,
    // and the gain for X = -3 drops from -1 to -0.6.
    m += (1.0 - m) * nw.RELAX_SAFETY;
    // The cap leaves at least 1 percent of each new result in the blend, as m = 1 would freeze W.
    return std::min(m, 0.99);
}

double nearwake_tilt_fit(const nearwake_state_type& nw, int r, double x) {
    // Negative x means a vortex inboard of the section, positive x one outboard of it. Zero goes
    // to the cubic, whose value there is c[0].
    if (x < 0.0) {
        const auto& c = nw.A_HR_EXP[r];
        const double e1 = c[0], e2 = c[1], e3 = c[2], e4 = c[3], e5 = c[4];
        return e1 - e2 - e4 + e2 * std::exp(e3 * x) + e4 * std::exp(e5 * x);
    }
    const auto& c = nw.A_HR_POLY[r];
    return c[0] + x * (c[1] + x * (c[2] + x * static_cast<double>(c[3])));
}

double nearwake_geometry(aero::aero_rotor_type& rotor, const aero::aero_input_type& input, double dt) {
    const double R = rotor.RADIUS;
    // The negated test also turns away a NaN radius. The early return leaves PLACED and the tables
    // as they were, so after an earlier placement the update carries on with those.
    if (!(std::abs(R) > static_cast<double>(0.05f))) return 0.0;
    auto& nw = nw_of(rotor);
    const auto& rnd = bem_of(rotor).RADIUS_ND;
    const int nrad = static_cast<int>(rnd.size()), nsec = nw.NSEC, nvort = nw.NVORT;
    for (int s = 1; s < nrad; ++s)
        if (!(rnd[s] > rnd[s - 1]))
            throw StopRun{1, core::cat("*** ERROR *** Aero rotor ", rotor.NAME, ": the near wake needs increasing section radii; section ", s + 1,
                                       " of blade 1 is not outboard of section ", s)};
    // Sections and vortices; the inner vortices at the mean angle of their neighbours in a
    // cosine mapping of the span.
    for (int i = 0; i < nsec; ++i) nw.RADIUS[i] = R * rnd[i + 1];
    nw.VRADIUS[0] = R * rnd[0];
    nw.VRADIUS[nvort - 1] = R * rnd[nrad - 1];
    const double a = (rnd[0] + rnd[nrad - 1]) / 2.0, e = a - rnd[0];
    for (int k = 1; k < nvort - 1; ++k) {
        // Maps the span to -1..1. With a span of 0 to R and sections at 0.25 R and 0.5 R, x1 =
        // -0.5 and x2 = 0 give 120 and 90 degrees, and the mean of 105 puts the vortex at about
        // 0.371 R, slightly inboard of the midpoint. The limits on the next line keep rounding
        // from pushing acos out of its domain.
        const double x1 = (nw.RADIUS[k - 1] - R * a) / (R * e), x2 = (nw.RADIUS[k] - R * a) / (R * e);
        const double t1 = std::acos(std::max(x1, -1.0)), t2 = std::acos(std::min(x2, 1.0));
        nw.VRADIUS[k] = (a + e * std::cos((t1 + t2) / 2.0)) * R;
    }
    // Interpolation tables (radii in metres of the aerodynamic sections in `rs`).
    auto& rs = nw.WORK;
    rs.resize(static_cast<std::size_t>(nrad));  // sized at initialisation
    for (int s = 0; s < nrad; ++s) rs[s] = R * rnd[s];
    int j = 1;
    // For a positive rotor radius each near-wake radius equals a blade section radius, so the
    // search stops at the upper end of an interval: BEMRINT is i + 1 and BEMRFAC is 1.
    for (int i = 0; i < nsec; ++i) locate(rs, nw.RADIUS[i], j, nw.BEMRINT[i], nw.BEMRFAC[i]);
    // The root and tip vortices lie exactly on the end sections, so their entries are set without
    // a search.
    nw.BEMVINT[0] = 1;
    nw.BEMVFAC[0] = 0.0;
    nw.BEMVINT[nvort - 1] = nrad - 1;
    nw.BEMVFAC[nvort - 1] = 1.0;
    j = 1;
    for (int k = 1; k < nvort - 1; ++k) locate(rs, nw.VRADIUS[k], j, nw.BEMVINT[k], nw.BEMVFAC[k]);
    // Here j is the 1-based upper section of a near-wake pair. With near-wake radii 1, 2, 3, a
    // blade section at 0 gets pair 2 and fraction -1, one at 2 gets pair 2 and fraction 1, and one
    // at 4 gets pair 3 and fraction 2. The blade ends are therefore extrapolated.
    j = 2;
    for (int s = 0; s < nrad; ++s) {
        const double x = rs[s];
        for (;;) {
            const double lo = nw.RADIUS[j - 2], hi = nw.RADIUS[j - 1];
            if (lo >= x && j == 2) {
                nw.RBEMINT[s] = 2;
                nw.RBEMFAC[s] = (x - nw.RADIUS[0]) / (nw.RADIUS[1] - nw.RADIUS[0]);
            } else if (lo <= x && x <= hi) {
                nw.RBEMINT[s] = j;
                nw.RBEMFAC[s] = (x - lo) / (hi - lo);
            } else if ((x >= hi && j == nsec) || j >= nsec) {
                nw.RBEMINT[s] = nsec;
                nw.RBEMFAC[s] = (x - nw.RADIUS[nsec - 2]) / (nw.RADIUS[nsec - 1] - nw.RADIUS[nsec - 2]);
            } else {
                ++j;
                continue;
            }
            break;
        }
    }
    // Decay and amplitude coefficients of every section-vortex pair.
    const double rc = static_cast<double>(input.R_CORE), rc3 = rc * rc * rc;
    for (int i = 0; i < nsec; ++i)
        for (int k = 0; k < nvort; ++k) {
            // h is positive for a vortex outboard of the section and is not zero, since no vortex
            // shares a radius with a near-wake section. 1 - x equals section radius over vortex
            // radius, so the logarithms below need positive radii.
            const double vr = nw.VRADIUS[k], h = vr - nw.RADIUS[i], x = h / vr;
            double& phi = nw.PHI(i, k);
            // Decay angle of the pair, positive on both sides. A vortex at 40 m and a section at
            // 30 m give x = 0.25 and phi of about 0.254; swapped radii give x = -0.333 and about
            // 0.174.
            phi = x > 0.0 ? kPi / 4.0 * std::abs((h / (2.0 * vr) + 1.0) * std::log(1.0 - x))
                          : std::log(1.0 - x) / (std::log(1.0 - h / (2.0 * vr)) + 1.5);
            if (rc != 0.0) {  // vortex core
                const double d = std::abs(h) + rc / 4.5, g = rc3 / std::abs(h * h * h) + 1.0, q = rc3 / (d * d * d) + 1.0;
                phi = g * phi / q;
                // PHI_STRAIGHT is scaled in place, so the caller must preset it before each
                // placement or the core factors would pile up.
                nw.PHI_STRAIGHT(i, k) = g * nw.PHI_STRAIGHT(i, k) / q;
            }
            // h |h| keeps the sign of h, so outboard and inboard vortices get amplitudes of
            // opposite sign; the core term rc3 / h carries the same sign and limits the growth at
            // small distances.
            const double A = vr * phi / (4.0 * kPi * (h * std::abs(h) + (rc != 0.0 ? rc3 / h : 0.0)));
            double dx = 1.359 * A, dy = 0.08975 * A;
            const double E1 = std::exp(-kPi / (2.0 * phi)), E4 = std::exp(-2.0 * kPi / phi);
            // E1 and E4 are the two decays over a quarter turn. Scaling by N makes the final
            // response dx - dy equal to what the unscaled pair had reached after that quarter
            // turn.
            const double N = ((1.0 - E1) * dx - (1.0 - E4) * dy) / (dx - dy);
            dx *= N;
            dy *= N;
            phi *= N;
            // One exponential replaces the pair: 1.359 / 1.07071 is 1.26925 = 1.359 - 0.08975,
            // which keeps the final response, and 1.3365625 = 1.359 - 0.08975 / 4 stretches phi so
            // that the area under the decay is kept as well.
            if (input.ONLY_ONE_NW_FUNCTION == 1) {
                dx /= 1.07071;
                phi = phi * 1.3365624999999999 / 1.26925;
            }
            nw.D_X(i, k) = dx;
            nw.D_Y(i, k) = dy;
            for (int r = 0; r < 4; ++r) nw.A_HR(i, k, r) = nearwake_tilt_fit(nw, r, x);
        }
    nw.PLACED = true;
    // The order matters: the azimuth step reads the fresh rotor-plane velocities and vortex
    // tables, and the relaxation reads the azimuth step.
    nearwake_polar_velocities(rotor);
    const double vt = nearwake_azimuth_step(rotor, dt);
    return nearwake_relaxation(rotor, dt, vt, true);
}

void nearwake_circulation(aero::aero_rotor_type& rotor, const aero::aero_input_type& input, double dt) {
    auto& nw = nw_of(rotor);
    const bool flaps = input.DYNSTALL_METHOD == 3 && input.DSATEFLAP_INPUT;
    const auto cl_of = [&](const aero::aero_section_type& sec) {
        // FLAP counts from 1 and a value of 0 or less means no flap, so the section then uses its
        // plain profile.
        if (flaps && sec.DSATEFLAP_SEC && sec.DSATEFLAP_SEC->FLAP > 0)
            return aero::INTPOLTABLE_FLAP(input.DSATEFLAP_INPUT->FLAPS[sec.DSATEFLAP_SEC->FLAP - 1], sec.ALFA,
                                          sec.DSATEFLAP_SEC->BETA).cl;
        return aero::INTERPOLATE_CL(*sec.PROFDATA, sec.ALFA);
    };
    for (int i = 0; i < nw.NSEC; ++i) {
        const int n = nw.BEMRINT[i] - 1;
        const double f = nw.BEMRFAC[i];
        for (int b = 0; b < rotor.NBLADES; ++b) {
            const auto& in = rotor.BLADE[b].SEC[n];
            const auto& out = rotor.BLADE[b].SEC[n + 1];
            const double vrel = in.VREL + (out.VREL - in.VREL) * f;
            nw.VREL(b, i) = vrel;
            const double cli = cl_of(in), clo = cl_of(out);
            // Quasi-steady bound circulation from the lift coefficient: cl = 1 at 60 m/s with a
            // chord of 3 m gives 90 m2/s.
            const double gamma = 0.5 * (cli + (clo - cli) * f) * vrel * nw.CHORD(b, i);
            // Distance travelled in half chords, 0.4 for 0.01 s at 60 m/s and a 3 m chord.
            const double ds = dt / (nw.CHORD(b, i) / (2.0 * vrel));
            // Sum of the new and the last accepted quasi-steady value. The weights below add up to
            // 0.5, so a steady circulation settles at exactly its own value.
            const double S = gamma + nw.GAMMAELSTEADY(b, i + 1);
            const double e1 = std::exp(-0.3064 * ds), e2 = std::exp(-0.0439 * ds), e3 = std::exp(-3.227 * ds);
            // Starts from the accepted XC, not from the last trial, so repeating a pass redoes the
            // step instead of advancing it again.
            nw.XC_ITER(b, i) = nw.XC(b, i) * e1 + (1.0 - e1) * 0.27735 * S;
            nw.YC_ITER(b, i) = nw.YC(b, i) * e2 + (1.0 - e2) * 0.0914 * S;
            nw.ZC_ITER(b, i) = nw.ZC(b, i) * e3 + (1.0 - e3) * 0.13125 * S;
            nw.GAMMAELSTEADY_ITER(b, i + 1) = gamma;
            nw.GAMMAEL(b, i + 1) = nw.XC_ITER(b, i) + nw.YC_ITER(b, i) + nw.ZC_ITER(b, i);
        }
    }
}

void nearwake_kinematics(aero::aero_rotor_type& rotor, const aero::aero_input_type& input, double dt) {
    auto& nw = nw_of(rotor);
    nearwake_polar_velocities(rotor);
    const int nb = rotor.NBLADES, nsec = nw.NSEC, nvort = nw.NVORT;
    for (int k = 0; k < nvort; ++k) {
        const int n = nw.BEMVINT[k] - 1;
        const double f = nw.BEMVFAC[k], vr = nw.VRADIUS[k];
        for (int b = 0; b < nb; ++b) {
            const auto& sec = rotor.BLADE[b].SEC;
            const double vt = sec[n].VREL_POLAR(0) + (sec[n + 1].VREL_POLAR(0) - sec[n].VREL_POLAR(0)) * f;
            const double va = sec[n].VREL_POLAR(1) + (sec[n + 1].VREL_POLAR(1) - sec[n].VREL_POLAR(1)) * f;
            const double V = std::sqrt(vt * vt + va * va);
            nw.BETA(b, k) = std::abs(dt * V / vr);
            // Folds the tilt into 0 to pi/2. With vt = -60 and va = 10 the raw angle is about
            // 170.5 degrees and the fold gives 9.5; the cosine and sine below keep their signs.
            double tau = std::abs(std::atan2(va, vt));
            if (tau > kPi / 2.0) tau = kPi - tau;
            nw.ANG_TILT_LOCAL(b, k) = tau;
            nw.COS_TILT_LOCAL(b, k) = -vt / V;
            nw.SIN_TILT_LOCAL(b, k) = va / V;
            // Sections inboard of the vortex (1-based i = 1 .. k-1: 0-based i < k).
            for (int i = 0; i < k && i < nsec; ++i) {
                const double h = vr - nw.RADIUS[i];
                // y weighs the straight-vortex length against PHI: y = 0 makes CONVCORR 1, no
                // correction.
                const double y = std::min(nw.A_HR(i, k, 0) + tau * (nw.A_HR(i, k, 1) + tau * (nw.A_HR(i, k, 2) + tau * nw.A_HR(i, k, 3))), 1.0);
                nw.CONVCORR(b, i, k) = ((1.0 - y) * nw.PHI(i, k) + h / vr * y * nw.PHI_STRAIGHT(i, k)) / nw.PHI(i, k);
            }
            // The tip vortex has no section outboard of it. For the others h is negative here,
            // hence the minus sign before h / vr in CONVCORR.
            if (k < nvort - 1 && k < nsec) {
                for (int i = k; i < nsec; ++i) {
                    const double h = vr - nw.RADIUS[i];
                    const double y = std::clamp(nw.A_HR(i, k, 0) + nw.A_HR(i, k, 1) * (std::exp((kPi / 2.0 - tau) * nw.A_HR(i, k, 2)) - 1.0) +
                                                    nw.A_HR(i, k, 3) * (std::exp(-8.0 * (kPi / 2.0 - tau)) - 1.0),
                                                0.0, 1.0);
                    nw.CONVCORR(b, i, k) = ((1.0 - y) * nw.PHI(i, k) - h / vr * y * nw.PHI_STRAIGHT(i, k)) / nw.PHI(i, k);
                }
            }
        }
    }
    const bool two = input.ONLY_ONE_NW_FUNCTION == 0;
    for (int k = 0; k < nvort; ++k)
        for (int b = 0; b < nb; ++b)
            for (int i = 0; i < nsec; ++i) {
                // Runs once CONVCORR is complete. The correction scales the decay angle and the
                // amplitude alike; z = 0.1 gives EXPX of about 0.905 and, four times faster, EXPY
                // of about 0.670.
                const double cc = nw.CONVCORR(b, i, k), z = nw.BETA(b, k) / (nw.PHI(i, k) * cc);
                nw.EXPX(b, i, k) = std::exp(-z);
                nw.FAC_X(b, i, k) = (1.0 - nw.EXPX(b, i, k)) * nw.D_X(i, k) * cc;
                if (two) {
                    nw.EXPY(b, i, k) = std::exp(-4.0 * z);
                    // The reversed difference makes this gain opposite in sign to D_Y, so the fast
                    // term is subtracted from the slow one when both are added up.
                    nw.FAC_Y(b, i, k) = (nw.EXPY(b, i, k) - 1.0) * nw.D_Y(i, k) * cc;
                }
            }
}

// Adds into W_ITER, which must be zero on entry; the update clears it after each pass. XW and YW
// are only read, so the fading memory always starts from the accepted step.
void nearwake_induction(aero::aero_rotor_type& rotor, const aero::aero_input_type& input) {
    auto& nw = nw_of(rotor);
    const int nsec = nw.NSEC, nvort = nw.NVORT;
    const bool two = input.ONLY_ONE_NW_FUNCTION == 0;
    for (int b = 0; b < rotor.NBLADES; ++b) {
        for (int k = 0; k < nvort; ++k) {
            // Circulations 0, 4, 6, 3, 0 trail -4, -2, 3, 3. The sum is zero because the outer
            // columns are.
            nw.DGAMMA(b, k) = nw.GAMMAEL(b, k) - nw.GAMMAEL(b, k + 1);
            nw.DGAMMA_AX(b, k) = nw.DGAMMA(b, k) * nw.COS_TILT_LOCAL(b, k);
        }
        if (input.ONLY_AXIAL_NW == 0) {
            for (int k = 0; k < nvort; ++k) {
                nw.DGAMMA_TAN(b, k) = nw.DGAMMA(b, k) * nw.SIN_TILT_LOCAL(b, k);
                const double g[2] = {nw.DGAMMA_AX(b, k), nw.DGAMMA_TAN(b, k)};
                for (int i = 0; i < nsec; ++i)
                    for (int c = 0; c < 2; ++c) {
                        nw.XW_ITER(b, i, k, c) = nw.XW(b, i, k, c) * nw.EXPX(b, i, k) + g[c] * nw.FAC_X(b, i, k);
                        double w = nw.XW_ITER(b, i, k, c);
                        if (two) {
                            nw.YW_ITER(b, i, k, c) = nw.YW(b, i, k, c) * nw.EXPY(b, i, k) + g[c] * nw.FAC_Y(b, i, k);
                            w += nw.YW_ITER(b, i, k, c);
                        }
                        nw.W_ITER(b, i, c) += w;
                    }
            }
        } else {
            // Axial-only mode leaves component 1 untouched, so the tangential part of W_ITER stays
            // at its cleared value.
            for (int i = 0; i < nsec; ++i)
                for (int k = 0; k < nvort; ++k) {
                    nw.XW_ITER(b, i, k, 0) = nw.XW(b, i, k, 0) * nw.EXPX(b, i, k) + nw.DGAMMA_AX(b, k) * nw.FAC_X(b, i, k);
                    double w = nw.XW_ITER(b, i, k, 0);
                    if (two) {
                        nw.YW_ITER(b, i, k, 0) = nw.YW(b, i, k, 0) * nw.EXPY(b, i, k) + nw.DGAMMA_AX(b, k) * nw.FAC_Y(b, i, k);
                        w += nw.YW_ITER(b, i, k, 0);
                    }
                    nw.W_ITER(b, i, 0) += w;
                }
        }
    }
}

void nearwake_transfer(aero::aero_rotor_type& rotor, const aero::aero_input_type& input) {
    auto& nw = nw_of(rotor);
    const int nrad = static_cast<int>(nw.RBEMINT.size());
    for (int s = 0; s < nrad; ++s) {
        const int j = nw.RBEMINT[s] - 1;  // upper near-wake section, 0-based
        const double f = nw.RBEMFAC[s];
        for (int b = 0; b < rotor.NBLADES; ++b) {
            // The fraction can lie below 0 or above 1 for the outermost blade sections, which
            // extends the nearest pair in a straight line.
            const double wa = nw.W(b, j - 1, 0) + (nw.W(b, j, 0) - nw.W(b, j - 1, 0)) * f;
            const double wt = input.ONLY_AXIAL_NW == 0 ? nw.W(b, j - 1, 1) + (nw.W(b, j, 1) - nw.W(b, j - 1, 1)) * f : 0.0;
            auto& sec = rotor.BLADE[b].SEC[s];
            sec.V_IND_NW = sec.TRPG * Vec3(-wt, -wa, 0.0);
        }
    }
}

int GET_INDUCTION_NEARWAKE_UPDATE(aero::aero_rotor_type& rotor, const aero::aero_input_type& input, bool newstep) {
    auto& nw = nw_of(rotor);
    auto& bem = *rotor.DYN_INDUC->BEM;
    const double dt = core::global_vars().GLOBAL_DELTAT;
    // Preset on each call because nearwake_geometry scales these values in place. The larger
    // constant is 0.788 x 1.3365625 / 1.26925, the same stretch that the single exponential
    // applies to PHI.
    std::fill(nw.PHI_STRAIGHT.V.begin(), nw.PHI_STRAIGHT.V.end(),
              input.ONLY_ONE_NW_FUNCTION != 0 ? 0.8297902304510537 : 0.788);
    // Until the caller announces a new step, the trial memory stays separate, so several calls
    // within one step all start from the same accepted state.
    if (newstep) {
        nw.W_LASTTIME = nw.W;
        nw.XW = nw.XW_ITER;
        nw.YW = nw.YW_ITER;
        nw.XC = nw.XC_ITER;
        nw.YC = nw.YC_ITER;
        nw.ZC = nw.ZC_ITER;
        nw.GAMMAELSTEADY = nw.GAMMAELSTEADY_ITER;
    }
    double m = nearwake_geometry(rotor, input, dt);
    // Before any placement the tables hold nothing to interpolate with: no near wake yet.
    if (!nw.PLACED) return 0;
    const double change = (bem.MEAN_INDUC_AX - bem.MEAN_INDUC_REF) / bem.MEAN_INDUC_REF;
    // A mean induction that moved from 0.30 to 0.34 is a change of 13 percent and renews the
    // factor, as does a flag left by a slow or failed iteration.
    if (std::abs(change) >= 0.1 || nw.RECOMPUTE_FLAG) {
        nearwake_polar_velocities(rotor);
        const double vt = nearwake_azimuth_step(rotor, dt);
        m = nearwake_relaxation(rotor, dt, vt, false);
        bem.MEAN_INDUC_REF = bem.MEAN_INDUC_AX;
        nw.RECOMPUTE_FLAG = false;
    }
    constexpr int kMaxPasses = 500;
    int p = 1;
    for (bool converged = false; !converged; ++p) {
        nearwake_circulation(rotor, input, dt);
        // Fast mode freezes tilt and decay factors after the first pass; the circulation still
        // follows the new inflow.
        if (p == 1 || input.FAST_NWM == 0) nearwake_kinematics(rotor, input, dt);
        nearwake_induction(rotor, input);
        // m is the weight of the previous wake: with m = 0.6, an old value of 1 and a new one of 2
        // give 1.4.
        for (std::size_t n = 0; n < nw.W_ITER.V.size(); ++n) nw.W_ITER.V[n] = (1.0 - m) * nw.W_ITER.V[n] + m * nw.W.V[n];
        double d = 0.0;
        for (int b = 0; b < rotor.NBLADES; ++b) {
            // Convergence is judged on the component that dominates at the tip: axial below a tilt
            // of 45 degrees, tangential from there on.
            const int c = nw.ANG_TILT_LOCAL(b, nw.NVORT - 1) >= kPi / 4.0 ? 1 : 0;
            for (int i = 0; i < nw.NSEC; ++i) {
                // A NaN difference must not pass for convergence: it keeps the iteration
                // going to the pass limit, which falls back to the wake of the step's start.
                const double e = std::pow(nw.W_ITER(b, i, c) - nw.W(b, i, c), 2);
                if (!(e <= d)) d = e;
            }
        }
        // d is a squared velocity difference, so the limit corresponds to 0.001 m/s.
        converged = d < 1.0e-6 || p == kMaxPasses;
        nw.W = nw.W_ITER;
        if (p == 100) {
            nw.RECOMPUTE_FLAG = true;
        } else if (p == kMaxPasses) {
            // Six failures take the safety from 0.2 to about 0.8, where it stays. The loop ends
            // with this pass, so the new m only serves the message below.
            if (nw.RELAX_SAFETY < 0.8) {
                nw.RELAX_SAFETY += 0.1;
                nw.RECOMPUTE_FLAG = true;
                m = std::min(m + (1.0 - m) * 0.1, 0.99);
            }
            nw.W = nw.W_LASTTIME;
            // The trial arrays go back to the accepted ones, so the next new step accepts the old
            // state again and nothing from the failed iteration survives.
            nw.XW_ITER = nw.XW;
            nw.YW_ITER = nw.YW;
            nw.XC_ITER = nw.XC;
            nw.YC_ITER = nw.YC;
            nw.ZC_ITER = nw.ZC;
            nw.GAMMAELSTEADY_ITER = nw.GAMMAELSTEADY;
        }
        std::fill(nw.W_ITER.V.begin(), nw.W_ITER.V.end(), 0.0);
        // Closes the loop: the sections receive the new wake and CALC_ALFAVREL then renews the
        // angle and speed that the next circulation pass reads. It also runs after the last pass,
        // so a restored wake reaches the sections.
        nearwake_transfer(rotor, input);
        aero::CALC_ALFAVREL(rotor);
    }
    // The loop increments p once more on leaving, hence the subtraction. Pass 500 counts as a
    // failure even if d fell below the limit there, since its results were already discarded.
    const int passes = p - 1;
    core::msg("nearwake iterations ", passes);
    if (passes == kMaxPasses) {
        core::msg("ERROR: Maximum number of near wake iterations reached");
        core::msg("safety factor for relaxation increased to ", nw.RELAX_SAFETY);
        core::msg("computed relaxation factor ", m);
    }
    return passes;
}

}  // namespace ardvane::induction
