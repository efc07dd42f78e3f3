// Water-kinematics library: linear (Airy) waves, regular or irregular from a JONSWAP
// spectrum, in water of finite or infinite depth, for the `water_kinematics_dll` command of a
// `hydro` block's `water_properties`.
//
// The program calls five plain C procedures:
//   version(char text[256])                       the library's name, blank-padded
//   init(const char* text, int32_t length, const double* zero, const double* time_stop,
//        const double* deltat)                     the sea state (below), the run's end and step
//   set_new_time(const double* t)                  the time of the queries that follow
//   get_sea_elevation(const double p[3], double* eta)
//   get_kinematics(const double p[3], double v[3], double a[3], double* pressure)
// Points are in the wave frame: x along the direction the waves travel, z up, measured from the
// mean water level; y plays no part (long-crested waves). Velocity and acceleration come back in
// the same frame, the pressure is the dynamic (wave) pressure, without the hydrostatic part.
//
// Linear theory, for each component of amplitude A, angular frequency w, wave number k and
// phase f, with psi = k x - w t - f and water depth h:
//   w^2 = g k tanh(k h)                                  (dispersion relation)
//   eta = A cos psi
//   u = A w C cos psi,  w_z = A w S sin psi,   C = cosh k(z+h) / sinh kh,  S = sinh k(z+h) / sinh kh
//   a_x = A w^2 C sin psi,  a_z = -A w^2 S cos psi
//   p = rho g A P cos psi,  P = cosh k(z+h) / cosh kh
// (in deep water C = S = P = exp(k z) and k = w^2 / g).
//
// The init text (one word of the command file, so no blanks or commas, folded to lower case):
// fields separated by ':', first the kind, then key=value pairs.
//   regular:h=<height>:t=<period>[:phase=<deg>]
//   jonswap:hs=<Hs>:tp=<Tp>[:gamma=<g>][:seed=<n>][:wlow=<rad/s>][:whigh=<rad/s>][:dtw=<s>][:tmax=<s>][:dx=<m>]
// and for both [:depth=<h>] (infinite without), [:rho=<kg/m^3>] (1025), [:g=<m/s^2>] (9.81),
// [:stretching=none|vertical|wheeler] (none).
//   gamma   peak-shape factor; without it the usual rule from Tp / sqrt(Hs): 5 up to 3.6, 1 from
//           5 on, exp(5.75 - 1.15 Tp / sqrt(Hs)) between
//   seed    of the random phases (uniform over 0..2 pi, one per component; the amplitudes are
//           the spectrum's, A = sqrt(2 S(w) dw)), 1 by default
//   wlow, whigh  frequency cut-offs of the spectrum (0 and the Nyquist frequency by default)
//   dtw     longest time step of the precomputed series, 0.1 s by default; the step is the
//           record's length over the power of two of steps that makes it no longer than dtw
//   tmax    length of the wave record, by default the run's end (at least 1 s); the record
//           repeats after it, so that a run sees its whole record once and the surface over the
//           run has the variance of the spectrum summed over the record's frequencies
//   dx      spacing of the columns of precomputed series along x, 1 m by default
// A setting that no real sea has (check_ranges gives the bounds and their reasons), a record of
// more than 2^22 steps, or a band that holds none of the record's frequencies is refused: init
// prints the reason on the console and ends the process with code 1.
// Stretching: above the mean water level, none gives no kinematics and no wave pressure (the
// linear field is not continued above z = 0), vertical holds the values of z = 0 up to the
// surface, wheeler evaluates the field at z' = h (z - eta) / (h + eta) (z' = z - eta in deep
// water) everywhere below the surface. Above the surface everything is zero.
//
// Spectrum: JONSWAP, S(w) = c w^-5 exp(-1.25 (wp / w)^4) gamma^exp(-(w - wp)^2 / (2 s^2 wp^2)),
// s = 0.07 below the peak and 0.09 above, wp = 2 pi / Tp; c is set so that the integral of S
// over all frequencies is Hs^2 / 16 (computed, not the approximate factor 1 - 0.287 ln gamma).
// The irregular sea is summed by inverse FFTs (FFTW) once, into time series at dtw on columns
// of depth levels at x = j dx; a column (its elevation) is made when a query first falls next
// to it, and each of its levels when a query first falls next to that level (a mooring line's
// nodes, spread along hundreds of metres of x, each visit a few levels of two columns). Queries
// interpolate linearly between columns and depth levels, and with four-point (Catmull-Rom)
// cubics in time. Regular waves are evaluated in closed form at every query.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Most steps of an irregular sea's record: three hours in steps of 2.6 ms (a column's series of
// that length take 32 MB each).
constexpr int kMaxSteps = 1 << 22;
// Columns are numbered from x = 0: a point more columns out than this (10,000 km at the default
// spacing), or at a position that is not a number, has none, and the queries there answer NaN.
constexpr double kMaxColumn = 1e7;

