#pragma once
// Records that carry every result channel from the input file to the result files and to
// the controller libraries (module GENOUT_TOOLS):
//  - output_type: one `output` block (or `output_at_time` block, or the output sub-block of
//    a controller); its sensors, its time window and the state of its result writer;
//  - sensor_type: one sensor line (or one channel of a line that yields several channels);
//  - channel_type: one value with its name, unit and description, handed to PUT_OUTPUT;
//  - action_type: one entry of a controller's action list;
//  - dll_info_type: the bookkeeping entry of one controller block.
// The module lists OUTPUT (`output` blocks) and OUT (`output_at_time` blocks) live here.
//
// Owner dispatch. A sensor line is read by the subsystem that owns its quantity, chosen by
// the line's first word; the owners register in sensor_owners() (output_driver.hpp).
// Actions of controllers are dispatched the same way by action_owners() below. The driver
// lists every registration in one place, sim/registry.cpp.
#include <array>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::results {
struct ascii_writer_type;   // ASCII .sel/.dat writer (results/ardvane_ascii.hpp)
struct binary_writer_type;  // 16-bit binary .sel/.dat writer (results/ardvane_binary.hpp)
struct vexa_writer_type;    // vexa_int writer
struct gtsdf_writer_type;   // GTSDF (HDF5) writer
}  // namespace ardvane::results

namespace ardvane::extsys {
struct ardvane_dll_type;  // controller records of the controller interface
struct type2_dll_type;
}  // namespace ardvane::extsys

namespace ardvane::core {

inline constexpr int SENSOR_WORDS = 10;        // words kept of a sensor or action line
inline constexpr int SENSOR_WORD_LEN = 50;     // each cut to this length
inline constexpr int CHANNEL_NAME_LEN = 30;    // widths of the channel texts in result files
inline constexpr int CHANNEL_UNIT_LEN = 10;
inline constexpr int CHANNEL_DESCRIPTION_LEN = 512;

// The mode words of the writer protocol. A value of the first step of the window comes with
// `first` (the word "1"), a value of a later step with `later` (ten blanks).
enum class output_mode {
    open,     // "open": create the files and the writer state (first evaluation of a block)
    newstep,  // "newstep": a new output step begins (every evaluation)
    first,    // "1": a value of the first step of the window
    later,    // blank: a value of a later step
    close,    // "close": flush and close (at the last step of the window)
    discard,  // the row begun by the last "newstep" is void and never written: the run stops
};

// One sensor of an output block.
struct sensor_type {
    int NR = 0;  // channel number in the result file, or slot of OV for controller blocks
    std::array<std::string, SENSOR_WORDS + 1> WORDS{};  // WORDS[1..10]; [1] owner, [2] kind; [0] unused
    std::array<double, SENSOR_WORDS + 1> PARAMS{};      // PARAMS[1..10]; owners keep state in the last ones
    std::string LABEL;       // the text after "#" on the line
    bool ONLY_EXCL = false;  // true: no channel number, the owner hands no value on
    int ISTATE = 0;          // integer state of the owner (generator state of `random`)
    int KIND = 0;            // owner's code for WORDS[2], set when the line is read
};

// One value handed to the router at an output time. Texts are cut to 30, 10 and 512
// characters when a file is written.
struct channel_type {
    std::string DESCRIPTION;
    std::string NAME;
    std::string UNIT;
    double VALUE = 0.0;
};

// One entry of a controller's action list; the entry at position k is driven by element k
// of the library's output vector.
struct action_type {
    std::array<std::string, SENSOR_WORDS + 1> WORDS{};  // [1] owner word, rest for the owner
    std::array<double, SENSOR_WORDS + 1> PARAMS{};      // [1..10], filled by the owner
};

// An action list of a controller: the entries in output-vector order.
struct action_list_type {
    std::vector<action_type> SENSOR;
    int count() const { return static_cast<int>(SENSOR.size()); }
};

// One controller block of the controller input: exactly one reference is set, the one that
// matches KIND. The controller input owns the records; these are plain references.
struct dll_info_type {
    std::string NAME;  // the block's `name`; empty when it has none
    std::string KIND;  // "ardvane_dll" or "type2_dll"
    extsys::ardvane_dll_type* ARDVANE_DLL = nullptr;
    extsys::type2_dll_type* TYPE2_DLL = nullptr;
};

// One output block.
struct output_type {
    std::vector<sensor_type> SENSOR;  // in the order of the lines
    int NCHANNEL = 0;                 // sensors numbered by UPDATE_OUTPUT_NUMBERS
    std::string FILENAME = "default"; // result file name without extension
    std::string DATA_FORMAT = "ardvane_ascii";
    int ISTART = 1;        // first time-step index of the window
    int ISTOP = 0;         // last time-step index of the window; 0: no limit
    double DELTAT = 0.0;   // requested output interval [s]; 0: every step
    bool FIRST = true;     // true until the writer has been opened
    int NSTEP = 1;         // simulation steps between outputs
    int ICOUNT = 0;        // step counter, 0 .. NSTEP-1
    double LAST_TIME = 0.0;// time at which ICOUNT last advanced

    // The window as read: ISTART/ISTOP are fixed from these by the output initialisation,
    // with the final simulation settings (fix_output_window, output_driver.hpp).
    bool time_given = false;    // a `time` line was read
    double time_start = 0.0;    // its start [s]
    double time_end = 0.0;      // its stop [s]
    bool window_fixed = false;  // ISTART/ISTOP have been fixed
    int format_index = 0;       // DATA_FORMAT as resolved by PUT_OUTPUT: 0 not yet, -1 unknown

