/*
 * Rebuilds the lift of a section from an attached line and a separated curve, weighted by a
 * separation value that follows its static level with a first-order lag. The parameters must be
 * read before DYNSTALL_SO_INIT, which tabulates the separated curve on the angle grid and hands
 * the state to the section. DYNSTALL_SO_CALC needs that state: it interpolates both tables at the
 * current angle, advances the lag and writes the coefficients back to the section.
 */
#include "aero/dynstall_so.hpp"

#include <algorithm>
#include <cmath>

#include "aero/aero_tools.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"

namespace ardvane::aero {

// Runs until `end`. A parameter that is not given keeps the value `input` had on entry; alfs and
// alrund are read in degrees and stored in radians.
void DYNSTALL_SO_INPUT(core::masterfile_type*& mf, dynstall_so_input_type& input) {
    const double deg2rad = core::global_vars().DEG2RAD;
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "dynstall_so");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") {
            core::message("Dynamic stall (Oye) commands read with succes");
            return;
        }
        double* field = key == "dclda"    ? &input.DCLDA
                        : key == "dcldas" ? &input.DCLDAS
                        : key == "alfs"   ? &input.ALFS
                        : key == "alrund" ? &input.ALRUND
                        : key == "taufak" ? &input.TAUFAK
                                          : nullptr;
        // An unknown command is reported and reading goes on, while an unreadable value gives up
        // the rest of the block.
        if (!field) {
            core::error_in_command_line(*mf);
            continue;
        }
        double value = 0.0;
        int status = 0;
        core::GET_PARAMETERS(w, 2, 1, &value, status);
        if (status != 0) {
            // The rest of the sub-block is passed over; its `end` must not end the aero block.
            core::error_in_command_line(*mf);
            core::skip_block(mf, "dynstall_so");
            return;
        }
        *field = (key == "alfs" || key == "alrund") ? value * deg2rad : value;
    }
}

oye_separated_shape oye_shape(const profile_table_type& table, double alpha0, const dynstall_so_input_type& input) {
    oye_separated_shape s;
    s.ALPHA0 = alpha0;
    s.DCLDAS = input.DCLDAS;
    s.ALFS = input.ALFS;
    double cd = 0.0, cm = 0.0;
    INTERPOLATE_PROFCOEF(table, input.ALFS, s.cl_s, cd, cm);
    // A1 is where the line reaches cl_s. With alpha0 = -0.05, cl_s = 0.9 and DCLDAS = 3, A1 =
    // 0.25.
    s.A1 = s.cl_s / input.DCLDAS + alpha0;
    // The limit keeps the parabola from starting below the zero-lift angle. In the example ALRUND
    // = 0.1 is below A1 - alpha0 = 0.3, so the rounding runs from 0.15 to 0.35.
    s.r1 = std::min(s.A1 - alpha0, input.ALRUND);
    INTERPOLATE_PROFCOEF(table, -input.ALFS, s.cl_n, cd, cm);
    s.A2 = s.cl_n / input.DCLDAS + alpha0;
    s.r2 = std::min(alpha0 - s.A2, input.ALRUND);
    return s;
}

double oye_separated_lift(const oye_separated_shape& s, double a, double static_cl) {
    const double line = s.DCLDAS * (a - s.ALPHA0);
    if (a >= s.ALPHA0) {
        if (a < s.A1 - s.r1) return line;
        // The parabola leaves the line with equal slope and meets cl_s with slope zero: at 0.35 in
        // the example, 1.2 - 0.3 = 0.9. With r1 = 0 this range is empty, so the division is not
        // reached.
        if (a < s.A1 + s.r1) return line - (a - s.A1 + s.r1) * (a - s.A1 + s.r1) * s.DCLDAS * 0.25 / s.r1;
        if (a < s.ALFS) return s.cl_s;
        return static_cl;
    }
    if (a > s.A2 + s.r2) return line;
    if (a > s.A2 - s.r2) return line + (a - s.A2 - s.r2) * (a - s.A2 - s.r2) * s.DCLDAS * 0.25 / s.r2;
    if (a > -s.ALFS) return s.cl_n;
    return static_cl;
}