enum class Kind { none, regular, jonswap };
enum class Stretching { none, vertical, wheeler };

// One component's depth factors C, S, P at z (up from the mean water level, z <= 0).
struct DepthFactors {
    double C, S, P;
};

DepthFactors depth_factors(double k, double h, double z) {
    if (!(h > 0.0) || k * h > 40.0) {  // deep water (or deep enough that cosh = sinh)
        const double e = std::exp(k * z);
        return {e, e, e};
    }
    const double sh = std::sinh(k * h), ch = std::cosh(k * h);
    return {std::cosh(k * (z + h)) / sh, std::sinh(k * (z + h)) / sh, std::cosh(k * (z + h)) / ch};
}

// Time series of one column at x: eta, and u, w, a_x, a_z, p at the depth levels queried so far
// (a level's series are empty until a query first falls next to it: a mooring line's node
// visits two or three of the levels of each of its two columns).
// The five series of a level are kept step by step (u, w, a_x, a_z, p of step i at 5 i .. 5 i
// + 4), so that a query reads one short stretch of memory per level.
struct Column {
    double x = 0.0;
    std::vector<double> eta;
    std::vector<std::vector<double>> kinematics;  // [level][5 step + quantity]
};

struct Sea {
    Kind kind = Kind::none;
    double depth = 0.0, rho = 1025.0, g = 9.81;
    Stretching stretching = Stretching::none;
    // regular
    double height = 0.0, period = 0.0, phase = 0.0, k_regular = 0.0;
    // irregular
    double hs = 0.0, tp = 0.0, gamma = 0.0, wlow = 0.0, whigh = 1e30, dtw = 0.1, tmax = 0.0, dx = 1.0;
    double seed_value = 1.0;             // as read
    unsigned long seed = 1;
    int nt = 0;                          // steps of the record (a power of two)
    std::vector<double> amp, omega, k, ph;  // components (index = frequency number)
    std::vector<double> levels;          // depth levels, ascending, the last 0
    // The columns made so far, column j at columns[j - first_column]: a query finds its two
    // columns by index (the lines of a floater reach a few hundred columns).
    std::vector<std::unique_ptr<Column>> columns;
    long first_column = 0;
    // The inverse transform of the series, made with the first column and kept.
    fftw_complex* spectrum = nullptr;
    std::vector<double> series;
    fftw_plan plan = nullptr;
    // the time of the queries: the four steps of the cubic and their weights
    double t = 0.0;
    int it[4] = {0, 0, 0, 0};
    double wt[4] = {0.0, 1.0, 0.0, 0.0};
    std::string error;
};

Sea& sea() {
    static Sea s;
    return s;
}

// Wave number of the angular frequency w in depth h (h <= 0: deep water), by Newton's method on
// w^2 = g k tanh(k h).
double wave_number(double w, double h, double g) {
    const double k0 = w * w / g;
    if (!(h > 0.0)) return k0;
    double k = k0 > 0.0 ? std::max(k0, w / std::sqrt(g * h)) : 0.0;
    for (int i = 0; i < 100 && k > 0.0; ++i) {
        const double th = std::tanh(k * h);
        const double f = g * k * th - w * w;
        const double df = g * th + g * k * h * (1.0 - th * th);
        const double step = f / df;
        k -= step;
        if (std::abs(step) < 1e-14 * k) break;
    }
    return k;
}

