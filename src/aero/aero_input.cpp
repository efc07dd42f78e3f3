// The `aero` block: one aero input and one rotor per block, and the lookups by rotor name.
#include <array>
#include <cmath>
#include <stdexcept>

#include "aero/aero.hpp"
#include "aero/dynstall_ateflap.hpp"
#include "aero/dynstall_mhh.hpp"
#include "aero/dynstall_so.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"

namespace ardvane::aero {

namespace {

// The one store of aero inputs and rotors, shared by the block reader, the lookups and whoever
// calls aero_state().
AeroState g_state;

// A read value as a 32-bit integer: truncated toward zero, or rounded half away from zero.
bool to_int(double v, bool round, int& out) {
    // For example -2.7 truncates to -2 and rounds to -3, and 2.5 rounds to 3.
    const double w = round ? std::round(v) : std::trunc(v);
    // Written as a negated comparison so that NaN is refused too, since comparing it gives false.
    // The bound keeps the cast below from overflowing.
    if (!(std::fabs(w) <= 2147483647.0)) return false;
    out = static_cast<int>(w);
    return true;
}

// Reads `count` integers from word `first` on; false (after the reader's messages) when a
// word is missing or not a number.
bool read_ints(const core::words_type& w, int first, int count, bool round, int* out) {
    std::array<double, core::MAX_WORDS> values{};
    // The buffer has a fixed size, so a larger count is refused before the reader writes into it.
    // `ae_sets` passes the blade count here.
    if (count > core::MAX_WORDS) return false;
    int status = 0;
    core::GET_PARAMETERS(w, first, count, values.data(), status);
    if (status != 0) return false;
    // Numbers ahead of the one that fails are already stored, so `out` must not be used after a
    // false result.
    for (int i = 0; i < count; ++i)
        if (!to_int(values[i], round, out[i])) return false;
    return true;
}

// The given-flags of the mandatory commands.
struct given_flags {
    bool nblades = false, ae_filename = false, pc_filename = false, induction = false,
         tiploss = false, aerocalc = false, distribution = false, ae_sets = false, hub_vec = false;
    // Commands without a flag, such as `name` or `dynstall_method`, may be left out of a block.
    // Links are counted apart, because their number depends on the blade count.
    bool all() const {
        return nblades && ae_filename && pc_filename && induction && tiploss && aerocalc &&
               distribution && ae_sets && hub_vec;
    }
};

// Serves both `aerosections` and `aero_distribution`: `aerosections 50` stores the same as
// `aero_distribution default 50`. Whichever comes first is kept, and a later one only gives
// messages.
bool set_distribution(aero_input_type& in, given_flags& given, const std::string& type, int number) {
    if (given.distribution) {
        core::message("*** ERROR *** In aero, aero distribution type defined more than once");
        core::message("              First definition will be used");
        return true;
    }
    in.DISTRIBUTION = distribution_type{type, number};
    given.distribution = true;
    return true;
}

}  // namespace

AeroState& aero_state() { return g_state; }
// Destroys the old inputs and rotors, so pointers from GET_ROTOR or GET_AEINP must not be used
// afterwards. The induction hooks are held elsewhere and stay registered.
void reset_aero_state() { g_state = AeroState{}; }

InductionHooks& induction_hooks() {
    // Created at the first call, so registration does not depend on the order in which static
    // objects of different files are initialised.
    static InductionHooks hooks;
    return hooks;
}

void NEW_AEINP(std::unique_ptr<aeinps_type>& container) {
    if (!container) container = std::make_unique<aeinps_type>();
    container->AEINP.emplace_back();
}

void NEW_ROTOR(std::unique_ptr<rotors_type>& container) {
    if (!container) container = std::make_unique<rotors_type>();
    container->ROTOR.emplace_back();
}

// The pointer leads into the shared state and stays good while further rotors are appended. A
// rotor whose block has no `name` command keeps an empty name.
aero_rotor_type* GET_ROTOR(const std::string& name) {
    if (g_state.ROTORS_GL)
        for (auto& r : g_state.ROTORS_GL->ROTOR)
            if (r.NAME == name) return &r;
    core::msg("*** ERROR *** Aero rotor ", name, " not found");
    return nullptr;
}

aero_input_type* GET_AEINP(const std::string& name) {
    if (g_state.AEINPS_GL)
        for (auto& a : g_state.AEINPS_GL->AEINP)
            if (a.NAME == name) return &a;
    core::msg("*** ERROR *** Aero rotor ", name, " not found");
    return nullptr;
}

// AEROINPUT appends its entry at once, so the result is 0 from the start of a new block until its
// `nblades` has been read.
int latest_nblades() {
    if (!g_state.AEINPS_GL || g_state.AEINPS_GL->AEINP.empty()) return 0;
    return g_state.AEINPS_GL->AEINP.back().NBLADES;
}

// Takes commands one at a time until `end`. Their order is free, except that `nblades` must come
// before `ae_sets` and `link`, which fill the per-blade records it creates. An unreadable number
// abandons the rest of the block, while an unknown command only gives a message and reading goes
// on. Either way the input and rotor appended at the start remain in the shared state.
void AEROINPUT(core::masterfile_type*& mf) {
    // Both are appended together and before any command is read, which keeps the indices of inputs
    // and rotors in step even when the block is given up.
    NEW_AEINP(g_state.AEINPS_GL);
    NEW_ROTOR(g_state.ROTORS_GL);
    aero_input_type& in = g_state.AEINPS_GL->AEINP.back();
    aero_rotor_type& rotor = g_state.ROTORS_GL->ROTOR.back();
    given_flags given;
    int links = 0;

    std::string line;
    core::words_type w;
    int reset = 0;
    // A command whose numbers cannot be read: the rest of the block is passed over.
    const auto give_up = [&] {
        core::error_in_command_line(*mf);
        core::skip_block(mf, "aero");
        // The early return bypasses the copy after the loop, so the rotor gets its blade count
        // here.
        rotor.NBLADES = in.NBLADES;
    };
    for (;;) {
        core::read_command(mf, line, w, reset, "aero");
        const std::string& key = w.word[1];
        int v[core::MAX_WORDS] = {};
        if (key.empty()) {
            continue;
        } else if (key == "end") {
            break;
        } else if (key == "name") {
            in.NAME = w.word[2];
            rotor.NAME = w.word[2];
        } else if (key == "nblades") {
            // A negative count is refused because it would turn into a huge size in the assign
            // below. Zero is accepted here, but the check after the loop then reports the block as
            // incomplete.
            if (!read_ints(w, 2, 1, false, v) || v[0] < 0) return give_up();
            core::check_input_count(v[0], sizeof(aero_blade_type), "nblades");
            in.NBLADES = v[0];
            // Replaces all blade records, so a repeated `nblades` discards the ae sets and links
            // read before it.
            in.BLADE_INPUT.assign(static_cast<std::size_t>(v[0]), blade_input_type{});
            given.nblades = true;
        } else if (key == "external_bladedata_dll") {
            in.EXTDLL = std::make_shared<ext_data_library_type>();
            // The file name is the fourth word of this command, while `ae_filename` and
            // `pc_filename` take the second.
            in.EXTDLL->FILENAME = w.word[4];
        } else if (key == "ae_filename") {
            in.AE_FILENAME = w.word[2];
            given.ae_filename = true;
        } else if (key == "pc_filename") {
            in.PC_FILENAME = w.word[2];
            given.pc_filename = true;
        } else if (key == "induction_method") {
            if (!read_ints(w, 2, 1, false, v)) return give_up();
            in.INDUCTION_METHOD = v[0];
            given.induction = true;
        } else if (key == "tiploss_method") {
            if (!read_ints(w, 2, 1, false, v)) return give_up();
            in.TIPLOSS_METHOD = v[0];
            given.tiploss = true;
        } else if (key == "aerocalc_method") {
            if (!read_ints(w, 2, 1, false, v)) return give_up();
            in.AEROCALC_METHOD = v[0];
            given.aerocalc = true;
        } else if (key == "output_profile_coef_filename") {
            in.OUTPUT_PROF_COEF_FILENAME = w.word[2];
        } else if (key == "aerosections") {
            // Distribution numbers are rounded where the block's other integers are truncated:
            // 49.6 gives 50 here, while `nblades 2.9` gives 2.
            if (!read_ints(w, 2, 1, true, v)) return give_up();
            set_distribution(in, given, "default", v[0]);
        } else if (key == "aero_distribution") {
            const std::string& type = w.word[2];
            if (type != "default" && type != "ae_file") {
                core::error_in_command_line(*mf);
                core::msg("*** ERROR *** In aero, aero distribution type ", type,
                          " not known (default or ae_file)");
                // Only this line is dropped. The distribution stays undefined unless another
                // command sets it.
                continue;
            }
            if (!read_ints(w, 3, 1, true, v)) return give_up();
            set_distribution(in, given, type, v[0]);
        } else if (key == "ae_sets") {
            // The blade count tells how many numbers to read from the line.
            if (!given.nblades) {
                core::message("*** ERROR *** In aero, ae_sets called before nblades is defined - error");
                continue;
            }
            if (!read_ints(w, 2, in.NBLADES, false, v)) return give_up();
            // Numbers go to the blades in order: with three blades, `ae_sets 1 1 2` gives blade 3
            // set 2.
            for (int b = 0; b < in.NBLADES; ++b) in.BLADE_INPUT[b].AE_SET = v[b];
            given.ae_sets = true;
        } else if (key == "dynstall_method") {
            if (!read_ints(w, 2, 1, false, v)) return give_up();
            in.DYNSTALL_METHOD = v[0];
        } else if (key == "3d_correct_method") {
            if (!read_ints(w, 2, 1, false, v)) return give_up();
            in.PC_3DCORRECT_METHOD = v[0];
        } else if (key == "link") {
            if (!read_ints(w, 2, 1, false, v)) return give_up();
            ++links;
            const int b = v[0];
            // Blade numbers start at 1 and index BLADE_INPUT below, so without an earlier
            // `nblades` every number is refused.
            if (b > in.NBLADES || b < 1) {
                core::msg("*** ERROR *** In aero, link blade number ", b, " larger than nblades - error");
            } else if (w.word[3] == "mbdy_c2_def") {
                in.BLADE_INPUT[b - 1].LINK_NAME = w.word[4];
                in.BLADE_INPUT[b - 1].CARRIER = w.word[4];
            } else if (w.word[3] == "blade_c2_def") {
                in.BLADE_INPUT[b - 1].LINK_NAME = "blade_c2_def";
                // The command word counts as word 1, so `link 1 blade_c2_def blade1` has four
                // words and blade1 becomes the carrier.
                in.BLADE_INPUT[b - 1].CARRIER = w.word_count >= 4 ? w.word[4] : "blade_c2_def";
            } else {
                core::message("*** ERROR *** In aero, link command not understood - error");
            }
        } else if (key == "hub_vec") {
            in.HUB_MBDY_NAME = w.word[2];
            if (!read_ints(w, 3, 1, false, v)) return give_up();
            in.HUB_AXIS = v[0];
            if (w.word_count >= 4) {
                if (w.word[4] == "last") {
                    // Stored as 0, the same value as when the node is left out.
                    in.HUB_NODE = 0;
                } else {
                    if (!read_ints(w, 4, 1, false, v)) return give_up();
                    in.HUB_NODE = v[0];
                }
            }
            given.hub_vec = true;
        } else if (key == "begin") {
            const std::string& sub = w.word[2];
            if (sub == "bemwake_method" || sub == "nearwake_method" || sub == "vawtwake_method") {
                const InductionHooks& ih = induction_hooks();
                const induction_reader_fn read = sub == "bemwake_method"    ? ih.bem_input
                                                 : sub == "nearwake_method" ? ih.nearwake_input
                                                                            : ih.vawt_input;
                if (!read) throw std::logic_error("no reader of " + sub + " sub-blocks is registered");
                // The file pointer goes by reference, so this loop continues from wherever the
                // sub-block's reader leaves it.
                read(mf, in);
            } else if (sub == "dynstall_so") {
                // Created on the first such sub-block only; a second one is read into the same
                // record. Without the sub-block the pointer stays null.
                if (!in.DSSO_INPUT) in.DSSO_INPUT = std::make_shared<dynstall_so_input_type>();
                DYNSTALL_SO_INPUT(mf, *in.DSSO_INPUT);
            } else if (sub == "dynstall_mhh") {
                if (!in.DSMHH_INPUT) in.DSMHH_INPUT = std::make_shared<dynstall_mhh_input_type>();
                DYNSTALL_MHH_INPUT(mf, *in.DSMHH_INPUT);
            } else if (sub == "dynstall_ateflap") {
                core::message("Reading input data for ATEFlap model:");
                if (!in.DSATEFLAP_INPUT) in.DSATEFLAP_INPUT = std::make_shared<dynstall_ateflap_input_type>();
                DYNSTALL_ATEFLAP_INPUT(mf, *in.DSATEFLAP_INPUT);
            } else {
                core::error_in_command_line(*mf);
                // An unknown sub-block is passed over whole: its `end` must not end this block.
                if (!sub.empty()) core::skip_block(mf, sub);
            }
        } else {
            core::error_in_command_line(*mf);
        }
    }
    // Copied after the loop, so that the last `nblades` of the block counts.
    rotor.NBLADES = in.NBLADES;
    // Needs every mandatory command and one `link` line per blade: three blades with two links
    // give the error. The outcome is only a message, since the function returns nothing and the
    // entries stay, so a caller cannot tell from the call itself that a block was incomplete.
    if (given.all() && links != 0 && links == in.NBLADES) {
        core::message("Aerodynamic commands read with succes");
    } else {
        core::message("*** ERROR *** Not all needed aerodynamic commands present - error");
    }
}

}  // namespace ardvane::aero
