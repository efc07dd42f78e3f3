// The `wakes` sub-block of the wind block.
#include <algorithm>
#include <string>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "topology/input_util.hpp"
#include "wind/wake.hpp"
#include "wind/wind_reader.hpp"

namespace ardvane::wind {

namespace {

// Gives up the sub-block after a message: its remaining lines are passed over to its `end`,
// so that they are never read as commands of the wind block.
void give_up(core::masterfile_type*& mf) { core::skip_block(mf, "wakes"); }

}  // namespace

// Reads one command per line until `end` and stores the values in `wake`; WINDTURB_WAKE_INIT later
// turns them into tables and tracks. A count, position or parameter line whose numbers cannot be
// read gives up the whole block, and what was stored before it stays in `wake`.
void WINDTURB_WAKE_INPUT(wake_type& wake, core::masterfile_type*& mf) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool nsource_given = false;
    int source_lines = 0;
    double v[3] = {};

    // Reads `count` numbers from word 2 onward into the shared `v`, so each branch must copy its
    // values out before the next line is read.
    auto numbers = [&](int count) {
        int status = 0;
        core::GET_PARAMETERS(w, 2, count, v, status);
        return status == 0;
    };

    for (;;) {
        core::read_command(mf, line, w, reset, "wakes");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") break;
        if (key == "nsource") {
            if (nsource_given) {
                // A second count would drop the positions already read.
                topology::command_line_error(*mf);
                continue;
            }
            if (!numbers(1)) return give_up(mf);
            // The count is checked before it sizes the list, and a negative one becomes 0, which
            // makes the later set-up return early.
            core::check_input_count(v[0], sizeof(wake_source_type), "nsource");
            wake.WS.assign(static_cast<std::size_t>(std::max(core::round_int(v[0]), 0)), wake_source_type{});
            nsource_given = true;
        } else if (key == "source_pos") {
            if (!nsource_given) {
                core::message("*** ERROR ***  in wake input - nource not specified before source_pos");
                return give_up(mf);
            }
            if (!numbers(3)) return give_up(mf);
            // Positions fill the sources in line order. With nsource 2 the third source_pos raises
            // the counter to 3 and is refused before it can index past the list.
            if (++source_lines > wake.nsource()) {
                core::message("*** ERROR ***  in wake input - more source positions than nsource");
                return give_up(mf);
            }
            auto& pos = wake.WS[static_cast<std::size_t>(source_lines - 1)].source_pos;
            for (int k = 0; k < 3; ++k) pos[static_cast<std::size_t>(k)] = static_cast<float>(v[k]);
        } else if (key == "tint_meander") {
            if (!numbers(1)) return give_up(mf);
            // Left unset, WINDTURB_WAKE_INIT takes the wind's own turbulence intensity.
            wake.TINT = v[0];
        } else if (key == "op_data") {
            if (!numbers(2)) return give_up(mf);
            // The second value is given in degrees and kept in radians; both go to the upstream
            // rotor hook.
            wake.OP_DATA = std::array<double, 2>{v[0], v[1] * core::global_vars().DEG2RAD};
        } else if (key == "microturb_factors") {
            if (!numbers(2)) return give_up(mf);
            // Created only when absent, so the factors and the mann_microturb box can come in
            // either order without wiping each other.
            if (!wake.MICROTURB) wake.MICROTURB.emplace();
            wake.MICROTURB->factor_deficit = v[0];
            wake.MICROTURB->factor_shear = v[1];
        } else if (key == "ble_parameters") {
            if (!numbers(3)) return give_up(mf);
            wake.ble_k1 = v[0];
            wake.ble_k2 = v[1];
            // Only odd or even matters to the exchange: 1 deletes its files after use, 0 or 2
            // leaves them.
            wake.delete_exchange_files = core::round_int(v[2]);
        } else if (key == "write_ct_cq_file") {
            wake.CT_CQ_FILE = w.word[2];
        } else if (key == "write_final_deficits") {
            wake.FINAL_DEFICITS = w.word[2];
        } else if (key == "use_specific_deficit_file") {
            // With this name set, the acting sources share the user's table and the wake-deficit
            // library is not run.
            wake.USE_SPECIFIC_DEFICIT_FILE = w.word[2];
        } else if (key == "multiple_deficit_method") {
            // An unreadable method keeps the one before and the reading goes on.
            if (numbers(1)) {
                wake.multiple_deficit_method = core::round_int(v[0]);
            } else {
                topology::command_line_error(*mf);
            }
        } else if (key == "begin" && w.word[2] == "mann_meanderturb") {
            wake.TMID = std::make_shared<mann_input_type>();
            MANNINPUT(mf, *wake.TMID);
            if (wake.TMID->CTP && wake.TMID->CTP->hfc == 1) {
                core::message("*** WARNING *** Highfreq compensensation is active in wake meander turbulence");
            }
        } else if (key == "begin" && w.word[2] == "mann_microturb") {
            if (!wake.MICROTURB) wake.MICROTURB.emplace();
            wake.MICROTURB->TMID = std::make_shared<mann_input_type>();
            MANNINPUT(mf, *wake.MICROTURB->TMID);
        } else {
            // Unknown commands, and unknown sub-blocks passed over to their `end`.
            unknown_command(mf, w);
        }
    }
    // This only reports: a missing op_data does not stop the run here, but WINDTURB_WAKE_INIT
    // refuses it once there are sources. A block given up earlier never gets this far.
    core::message(nsource_given && source_lines > 0 && wake.OP_DATA
                      ? "Wake commands read with succes"
                      : "*** ERROR *** Not all needed Wake commands present - error");
}

}  // namespace ardvane::wind