double jonswap_shape(double w, double wp, double gamma) {
    if (w <= 0.0) return 0.0;
    const double s = w <= wp ? 0.07 : 0.09;
    const double r = (w - wp) / (s * wp);
    return std::pow(w, -5.0) * std::exp(-1.25 * std::pow(wp / w, 4.0)) * std::pow(gamma, std::exp(-0.5 * r * r));
}

// The factor that makes the spectrum's integral Hs^2 / 16: Simpson's rule in the variable
// wp / w on (0, 1] and w / wp on [1, inf) mapped the same way.
double jonswap_scale(double hs, double wp, double gamma) {
    const int n = 20000;
    double sum = 0.0;
    // w = wp / y, dw = wp / y^2 dy, y in (0, 1]: both halves (w above and below the peak).
    for (int i = 0; i <= n; ++i) {
        const double y = std::max(1e-9, static_cast<double>(i) / n);
        const double c = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        const double above = jonswap_shape(wp / y, wp, gamma) * wp / (y * y);
        const double below = jonswap_shape(wp * y, wp, gamma) * wp;
        sum += c * (above + below);
    }
    return hs * hs / 16.0 / (sum / (3.0 * n));
}

// A setting against the range that real seas keep to; false with the reason in s.error.
bool within(Sea& s, const char* key, double v, double lo, double hi, const char* what) {
    if (v >= lo && v <= hi) return true;
    char text[256];
    std::snprintf(text, sizeof text, "%s=%g is outside %g to %g %s", key, v, lo, hi, what);
    s.error = text;
    return false;
}

// The settings that no sea has are refused rather than summed: beyond them the linear sea is no
// sea, and its sums overflow (Hs^2 of an Hs of 1e308, a record of 2^31 steps).
bool check_ranges(Sea& s) {
    const bool reg = s.kind == Kind::regular;
    // Water from fresh water to the densest brines (the Dead Sea's 1240 kg/m^3); the earth's
    // gravity, 9.78 m/s^2 at the equator to 9.83 at the poles, or the round 10 some models take;
    // depth 0 for deep water, and no sea is deeper than 11 km.
    if (!within(s, "rho", s.rho, 950.0, 1300.0, "kg/m^3 (water)") ||
        !within(s, "g", s.g, 9.7, 10.0, "m/s^2 (the earth's gravity)") ||
        !within(s, "depth", s.depth, 0.0, 11000.0, "m (0 for deep water)"))
        return false;
    // Periods of gravity waves: from 0.1 s, where waves of 2 cm are held by surface tension, to
    // well past the longest swell (some 30 s).
    if (!within(s, reg ? "t" : "tp", s.period, 0.1, 100.0, "s (a gravity wave's period)")) return false;
    // The highest waves measured are some 30 m high, the roughest seas have an Hs near 20 m.
    if (!within(s, reg ? "h" : "hs", s.height, 0.0, reg ? 50.0 : 30.0, "m")) return false;
    // A wave breaks before it is 0.8 times as high as the water is deep, and the highest waves
    // of a sea are twice its Hs: beyond these the troughs would reach the sea bed.
    if (s.depth > 0.0 && s.height > (reg ? 1.0 : 0.5) * s.depth) {
        char text[256];
        std::snprintf(text, sizeof text, "%s=%g m is more than %sthe depth of %g m (such waves break)",
                      reg ? "h" : "hs", s.height, reg ? "" : "half ", s.depth);
        s.error = text;
        return false;
    }
    if (reg) return true;
    // Peak shapes of measured seas lie between 1 and 7; 20 leaves room for the sharpest swell.
    if (!within(s, "gamma", s.gamma, 1.0, 20.0, "(the peak-shape factor)")) return false;
    // The seed is read as a number: a whole one that a double holds exactly.
    if (!within(s, "seed", s.seed_value, 0.0, 9007199254740992.0, "(a whole number)")) return false;
    if (s.seed_value != std::floor(s.seed_value))
        return s.error = "seed=" + std::to_string(s.seed_value) + " is not a whole number", false;
    s.seed = static_cast<unsigned long>(s.seed_value);
    if (!within(s, "wlow", s.wlow, 0.0, 1e30, "rad/s")) return false;
    if (!(s.whigh > s.wlow)) return s.error = "the band wlow to whigh is empty", false;
    // Columns closer than a centimetre resolve nothing a wave has; a kilometre apart they miss
    // the length of every wave but the longest swell.
    if (!within(s, "dx", s.dx, 0.01, 1000.0, "m (between columns)")) return false;
    // A record of at least a second (as by default) and at most some days.
    if (!within(s, "tmax", s.tmax, 1.0, 1e7, "s (the wave record)")) return false;
    if (!(s.dtw > 0.0)) return s.error = "dtw must be positive", false;
    // The record's steps, the power of two that makes a step no longer than dtw: every series
    // of a column keeps that many numbers, and five of them at each depth level a query visits.
    if (s.tmax / s.dtw > kMaxSteps) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "a record of tmax=%g s in steps of dtw=%g s needs more than %d steps; make dtw longer or tmax "
                      "shorter (the record repeats after tmax)",
                      s.tmax, s.dtw, kMaxSteps);
        s.error = text;
        return false;
    }
    return true;
}

