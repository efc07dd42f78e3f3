/*
 * Holds the module lists of output records, grows and shrinks the sensor and action lists, numbers
 * the channels and passes action lines and controller values to their owners. An action line goes
 * to its owner's input procedure when it is read. Later the entry's stored owner word, or an owner
 * already looked up, selects the procedure that receives the returned vector. Owners must
 * therefore be registered before the first action line is read.
 */
#include "core/output_records.hpp"

#include "core/messages.hpp"

namespace ardvane::core {

OutputListsState& output_lists() {
    static OutputListsState state;
    return state;
}

// Destroys the records, so references to them must not be used afterwards.
void reset_output_lists() { output_lists() = OutputListsState{}; }

output_type& INC_OUTPUTS(std::deque<output_type>& list) { return list.emplace_back(); }

output_type& INC_OUTPUT_AT(std::deque<output_type>& list) { return list.emplace_back(); }

// Unlike the deques above, a vector may move its entries when it grows: the returned reference
// holds only until the next append.
dll_info_type& INC_DLL_INFO_ALL(std::vector<dll_info_type>& list) { return list.emplace_back(); }

namespace {

template <class T>
void grow(std::vector<T>& list, int n) {
    if (n > 0) list.resize(list.size() + static_cast<std::size_t>(n));
}

// Shrinking is used to take back the entries appended for a line whose reading failed.
template <class T>
void shrink(std::vector<T>& list, int n) {
    // With 5 entries, n = 2 leaves 3 and n = 5 leaves none; a single entry goes even for n = 0.
    if (list.size() < 2 || n >= static_cast<int>(list.size())) {
        list.clear();
    } else if (n > 0) {
        list.resize(list.size() - static_cast<std::size_t>(n));
    }
}

}  // namespace

void INC_OUTPUT_SENSOR(output_type& output, int n) { grow(output.SENSOR, n); }
void DECR_OUTPUT_SENSOR(output_type& output, int n) { shrink(output.SENSOR, n); }
void INC_ACTION_SENSOR(action_list_type& list, int n) { grow(list.SENSOR, n); }
void DECR_ACTION_SENSOR(action_list_type& list, int n) { shrink(list.SENSOR, n); }

void UPDATE_OUTPUT_NUMBERS(output_type& output) {
    int nr = 0;
    for (sensor_type& s : output.SENSOR) {
        // Three sensors with the second excluded get 1, none and 2, and NCHANNEL becomes 2.
        if (!s.ONLY_EXCL) s.NR = ++nr;
    }
    output.NCHANNEL = nr;
}

std::string sensor_word(const words_type& words, int k) {
    return words.word[k].substr(0, SENSOR_WORD_LEN);
}

void error_in_command_line(const masterfile_type& mf) {
    msg("*** ERROR *** Error in command line ", mf.line_number, " Masterfile name: ", mf.filename);
}

// ---- Controller actions ---------------------------------------------------------------

namespace {
std::deque<action_owner_type>& action_table() {
    // Appending to a deque leaves its entries in place, which keeps the owner pointers handed out
    // valid.
    static std::deque<action_owner_type> table;
    return table;
}
}  // namespace

const std::deque<action_owner_type>& action_owners() { return action_table(); }

void register_action_owner(const action_owner_type& owner) { action_table().push_back(owner); }

const action_owner_type* find_action_owner(std::string_view word) {
    for (const action_owner_type& o : action_owners()) {
        // The first registration wins if a word is registered twice.
        if (o.word == word) return &o;
    }
    return nullptr;
}

void ACTION_INPUT_DISPATCH(const words_type& words, masterfile_type& mf, action_list_type& actions) {
    const std::string& owner = words.word[1];
    if (owner.empty()) return;
    const action_owner_type* o = find_action_owner(owner);
    if (o && o->input) {
        o->input(words, mf, actions);
        return;
    }
    error_in_command_line(mf);
    if (o) msg("*** ERROR *** Actions of ", owner, " are not available in this build");
    message("*** ERROR *** Action sensor neglected");
}

void ACTION_CALL_DISPATCH(int k, action_list_type& actions, std::span<const double> vector) {
    if (k < 1 || k > actions.count()) return;
    const std::string& owner = actions.SENSOR[static_cast<std::size_t>(k - 1)].WORDS[1];
    if (owner.empty()) return;
    ACTION_CALL_OWNER(find_action_owner(owner), k, actions, vector);
}

void ACTION_CALL_OWNER(const action_owner_type* o, int k, action_list_type& actions,
                       std::span<const double> vector) {
    // Guards the index and the subspan below, since the list can be longer than the vector.
    if (!o || k < 1 || k > actions.count() || k > static_cast<int>(vector.size())) return;
    const std::size_t i = static_cast<std::size_t>(k - 1);
    // For k = 3 and a vector of 5, `call` receives element 3, `call_tail` elements 3 to 5 and
    // `call_whole` all five. The first procedure that is set is the one used.
    if (o->call) {
        o->call(k, actions, vector[i]);
    } else if (o->call_tail) {
        o->call_tail(k, actions, vector.subspan(i));
    } else if (o->call_whole) {
        o->call_whole(k, actions, vector);
    }
}

}  // namespace ardvane::core
