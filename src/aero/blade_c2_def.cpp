/*
 * Reads the blade_c2_def block into a list of centre-line points per blade and evaluates position,
 * twist and orientation along the resulting curves. BLADE_C2_INPUT fills the shared g_state,
 * blade_curve hands out one blade's curve from it, and the first query on a curve fits its four
 * Akima splines over the relative length 0 to 1. Reading must therefore be finished before the
 * first query. Missing points are merely reported while reading; the fit is what stops the run
 * over them.
 */
#include "aero/blade_c2_def.hpp"

#include <cmath>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "numlib/akima.hpp"
#include "topology/c2def.hpp"

namespace ardvane::aero {

namespace {

BladeC2State g_state;

// Rounds to the nearest integer, 2.6 to 3, and leaves out untouched on failure. The negated range
// test also refuses NaN, and it keeps the cast from overflowing.
bool to_int_rounded(double v, int& out) {
    const double w = std::round(v);
    if (!(std::fabs(w) <= 2147483647.0)) return false;
    out = static_cast<int>(w);
    return true;
}

Vec3 point(const blade_c2_point_type& p) { return Vec3(p.x, p.y, p.z); }

// The fit is cached, so points changed after the first query have no effect until splines_ready is
// cleared.
void ensure_splines(blade_c2_input_type& curve) {
    if (!curve.splines_ready) AKIMA_INIT(curve);
}

// n points bound n - 1 polynomial pieces, hence nsec - 1.
double spline(double s, const blade_c2_input_type& c, const std::vector<double>& brk,
              const std::vector<double>& coef) {
    return numlib::NUMLIB_SPLINE_VALUE(s, c.nsec - 1, brk.data(), coef.data());
}

// First derivative with respect to the relative length s, so its size depends on the curve's
// length.
double slope(double s, const blade_c2_input_type& c, const std::vector<double>& brk,
             const std::vector<double>& coef) {
    return numlib::DCSDER(1, s, c.nsec - 1, brk.data(), coef.data());
}

}  // namespace

BladeC2State& blade_c2_state() { return g_state; }
// Replacing the state invalidates references obtained from blade_curve and lets the zero-tangent
// warning appear again.
void reset_blade_c2_state() { g_state = BladeC2State{}; }

void BLADE_C2_INPUT(core::masterfile_type*& mf, int nblades) {
    auto& c2di = g_state.C2DI;
    // Curves from an earlier block are dropped, together with their fitted splines.
    c2di.assign(static_cast<std::size_t>(nblades), blade_c2_input_type{});
    for (int b = 0; b < nblades; ++b) c2di[b].blade = b + 1;
    // 0 marks a blade not yet declared, -1 a declared one.
    std::vector<int> control(static_cast<std::size_t>(nblades), 0);
    int current = -1;  // no blade yet; 0: all blades
    const double deg2rad = core::global_vars().DEG2RAD;

    std::string line;
    core::words_type w;
    int reset = 0;
    double v[5] = {};
    for (;;) {
        core::read_command(mf, line, w, reset, "blade_c2_def");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") break;
        if (key == "blade") {
            int status = 0;
            int b = 0, n = 0;
            core::GET_PARAMETERS(w, 2, 2, v, status);
            if (status != 0 || !to_int_rounded(v[0], b) || !to_int_rounded(v[1], n)) {
                core::error_in_command_line(*mf);
                core::skip_block(mf, "blade_c2_def");
                return;
            }
            // Blade 0 stands for all blades, so it clashes with any earlier declaration, and after
            // it every single blade counts as declared.
            bool declared = false;
            if (b >= 1 && b <= nblades) declared = control[b - 1] != 0;
            if (b == 0)
                for (int c : control) declared = declared || c != 0;
            if (b < 0 || b > nblades || n < 0 || declared) {
                core::error_in_command_line(*mf);
                core::msg("*** ERROR *** In blade_c2_def, blade ", b, " with ", n,
                          " points is outside the rotor's blades 0 .. ", nblades,
                          " or declared before; line ignored");
                continue;
            }
            // Blade 0 expands to 1 .. nblades, and each blade gets its own copy of the points.
            const int first = b == 0 ? 1 : b, last = b == 0 ? nblades : b;
            for (int k = first; k <= last; ++k) {
                c2di[k - 1].nsec = n;
                c2di[k - 1].SEC.assign(static_cast<std::size_t>(n), blade_c2_point_type{});
                control[k - 1] = -1;
            }
            current = b;
            if (n < 4)
                core::stdout_line("Number of blade_c2_def sections less than 4, problems with akima splimes will occur!");
        } else if (key == "sec") {
            // nblades is tested first because control[0] does not exist without blades.
            if (nblades < 1 || control[0] == 0 || current < 0) {
                core::message("*** ERROR *** Error in blade_c2_input command - blade command not specifyed before sec");
                core::skip_block(mf, "blade_c2_def");
                return;
            }
            int status = 0;
            int i = 0;
            core::GET_PARAMETERS(w, 2, 5, v, status);
            if (status != 0 || !to_int_rounded(v[0], i)) {
                core::error_in_command_line(*mf);
                core::skip_block(mf, "blade_c2_def");
                return;
            }
            // Under blade 0 one sec line writes the same point to every blade. A repeated point
            // number overwrites the earlier values.
            const int first = current == 0 ? 1 : current, last = current == 0 ? nblades : current;
            bool inside = true;
            for (int k = first; k <= last; ++k) inside = inside && i >= 1 && i <= c2di[k - 1].nsec;
            if (!inside) {
                core::error_in_command_line(*mf);
                core::msg("*** ERROR *** In blade_c2_def, point ", i, " is not a point of blade ", current,
                          "; line ignored");
                continue;
            }
            for (int k = first; k <= last; ++k) {
                auto& p = c2di[k - 1].SEC[i - 1];
                p.x = v[1];
                p.y = v[2];
                p.z = v[3];
                // Twist is given in degrees and stored in radians: 90 becomes 1.571.
                p.twist = v[4] * deg2rad;
                p.given = true;
            }
        } else {
            core::error_in_command_line(*mf);
        }
    }
    // The outcome affects just the message. A blade declared with 0 points passes here and is
    // refused by AKIMA_INIT.
    bool complete = true;
    for (int b = 0; b < nblades; ++b) {
        complete = complete && control[b] != 0;
        for (const auto& p : c2di[b].SEC) complete = complete && p.given;
    }
    core::message(complete ? "blade_c2_inputs read with succes"
                           : "*** ERROR *** Not all needed blade_c2_input commands present - error");
}

// Fits x, y, z and twist against the normalised distance along the straight lines between points.
// Points at z = 0, 10 and 40 on a straight line get the breakpoints 0, 0.25 and 1.
void AKIMA_INIT(blade_c2_input_type& curve) {
    const int n = curve.nsec;
    const auto refuse = [&](const std::string& why) {
        throw StopRun{1, core::cat("*** ERROR *** blade_c2_def curve of blade ", curve.blade, ": ", why)};
    };
    if (n < 2 || static_cast<int>(curve.SEC.size()) < n) refuse("fewer than 2 points");
    for (int i = 0; i < n; ++i)
        if (!curve.SEC[i].given) refuse(core::cat("point ", i + 1, " is not given"));
    std::vector<double> S(static_cast<std::size_t>(n), 0.0);
    for (int i = 1; i < n; ++i) {
        const double d = (point(curve.SEC[i]) - point(curve.SEC[i - 1])).norm();
        // The breakpoints must strictly increase; the negated test catches NaN as well.
        if (!(d > 0.0)) refuse(core::cat("points ", i, " and ", i + 1, " coincide"));
        S[i] = S[i - 1] + d;
    }
    // The divisor is itself an element of S. It is the last one visited, so it keeps its value
    // until the others are scaled, and then becomes 1.
    for (double& s : S) s /= S[n - 1];
    std::vector<double> f(static_cast<std::size_t>(n));
    const auto fit = [&](double blade_c2_point_type::*field, std::vector<double>& brk, std::vector<double>& coef) {
        for (int i = 0; i < n; ++i) f[i] = curve.SEC[i].*field;
        brk.assign(static_cast<std::size_t>(n), 0.0);
        // Room for four coefficients, those of a cubic, per point.
        coef.assign(static_cast<std::size_t>(4 * n), 0.0);
        numlib::NUMLIB_AKIMA_SPLINE(n, S.data(), f.data(), brk.data(), coef.data());
    };
    fit(&blade_c2_point_type::x, curve.X_S_BREAK, curve.X_S_COEF);
    fit(&blade_c2_point_type::y, curve.Y_S_BREAK, curve.Y_S_COEF);
    fit(&blade_c2_point_type::z, curve.Z_S_BREAK, curve.Z_S_COEF);
    fit(&blade_c2_point_type::twist, curve.TW_S_BREAK, curve.TW_S_COEF);
    // Set last, so a curve refused above stays marked as not fitted.
    curve.splines_ready = true;
}

void GET_BLADE_POS(blade_c2_input_type& curve, double s, Vec3& pos) {
    ensure_splines(curve);
    pos = Vec3(spline(s, curve, curve.X_S_BREAK, curve.X_S_COEF), spline(s, curve, curve.Y_S_BREAK, curve.Y_S_COEF),
               spline(s, curve, curve.Z_S_BREAK, curve.Z_S_COEF));
}

void GET_BLADE_TWIST(blade_c2_input_type& curve, double s, double& twist) {
    ensure_splines(curve);
    twist = spline(s, curve, curve.TW_S_BREAK, curve.TW_S_COEF);
}

void GET_BLADE_POSNORIENTATION(blade_c2_input_type& curve, double s, Vec3& pos, Mat3& A) {
    GET_BLADE_POS(curve, s, pos);
    double theta = 0.0;
    GET_BLADE_TWIST(curve, s, theta);
    const Vec3 d(slope(s, curve, curve.X_S_BREAK, curve.X_S_COEF), slope(s, curve, curve.Y_S_BREAK, curve.Y_S_COEF),
                 slope(s, curve, curve.Z_S_BREAK, curve.Z_S_COEF));
    // One flag serves all blades, so the warning appears once until the state is reset.
    if (d.norm() <= 1e-9 && !g_state.zero_tangent_warned) {
        g_state.zero_tangent_warned = true;
        core::msg("*** WARNING *** blade_c2_def curve of blade ", curve.blade,
                  " has no tangent at s = ", s, "; its section axis z is taken along (0, 0, 1)");
    }
    topology::GET_ORIENTATION_THETAZ(d, theta, A);
}

// Takes a 1-based blade number. The reference is mutable because the first query stores the
// splines in the curve.
blade_c2_input_type& blade_curve(int blade) {
    auto& c2di = g_state.C2DI;
    if (blade < 1 || blade > static_cast<int>(c2di.size()))
        throw StopRun{1, core::cat("*** ERROR *** Blade ", blade,
                                   " is linked to blade_c2_def, but no blade_c2_def block gives its curve")};
    return c2di[blade - 1];
}

}  // namespace ardvane::aero