bool parse(Sea& s, const std::string& text, double time_stop) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (fields.empty() || fields[0].empty()) return s.error = "no wave kind in the init text", false;
    if (fields[0] == "regular")
        s.kind = Kind::regular;
    else if (fields[0] == "jonswap")
        s.kind = Kind::jonswap;
    else
        return s.error = "unknown wave kind \"" + fields[0] + "\" (regular or jonswap)", false;
    bool have[4] = {false, false, false, false};  // h / hs, t / tp, gamma, tmax
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        const std::size_t eq = f.find('=');
        if (eq == std::string::npos) return s.error = "field \"" + f + "\" is not key=value", false;
        const std::string key = f.substr(0, eq), value = f.substr(eq + 1);
        if (key == "stretching") {
            if (value == "none") s.stretching = Stretching::none;
            else if (value == "vertical") s.stretching = Stretching::vertical;
            else if (value == "wheeler") s.stretching = Stretching::wheeler;
            else return s.error = "stretching \"" + value + "\" is none, vertical or wheeler", false;
            continue;
        }
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(v))
            return s.error = "value of \"" + key + "\" is not a number: \"" + value + "\"", false;
        const bool reg = s.kind == Kind::regular;
        if (key == (reg ? "h" : "hs")) s.height = s.hs = v, have[0] = true;
        else if (key == (reg ? "t" : "tp")) s.period = s.tp = v, have[1] = true;
        else if (reg && key == "phase") s.phase = std::fmod(v, 360.0) * kPi / 180.0;  // any angle, as one turn
        else if (!reg && key == "gamma") s.gamma = v, have[2] = true;
        else if (!reg && key == "seed") s.seed_value = v;
        else if (!reg && key == "wlow") s.wlow = v;
        else if (!reg && key == "whigh") s.whigh = v;
        else if (!reg && key == "dtw") s.dtw = v;
        else if (!reg && key == "tmax") s.tmax = v, have[3] = true;
        else if (!reg && key == "dx") s.dx = v;
        else if (key == "depth") s.depth = v;
        else if (key == "rho") s.rho = v;
        else if (key == "g") s.g = v;
        else return s.error = "unknown key \"" + key + "\" for " + fields[0] + " waves", false;
    }
    const bool reg = s.kind == Kind::regular;
    const char* h_name = reg ? "h" : "hs";
    const char* t_name = reg ? "t" : "tp";
    if (!have[0]) return s.error = std::string("a wave height ") + h_name + " is needed", false;
    if (!have[1]) return s.error = std::string("a period ") + t_name + " is needed", false;
    if (s.kind == Kind::jonswap) {
        if (!have[2]) {
            const double r = s.tp / std::sqrt(s.hs);
            s.gamma = r <= 3.6 ? 5.0 : (r >= 5.0 ? 1.0 : std::exp(5.75 - 1.15 * r));
        }
        if (!have[3]) s.tmax = std::max(time_stop, 1.0);
    }
    return check_ranges(s);
}

