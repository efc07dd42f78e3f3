#include "aero/dynstall_ateflap.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "aero/aero_tools.hpp"
#include "aero/dynstall_mhh.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "platform/files.hpp"
#include "platform/list_reader.hpp"

namespace ardvane::aero {

namespace {

constexpr double kMinSpeed = 0.009999999776482582;  // 0.01 in single precision

[[noreturn]] void flap_file_error(const std::string& filename, const std::string& what) {
    throw StopRun{1, core::cat("*** ERROR *** Flap data file ", filename, ": ", what)};
}

// Decay factor of a lag of time constant T (at least 1e-4 s) over dt; 0 once below 1e-4.
double lag_decay(double dt, double T) {
    const double x = -dt / std::max(T, 1e-4);
    if (x < -100.0) return 0.0;
    const double e = std::exp(x);
    return e < 1e-4 ? 0.0 : e;
}
// exp(x), 0 when x < -100.
double decay(double x) { return x < -100.0 ? 0.0 : std::exp(x); }
double root(double f) { return std::sqrt(std::max(f, 0.0)); }

// The three-term MHH-type model of a section outside every flap.
void CALC_MHHTIMESTEP(aero_section_type& sec, const loadlink::seclink_type& link, bool newstep,
                      const dynstall_ateflap_input_type& I, const Vec3& rotor_omega) {
    mhh_step_type& S = *sec.DSATEFLAP_SEC->MHH_STEP;
    const ateflap_prep_type& prep = *sec.DSATEFLAP_SEC->DSMHH_SEC;
    const mhh_prep_type& F = prep.FIT;
    const profile_table_type& P = *sec.PROFDATA;
    if (newstep) {
        S.X1_OLD = S.X1;
        S.X2_OLD = S.X2;
        S.X3_OLD = S.X3;
        S.X4_OLD = S.X4;
        S.X5_OLD = S.X5;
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
    const double c = P.CHORD;
    S.TU = std::max(std::abs(sec.VREL) < kMinSpeed ? c / 0.019999999552965164 : c / (2.0 * sec.VREL), 1e-4);

    const double m = (S.ALPHA_CONT_OLD + S.ALPHA_CONT) / 2.0;
    double* X[3] = {&S.X1, &S.X2, &S.X3};
    const double* X_OLD[3] = {&S.X1_OLD, &S.X2_OLD, &S.X3_OLD};
    double sum_a = 0.0, lagged = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double T = std::max(S.TU / I.BIS[i], 1e-4);
        const double e = lag_decay(dt, T);
        *X[i] = T * m * (1.0 - e) + e * *X_OLD[i];
        sum_a += I.AIS[i];
        lagged += I.AIS[i] * I.BIS[i] * *X[i] / S.TU;
    }
    S.ALPHA_E = (1.0 - sum_a) * S.ALPHA_CONT + lagged;
    S.CL_P = F.CL_SLOPE * (S.ALPHA_E - F.ALPHA0) + pi * S.TU * rate;

    const double ep = lag_decay(dt, I.TAUPRE * S.TU), ef = lag_decay(dt, I.TAUBLY * S.TU);
    S.X4 = ep * S.X4_OLD + (1.0 - ep) * (S.CL_P_OLD + S.CL_P) / 2.0;
    S.ALPHA_F = S.X4 / F.CL_SLOPE + F.ALPHA0;
    S.F_ST = INTPOLTABLE_R4(-pi, P.DALFA, prep.FSEP, MODULUS_R_REA(S.ALPHA_F, -pi, pi));
    S.X5 = ef * S.X5_OLD + (1.0 - ef) * (S.F_ST_OLD + S.F_ST) / 2.0;

    const double aE = MODULUS_R_REA(S.ALPHA_E, -pi, pi);
    double cl_s = 0.0, cd_s = 0.0, cm_s = 0.0;
    INTERPOLATE_PROFCOEF(P, aE, cl_s, cd_s, cm_s);
    const double noncirc = pi * S.TU * rate;
    sec.CM = cm_s - noncirc / 2.0;
    if (I.ONLY_POTENTIAL_MODEL == 1) {
        sec.CL = F.CL_SLOPE * (aE - F.ALPHA0) + noncirc;
        sec.CD = (S.ALPHA_CONT - S.ALPHA_E) * sec.CL + cd_s;
        return;
    }
    const double cl_fs = INTPOLTABLE_R4(-pi, P.DALFA, prep.CL_FS, aE);
    const double f_E = INTPOLTABLE_R4(-pi, P.DALFA, prep.FSEP, aE);
    const bool inside = F.ALPHA_LIN_LOW < aE && aE < F.ALPHA_LIN_HIGH;
    const double cl_a = inside ? cl_s : F.CL_SLOPE * (aE - F.ALPHA0);
    const double cl_c = cl_a * S.X5 + cl_fs * (1.0 - S.X5);
    sec.CL = cl_c + noncirc;
    sec.CD = cd_s + (S.ALPHA_CONT - S.ALPHA_E) * sec.CL + 0.25 * (cd_s - F.CD0) * ((S.X5 - f_E) + 2.0 * (root(f_E) - root(S.X5)));
}

// The flap model of a section inside flap section F.
void CALC_ATEFLAPTIMESTEP(aero_section_type& sec, const loadlink::seclink_type& link, bool newstep,
                          const dynstall_ateflap_input_type& I, const flap_section_type& F,
                          const Vec3& rotor_omega) {
    flap_step_type& W = *sec.DSATEFLAP_SEC->DYNVARSTEP;
    if (newstep) {
        W.X1_OLD = W.X1;
        W.X2_OLD = W.X2;
        W.X3_OLD = W.X3;
        W.Y1_OLD = W.Y1;
        W.Y2_OLD = W.Y2;
        W.Y3_OLD = W.Y3;
        W.Z1_OLD = W.Z1;
        W.Z2_OLD = W.Z2;
        W.Z3_OLD = W.Z3;
        W.ALPHA_OLD = W.ALPHA;
        W.ALPHA_CONT_OLD = W.ALPHA_CONT;
        W.BETA_OLD = W.BETA;
    } else if (I.UPDATE != 1) {
        return;
    }
    const auto& gv = core::global_vars();
    const double pi = gv.PI, dt = gv.GLOBAL_DELTAT;
    const double beta = sec.DSATEFLAP_SEC->BETA;
    const double b = static_cast<double>(sec.PROFDATA->CHORD / 2.0f);
    W.ALPHA_CONT = continuous_angle(sec.ALFA, W.ALPHA_OLD, W.ALPHA_CONT_OLD);
    W.ALPHA = W.ALPHA_CONT;
    W.BETA = beta;
    const double rate = pitch_rate(link, rotor_omega);
    // Without a time step there is no flap rate.
    const double beta_rate = dt > 0.0 ? (beta - W.BETA_OLD) / dt : 0.0;
    const double Ve = std::abs(sec.VREL) >= kMinSpeed ? sec.VREL : kMinSpeed;
    const double Tu = b / Ve;
    const double beta_q = beta - I.HYSTAR * b / (F.DCLDBETA * Ve) * beta_rate;

    const double r = dt / Tu;
    const double ep = decay(-r / I.TAUPRE), ef = decay(-r / I.TAUBLY);
    double* X[3] = {&W.X1, &W.X2, &W.X3};
    double* Y[3] = {&W.Y1, &W.Y2, &W.Y3};
    const double* X_OLD[3] = {&W.X1_OLD, &W.X2_OLD, &W.X3_OLD};
    const double* Y_OLD[3] = {&W.Y1_OLD, &W.Y2_OLD, &W.Y3_OLD};
    double sum_a = 0.0, x_sum = 0.0, y_sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double e = decay(-I.BIS[i] * r);
        *X[i] = I.AIS[i] * W.ALPHA_CONT * (1.0 - e) + e * *X_OLD[i];
        *Y[i] = I.AIS[i] * beta_q * (1.0 - e) + e * *Y_OLD[i];
        sum_a += I.AIS[i];
        x_sum += *X[i];
        y_sum += *Y[i];
    }
    const double aE = (1.0 - sum_a) * W.ALPHA_CONT + x_sum;
    const double bE = (1.0 - sum_a) * beta_q + y_sum;