    // Writer states; created at "open" (AF also by the `buffer` command).
    std::shared_ptr<results::ascii_writer_type> AF;
    std::shared_ptr<results::binary_writer_type> AFB;
    std::shared_ptr<results::vexa_writer_type> FI;
    std::shared_ptr<results::gtsdf_writer_type> GTSDF;

    double AT_TIME = 0.0;  // output_at_time blocks: the instant of the table
    std::string AT_KIND;   // output_at_time blocks: the kind word, e.g. "aero"
    std::string ROTORNAME; // output_at_time blocks of kind "aero"
    bool AT_DONE = false;  // output_at_time blocks: the table has been written (or refused)

    // Controller output blocks: the exchange vector, OV[k-1] holding the channel of the
    // sensor whose NR is k; created and sized by the controller binding.
    std::vector<channel_type> OV;

    int NSENSOR() const { return static_cast<int>(SENSOR.size()); }
    int NOV() const { return static_cast<int>(OV.size()); }
};

// The table of one due `output_at_time` block: filled by the table procedure of the block's
// kind, written to "<FILENAME>.dat" by the result files (results/output_at.hpp).
struct output_at_table_type {
    std::string FILENAME;             // base name of the file; ".dat" is appended
    std::string ROTORNAME;            // blank: the file has no rotor line
    int NCOL = 0;                     // the block's sensor count, set before the table is filled
    std::vector<std::string> STRING;  // labels of the entries 0 .. NCOL (11 characters are written)
    MatX DAT;                         // NROWS x (NCOL + 1): DAT(r - 1, j) is entry j of row r
};

// Module lists: the `output` blocks and the `output_at_time` blocks in input order. The
// records never move once appended (the writers' closers and the controllers keep them).
struct OutputListsState {
    std::deque<output_type> OUTPUT;
    std::deque<output_type> OUT;
};
OutputListsState& output_lists();
void reset_output_lists();

// Growth and shrink of the lists. A new entry goes to the end and is returned.
output_type& INC_OUTPUTS(std::deque<output_type>& list);
output_type& INC_OUTPUT_AT(std::deque<output_type>& list);
dll_info_type& INC_DLL_INFO_ALL(std::vector<dll_info_type>& list);
// Append n default sensors (n <= 0: nothing).
void INC_OUTPUT_SENSOR(output_type& output, int n);
// Remove the last n sensors; a list of fewer than two entries is emptied whatever n is.
void DECR_OUTPUT_SENSOR(output_type& output, int n);
void INC_ACTION_SENSOR(action_list_type& list, int n);
void DECR_ACTION_SENSOR(action_list_type& list, int n);

// Channel numbers 1, 2, 3 ... to the sensors that are not excluded, in list order;
// NCHANNEL := their number. Excluded sensors keep their NR.
void UPDATE_OUTPUT_NUMBERS(output_type& output);

// Word k of a line as stored in a sensor or action record (cut to 50 characters).
std::string sensor_word(const words_type& words, int k);

// ---- Controller actions --------------------------------------------------------------
// Owner dispatch of action lines: the controller input hands each line of an `actions`
// sub-block to the input procedure of its owner word, and after each controller call
// hands every entry k to the call procedure of its owner. What an owner receives of the
// controller's returned vector depends on the owner: most take element k, an external
// system takes the elements k .. n (its control inputs in a row), the aerodynamics the
// whole vector. An owner fills exactly one of the three call procedures.
using action_input_fn = void (*)(const words_type& words, masterfile_type& mf, action_list_type& actions);
using action_call_fn = void (*)(int k, action_list_type& actions, double value);
using action_vector_call_fn = void (*)(int k, action_list_type& actions, std::span<const double> values);
struct action_owner_type {
    std::string_view word;            // owner word (word 1 of the line)
    action_input_fn input = nullptr;  // null: the owner's subsystem is not built yet
    action_call_fn call = nullptr;                // receives element k
    action_vector_call_fn call_tail = nullptr;    // receives elements k .. n
    action_vector_call_fn call_whole = nullptr;   // receives elements 1 .. n
};
// The table of action owners, in the order of registration (sim/registry.cpp). An owner
// whose subsystem is not built yet registers null procedures. Entries never move: controllers
// keep the owner of each action from their initialisation on.
const std::deque<action_owner_type>& action_owners();
void register_action_owner(const action_owner_type& owner);
// The owner of an owner word; null when the word is no owner's.
const action_owner_type* find_action_owner(std::string_view word);

// Reads one action line by its owner. A line whose owner word is unknown, or whose owner
// has no action input, is reported and takes no position in the list.
void ACTION_INPUT_DISPATCH(const words_type& words, masterfile_type& mf, action_list_type& actions);
// Carries out entry k (1-based) of the list with the controller's returned vector
// (vector[0] is element 1); entries with an empty owner word (positions taken by `ignore`)
// and entries beyond the vector are skipped.
void ACTION_CALL_DISPATCH(int k, action_list_type& actions, std::span<const double> vector);
// The same for an owner already looked up (null: nothing), without text work.
void ACTION_CALL_OWNER(const action_owner_type* owner, int k, action_list_type& actions,
                       std::span<const double> vector);

// "*** ERROR *** Error in command line <n> Masterfile name: <file>".
void error_in_command_line(const masterfile_type& mf);

}  // namespace ardvane::core
