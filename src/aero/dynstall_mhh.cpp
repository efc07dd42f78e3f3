#include "aero/dynstall_mhh.hpp"

#include <algorithm>
#include <cmath>

#include "aero/aero_tools.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"

namespace ardvane::aero {

namespace {

// ln(1e-4): a lag whose exponent lies below it has decayed within the step.
constexpr double kLnCutoff = -9.210340371976182;
// Searches of the linear range stop here however the polar looks: the range then shrinks by
// a factor (49/50)^k towards the zero-lift angle, far below any meaningful angle.
constexpr int kMaxRangeSteps = 2000;

double static_cl(const profile_table_type& P, double a) {
    return INTPOLTABLE_R4(-core::global_vars().PI, P.DALFA, P.CL, a);
}
double static_cd(const profile_table_type& P, double a) {
    return INTPOLTABLE_R4(-core::global_vars().PI, P.DALFA, P.CD, a);
}
double line(const mhh_prep_type& F, double a) { return F.CL_SLOPE * (a - F.ALPHA0); }
bool inside(const mhh_prep_type& F, double a) { return F.ALPHA_LIN_LOW < a && a < F.ALPHA_LIN_HIGH; }

// Mean relative deviation of the static lift from the line of slope s through a0 at n points
// a0 + j d (j = first .. first + n - 1), signed.
double mean_deviation(const profile_table_type& P, double a0, double s, double start, double d, int n) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        const double a = start + j * d;
        const double l = s * (a - a0);
        sum += (static_cl(P, a) - l) / l;
    }
    return sum / n;
}

// Zero of FCN_FULLSEP beyond `from` in steps of `step` (signed, 1 degree), found on the
// straight line between the two samples around the sign change; `limit` (+-pi) when the
// sign does not change before it or a sample is exactly zero.
double full_separation(const mhh_prep_type& F, const profile_table_type& P, double from, double step, double limit) {
    double a = from + step, ap = a;
    double g1 = -1.0, g2 = -1.0;
    while (step > 0.0 ? a + step < limit : a + step > limit) {
        ap = a;
        a += step;
        g1 = FCN_FULLSEP(F, P, ap);
        g2 = FCN_FULLSEP(F, P, a);
        if (!(g1 * g2 > 0.0)) break;
    }
    if (g1 * g2 < 0.0) return (g1 * a - g2 * ap) / (g1 - g2);
    return limit;
}

}  // namespace

void DYNSTALL_MHH_INPUT(core::masterfile_type*& mf, dynstall_mhh_input_type& input) {
    std::string line_text;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line_text, w, reset, "dynstall_mhh");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") {
            core::message("MHH Beddoes dynamic stall commands read with succes");
            return;
        }
        double* real = key == "a1"                ? &input.A1
                       : key == "a2"              ? &input.A2
                       : key == "b1"              ? &input.B1
                       : key == "b2"              ? &input.B2
                       : key == "taupre"          ? &input.TAUPRE
                       : key == "taubly"          ? &input.TAUBLY
                       : key == "max_cl_attached" ? &input.MAX_CL_ATTACHED
                                                  : nullptr;
        int* integer = key == "update" ? &input.UPDATE : key == "only_potential_model" ? &input.ONLY_POTENTIAL_MODEL : nullptr;
        if (!real && !integer) {
            core::error_in_command_line(*mf);
            continue;
        }
        double value = 0.0;
        int status = 0;
        core::GET_PARAMETERS(w, 2, 1, &value, status);
        if (status == 0 && integer && !(std::fabs(value) < 2147483648.0)) status = 1;
        if (status != 0) {
            // The rest of the sub-block is passed over; its `end` must not end the aero block.
            core::error_in_command_line(*mf);
            core::skip_block(mf, "dynstall_mhh");
            return;
        }
        if (real) *real = value;
        else *integer = static_cast<int>(std::trunc(value));
    }
}