// Components of the irregular sea on the record's frequency grid, and the depth levels; false
// (with the reason) when the band holds none of the record's frequencies.
bool prepare_jonswap(Sea& s) {
    s.nt = 2;
    while (s.tmax / s.nt > s.dtw) s.nt *= 2;
    s.dtw = s.tmax / s.nt;
    const int nf = s.nt / 2;
    const double dw = 2.0 * kPi / s.tmax, wp = 2.0 * kPi / s.tp;
    const double scale = jonswap_scale(s.hs, wp, s.gamma);
    std::mt19937_64 random(s.seed);
    std::uniform_real_distribution<double> uniform(0.0, 2.0 * kPi);
    s.amp.assign(nf, 0.0);
    s.omega.assign(nf, 0.0);
    s.k.assign(nf, 0.0);
    s.ph.assign(nf, 0.0);
    int in_band = 0;
    for (int n = 1; n < nf; ++n) {
        const double w = n * dw;
        s.ph[n] = uniform(random);  // drawn for every component, so a cut-off does not move the others
        s.omega[n] = w;
        s.k[n] = wave_number(w, s.depth, s.g);
        if (w >= s.wlow && w <= s.whigh) {
            s.amp[n] = std::sqrt(2.0 * scale * jonswap_shape(w, wp, s.gamma) * dw);
            ++in_band;
        }
    }
    if (in_band == 0) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "the band wlow=%g to whigh=%g rad/s holds none of the record's frequencies (%g to %g rad/s "
                      "in steps of %g; a longer tmax gives finer steps, a shorter dtw higher frequencies)",
                      s.wlow, s.whigh, dw, (nf - 1) * dw, dw);
        s.error = text;
        return false;
    }
    // Depth levels 0.25 m apart at the surface, the spacing growing by a tenth of the depth
    // below it; in deep water down to half the longest wave of the spectrum's peak region.
    const double bottom = s.depth > 0.0 ? s.depth : 0.5 * 2.0 * kPi / wave_number(0.5 * wp, 0.0, s.g);
    std::vector<double> down = {0.0};
    while (down.back() < bottom) down.push_back(std::min(bottom, down.back() + 0.25 + 0.1 * down.back()));
    s.levels.assign(down.rbegin(), down.rend());
    for (double& z : s.levels) z = -z;
    return true;
}

// One series at the column's x: the sum over n of Re(c_n e^{i w_n t}) with
// c_n = f_n e^{i (ph_n - k_n x)} (a cos psi term) or i f_n e^{i (ph_n - k_n x)} (a sin psi term,
// as sin psi = Re(i e^{-i psi})), f_n = factor(n).
template <class Factor>
std::vector<double> series(Sea& s, double x, Factor factor, bool sine) {
    const int nt = s.nt, nf = nt / 2;
    if (!s.plan) {
        s.spectrum = fftw_alloc_complex(static_cast<std::size_t>(nf + 1));
        s.series.assign(static_cast<std::size_t>(nt), 0.0);
        s.plan = fftw_plan_dft_c2r_1d(nt, s.spectrum, s.series.data(), FFTW_ESTIMATE);
    }
    fftw_complex* in = s.spectrum;
    for (int n = 0; n <= nf; ++n) in[n][0] = in[n][1] = 0.0;
    for (int n = 1; n < nf; ++n) {
        if (s.amp[n] == 0.0) continue;
        const double f = 0.5 * factor(n), a = s.ph[n] - s.k[n] * x;  // halves: FFTW adds the mirrored terms
        const double re = f * std::cos(a), im = f * std::sin(a);
        in[n][0] = sine ? -im : re;
        in[n][1] = sine ? re : im;
    }
    fftw_execute(s.plan);
    return s.series;
}

// The column of series at x = j dx, with its elevation.
Column& column(Sea& s, long j) {
    if (s.columns.empty()) s.first_column = j;
    if (j < s.first_column) {  // room below the first column
        std::vector<std::unique_ptr<Column>> moved(static_cast<std::size_t>(s.first_column - j));
        for (auto& c : s.columns) moved.push_back(std::move(c));
        s.columns = std::move(moved);
        s.first_column = j;
    }
    const std::size_t index = static_cast<std::size_t>(j - s.first_column);
    if (index >= s.columns.size()) s.columns.resize(index + 1);
    if (s.columns[index]) return *s.columns[index];
    auto col = std::make_unique<Column>();
    col->x = j * s.dx;
    col->eta = series(s, col->x, [&](int n) { return s.amp[n]; }, false);
    col->kinematics.resize(s.levels.size());
    s.columns[index] = std::move(col);
    return *s.columns[index];
}

