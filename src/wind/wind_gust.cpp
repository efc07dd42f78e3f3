/*
 * Evaluates the time-dependent gusts and ramps that GETWINDSPEED puts on the wind at a point.
 * check_gust must run first, as it turns the type word into the code GETWINDSPEED selects by and
 * drops gusts whose formulas would divide by zero. Each gust reads amplitude, angle, start and
 * duration from gust_values[0] to [3] and compares them with the global time.
 */
#include "wind/wind_gust.hpp"

#include <cmath>
#include <string_view>
#include <utility>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "wind/wind_tools.hpp"

namespace ardvane::wind {

namespace {

double now() { return core::global_vars().GLOBAL_TIME; }
double pi() { return core::global_vars().PI; }

}  // namespace

void GUST_EOG(const wind_type& wind, const std::array<float, 3>& p, float& u) {
    const double A = wind.gust_values[0], T0 = wind.gust_values[2], T = wind.gust_values[3];
    // The travel time shifts the window for each point: 50 m downwind at 10 m/s the gust comes 5 s
    // later, and upwind it comes earlier. Halfway through, the sine is -1 and the bracket 2, so u
    // peaks at 0.74 A above its start.
    const double tau = double(p[0]) / wind.wsp;
    const double t = now();
    if (t < T0 + tau || t > T0 + T + tau) return;
    const double s = t - T0 - tau;
    u = static_cast<float>(double(u) - double(0.37f) * A * std::sin(3.0 * pi() * s / T) *
                                           (1.0 - std::cos(2.0 * pi() * s / T)));
}

double GUST_EDC(const wind_type& wind) {
    const double theta = wind.gust_values[1], T0 = wind.gust_values[2], T = wind.gust_values[3];
    const double t = now();
    if (t < T0) return 0.0;
    if (t > T0 + T) return theta;
    return 0.5 * theta * (1.0 - std::cos(pi() * (t - T0) / T));
}

void GUST_ECG(const wind_type& wind, float& u) {
    const double A = wind.gust_values[0], T0 = wind.gust_values[2], T = wind.gust_values[3];
    const double t = now();
    if (t < T0) return;
    if (t > T0 + T) {
        u = static_cast<float>(double(u) + A);
        return;
    }
    u = static_cast<float>(double(u) + 0.5 * A * (1.0 - std::cos(pi() * (t - T0) / T)));
}

void GUST_EWS(const wind_type& wind, const std::array<float, 3>& p, float& u) {
    const double A = wind.gust_values[0], phi = wind.gust_values[1], T0 = wind.gust_values[2], T = wind.gust_values[3];
    const double t = now();
    if (t < T0 || t > T0 + T) return;
    const float r = std::sqrt(p[1] * p[1] + p[2] * p[2]);
    // On the axis the angle has no meaning and the added speed goes to zero with r anyway.
    if (r < 1e-6f) return;
    // With phi = 0, A = 0.1 and r = 10, the middle of the gust adds 2 m/s straight below the
    // centre and takes 2 m/s off straight above it.
    const float beta = std::atan2(p[1], -p[2]);
    u = static_cast<float>(double(u) + double(r) * A * (1.0 - std::cos(2.0 * pi() * (t - T0) / T)) *
                                           std::cos(double(beta) - phi));
}

double GETWINDRAMPFACTOR(const wind_ramp_type& ramp, double t) {
    if (t < ramp.t0) return 1.0;
    // Reached only when t0 <= t < t1, so a ramp with t1 equal to t0 becomes a step to f1 and is
    // never interpolated over zero length.
    if (t < ramp.t1) return INTPOL(t, ramp.t0, ramp.t1, ramp.f0, ramp.f1);
    return ramp.f1;
}

double GETWINDRAMPABSOLUTE(const wind_ramp_type& ramp, double t) {
    if (t < ramp.t0) return 0.0;
    if (t < ramp.t1) return INTPOL(t, ramp.t0, ramp.t1, ramp.f0, ramp.f1);
    return ramp.f1;
}

void wind_ramps(const wind_type& wind, double t, double& F, double& A) {
    F = 1.0;
    A = 0.0;
    for (const wind_ramp_type& r : wind.WIND_RAMP) {
        if (r.kind == RAMP_FACTOR) {
            F *= GETWINDRAMPFACTOR(r, t);
        } else if (r.kind == RAMP_ABSOLUTE) {
            A += GETWINDRAMPABSOLUTE(r, t);
        }
    }
}

void check_gust(wind_type& wind) {
    static constexpr std::pair<std::string_view, gust_code> types[] = {
        {"eog", GUST_CODE_EOG}, {"edc", GUST_CODE_EDC}, {"ecg", GUST_CODE_ECG}, {"ecd", GUST_CODE_ECD}, {"ews", GUST_CODE_EWS}};
    wind.gust = GUST_NONE;
    for (const auto& [word, code] : types) {
        if (wind.gust_type == word) wind.gust = code;
    }
    if (wind.gust == GUST_NONE) return;
    const char* reason = nullptr;
    // Written as a negated test so that a NaN duration is refused too.
    if (!(wind.gust_values[3] > 0.0)) {
        reason = "its duration is not above zero";
    } else if (wind.gust == GUST_CODE_EOG && !(wind.wsp > 0.0)) {
        reason = "the mean wind speed is not above zero";
    }
    if (!reason) return;
    core::msg("*** ERROR *** The ", wind.gust_type, " gust is ignored: ", reason);
    wind.gust = GUST_NONE;
}

}  // namespace ardvane::wind