double CLLIN(const mhh_prep_type& F, const profile_table_type& P, double a) {
    return inside(F, a) ? line(F, a) : static_cl(P, a);
}

double FCN_FULLSEP(const mhh_prep_type& F, const profile_table_type& P, double a) {
    return CLLIN(F, P, a) - 0.25 * line(F, a);
}

double F_POINT(const mhh_prep_type& F, const profile_table_type& P, double a) {
    if (F.QUASI_STEADY || a < F.ALPHA_FS_NEG || a > F.ALPHA_FS_POS) return 0.0;
    const double N = CLLIN(F, P, a);
    const double eps = N < 0.0 ? -1e-15 : 1e-15;
    // Static and linear lift of opposite sign (partial separation near the zero-lift angle):
    // the ratio is taken as 0 rather than taking the root of a negative number.
    const double ratio = N / (line(F, a) + eps);
    const double q = ratio > 0.0 ? std::sqrt(ratio) : 0.0;
    return (2.0 * q - 1.0) * (2.0 * q - 1.0);
}

double CL_FULLSEP(const mhh_prep_type& F, const profile_table_type& P, double a) {
    const double L = line(F, a);
    if (inside(F, a)) return 0.5 * L;
    const double f = F_POINT(F, P, a);
    // Where the static lift meets the linear line outside the range, its value inside the range.
    if (std::abs(1.0 - f) < 1e-10) return 0.5 * L;
    return (CLLIN(F, P, a) - L * f) / (1.0 - f);
}

void mhh_prepare(const profile_table_type& P, mhh_prep_type& F, std::vector<float>& cl_fs, std::vector<float>& fsep,
                 bool flap_grid) {
    const auto& gv = core::global_vars();
    const double pi = gv.PI, deg = gv.DEG2RAD;
    F = mhh_prep_type{};
    const auto fill_tables = [&] {
        const int n = P.NALFA;
        cl_fs.assign(static_cast<std::size_t>(n), 0.0f);
        fsep.assign(static_cast<std::size_t>(n), 0.0f);
        for (int k = 1; k <= n; ++k) {
            const double a = flap_grid ? 2.0 * pi * (static_cast<double>(k - 1) / n - 0.5) : (k - 1) * P.DALFA - pi;
            cl_fs[k - 1] = static_cast<float>(CL_FULLSEP(F, P, a));
            fsep[k - 1] = static_cast<float>(F_POINT(F, P, a));
        }
    };
    const auto quasi_steady = [&] {
        F.QUASI_STEADY = true;
        F.ALPHA0 = 0.0;
        F.CD0 = static_cd(P, 0.0);
        F.CL_SLOPE = 0.0;
        F.ALPHA_FS_POS = pi;
        F.ALPHA_FS_NEG = -pi;
        F.ALPHA_LIN_LOW = F.ALPHA_LIN_HIGH = 0.0;
        fill_tables();
    };
    if (static_cl(P, -7.0 * deg) < 1e-15 && static_cl(P, 7.0 * deg) < 1e-15) return quasi_steady();

    bool at_first = false;
    const double a0 = zero_lift_estimate(P, at_first);

    // Upper end of the linear range: shrink from 20 degrees until the lift below it deviates
    // from the straight line through the zero-lift estimate by at most 1 % on average.
    double best_slope = 0.0, best = 0.0;
    double h = 20.0 * deg, d = (h - a0) / 50.0;
    for (int k = 0; k < kMaxRangeSteps; ++k) {
        const double s = static_cl(P, h) / (h - a0);
        if (s > best_slope) {
            best = h;
            best_slope = s;
        }
        if (mean_deviation(P, a0, s, a0 + d, d, 50) <= 0.01) break;
        h -= d;
        d = (h - a0) / 50.0;
    }
    F.ALPHA_LIN_HIGH = std::max(best, h);
    // Lower end likewise from -20 degrees (the best angle carries over from above).
    best_slope = 0.0;
    double l = -20.0 * deg;
    d = (a0 - l) / 50.0;
    for (int k = 0; k < kMaxRangeSteps; ++k) {
        const double s = static_cl(P, l) / (l - a0);
        if (s > best_slope) {
            best = l;
            best_slope = s;
        }
        if (mean_deviation(P, a0, s, l, d, 50) <= 0.01) break;
        l += d;
        d = (a0 - l) / 50.0;
    }
    F.ALPHA_LIN_LOW = std::min(best, l);

    // The straight line through the two ends.
    const double cl_lo = static_cl(P, F.ALPHA_LIN_LOW), cl_hi = static_cl(P, F.ALPHA_LIN_HIGH);
    // Equal lift at both ends leaves no slope to fit: the section is quasi-steady.
    if (!(std::abs(cl_lo - cl_hi) > 1e-15)) return quasi_steady();
    F.ALPHA0 = (cl_lo * F.ALPHA_LIN_HIGH - cl_hi * F.ALPHA_LIN_LOW) / (cl_lo - cl_hi);
    F.CL_SLOPE = (cl_lo - cl_hi) / (F.ALPHA_LIN_LOW - F.ALPHA_LIN_HIGH);
    F.CD0 = static_cd(P, F.ALPHA0);

    F.ALPHA_FS_POS = full_separation(F, P, F.ALPHA_LIN_HIGH, deg, pi);
    F.ALPHA_FS_NEG = full_separation(F, P, F.ALPHA_LIN_LOW, -deg, -pi);
    fill_tables();
}