    const flap_coefficients E = INTPOLTABLE_FLAP(F, aE, bE);
    const double cl_nc = Tu * (pi * rate + I.FDYDXLE * beta_rate / pi);
    const double cl_p = E.cl_at + cl_nc;
    const double cl_a0 = INTPOLTABLE_FLAP(F, aE, 0.0).cl_at;
    if (std::abs(aE) > pi) {
        const double L = F.DCLDAOA * (aE - F.ALPHA0);
        W.Z1 = ep * W.Z1_OLD + (1.0 - ep) * (F.DCLDBETA * bE + L + cl_nc);
        W.Z2 = ep * W.Z2_OLD + (1.0 - ep) * (L + pi * rate * Tu);
    } else {
        W.Z1 = ep * W.Z1_OLD + (1.0 - ep) * cl_p;
        W.Z2 = ep * W.Z2_OLD + (1.0 - ep) * (cl_a0 + pi * rate * Tu);
    }
    const double a_f = W.Z2 / F.DCLDAOA + F.ALPHA0;
    const double b_f = (W.Z1 - W.Z2) / F.DCLDBETA;
    const double f_s = INTPOLTABLE_FLAP(F, a_f, b_f).f;
    W.Z3 = ef * W.Z3_OLD + (1.0 - ef) * f_s;
    const double cl_c = E.cl_at * W.Z3 + E.cl_fs * (1.0 - W.Z3);
    const double cm_E = INTPOLTABLE_FLAP(F, aE, beta).cm;
    sec.CM = cm_E - (pi / 2.0) * rate * Tu +
             beta_rate * ((Tu / (2.0 * b)) * (I.HYSTAR * b / 2.0 + I.FYLESTAR * b / pi) -
                          (I.FDYDXLE / 2.0 + I.GDYDXLE) * Tu / (2.0 * pi));
    if (I.ONLY_POTENTIAL_MODEL == 1) {
        sec.CL = cl_p;
        sec.CD = E.cd + cl_p * (W.ALPHA_CONT - aE) + (beta_q - bE) * F.DCLDBETA * cl_p / F.DCLDAOA;
        return;
    }
    sec.CL = cl_c + cl_nc;
    sec.CD = E.cd + cl_c * (W.ALPHA_CONT - aE) + F.DCLDBETA * cl_c / F.DCLDAOA * (beta_q - bE) * W.Z3 +
             0.25 * (E.cd - F.CD0) * ((W.Z3 - f_s) + 2.0 * (root(f_s) - root(W.Z3)));
}

}  // namespace