// Depth level l of a column, its series made on the first call.
constexpr int KINEMATICS = 5;  // u, w, a_x, a_z, p

const std::vector<double>& level(Sea& s, Column& col, int l) {
    std::vector<double>& out = col.kinematics[l];
    if (!out.empty()) return out;
    const int nf = s.nt / 2;
    std::vector<DepthFactors> d(static_cast<std::size_t>(nf));
    for (int n = 1; n < nf; ++n) d[n] = depth_factors(s.k[n], s.depth, s.levels[l]);
    const double x = col.x;
    out.assign(static_cast<std::size_t>(KINEMATICS) * s.nt, 0.0);
    auto keep = [&](int q, const std::vector<double>& y) {
        for (int i = 0; i < s.nt; ++i) out[static_cast<std::size_t>(KINEMATICS) * i + q] = y[i];
    };
    keep(0, series(s, x, [&](int n) { return s.amp[n] * s.omega[n] * d[n].C; }, false));
    keep(1, series(s, x, [&](int n) { return s.amp[n] * s.omega[n] * d[n].S; }, true));
    keep(2, series(s, x, [&](int n) { return s.amp[n] * s.omega[n] * s.omega[n] * d[n].C; }, true));
    keep(3, series(s, x, [&](int n) { return -s.amp[n] * s.omega[n] * s.omega[n] * d[n].S; }, false));
    keep(4, series(s, x, [&](int n) { return s.rho * s.g * s.amp[n] * d[n].P; }, false));
    return out;
}

double at_time(const Sea& s, const std::vector<double>& y) {
    return s.wt[0] * y[s.it[0]] + s.wt[1] * y[s.it[1]] + s.wt[2] * y[s.it[2]] + s.wt[3] * y[s.it[3]];
}

// Quantity q of a level's series at the time of the queries.
double at_time(const Sea& s, const std::vector<double>& y, int q) {
    const double* v = y.data() + q;
    return s.wt[0] * v[KINEMATICS * s.it[0]] + s.wt[1] * v[KINEMATICS * s.it[1]] + s.wt[2] * v[KINEMATICS * s.it[2]] +
           s.wt[3] * v[KINEMATICS * s.it[3]];
}

// Free-surface elevation at x (irregular: between the two columns around x).
double elevation(Sea& s, double x) {
    if (s.kind == Kind::regular) return 0.5 * s.height * std::cos(s.k_regular * x - 2.0 * kPi / s.period * s.t - s.phase);
    if (s.kind != Kind::jonswap) return 0.0;
    const double q = x / s.dx;
    if (!(std::abs(q) < kMaxColumn)) return std::nan("");  // a point off every column (or not a number)
    const long j = static_cast<long>(std::floor(q));
    const double f = q - j;
    const double eta = at_time(s, column(s, j).eta);
    return f > 0.0 ? eta + f * (at_time(s, column(s, j + 1).eta) - eta) : eta;
}

// Kinematics of the linear field at (x, z), z <= 0.
void field(Sea& s, double x, double z, double v[3], double a[3], double& p) {
    if (s.kind == Kind::regular) {
        const double w = 2.0 * kPi / s.period, A = 0.5 * s.height;
        const double psi = s.k_regular * x - w * s.t - s.phase, c = std::cos(psi), sn = std::sin(psi);
        const DepthFactors d = depth_factors(s.k_regular, s.depth, z);
        v[0] = A * w * d.C * c;
        v[2] = A * w * d.S * sn;
        a[0] = A * w * w * d.C * sn;
        a[2] = -A * w * w * d.S * c;
        p = s.rho * s.g * A * d.P * c;
        return;
    }
    const std::vector<double>& L = s.levels;
    const int nz = static_cast<int>(L.size());
    z = std::clamp(z, L.front(), 0.0);
    const int l = std::min(nz - 2, static_cast<int>(std::upper_bound(L.begin(), L.end(), z) - L.begin()) - 1);
    const double fz = (z - L[l]) / (L[l + 1] - L[l]);
    const double q = x / s.dx;
    if (!(std::abs(q) < kMaxColumn)) {
        v[0] = v[2] = a[0] = a[2] = p = std::nan("");
        return;
    }
    const long j = static_cast<long>(std::floor(q));
    const double fx = q - j;
    const double weight[4] = {(1 - fx) * (1 - fz), (1 - fx) * fz, fx * (1 - fz), fx * fz};
    v[0] = v[2] = a[0] = a[2] = p = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int e = 0; e < 2; ++e) {
            const double wgt = weight[2 * c + e];
            if (wgt == 0.0) continue;
            // The second column only when a point lies past the first.
            const std::vector<double>& y = level(s, column(s, j + c), l + e);
            v[0] += wgt * at_time(s, y, 0);
            v[2] += wgt * at_time(s, y, 1);
            a[0] += wgt * at_time(s, y, 2);
            a[2] += wgt * at_time(s, y, 3);
            p += wgt * at_time(s, y, 4);
        }
}

}  // namespace

