// External systems in the time integration: effective matrices, residual, condensed solve,
// predictor, increment; their output values, sensors and controller actions.
#include "extsys/esys.hpp"

#include <cstdio>
#include <cstring>
#include <utility>

#include "body/newmark.hpp"
#include "core/finite.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "numlib/blas.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"
#include "numlib/small_kernels.hpp"

namespace ardvane::extsys {

namespace {
EsysState g_state;
// The channel of the esys sensors, reused so that an output step does not allocate.
core::channel_type g_channel;

constexpr int ONE = 1;
constexpr double MINUS_ONE = -1.0, PLUS_ONE = 1.0, ZERO = 0.0;
}  // namespace

EsysState& esys_state() { return g_state; }
void reset_esys_state() { g_state = EsysState{}; }

void ESYS_NOT_FINITE(const esys_type& sys, const std::string& procedure, const char* quantity,
                     const double* values, int rows, int cols, double time) {
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const std::size_t k = core::first_non_finite(values, count);
    if (k == count) return;
    const double value = values[k];
    const int row = rows > 0 ? static_cast<int>(k % static_cast<std::size_t>(rows)) + 1 : 0;
    const std::string entry = cols > 1 ? core::cat("row ", row, ", column ", k / static_cast<std::size_t>(rows) + 1)
                                       : core::cat("entry ", row);
    auto trimmed = [](const std::string& t) { return t.substr(0, t.find_last_not_of(' ') + 1); };
    throw StopRun{1, core::cat("*** ERROR *** External system '", trimmed(sys.NAME), "' (library ",
                               trimmed(sys.DLL_NAME), "): its procedure ", trimmed(procedure),
                               " returned a non-finite value in the ", quantity, " (", entry, ": ", value,
                               ") at time ", time)};
}

// ---- Effective matrices -------------------------------------------------------------------

namespace {

// The library's matrices enter the step through the blocks of K + aM M + aC C that the solve
// factorises, and a NaN or an infinity in any of M, C or K leaves one there (NaN and infinity
// survive the weighting, zero weights included). So the blocks are tested where a solve
// reads them, once per update, and only the band of a band-factored interface block (every
// entry beyond it is zero): the dense matrices themselves are read once, to form the blocks.
// A block that fails names the first entry of M, C or K that is not finite; finite entries
// whose sum overflows are left to the solver's own tests.
void test_effective(const esys_type& sys, const double* block, std::size_t count) {
    if (core::sum_finite(block, count)) [[likely]]
        return;
    const int n = sys.NTOT;
    const std::size_t entries = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const std::pair<const MatX*, const char*> matrices[] = {
        {&sys.MEFF, "mass matrix"}, {&sys.CEFF, "damping matrix"}, {&sys.KEFF, "stiffness matrix"}};
    for (const auto& [m, quantity] : matrices)
        if (!core::all_finite(m->data(), entries))
            ESYS_NOT_FINITE(sys, sys.UPDATE_NAME, quantity, m->data(), n, n, sys.UPDATE_TIME);
}

}  // namespace

void ESYS_UPDATE(esys_type& sys, double time) {
    sys.FACTORISED = false;
    double t = time;
    sys.UPDATE_PROC(&sys.INSTANCE, &t, sys.QALL.data(), sys.QALLDOT.data(), sys.QALLDOT2.data(),
                    sys.MEFF.data(), sys.CEFF.data(), sys.KEFF.data());
    sys.UPDATE_TIME = time;
    sys.MATRICES_TESTED = false;
    const int nr = sys.NR, nq = sys.NQ;
    const double aM = sys.NEWMARK->acc_factor, aC = sys.NEWMARK->damp_factor;
    // Block (r0, c0, rows, cols) of K + aM M + aC C.
    auto keff = [&](int r0, int c0, int rows, int cols) {
        return sys.KEFF.block(r0, c0, rows, cols) + aM * sys.MEFF.block(r0, c0, rows, cols) +
               aC * sys.CEFF.block(r0, c0, rows, cols);
    };
    if (nr != 0) {
        sys.KEFFRR.topLeftCorner(nr, nr) = keff(0, 0, nr, nr);
        if (nq != 0) {
            sys.KEFFRQ.topLeftCorner(nr, nq) = keff(0, nr, nr, nq);
            sys.KEFFQR.topLeftCorner(nq, nr) = keff(nr, 0, nq, nr);
        }
    }
    if (!sys.FIRST_UPDATE || nq == 0) return;

    // The internal block is formed and factorised once, here, and kept for the run.
    sys.FIRST_UPDATE = false;
    sys.KEFFQQ.topLeftCorner(nq, nq) = keff(nr, nr, nq, nq);
    test_effective(sys, sys.KEFFQQ.data(), static_cast<std::size_t>(nq) * static_cast<std::size_t>(nq));
    const int b = sys.BANDWIDTH;
    if (sys.SYMSYS == 1 && b == 0) {
        numlib::NUMLIB_CHOLESKY_FACTOR(nq, sys.KEFFQQ.data(), nq, sys.FACKEFFQQ.data(), nq);
    } else if (sys.SYMSYS == 1) {
        // Upper band storage with b - 1 superdiagonals: (i, j) in row b + i - j of column j.
        sys.BFACKEFFQQ = MatX::Zero(b, nq);
        for (int j = 0; j < nq; ++j)
            for (int k = 1; k <= std::min(b, j + 1); ++k) sys.BFACKEFFQQ(b - k, j) = sys.KEFFQQ(j - k + 1, j);
        numlib::NUMLIB_BAND_CHOLESKY_FACTOR(nq, sys.BFACKEFFQQ.data(), b, b - 1, sys.BFACKEFFQQ.data(), b);
    } else {
        numlib::NUMLIB_LU_FACTOR(nq, sys.KEFFQQ.data(), nq, sys.FACKEFFQQ.data(), nq, sys.IPVT.data());
    }
    // This factor serves every solve of the run: a broken one must not be used.
    const int info = numlib::numlib_status();
    if (info != 0)
        throw StopRun{1, core::cat("*** ERROR *** The internal effective matrix of external system '",
                                   sys.NAME, "' cannot be factorised (",
                                   sys.SYMSYS == 1 ? "not positive definite" : "singular",
                                   ", LAPACK info ", info, ")")};
}

// ---- Residual and condensed solve -----------------------------------------------------------

void ESYS_RESIDUAL(esys_type& sys) {
    sys.QRES = sys.GRES;
    sys.RESIDUAL_PROC(&sys.INSTANCE, sys.QALL.data(), sys.QALLDOT.data(), sys.QALLDOT2.data(),
                      sys.QRES.data());
    // The constraint forces it started from are the host's: only a residual from finite ones is
    // the library's.
    const auto n = static_cast<std::size_t>(sys.QRES.size());
    if (!core::sum_finite(sys.QRES.data(), n) && core::all_finite(sys.GRES.data(), n)) [[unlikely]]
        ESYS_NOT_FINITE(sys, sys.RESIDUAL_NAME, "residual", sys.QRES.data(), static_cast<int>(n), 1,
                        core::global_vars().GLOBAL_TIME);
}

namespace {

// target := KEFFQQ^-1 rhs with the factor of the first update.
void q_solve(const esys_type& sys, const double* rhs, double* target) {
    const int nq = sys.NQ, b = sys.BANDWIDTH;
    if (sys.SYMSYS != 1)
        numlib::NUMLIB_LU_SOLVE(nq, sys.FACKEFFQQ.data(), nq, sys.IPVT.data(), rhs, 1, target);
    else if (b == 0)
        numlib::NUMLIB_CHOLESKY_SOLVE(nq, sys.FACKEFFQQ.data(), nq, rhs, target);
    else
        numlib::NUMLIB_BAND_CHOLESKY_SOLVE(nq, sys.BFACKEFFQQ.data(), b, b - 1, rhs, target);
}

// The Schur complement S = KEFFRR - KRQ KEFFQQ^-1 KEFFQR in WORKRR, factorised in place.
void condense(esys_type& sys) {
    const int nr = sys.NR, nq = sys.NQ;
    const bool sym = sys.SYMSYS == 1;
    const auto rr = static_cast<std::size_t>(nr) * static_cast<std::size_t>(nr);
    const auto rq = static_cast<std::size_t>(nr) * static_cast<std::size_t>(nq);
    test_effective(sys, sys.KEFFRR.data(), rr);
    test_effective(sys, sys.KEFFQR.data(), rq);
    if (!sym) test_effective(sys, sys.KEFFRQ.data(), rq);
    for (int k = 0; k < nr; ++k) q_solve(sys, sys.KEFFQR.col(k).data(), sys.WORKQR.col(k).data());
    // KRQ is KEFFRQ, or KEFFQR^T for a symmetric system.
    dgemm_(sym ? "T" : "N", "N", &nr, &nr, &nq, &MINUS_ONE, sym ? sys.KEFFQR.data() : sys.KEFFRQ.data(),
           sym ? &nq : &nr, sys.WORKQR.data(), &nq, &ZERO, sys.WORKRR.data(), &nr, 1, 1);
    sys.WORKRR.topLeftCorner(nr, nr) += sys.KEFFRR.topLeftCorner(nr, nr);
    if (sym)
        numlib::NUMLIB_SYM_FACTOR(nr, sys.WORKRR.data(), nr, sys.WORKRR.data(), nr, sys.IPVTR.data());
    else
        numlib::NUMLIB_LU_FACTOR(nr, sys.WORKRR.data(), nr, sys.WORKRR.data(), nr, sys.IPVTR.data());
}

// LU of KEFFRR with partial pivoting, for a system without internal degrees of freedom. A
// chain of bars couples only neighbouring nodes, so its matrix is a band: factorised there the
// factors are those of the dense LU at the band's cost. A band wider than half the rows, and
// so any entry far from the diagonal, takes the dense LU.
void factor_interface(esys_type& sys) {
    const int nr = sys.NR;
    int kl = 0, ku = 0;
    numlib::band_widths(nr, sys.KEFFRR.data(), nr, kl, ku);
    const int ld = 2 * kl + ku + 1;
    sys.BAND_RR = 2 * ld <= nr;
    if (!sys.BAND_RR) {
        test_effective(sys, sys.KEFFRR.data(), static_cast<std::size_t>(nr) * static_cast<std::size_t>(nr));
        numlib::NUMLIB_LU_FACTOR(nr, sys.KEFFRR.data(), nr, sys.FACKEFFRR.data(), nr, sys.IPVTR.data());
        return;
    }
    sys.KL_RR = kl;
    sys.KU_RR = ku;
    if (sys.BFACKEFFRR.rows() != ld || sys.BFACKEFFRR.cols() != nr) sys.BFACKEFFRR.resize(ld, nr);
    numlib::band_lu_pack(nr, kl, ku, sys.KEFFRR.data(), nr, sys.BFACKEFFRR.data(), ld);
    // A NaN counts as an entry for the band: every one lies inside it.
    test_effective(sys, sys.BFACKEFFRR.data(), static_cast<std::size_t>(ld) * static_cast<std::size_t>(nr));
    numlib::NUMLIB_BAND_LU_FACTOR(nr, kl, ku, sys.BFACKEFFRR.data(), ld, sys.IPVTR.data());
}

}  // namespace

void ESYS_SOLVE(esys_type& sys, int ncol, const double* B, int ldb, double* X, int ldx) {
    const int nr = sys.NR, nq = sys.NQ;
    const bool sym = sys.SYMSYS == 1;
    auto bcol = [&](int k) { return B + static_cast<std::ptrdiff_t>(k) * ldb; };
    auto xcol = [&](int k) { return X + static_cast<std::ptrdiff_t>(k) * ldx; };

    if (nr == 0) {  // every degree of freedom internal
        for (int k = 0; k < ncol; ++k) q_solve(sys, bcol(k), xcol(k));
        return;
    }
    if (nq == 0 && sym) {  // a fresh LU of KEFFRR for each column; singular: x = b
        if (!sys.MATRICES_TESTED) {
            sys.MATRICES_TESTED = true;
            test_effective(sys, sys.KEFFRR.data(), static_cast<std::size_t>(nr) * static_cast<std::size_t>(nr));
        }
        for (int k = 0; k < ncol; ++k) numlib::NUMLIB_SOLVE_IPATH(nr, sys.KEFFRR.data(), nr, bcol(k), 1, xcol(k));
        return;
    }
    if (nq == 0) {  // nothing to condense
        // Factorised once per update: the solves of one Newton pass (constraint columns,
        // residual, increment) share the factor.
        if (!sys.FACTORISED) {
            sys.FACTORISED = true;
            factor_interface(sys);
        }
        if (sys.BAND_RR) {
            for (int k = 0; k < ncol; ++k)
                if (xcol(k) != bcol(k)) std::memcpy(xcol(k), bcol(k), sizeof(double) * static_cast<std::size_t>(nr));
            const int ld = static_cast<int>(sys.BFACKEFFRR.rows());
            numlib::band_lu_solve_many(nr, sys.KL_RR, sys.KU_RR, sys.BFACKEFFRR.data(), ld, sys.IPVTR.data(), ncol,
                                       X, ldx);
        } else {
            for (int k = 0; k < ncol; ++k)
                numlib::NUMLIB_LU_SOLVE(nr, sys.FACKEFFRR.data(), nr, sys.IPVTR.data(), bcol(k), 1, xcol(k));
        }
        return;
    }

    // Static condensation of the internal degrees of freedom.
    if (ncol > sys.NRHS) {
        sys.NRHS = ncol;
        sys.WORKRN = MatX::Zero(nr, ncol);
        sys.WORKQN = MatX::Zero(nq, ncol);
    }
    if (!sys.FACTORISED) {
        sys.FACTORISED = true;
        condense(sys);
    }
    for (int k = 0; k < ncol; ++k) {
        const double* bR = bcol(k);
        const double* bQ = bR + nr;
        double* xR = xcol(k);
        double* xQ = xR + nr;
        double* wR = sys.WORKRN.col(k).data();
        double* wQ = sys.WORKQN.col(k).data();
        // x_R = S^-1 (b_R - KRQ KEFFQQ^-1 b_Q)
        std::memcpy(wR, bR, sizeof(double) * static_cast<std::size_t>(nr));
        q_solve(sys, bQ, wQ);
        if (sym)
            dgemv_("T", &nq, &nr, &MINUS_ONE, sys.KEFFQR.data(), &nq, wQ, &ONE, &PLUS_ONE, wR, &ONE, 1);
        else
            dgemv_("N", &nr, &nq, &MINUS_ONE, sys.KEFFRQ.data(), &nr, wQ, &ONE, &PLUS_ONE, wR, &ONE, 1);
        if (sym)
            numlib::NUMLIB_SYM_SOLVE(nr, sys.WORKRR.data(), nr, sys.IPVTR.data(), wR, xR);
        else
            numlib::NUMLIB_LU_SOLVE(nr, sys.WORKRR.data(), nr, sys.IPVTR.data(), wR, 1, xR);
        // x_Q = KEFFQQ^-1 (b_Q - KEFFQR x_R)
        std::memcpy(wQ, bQ, sizeof(double) * static_cast<std::size_t>(nq));
        dgemv_("N", &nq, &nr, &MINUS_ONE, sys.KEFFQR.data(), &nq, xR, &ONE, &PLUS_ONE, wQ, &ONE, 1);
        q_solve(sys, wQ, xQ);
    }
}

// ---- Predictor, increment, added stiffness ------------------------------------------------

void ESYS_UPDATE_PREDICTOR(esys_type& sys) {
    const body::newmark_type& nm = *sys.NEWMARK;
    sys.PREDQ = sys.QALL + nm.deltat * sys.QALLDOT + nm.pred_pos_factor * sys.QALLDOT2;
    sys.PREDQDOT = sys.QALLDOT + nm.pred_vel_factor * sys.QALLDOT2;
}

void ESYS_INCREMENT(esys_type& sys, double relax) { sys.QALL += relax * sys.INC; }

void ESYS_ALLOCATE_ADDED_STIFFNESS(esys_type& sys) {
    if (sys.KADD_ALLOCATED) return;
    sys.KADD = MatX::Zero(sys.NTOT, sys.NTOT);
    sys.KADD_ALLOCATED = true;
}

// ---- Output values and sensors ------------------------------------------------------------

void ESYS_OUTPUT(esys_type& sys) {
    if (!sys.OUTPUT_PROC || sys.NOUT == 0) return;
    double t = core::global_vars().GLOBAL_TIME;
    sys.OUTPUT_PROC(&sys.INSTANCE, &t, sys.OUTPUT.data());
    if (!core::all_finite(sys.OUTPUT.data(), static_cast<std::size_t>(sys.NOUT))) [[unlikely]]
        ESYS_NOT_FINITE(sys, sys.OUTPUT_NAME, "output values", sys.OUTPUT.data(), sys.NOUT, 1,
                        core::global_vars().GLOBAL_TIME);
}

void ESYS_OUTPUT_DEF(const core::words_type& words, core::masterfile_type& mf, core::output_type& output) {
    const esys_type* sys = ESYS_GETBYNAME(words.word[2]);
    if (!sys) {
        core::msg("*** ERROR ***  in command line ", mf.line_number, " Masterfile name: ", mf.filename);
        core::message("*** ERROR *** ESYS does not exist :: Output sensor neglected");
        return;
    }
    if (sys->NOUT < 1) return;
    const int first = output.NSENSOR();
    core::INC_OUTPUT_SENSOR(output, sys->NOUT);
    for (int k = 1; k <= sys->NOUT; ++k) {
        core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(first + k - 1)];
        s.WORDS[1] = core::sensor_word(words, 1);
        s.PARAMS[1] = sys->NUMBER;
        s.PARAMS[2] = k;
    }
}