void DYNSTALL_ATEFLAP_INPUT(core::masterfile_type*& mf, dynstall_ateflap_input_type& input) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool valid = false;
    // A command whose numbers cannot be read: the rest of the sub-block is passed over, so
    // that its `end` does not end the aero block.
    const auto give_up = [&] {
        core::error_in_command_line(*mf);
        core::skip_block(mf, "dynstall_ateflap");
    };
    for (;;) {
        core::read_command(mf, line, w, reset, "dynstall_ateflap");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") {
            if (!valid) {
                core::message("*** WARNING *** Dynstall_ATEFlap: Not all needed commands are present. There are NO flap "
                              "sections defined");
            } else {
                core::message("dynstall_ATEFlap input command block read with succes");
            }
            return;
        }
        double v[3] = {};
        int status = 0;
        if (key == "flap") {
            core::GET_PARAMETERS(w, 2, 2, v, status);
            if (status != 0) return give_up();
            if (++input.NFLAP > MAX_FLAPS) {
                core::msg("*** ERROR *** Overflow in Flap Definition. Flap sections cannot be more than ", MAX_FLAPS);
                input.NFLAP = MAX_FLAPS;
                core::skip_block(mf, "dynstall_ateflap");
                return;
            }
            const int k = input.NFLAP;
            flap_section_type& flap = input.FLAPS[static_cast<std::size_t>(k - 1)];
            flap.R_START = v[0];
            flap.R_END = v[1];
            READDSINPUT(w.word[4].substr(0, 100), flap);
            if (flap.R_START >= flap.R_END) {
                core::msg(" *** WARNING *** Flap section ", k, " will be skipped, r_start is NOT < r_end");
            } else {
                core::msg(" ... data loaded. Flap section number ", k);
                valid = true;
            }
        } else if (key == "ais" || key == "bis") {
            core::GET_PARAMETERS(w, 2, 3, v, status);
            if (status != 0) return give_up();
            std::array<double, 3>& target = key == "ais" ? input.AIS : input.BIS;
            std::copy(v, v + 3, target.begin());
        } else if (key == "hystar" || key == "fylestar" || key == "fdydxle" || key == "gdydxle" || key == "taupre" ||
                   key == "taubly") {
            core::GET_PARAMETERS(w, 2, 1, v, status);
            if (status != 0) return give_up();
            double& target = key == "hystar"     ? input.HYSTAR
                             : key == "fylestar" ? input.FYLESTAR
                             : key == "fdydxle"  ? input.FDYDXLE
                             : key == "gdydxle"  ? input.GDYDXLE
                             : key == "taupre"   ? input.TAUPRE
                                                 : input.TAUBLY;
            target = v[0];
        } else if (key == "update" || key == "only_potential_model") {
            core::GET_PARAMETERS(w, 2, 1, v, status);
            if (status != 0 || !(std::fabs(v[0]) < 2147483648.0)) return give_up();
            (key == "update" ? input.UPDATE : input.ONLY_POTENTIAL_MODEL) = static_cast<int>(std::trunc(v[0]));
        } else {
            core::error_in_command_line(*mf);
        }
    }
}

