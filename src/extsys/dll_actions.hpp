#pragma once
// Controller actions: what each value a controller library returns drives in the model.
//
// The `actions` sub-block of a controller lists one action per line; the action at position
// k is driven by element k of the library's returned vector. Each line is read by the owner
// of its first word (core::action_owners(): body, mbdy, constraint, esys/ext_sys, aero,
// wind, general), and applied by the same owner after every controller call.
//
// The owner `general`:
//   general printvar ;          writes "local_test_var = <value>" to the standard output
//   general ignore <n> ;        takes n positions whose values drive nothing
//   general stop_simulation ;   a value that rounds to 1 ends the run: the result files are
//                               completed up to the current step and the run stops with code 1
#include <span>
#include <vector>

#include "core/output_records.hpp"
#include "core/tokenizer.hpp"
#include "platform/guarded_array.hpp"

namespace ardvane::extsys {

// What a controller returned, and what it drives.
struct dll_input_type {
    platform::guarded_array<double> VECTOR;  // returned values, element k drives action k
    core::action_list_type ACTIONS;    // in position order
    // The owner of each action, looked up once (DLL_ACTION_BIND), so that applying the
    // actions in the Newton iterations does no text work.
    std::vector<const core::action_owner_type*> owners;
};

// Reads one `actions` sub-block, its `begin` line already read, up to and including its
// `end`. The list starts afresh: a second sub-block replaces the first.
void DLL_ACTION_INPUT(core::masterfile_type*& mf, core::action_list_type& actions);

// Looks up the owners of the list's actions.
void DLL_ACTION_BIND(dll_input_type& input);

// Applies every action once, in list order, with the values in VECTOR.
void DLL_ACTION_CALL(dll_input_type& input);

// The owner `general`.
void GENERAL_ACTION_INPUT(const core::words_type& words, core::masterfile_type& mf,
                          core::action_list_type& actions);
void GENERAL_ACTION_CALL(int k, core::action_list_type& actions, double value);

}  // namespace ardvane::extsys