void DYNSTALL_MHH_INIT(aero_section_type& sec) {
    auto state = std::make_unique<dynstall_mhh_state_type>();
    state->SEPCOEF = std::make_unique<profile_table_type>();
    profile_table_type& sep = *state->SEPCOEF;
    sep.CHORD = sec.PROFDATA->CHORD;
    sep.NALFA = sec.PROFDATA->NALFA;
    sep.DALFA = sec.PROFDATA->DALFA;
    mhh_prepare(*sec.PROFDATA, state->FIT, sep.CL, sep.CD, false);
    sec.DSMHH_SEC = std::move(state);
}

double mhh_decay(double dt, double T) {
    const double x = -dt / T;
    return x < kLnCutoff ? 0.0 : std::exp(x);
}

double continuous_angle(double alpha, double alpha_old, double alpha_cont_old) {
    const double two_pi = 2.0 * core::global_vars().PI;
    const double d = alpha - alpha_old;
    return alpha_cont_old + d - two_pi * std::round(d / two_pi);
}

double pitch_rate(const loadlink::seclink_type& link, const Vec3& rotor_omega) {
    return link.TSEC_T.row(2).dot(link.OMEGA - rotor_omega);
}

void DYNSTALL_MHH_CALC(aero_section_type& sec, const loadlink::seclink_type& link, bool newstep,
                       const dynstall_mhh_input_type& I, const Vec3& rotor_omega) {
    dynstall_mhh_state_type& S = *sec.DSMHH_SEC;
    const mhh_prep_type& F = S.FIT;
    const profile_table_type& P = *sec.PROFDATA;
    if (F.QUASI_STEADY) {
        INTERPOLATE_PROFCOEF(P, sec.ALFA, sec.CL, sec.CD, sec.CM);
        return;
    }
    if (newstep) {
        S.X1_OLD = S.X1;
        S.X2_OLD = S.X2;
        S.X3_OLD = S.X3;
        S.X4_OLD = S.X4;
        S.ALPHA_OLD = S.ALPHA;
        S.ALPHA_CONT_OLD = S.ALPHA_CONT;
        S.CL_P_OLD = S.CL_P;
        S.F_ST_OLD = S.F_ST;
    } else if (I.UPDATE != 1) {
        return;
    }
    const auto& gv = core::global_vars();
    const double pi = gv.PI, dt = gv.GLOBAL_DELTAT;
    S.ALPHA_CONT = continuous_angle(sec.ALFA, S.ALPHA_OLD, S.ALPHA_CONT_OLD);
    S.ALPHA = sec.ALFA;
    const double rate = pitch_rate(link, rotor_omega);
    const double V = std::max(sec.VREL, 0.009999999776482582);
    S.TU = std::max(static_cast<double>(P.CHORD) / (2.0 * V), 1e-4);

    // Attached flow: two indicial terms driven by the mean angle over the step.
    const double e1 = mhh_decay(dt, S.TU / I.B1), e2 = mhh_decay(dt, S.TU / I.B2);
    const double ep = mhh_decay(dt, I.TAUPRE * S.TU), ef = mhh_decay(dt, I.TAUBLY * S.TU);
    const double m = ((S.ALPHA_CONT_OLD - F.ALPHA0) + (S.ALPHA_CONT - F.ALPHA0)) / 2.0;
    S.X1 = e1 * S.X1_OLD + I.A1 * V * m * (1.0 - e1);
    S.X2 = e2 * S.X2_OLD + I.A2 * V * m * (1.0 - e2);
    S.ALPHA_E = (1.0 - I.A1 - I.A2) * (S.ALPHA_CONT - F.ALPHA0) + (S.X1 + S.X2) / V + F.ALPHA0;
    S.CL_P = F.CL_SLOPE * (S.ALPHA_E - F.ALPHA0) + pi * S.TU * rate;

    // Lagged potential lift -> equivalent angle -> static separation point, then its lag.
    S.X3 = ep * S.X3_OLD + (1.0 - ep) * (S.CL_P_OLD + S.CL_P) / 2.0;
    S.ALPHA_F = S.X3 / F.CL_SLOPE + F.ALPHA0;
    const std::vector<float>& cl_fs_table = S.SEPCOEF->CL;
    const std::vector<float>& f_table = S.SEPCOEF->CD;
    S.F_ST = INTPOLTABLE_R4(-pi, P.DALFA, f_table, MODULUS_R_REA(S.ALPHA_F, -pi, pi));
    S.X4 = ef * S.X4_OLD + (1.0 - ef) * (S.F_ST_OLD + S.F_ST) / 2.0;

    const double aE = MODULUS_R_REA(S.ALPHA_E, -pi, pi);
    double cl_s = 0.0, cd_s = 0.0, cm_s = 0.0;
    INTERPOLATE_PROFCOEF(P, aE, cl_s, cd_s, cm_s);
    const double cl_fs = INTPOLTABLE_R4(-pi, P.DALFA, cl_fs_table, aE);
    const double f_E = INTPOLTABLE_R4(-pi, P.DALFA, f_table, aE);
    const double noncirc = pi * S.TU * rate;
    if (I.ONLY_POTENTIAL_MODEL == 1) {
        sec.CL = cl_s + noncirc;
        sec.CD = sec.CL * (S.ALPHA_CONT - S.ALPHA_E) + cd_s;
        sec.CM = cm_s - noncirc / 2.0;
        return;
    }
    double cl_a = inside(F, aE) ? cl_s : F.CL_SLOPE * (aE - F.ALPHA0);
    cl_a = std::clamp(cl_a, -I.MAX_CL_ATTACHED, I.MAX_CL_ATTACHED);
    const double cl_c = cl_a * S.X4 + cl_fs * (1.0 - S.X4);
    sec.CL = cl_c + noncirc;
    const auto root = [](double f) { return std::sqrt(std::max(f, 0.0)); };
    sec.CD = cd_s + 0.25 * (cd_s - F.CD0) * ((S.X4 - f_E) + 2.0 * (root(f_E) - root(S.X4))) +
             cl_c * (S.ALPHA_CONT - S.ALPHA_E + S.TU * rate);
    sec.CM = cm_s - noncirc / 2.0;
}

}  // namespace ardvane::aero