void READDSINPUT(const std::string& filename, flap_section_type& F) {
    std::string name = filename;
    name.erase(name.find_last_not_of(' ') + 1);
    core::message("     Reading dynamic stall flap data from file: " + name);
    std::ifstream in(platform::resolve_path(name));
    if (!in) flap_file_error(name, "the file cannot be opened");
    platform::list_reader r(in);
    std::string text;
    const auto skip = [&] {
        if (!r.read_line(text)) flap_file_error(name, "the file ends in its header");
    };
    const auto value = [&](double& v, const char* what) {
        if (r.read(v) != platform::list_status::ok)
            flap_file_error(name, core::cat("cannot read ", what, " (line ", r.line_number(), ")"));
    };
    skip();
    skip();
    value(F.ALPHA0, "the zero-lift angle");
    skip();
    value(F.DCLDAOA, "the lift slope of the angle of attack");
    skip();
    value(F.DCLDBETA, "the lift slope of the flap angle");
    skip();
    if (!r.read_line(text)) flap_file_error(name, "the file ends before the row count");
    int nrows = 0;
    platform::list_reader count(std::string_view(text).substr(0, 20));
    if (count.read(nrows) != platform::list_status::ok || nrows < 1)
        flap_file_error(name, "line 9 holds no row count of at least 1");
    if (std::abs(F.DCLDAOA) < 1e-15) {
        F.DCLDAOA = 1e-15;
        core::message("*** WARNING *** An airfoil section with flap has dCldAoa close to zero; quasi-steady dynamics "
                      "will be used for this section.");
    }
    if (std::abs(F.DCLDBETA) < 1e-15) {
        F.DCLDBETA = 1e-15;
        core::message("*** WARNING *** An airfoil section with flap has dCldBeta close to zero; quasi-steady "
                      "dynamics will be used for this section.");
    }
    F.NROWS = nrows;
    std::vector<double>* columns[8] = {&F.POLFL_AOA, &F.POLFL_BETA, &F.POLFL_CL, &F.POLFL_CL_AT,
                                       &F.POLFL_CL_FS, &F.POLFL_CD, &F.POLFL_CM, &F.POLFL_F};
    for (auto* c : columns) c->assign(static_cast<std::size_t>(nrows), 0.0);
    double row[8];
    for (int i = 0; i < nrows; ++i) {
        if (r.read_array(row, 8) != platform::list_status::ok)
            flap_file_error(name, core::cat("cannot read row ", i + 1, " of ", nrows, " (line ", r.line_number(), ")"));
        for (int c = 0; c < 8; ++c) (*columns[c])[static_cast<std::size_t>(i)] = row[c];
    }
    F.CD0 = INTPOLTABLE_FLAP(F, F.ALPHA0, 0.0).cd;
}