void ESYS_OUTPUT_CALC(core::output_mode mode, core::output_type& output, bool /*first_iteration*/) {
    auto& systems = esys_state().ESYSS;
    core::channel_type& ch = g_channel;
    for (int i = 1; i <= output.NSENSOR(); ++i) {
        const core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(i - 1)];
        if (s.WORDS[1] != "esys" || s.ONLY_EXCL) continue;
        const int e = static_cast<int>(s.PARAMS[1]), k = static_cast<int>(s.PARAMS[2]);
        if (e < 1 || e > static_cast<int>(systems.size())) continue;
        const esys_type& sys = systems[static_cast<std::size_t>(e - 1)];
        if (k < 1 || k > sys.NOUT) continue;
        char number[16];
        std::snprintf(number, sizeof number, "%12d", k);
        ch.DESCRIPTION.assign("ESYS ");
        ch.DESCRIPTION.append(sys.NAME);
        ch.DESCRIPTION.append(" SENSOR ");
        ch.DESCRIPTION.append(number);
        ch.NAME.assign(ch.DESCRIPTION, 0, std::min<std::size_t>(ch.DESCRIPTION.size(), core::CHANNEL_NAME_LEN));
        ch.UNIT.assign("N/A");
        ch.VALUE = sys.OUTPUT(k - 1);
        core::PUT_OUTPUT(i, ch, mode, output);
    }
}

