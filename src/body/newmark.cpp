/*
 * Reads the time integration settings into one shared record and turns them into the factors of
 * the stepping scheme. Reading leaves the derived factors untouched, so NEWMARK_INITIALISE has to
 * run after it, and again after a change of beta, gamma or deltat. Both steps publish the time
 * step as GLOBAL_DELTAT.
 */
#include "body/newmark.hpp"

#include <cmath>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"

namespace ardvane::body {

namespace {

[[noreturn]] void refuse(const char* what, double value, const core::masterfile_type& mf) {
    throw StopRun{1, core::cat("*** ERROR *** Newmark ", what, " must be positive, got ", value,
                               ". Line number: ", mf.line_number, " Masterfile name: ", mf.filename)};
}

}  // namespace

NewmarkState& newmark_state() {
    static NewmarkState state;
    return state;
}

void reset_newmark_state() { newmark_state() = NewmarkState{}; }

void NEWMARK_INPUT(core::masterfile_type*& mf) {
    NewmarkState& s = newmark_state();
    newmark_type& nm = s.NEWMARK;
    std::string line;
    core::words_type w;
    int reset = 0;
    bool read_whole_block = true;
    for (;;) {
        core::read_command(mf, line, w, reset, "newmark");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") break;
        if (key != "beta" && key != "gamma" && key != "deltat" && key != "bdynamic" && key != "symmetry") {
            core::msg("*** ERROR ***  in command line ", mf->line_number, " Masterfile name: ", mf->filename);
            continue;
        }
        double value = 0.0;
        int status = 0;
        core::GET_PARAMETERS(w, 2, 1, &value, status);
        if (status != 0) {
            // The value has been reported; the rest of the sub-block is passed over so that
            // its `end` does not close the enclosing block.
            core::skip_block(mf, "newmark");
            read_whole_block = false;
            break;
        }
        if (key == "beta") {
            // Written as a negated comparison so that NaN is refused as well as zero and negative
            // values.
            if (!(value > 0.0)) refuse("beta", value, *mf);
            nm.beta = value;
        } else if (key == "gamma") {
            nm.gamma = value;
        } else if (key == "deltat") {
            if (!(value > 0.0)) refuse("time step deltat", value, *mf);
            nm.deltat = value;
            core::global_vars().GLOBAL_DELTAT = value;
            s.deltat_given = true;
        } else if (key == "bdynamic") {
            nm.bdynamic = std::round(value);
        } else {  // symmetry
            // The bound keeps the rounded value within int range; larger values and NaN become 0,
            // which selects the general solver. 1.4 rounds to 1 (symmetric), 1.5 to 2 (general).
            nm.symmetry = std::fabs(value) < 2.0e9 ? static_cast<int>(std::lround(value)) : 0;
            nm.symmetric_solve = nm.symmetry == 1;
        }
    }
    // The flag lives in the shared state, so a deltat from an earlier block, or one read before a
    // bad value cut this block short, also counts.
    if (!s.deltat_given) {
        core::message("*** ERROR *** Not all needed Newmark input commands present - error");
        throw StopRun{1, ""};
    }
    if (read_whole_block) core::message("Newmark commands read with succes");
}

void NEWMARK_INITIALISE(newmark_type& nm) {
    const double beta = nm.beta;
    const double gamma = nm.gamma;
    const double dt = nm.deltat;
    // Checked again because `nm` may be a record that NEWMARK_INPUT never filled; both values are
    // divisors below.
    if (!(beta > 0.0) || !(dt > 0.0)) {
        throw StopRun{1, core::cat("*** ERROR *** Newmark parameters not valid: beta ", beta, " and deltat ", dt,
                                   " must both be positive")};
    }
    // With beta 0.27, gamma 0.51 and dt 0.02 the factors are about 9259.26, 0.0102, 0.0098,
    // 0.000092 and 94.44, in this order.
    nm.acc_factor = 1.0 / (beta * dt * dt);
    nm.vel_factor = gamma * dt;
    nm.pred_vel_factor = (1.0 - gamma) * dt;
    nm.pred_pos_factor = dt * dt * 0.5 * (1.0 - 2.0 * beta);
    nm.damp_factor = gamma / (beta * dt);
    core::global_vars().GLOBAL_DELTAT = dt;
}

}  // namespace ardvane::body