void DYNSTALL_SO_INIT(aero_section_type& sec, const dynstall_so_input_type& input, const std::string& where) {
    const profile_table_type& P = *sec.PROFDATA;
    const double pi = core::global_vars().PI;
    const auto angle = [&](int k) { return (k - 1) * P.DALFA - pi; };  // grid point k, 1-based
    auto state = std::make_unique<dynstall_so_state_type>();
    state->SEPCOEF = std::make_unique<profile_table_type>();
    profile_table_type& sep = *state->SEPCOEF;
    // DYNSTALL_SO_CALC takes the chord for its time constant from this copy.
    sep.CHORD = P.CHORD;
    sep.CL.assign(static_cast<std::size_t>(sep.NALFA), 0.0f);

    // Zero-lift angle: down from two thirds of the grid to the first point whose lift is not
    // positive, then the zero of the line through it and the next point.
    bool at_first = false;
    state->ALPHA0 = zero_lift_estimate(P, at_first);
    if (at_first)
        core::msg("*** WARNING *** Oye dynamic stall, ", where,
                  ": the lift is positive from the first grid angle on; the zero-lift angle is taken on the line "
                  "through the first two grid points");

    const oye_separated_shape shape = oye_shape(P, state->ALPHA0, input);
    for (int k = 1; k <= sep.NALFA; ++k)
        sep.CL[k - 1] = static_cast<float>(oye_separated_lift(shape, angle(k), P.CL[k - 1]));
    sec.DSSO_SEC = std::move(state);
}

void DYNSTALL_SO_CALC(aero_section_type& sec, bool newstep, const dynstall_so_input_type& input) {
    dynstall_so_state_type& z = *sec.DSSO_SEC;
    const double alfa = sec.ALFA;
    double cl = 0.0, cd = 0.0, cm = 0.0;
    INTERPOLATE_PROFCOEF(*sec.PROFDATA, alfa, cl, cd, cm);
    const double cl_fs = INTERPOLATE_CL(*z.SEPCOEF, alfa);
    // Later iterations of a step start again from the same old values, so they replace the result
    // instead of advancing the lag further.
    if (newstep) {
        z.FSTAT_OLD = z.FSTAT;
        z.FDYN_OLD = z.FDYN;
    }
    const double attached = input.DCLDA * (alfa - z.ALPHA0);
    // At the zero-lift angle both lift lines meet: the flow counts as attached there.
    const double den = attached - cl_fs;
    z.FSTAT = std::abs(den) < 1e-10 ? 1.0 : (cl - cl_fs) / den;
    const double dt = core::global_vars().GLOBAL_DELTAT;
    // The floor keeps the time constant finite at standstill.
    const double V = std::max(sec.VREL, 0.01);
    const double tau = input.TAUFAK * static_cast<double>(z.SEPCOEF->CHORD) / V;
    const double e = std::exp(std::max(-dt / tau, -100.0));
    const double d = z.FSTAT - z.FSTAT_OLD;
    // Exact solution of the lag for a static value that changes linearly over the step. From 1 to
    // 0.5 with dt = tau, d and ramp are both -0.5 and FDYN = 1 - 0.5 * 0.368 = 0.816. With dt = 0
    // FDYN simply shifts by d.
    const double ramp = dt > 0.0 ? tau * d / dt : 0.0;
    z.FDYN = z.FSTAT_OLD + d - ramp + (z.FDYN_OLD - z.FSTAT_OLD + ramp) * e;
    sec.CL = attached * z.FDYN + (1.0 - z.FDYN) * cl_fs;
    sec.CD = cd;
    sec.CM = cm;
}

}  // namespace ardvane::aero
