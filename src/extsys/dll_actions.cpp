/*
 * Turns the action lines of a controller into a list and, after a library call, passes each
 * returned value to the code that applies it. Input finds an owner by the first word of a line and
 * lets the dispatcher fill the list, where the position of an entry decides which element of
 * VECTOR drives it. Binding then stores the owners in a parallel array that the call loop walks.
 * The `general` owner follows the same split: its reader stores a numeric code, and its call
 * switches on that code instead of comparing text.
 */
#include "extsys/dll_actions.hpp"

#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/stop.hpp"

namespace ardvane::extsys {

namespace {

// Codes of the `general` keywords, kept in the last parameter of the entry.
enum general_code : int { GENERAL_NONE = 0, GENERAL_PRINTVAR = 1, GENERAL_IGNORE = 2, GENERAL_STOP = 3 };
constexpr int CODE_SLOT = core::SENSOR_WORDS;

void general_line_error(const core::masterfile_type& mf) {
    core::msg("*** ERROR ***  in command line ", mf.line_number, " Masterfile name: ", mf.filename);
}

}  // namespace

void DLL_ACTION_INPUT(core::masterfile_type*& mf, core::action_list_type& actions) {
    actions.SENSOR.clear();
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "actions");
        const std::string& word = w.word[1];
        if (word.empty()) continue;
        if (word == "end") {
            core::message("Actions commands read");
            return;
        }
        // A word without an owner adds no entry, so the actions after it take the positions that
        // follow the last accepted one.
        if (core::find_action_owner(word)) {
            core::ACTION_INPUT_DISPATCH(w, *mf, actions);
        } else {
            core::error_in_command_line(*mf);
        }
    }
}

void DLL_ACTION_BIND(dll_input_type& input) {
    // An entry whose first word is empty keeps a null owner, so that both arrays stay equally long
    // and share one index.
    input.owners.assign(input.ACTIONS.SENSOR.size(), nullptr);
    for (std::size_t i = 0; i < input.owners.size(); ++i) {
        const std::string& word = input.ACTIONS.SENSOR[i].WORDS[1];
        if (!word.empty()) input.owners[i] = core::find_action_owner(word);
    }
}

void DLL_ACTION_CALL(dll_input_type& input) {
    // Only a change in length is noticed here. Code that exchanges entries without changing their
    // number must call DLL_ACTION_BIND itself.
    if (input.owners.size() != input.ACTIONS.SENSOR.size()) DLL_ACTION_BIND(input);
    const int n = input.ACTIONS.count();
    for (int k = 1; k <= n; ++k)
        core::ACTION_CALL_OWNER(input.owners[static_cast<std::size_t>(k - 1)], k, input.ACTIONS, input.VECTOR.values());
}

void GENERAL_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf,
                          core::action_list_type& actions) {
    // The entry is added before its keyword is known; an unknown keyword takes it off again below.
    core::INC_ACTION_SENSOR(actions, 1);
    const int k = actions.count();
    core::action_type& a = actions.SENSOR.back();
    a.WORDS[1] = core::sensor_word(words, 1);
    const std::string& key = words.word[2];
    if (key == "printvar" || key == "stop_simulation") {
        a.WORDS[2] = key;
        a.PARAMS[CODE_SLOT] = key == "printvar" ? GENERAL_PRINTVAR : GENERAL_STOP;
    } else if (key == "ignore") {
        double v = 0.0;
        int status = 0;
        core::GET_PARAMETERS(words, 3, 1, &v, status);
        if (status != 0) {
            // The entry stays without a keyword: one position that drives nothing.
            general_line_error(mf);
            return;
        }
        // The count is rounded before it is tested: 2.6 takes three positions, while 0.4 becomes 0
        // and stops the run.
        const int n = core::nint(v);
        if (n < 1) {
            throw StopRun{1, core::cat("*** ERROR *** The ignore action needs a count of at least 1, not ", words.word[3],
                                       ". Line number: ", mf.line_number, " Masterfile name: ", mf.filename)};
        }
        a.PARAMS[1] = n;
        // One entry exists already, so n - 1 are added: `ignore 3` at position 4 fills 4 to 6 and
        // the next action gets 7. The loop indexes the list anew, so no reference has to outlive
        // this growth.
        core::INC_ACTION_SENSOR(actions, n - 1);
        for (int j = k; j <= k + n - 1; ++j) {
            core::action_type& e = actions.SENSOR[static_cast<std::size_t>(j - 1)];
            e.WORDS[2] = "ignore";
            e.PARAMS[CODE_SLOT] = GENERAL_IGNORE;
        }
    } else {
        general_line_error(mf);
        core::message("Action sensor neglected");
        core::DECR_ACTION_SENSOR(actions, 1);
    }
}

void GENERAL_ACTION_CALL(int k, core::action_list_type& actions, double value) {
    const core::action_type& a = actions.SENSOR[static_cast<std::size_t>(k - 1)];
    switch (static_cast<int>(a.PARAMS[CODE_SLOT])) {
        case GENERAL_PRINTVAR:
            core::stdout_msg("local_test_var = ", value);
            break;
        case GENERAL_STOP:
            // Values are real numbers, so 0.6 and 1.4 both stop the run, while 0.4 and 1.6 let it
            // go on.
            if (core::nint(value) == 1) {
                // The result files get the current step and are closed; then the run ends.
                core::END_OUTPUT();
                throw StopRun{1, "Simulation terminated by external dll"};
            }
            break;
        case GENERAL_IGNORE:
        case GENERAL_NONE:
        default:
            break;
    }
}

}  // namespace ardvane::extsys
