/*
 * Turns a controller's action lines into entries of an action list, and later carries them out
 * with the controller's output vector. Entry k belongs to output k, so an action that takes n
 * outputs holds n consecutive entries. Parsing leaves a numeric code in each entry it accepts, and
 * the call dispatches on that code alone. Flap and induction actions reach their target through
 * the shared aero state and touch the first rotor only.
 */
#include "aero/aero_actions.hpp"

#include <ostream>

#include "aero/aero.hpp"
#include "aero/dynstall_ateflap.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"

namespace ardvane::aero {

namespace {

// Codes of the actions, kept in the last parameter of the entry so that a controller call
// does no text work.
enum aero_action_code : int { AERO_NONE = 0, AERO_PRINTVAR = 1, AERO_IGNORE = 2, AERO_BETA = 3, AERO_BEM_GRID_A = 4 };
// Parameters 1 and 2 carry the numbers of the command, so the code must stay out of those slots.
constexpr int CODE_SLOT = core::SENSOR_WORDS;

void line_error(const core::masterfile_type& mf) {
    core::msg("*** ERROR ***  in command line ", mf.line_number, " Masterfile name: ", mf.filename);
}

// The output vector written list-directed after its title.
struct value_list {
    // Only a view: the controller's vector must live until the line is written.
    std::span<const double> values;
};
std::ostream& operator<<(std::ostream& os, const value_list& v) {
    for (double x : v.values) os << ' ' << x;
    return os;
}

}  // namespace

// The entry is appended before the action word is looked at, so each refusal has to settle what
// becomes of it.
void AERO_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf, core::action_list_type& actions) {
    core::INC_ACTION_SENSOR(actions, 1);
    const int e = actions.count();
    const auto entry = [&](int j) -> core::action_type& { return actions.SENSOR[static_cast<std::size_t>(j - 1)]; };
    entry(e).WORDS[1] = core::sensor_word(words, 1);
    const std::string& action = words.word[2];
    const auto neglect = [&] {
        line_error(mf);
        core::message("Action sensor neglected");
        // Takes back the entry appended above, so a refused line reserves no output and the next
        // line gets its number.
        core::DECR_ACTION_SENSOR(actions, 1);
    };
    if (action == "printvar") {
        entry(e).WORDS[2] = core::sensor_word(words, 2);
        entry(e).PARAMS[CODE_SLOT] = AERO_PRINTVAR;
    } else if (action == "ignore" || action == "bem_grid_a") {
        double v = 0.0;
        int status = 0;
        core::GET_PARAMETERS(words, 3, 1, &v, status);
        if (status != 0) {
            // The entry stays without an action word: one output consumed without effect.
            line_error(mf);
            return;
        }
        const int n = core::nint(v);
        // A count below 1 reserves no outputs: the line is refused like an unknown action.
        if (n < 1) return neglect();
        entry(e).PARAMS[1] = v;
        // One entry exists already, so n - 1 are added. With `ignore 3` as the first line, entries
        // 1 to 3 are filled and the next action line starts at output 4.
        core::INC_ACTION_SENSOR(actions, n - 1);
        for (int j = e; j <= e + n - 1; ++j) {
            entry(j).WORDS[2] = core::sensor_word(words, 2);
            entry(j).PARAMS[CODE_SLOT] = action == "ignore" ? AERO_IGNORE : AERO_BEM_GRID_A;
        }
    } else if (action == "beta") {
        double v[2] = {};
        int status = 0;
        core::GET_PARAMETERS(words, 3, 2, v, status);
        if (status != 0) {
            line_error(mf);
            return;
        }
        core::action_type& a = entry(e);
        a.PARAMS[1] = v[0];
        a.PARAMS[2] = v[1];
        a.WORDS[2] = core::sensor_word(words, 2);
        a.WORDS[3] = core::sensor_word(words, 3);
        a.WORDS[4] = core::sensor_word(words, 4);
        a.PARAMS[CODE_SLOT] = AERO_BETA;
    } else {
        neglect();
    }
}

void AERO_ACTION_CALL(int k, core::action_list_type& actions, std::span<const double> values) {
    // A k beyond the delivered vector returns without effect, so values[k - 1] below stays in
    // range.
    if (k < 1 || k > actions.count() || k > static_cast<int>(values.size())) return;
    const core::action_type& a = actions.SENSOR[static_cast<std::size_t>(k - 1)];
    AeroState& state = aero_state();
    // Rotor and input are both required, because `beta` uses the first of each as a pair.
    const bool have_rotor = state.ROTORS_GL && !state.ROTORS_GL->ROTOR.empty() && state.AEINPS_GL &&
                            !state.AEINPS_GL->AEINP.empty();
    switch (static_cast<int>(a.PARAMS[CODE_SLOT])) {
        case AERO_PRINTVAR:
            core::stdout_msg("local_test_var =", value_list{values});
            break;
        case AERO_BETA: {
            if (!have_rotor) break;
            const aero_input_type& input = state.AEINPS_GL->AEINP.front();
            if (input.DYNSTALL_METHOD != 3 || !input.DSATEFLAP_INPUT) break;
            DYNSTALL_ATEFLAP_SETBETA(state.ROTORS_GL->ROTOR.front(), core::nint(a.PARAMS[1]), core::nint(a.PARAMS[2]),
                                     *input.DSATEFLAP_INPUT, values[static_cast<std::size_t>(k - 1)]);
            break;
        }
        case AERO_BEM_GRID_A: {
            const int n = core::nint(a.PARAMS[1]);
            if (!have_rotor) break;
            aero_rotor_type& rotor = state.ROTORS_GL->ROTOR.front();
            if (!rotor.DYN_INDUC || !rotor.DYN_INDUC->BEM || rotor.BLADE.empty()) break;
            induction::bem_induction_type& bem = *rotor.DYN_INDUC->BEM;
            const int n1 = rotor.BLADE.front().NSEC, n2 = bem.NAZI;
            // The count must match sections times azimuths, and both the grid and the vector must
            // hold it: 50 sections and 16 azimuths need n = 800, and with k = 3 at least 802
            // outputs.
            const bool fits = n == n1 * n2 && static_cast<std::size_t>(n) <= bem.GRID.size() &&
                              static_cast<std::size_t>(k - 1 + n) <= values.size();
            if (n != n1 * n2) {
                core::msg("*** ERROR *** Number of used grid points soes not match with actual number ", n1 * n2,
                          " in aero actions bem_grid_a command");
            }
            if (!fits) break;
            // Set only after every check has passed, so a refused command leaves the grid as it
            // was.
            bem.A_EXTERNAL = true;
            // Sections run fastest: with n1 = 50, section 2 at azimuth 2 is 51 places after the
            // entry's own output.
            for (int j = 1; j <= n2; ++j)
                for (int i = 1; i <= n1; ++i)
                    bem.point(j - 1, i - 1).A = values[static_cast<std::size_t>(k - 1 + (i - 1) + (j - 1) * n1)];
            break;
        }
        case AERO_IGNORE:
        case AERO_NONE:
        default:
            break;
    }
}

}  // namespace ardvane::aero