flap_coefficients INTPOLTABLE_FLAP(const flap_section_type& F, double alpha, double beta) {
    const auto& gv = core::global_vars();
    const double a = MODULUS_R_REA(alpha, -gv.PI, gv.PI) * 180.0 / gv.PI;
    // Truncation toward zero, held inside the range of an int (the row limits follow).
    const auto cut = [](double x) { return static_cast<long long>(std::trunc(std::clamp(x, -1e9, 1e9))); };
    // Flap angles beyond the table's -49 .. 50 deg are held at its edge: the rows next to a
    // block belong to the neighbouring angle of attack.
    const double bt = std::clamp(beta, -49.0, 50.0);
    const long long h0 = cut(a + 180.0), h = cut(a + 181.0), l0 = cut(bt + 50.0), l = cut(bt + 51.0);
    const auto row = [&](long long r) { return static_cast<std::size_t>(std::clamp<long long>(r, 1, F.NROWS) - 1); };
    const std::size_t r1 = row(100 * h0 + l0), r2 = row(100 * h0 + l), r3 = row(100 * h + l0), r4 = row(100 * h + l);
    const double wa = static_cast<double>(h) - (a + 180.0), wb = static_cast<double>(l) - (bt + 50.0);
    const auto mix = [&](const std::vector<double>& Y) {
        return (Y[r1] * wb + Y[r2] * (1.0 - wb)) * wa + (Y[r3] * wb + Y[r4] * (1.0 - wb)) * (1.0 - wa);
    };
    return {mix(F.POLFL_CL), mix(F.POLFL_CL_AT), mix(F.POLFL_CL_FS), mix(F.POLFL_CD), mix(F.POLFL_CM), mix(F.POLFL_F)};
}

void DYNSTALL_ATEFLAP_INIT(aero_section_type& sec, dynstall_ateflap_input_type& input, int b, int j) {
    auto state = std::make_unique<dynstall_ateflap_state_type>();
    state->DSMHH_SEC = std::make_unique<ateflap_prep_type>();
    ateflap_prep_type& prep = *state->DSMHH_SEC;
    mhh_prepare(*sec.PROFDATA, prep.FIT, prep.CL_FS, prep.FSEP, true);
    for (int k = 1; k <= input.NFLAP; ++k) {
        const flap_section_type& f = input.FLAPS[static_cast<std::size_t>(k - 1)];
        if (f.R_START <= sec.S && sec.S < f.R_END) state->FLAP = k;
    }
    state->BETA = 0.0;
    if (state->FLAP == 0) {
        state->MHH_STEP = std::make_unique<mhh_step_type>();
    } else {
        state->DYNVARSTEP = std::make_unique<flap_step_type>();
        const int k = state->FLAP;
        flap_section_type& f = input.FLAPS[static_cast<std::size_t>(k - 1)];
        if (++f.NSEC_FLAP > MAX_FLAP_SECTIONS)
            throw StopRun{1, core::cat(" *** ERROR *** Overflow in Flap Definition. Too many aero_sections on a single "
                                       "flap section. Either divide flap into more sections, or use coarser "
                                       "aero-distribution. Flap Number ",
                                       k)};
        f.SEC_BLADE[static_cast<std::size_t>(f.NSEC_FLAP - 1)] = b;
        f.SEC_INDEX[static_cast<std::size_t>(f.NSEC_FLAP - 1)] = j;
        if (b == 1) core::msg("    .Flap no. ", k, " involves aerosec. at rR: ", sec.S);
    }
    sec.DSATEFLAP_SEC = std::move(state);
}