// ---- Controller actions -------------------------------------------------------------------

void ESYS_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf,
                       core::action_list_type& actions) {
    core::INC_ACTION_SENSOR(actions, 1);
    core::action_type& a = actions.SENSOR.back();
    a.WORDS[1] = words.word[1];
    if (words.word[2] == "control") {
        a.WORDS[2] = core::sensor_word(words, 2);
        a.WORDS[3] = core::sensor_word(words, 3);
        return;
    }
    core::msg("*** ERROR ***  in command line ", mf.line_number, " Masterfile name: ", mf.filename);
    core::message("Action sensor neglected");
    core::DECR_ACTION_SENSOR(actions, 1);
}

void ESYS_ACTION_CALC(int k, core::action_list_type& actions, const double* values, int count) {
    if (k < 1 || k > actions.count()) return;
    const core::action_type& a = actions.SENSOR[static_cast<std::size_t>(k - 1)];
    if (a.WORDS[2] != "control") return;
    esys_type* sys = ESYS_GETBYNAME(a.WORDS[3]);
    if (!sys) {
        std::string name = a.WORDS[3];
        name.resize(256, ' ');
        core::msg("*** ERROR *** In extsys actions, ", name, " not found - error");
        return;
    }
    if (!sys->INPUT_PROC) return;
    double t = core::global_vars().GLOBAL_TIME;
    int32_t n = count;
    sys->INPUT_PROC(&sys->INSTANCE, &t, &n, const_cast<double*>(values));
}

}  // namespace ardvane::extsys