extern "C" {

void version(char* text) {
    std::memset(text, ' ', 256);
    const char name[] = "linear waves (regular, JONSWAP) 1.0";
    std::memcpy(text, name, sizeof name - 1);
}

void init(const char* text, int32_t length, const double* /*zero*/, const double* time_stop, const double* /*deltat*/) {
    Sea& s = sea();
    if (s.plan) {
        fftw_destroy_plan(s.plan);
        fftw_free(s.spectrum);
    }
    s = Sea{};
    const std::string init_text(text, static_cast<std::size_t>(std::max<int32_t>(length, 0)));
    bool ok = parse(s, init_text, *time_stop);
    if (ok && s.kind == Kind::regular) s.k_regular = wave_number(2.0 * kPi / s.period, s.depth, s.g);
    if (ok && s.kind == Kind::jonswap) ok = prepare_jonswap(s);
    if (!ok) {
        // The interface gives init no way to answer: as the program's plug-ins do where they
        // have none, the library says why on the console and ends the run with code 1. The
        // program binds its water at initialisation, before any result file is opened.
        std::fprintf(stdout, " *** ERROR *** Water kinematics library: %s (init text \"%s\")\n", s.error.c_str(),
                     init_text.c_str());
        std::fflush(stdout);
        std::exit(1);
    }
}

void set_new_time(const double* t) {
    Sea& s = sea();
    s.t = *t;
    if (s.kind != Kind::jonswap) return;
    const double q = *t / s.dtw;
    if (!(std::abs(q) < 1e18)) {  // a time that no step of the record holds: no sea
        for (int m = 0; m < 4; ++m) s.it[m] = 0, s.wt[m] = std::nan("");
        return;
    }
    const double i0 = std::floor(q), f = q - i0;
    const long n = s.nt, base = static_cast<long>(i0);
    for (int m = 0; m < 4; ++m) s.it[m] = static_cast<int>(((base - 1 + m) % n + n) % n);
    // Catmull-Rom weights of the points i0 - 1 .. i0 + 2 at the fraction f.
    const double f2 = f * f, f3 = f2 * f;
    s.wt[0] = -0.5 * f3 + f2 - 0.5 * f;
    s.wt[1] = 1.5 * f3 - 2.5 * f2 + 1.0;
    s.wt[2] = -1.5 * f3 + 2.0 * f2 + 0.5 * f;
    s.wt[3] = 0.5 * f3 - 0.5 * f2;
}

void get_sea_elevation(const double* p, double* eta) { *eta = elevation(sea(), p[0]); }

void get_kinematics(const double* pos, double* v, double* a, double* pressure) {
    Sea& s = sea();
    v[0] = v[1] = v[2] = a[0] = a[1] = a[2] = 0.0;
    *pressure = 0.0;
    if (s.kind == Kind::none) return;
    const double x = pos[0], z = pos[2], eta = elevation(s, x);
    if (z > eta) return;
    double zf = z;
    switch (s.stretching) {
        case Stretching::none:
            if (z > 0.0) return;
            break;
        case Stretching::vertical:
            zf = std::min(z, 0.0);
            break;
        case Stretching::wheeler:
            zf = s.depth > 0.0 ? s.depth * (z - eta) / (s.depth + eta) : z - eta;
            break;
    }
    field(s, x, zf, v, a, *pressure);
}

}  // extern "C"
