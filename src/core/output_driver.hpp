#pragma once
// Output driver and channel routing (module GENOUT_CALLS).
//
// How the run drives it:
//   INIT_OUTPUT()   once, at the end of the post-initialisation sequence, after all input
//                   is read: fixes the time window and the step interval of every `output`
//                   block from the final simulation settings (time_stop, deltat).
//   DO_OUTPUT()     once after every converged time step (GLOBAL_TIME = step x deltat):
//                   the registered step writers (animation frame, visualization file,
//                   external systems' output values, in that order), then every due
//                   `output` block, then the due `output_at_time` tables.
//   END_OUTPUT()    when the run ends before its stop time (iteration limit, a controller's
//                   stop_simulation): closes every open block at the current step, then
//                   does what DO_OUTPUT does. The caller then stops the run.
// Every result writer registers its closing with core::at_shutdown when it opens, so a
// fatal stop and a normal end both write out whatever is buffered and close the files.
// A result file holds whole rows of finite numbers only. PUT_OUTPUT tests every value bound
// for a file; a value that is NaN or infinite (or, as its writer reports, beyond the range of
// its file's numbers) is noted, the row is completed, then dropped from the writer
// (`discard`), and the run stops with code 1 naming the channel and the time. A stop raised
// while a row is being formed (by a sensor or a library it asks) drops that row too, so
// that the rows written before it are closed whole.
//
// How the subsystems plug in (the driver lists every registration in sim/registry.cpp):
//   A sensor owner registers its owner word, its definition procedure (called by
//   MASTEROUTPUT for each sensor line of that word; appends sensors with INC_OUTPUT_SENSOR)
//   and its value procedure (called by MAKE_OUTPUT at every output step; walks the block's
//   sensors whose WORDS[1] is its word and ONLY_EXCL false, and hands each value to
//   PUT_OUTPUT with the sensor's 1-based index and the mode).
//   A result writer registers its data-format word and its writer procedure.
//   A controller binding calls MAKE_OUTPUT (its block, first_iteration) at each exchange
//   and reads block.OV[k-1].VALUE.
#include <span>
#include <string_view>
#include <vector>

#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::core {

// ---- Entry points of the run ----------------------------------------------------------
// INIT_OUTPUT is the driver's procedure, registered in output_hooks (it needs the final
// simulation settings).
void INIT_OUTPUT();
void DO_OUTPUT();
void END_OUTPUT();

// Writers of what follows every converged step besides the output blocks, called in the
// order of registration with `ending` true from END_OUTPUT: those registered before the
// blocks are evaluated, or after them (the output_at_time tables).
using step_writer_fn = void (*)(bool ending);
void register_step_writer(step_writer_fn writer);
void register_step_writer_after_blocks(step_writer_fn writer);

struct OutputHooks {
    void (*init_output)() = nullptr;
    // The `buffer` command of an output block: rows of the block's ASCII writer.
    void (*set_ascii_buffer)(output_type& block, int rows) = nullptr;
};
OutputHooks& output_hooks();

// Evaluates one block at the current time (GLOBAL_TIME).
void MAKE_OUTPUT(output_type& block, bool first_iteration);

// Routes one channel of sensor i (1-based) of the block to its writer or controller vector.
void PUT_OUTPUT(int i, const channel_type& channel, output_mode mode, output_type& block);

// Notes a value of sensor `sensor` of the block that its result file cannot hold: `why` says
// how ("is not finite", or the writer's reason). The first of a row is kept for the stop at
// the row's end.
void REJECT_OUTPUT_VALUE(const sensor_type& sensor, const channel_type& channel, const output_type& block,
                         const char* why);

// Store into the exchange vector at slot i itself (not at the sensor's NR); no step of a
// run calls them.
void PUT_ARDVANE_DLL_OUTPUT(int i, const channel_type& channel, output_mode mode, output_type& block);
void PUT_TYPE2_DLL_OUTPUT(int i, const channel_type& channel, output_mode mode, output_type& block);

// ---- Sensor owners ----------------------------------------------------------------------
using sensor_def_fn = void (*)(const words_type& words, masterfile_type& mf, output_type& output);
using sensor_calc_fn = void (*)(output_mode mode, output_type& output, bool first_iteration);
struct sensor_owner_type {
    std::string_view word;          // first word of the sensor line
    sensor_def_fn define = nullptr; // null: the owner's subsystem is not built yet
    sensor_calc_fn calc = nullptr;
};
// The owners in the order of registration, which is the order in which MAKE_OUTPUT asks
// them for values. An owner whose subsystem is not built yet registers null procedures: its
// sensor lines are reported and neglected.
const std::vector<sensor_owner_type>& sensor_owners();
void register_sensor_owner(const sensor_owner_type& owner);
const sensor_owner_type* find_sensor_owner(std::string_view word);

// ---- Sensor lines of several channels ------------------------------------------------------
// The reading shared by owners whose sensor line yields `channels` channels, one record each:
// the owner word into the first record, `nparams` numbers from the third word on into its
// PARAMS, the `only` selection into every record's exclude flag, the label into every record
// and, last, the kind word into the first. Returns the 1-based index of the first record; 0
// when the kind word is not `known` or a number or the selection cannot be read: then
// `line_error` reports the line, "Output sensor neglected" follows and the line leaves no
// records behind.
int read_sensor_group(const words_type& words, masterfile_type& mf, output_type& output, bool known, int nparams,
                      int channels, void (*line_error)(const masterfile_type&));
// Hands `channels` to PUT_OUTPUT as the values of the records from i (1-based) on, each unless
// its record is excluded, never past the block's last record. Returns the number of records
// the group covers.
int put_sensor_group(int i, std::span<const channel_type> channels, output_mode mode, output_type& output);

// ---- Result writers by data format --------------------------------------------------------
using writer_fn = void (*)(const sensor_type&, const channel_type&, output_mode, output_type&);
struct format_entry {
    std::string_view word;    // the block's DATA_FORMAT
    writer_fn writer = nullptr;  // null: the writer is not built yet (the block is ignored)
    bool controller = false;  // a controller's exchange vector, not a file (OV[NR-1])
};
void register_format(const format_entry& format);

// ---- State, for the time window and for tests ---------------------------------------------
struct OutputDriverState {
    double time_stop = 0.0;  // T, fixed by INIT_OUTPUT
    double deltat = 0.0;     // simulation time step, fixed by INIT_OUTPUT
    bool initialised = false;
    // The first value of the row being formed that its file cannot hold (null block: none).
    const output_type* rejected_block = nullptr;
    int rejected_channel = 0;      // its channel number in the file
    std::string rejected_name;     // the channel's name
    double rejected_value = 0.0;
    const char* rejected_why = "";
};
OutputDriverState& output_driver_state();
void reset_output_driver_state();

// INIT_OUTPUT with explicit settings (tests, and INIT_OUTPUT itself).
void init_output(double time_stop, double deltat);

// Fixes ISTART/ISTOP of one block from its `time` request (or the whole run) with T and
// deltat. INIT_OUTPUT does it for the `output` blocks; MAKE_OUTPUT does it on first use for
// any other block (controller output blocks).
void fix_output_window(output_type& block, double time_stop, double deltat);

// NINT: nearest integer, halves away from zero.
int nint(double x);
// The current step index NINT(GLOBAL_TIME / deltat).
int current_step();

}  // namespace ardvane::core