void DYNSTALL_ATEFLAP_CALC(aero_section_type& sec, const loadlink::seclink_type& link, bool newstep,
                           const dynstall_ateflap_input_type& I, const Vec3& rotor_omega) {
    const dynstall_ateflap_state_type& D = *sec.DSATEFLAP_SEC;
    if (D.FLAP == 0) {
        if (D.DSMHH_SEC->FIT.QUASI_STEADY) {
            INTERPOLATE_PROFCOEF(*sec.PROFDATA, sec.ALFA, sec.CL, sec.CD, sec.CM);
        } else {
            CALC_MHHTIMESTEP(sec, link, newstep, I, rotor_omega);
        }
        return;
    }
    const flap_section_type& F = I.FLAPS[static_cast<std::size_t>(D.FLAP - 1)];
    if (F.DCLDAOA * F.DCLDAOA <= 1e-15 || F.DCLDBETA * F.DCLDBETA <= 1e-15) {
        const flap_coefficients q = INTPOLTABLE_FLAP(F, sec.ALFA, D.BETA);
        sec.CL = q.cl;
        sec.CD = q.cd;
        sec.CM = q.cm;
        return;
    }
    CALC_ATEFLAPTIMESTEP(sec, link, newstep, I, F, rotor_omega);
}

void DYNSTALL_ATEFLAP_SETBETA(aero_rotor_type& rotor, int b, int k, const dynstall_ateflap_input_type& input,
                              double value) {
    if (k < 1 || k > MAX_FLAPS || b < 1 || b > static_cast<int>(rotor.BLADE.size())) return;
    const flap_section_type& f = input.FLAPS[static_cast<std::size_t>(k - 1)];
    aero_blade_type& blade = rotor.BLADE[static_cast<std::size_t>(b - 1)];
    const int n = std::min(f.NSEC_FLAP, MAX_FLAP_SECTIONS);
    for (int i = 0; i < n; ++i) {
        if (f.SEC_BLADE[static_cast<std::size_t>(i)] != b) continue;
        const int j = f.SEC_INDEX[static_cast<std::size_t>(i)];
        if (j < 1 || j > static_cast<int>(blade.SEC.size())) continue;
        aero_section_type& sec = blade.SEC[static_cast<std::size_t>(j - 1)];
        if (sec.DSATEFLAP_SEC) sec.DSATEFLAP_SEC->BETA = value;
    }
}

double DYNSTALL_ATEFLAP_GETBETA(const aero_rotor_type& rotor, int b, int k, const dynstall_ateflap_input_type& input) {
    if (k < 1 || k > MAX_FLAPS || b < 1 || b > static_cast<int>(rotor.BLADE.size())) return 0.0;
    const flap_section_type& f = input.FLAPS[static_cast<std::size_t>(k - 1)];
    const aero_blade_type& blade = rotor.BLADE[static_cast<std::size_t>(b - 1)];
    const int n = std::min(f.NSEC_FLAP, MAX_FLAP_SECTIONS);
    for (int i = 0; i < n; ++i) {
        if (f.SEC_BLADE[static_cast<std::size_t>(i)] != b) continue;
        const int j = f.SEC_INDEX[static_cast<std::size_t>(i)];
        if (j < 1 || j > static_cast<int>(blade.SEC.size())) continue;
        const aero_section_type& sec = blade.SEC[static_cast<std::size_t>(j - 1)];
        return sec.DSATEFLAP_SEC ? sec.DSATEFLAP_SEC->BETA : 0.0;
    }
    return 0.0;
}

}  // namespace ardvane::aero
