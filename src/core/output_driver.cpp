/*
 * Decides at which time steps an output block writes, and passes its sensor values to the writer
 * of its data format. Sensor owners, formats and step writers are registered in tables;
 * init_output turns block times into step numbers. After a step, DO_OUTPUT counts intervals and
 * calls MAKE_OUTPUT, where the owners send values through PUT_OUTPUT to a writer or to a
 * controller's OV slots. A rejected value is first noted in the shared driver state; MAKE_OUTPUT
 * then discards the row and stops the run. END_OUTPUT makes a last pass that closes blocks whose
 * window is still running.
 */
#include "core/output_driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"

namespace ardvane::core {

// ---- Sensor owners ----------------------------------------------------------------------
namespace {
std::vector<sensor_owner_type>& owner_table() {
    static std::vector<sensor_owner_type> table;
    return table;
}
}  // namespace

const std::vector<sensor_owner_type>& sensor_owners() { return owner_table(); }

void register_sensor_owner(const sensor_owner_type& owner) { owner_table().push_back(owner); }

// The result points into the table's vector, so a later registration may invalidate it.
const sensor_owner_type* find_sensor_owner(std::string_view word) {
    for (const sensor_owner_type& o : sensor_owners()) {
        if (o.word == word) return &o;
    }
    return nullptr;
}

// ---- Writers by data format ---------------------------------------------------------------
namespace {

// Step counts of very long runs or very small steps stay within the int range.
int clamp_int(std::int64_t n) {
    return static_cast<int>(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::vector<format_entry>& format_table() {
    static std::vector<format_entry> table;
    return table;
}

// The block's format, looked up once and kept in the block (no text work per value).
const format_entry* resolve_format(output_type& block) {
    // format_index is 0 before the lookup, -1 for an unknown word, and otherwise the table
    // position plus one. The loop does not stop at a match, so the last registered entry of a word
    // wins. A format registered after the lookup is not noticed by this block.
    if (block.format_index == 0) {
        block.format_index = -1;
        const std::vector<format_entry>& formats = format_table();
        for (std::size_t k = 0; k < formats.size(); ++k) {
            if (formats[k].word == block.DATA_FORMAT) block.format_index = static_cast<int>(k) + 1;
        }
    }
    return block.format_index > 0 ? &format_table()[static_cast<std::size_t>(block.format_index - 1)] : nullptr;
}

void more_sensors_than_defined(const output_type& block) {
    msg("More sensors in output than defined for output format: ", block.DATA_FORMAT);
}

const channel_type& blank_channel() {
    static const channel_type blank;
    return blank;
}

// Window and interval of an `output` block, once, from the final settings.
void init_block(output_type& block, double time_stop, double deltat) {
    // The flag also protects ISTART: a second pass would shift it by the interval again.
    if (block.window_fixed) return;
    fix_output_window(block, time_stop, deltat);
    if (block.DELTAT != 0.0) {
        block.NSTEP = nint(block.DELTAT / deltat);
        if (block.NSTEP < 1) {
            msg("*** WARNING *** Output interval ", block.DELTAT, " of output ", block.FILENAME,
                " is less than half a time step - output at every time step");
            block.NSTEP = 1;
        }
        // Moves the first scan to the end of the first interval. With DELTAT 0.1 and a time step
        // of 0.01, NSTEP is 10 and an ISTART of 1 becomes 10.
        block.ISTART = clamp_int(std::int64_t{block.ISTART} + block.NSTEP - 1);
    }
}

}  // namespace

int current_step() {
    const OutputDriverState& st = output_driver_state();
    // Rounded, not truncated, because the quotient can fall just short: 0.3 / 0.1 gives
    // 2.9999999999999996, which must count as step 3.
    return nint(global_vars().GLOBAL_TIME / st.deltat);
}

int nint(double x) {
    const double r = std::round(x);  // halves away from zero
    // The negated comparison also catches NaN, which therefore returns the largest int.
    if (!(r < static_cast<double>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    if (!(r > static_cast<double>(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

OutputDriverState& output_driver_state() {
    static OutputDriverState state;
    return state;
}

void reset_output_driver_state() { output_driver_state() = OutputDriverState{}; }

void fix_output_window(output_type& block, double time_stop, double deltat) {
    block.window_fixed = true;
    const double steps_total = time_stop / deltat;
    if (!block.time_given) {
        // Without given times the window spans as many steps as the simulation, counted from
        // ISTART.
        block.ISTOP = clamp_int(static_cast<std::int64_t>(nint(steps_total)) + block.ISTART - 1);
        return;
    }
    // The step at the start time is itself left out. Times 10 to 20 with a step of 0.01 give n1 =
    // 1000, ISTART 1001 and ISTOP 2000; a simulation of 15 s cuts ISTOP to 1500.
    const int n1 = nint(block.time_start / deltat);
    block.ISTART = clamp_int(static_cast<std::int64_t>(n1) + 1);
    block.ISTOP = clamp_int(static_cast<std::int64_t>(n1) + nint((block.time_end - block.time_start) / deltat));
    if (static_cast<double>(block.ISTOP) > steps_total) block.ISTOP = trunc_int(steps_total);
    // The window cannot begin before the first step: the result files would announce scans
    // that are never written.
    if (block.ISTART < 1) block.ISTART = 1;
    // Equal times give a window of zero steps: start and stop at 10 s with a step of 0.01 give
    // ISTART 1001 and ISTOP 1000.
    if (block.ISTOP == block.ISTART - 1) {
        message("In output, time stop equals time start - time stop set to simulation length!");
        block.ISTOP = trunc_int(steps_total);
    } else if (block.ISTOP < block.ISTART - 1) {
        msg("*** ERROR *** In output ", block.FILENAME, ", time stop ", block.time_end, " is before time start ",
            block.time_start, " - time stop set to simulation length!");
        block.ISTOP = trunc_int(steps_total);
    }
}

void init_output(double time_stop, double deltat) {
    OutputDriverState& st = output_driver_state();
    st.time_stop = time_stop;
    st.deltat = deltat;
    st.initialised = true;
    if (!(deltat > 0.0)) return;  // the simulation block refuses such a time step
    for (output_type& block : output_lists().OUTPUT) init_block(block, time_stop, deltat);
}

void register_format(const format_entry& format) { format_table().push_back(format); }

OutputHooks& output_hooks() {
    static OutputHooks hooks;
    return hooks;
}

void INIT_OUTPUT() {
    if (!output_hooks().init_output) {
        throw StopRun{1, "*** ERROR *** Output is made before the run has set up its output"};
    }
    output_hooks().init_output();
}

// Adds one record for the line, then the rest of its channels once the sensor kind is known to be
// valid. Returns the 1-based position of the first record, or 0 after removing what was added.
int read_sensor_group(const words_type& words, masterfile_type& mf, output_type& output, bool known, int nparams,
                      int channels, void (*line_error)(const masterfile_type&)) {
    INC_OUTPUT_SENSOR(output, 1);
    const int b = output.NSENSOR();  // 1-based position of the line's first record
    // Looked up by position at each use, so that no reference is held across the calls that add or
    // remove sensors.
    auto first = [&]() -> sensor_type& { return output.SENSOR[static_cast<std::size_t>(b - 1)]; };
    first().WORDS[1] = sensor_word(words, 1);
    // Tracks how many records neglect() must take back: one until the other channels are added,
    // then all of them.
    int made = 1;
    auto neglect = [&] {
        line_error(mf);
        message("Output sensor neglected");
        DECR_OUTPUT_SENSOR(output, made);
        return 0;
    };
    if (!known) return neglect();
    int status = 0, only_status = 0;
    GET_PARAMETERS(words, 3, nparams, &first().PARAMS[1], status);
    INC_OUTPUT_SENSOR(output, channels - 1);
    made = channels;
    std::vector<int> only(static_cast<std::size_t>(channels), 0);
    GET_ONLY_EXCLUDE(words, only, only_status);
    if (status == -1 || only_status == -1) return neglect();

    const std::string label = GET_LABEL(words);
    for (int k = 0; k < channels; ++k) {
        sensor_type& s = output.SENSOR[static_cast<std::size_t>(b - 1 + k)];
        s.LABEL = label;
        s.ONLY_EXCL = only[static_cast<std::size_t>(k)] == -1;
    }
    first().WORDS[2] = sensor_word(words, 2);
    return b;
}

// Returns the number of positions covered, excluded channels among them, so the result is not the
// number of values sent. With 4 channels at position 9 of 10 sensors, only 2 are covered.
int put_sensor_group(int i, std::span<const channel_type> channels, output_mode mode, output_type& output) {
    const int n = std::min(static_cast<int>(channels.size()), output.NSENSOR() - i + 1);
    for (int k = 0; k < n; ++k)
        if (!output.SENSOR[static_cast<std::size_t>(i - 1 + k)].ONLY_EXCL)
            PUT_OUTPUT(i + k, channels[static_cast<std::size_t>(k)], mode, output);
    return n;
}

void PUT_OUTPUT(int i, const channel_type& channel, output_mode mode, output_type& block) {
    if (i < 1 || i > block.NSENSOR()) {
        more_sensors_than_defined(block);
        return;
    }
    const format_entry* f = resolve_format(block);
    if (!f) {
        message("*** ERROR *** Unknown data format for output - ignoring");
        return;
    }
    const sensor_type& sensor = block.SENSOR[static_cast<std::size_t>(i - 1)];
    // A controller block has no file: values land in OV at the sensor's own NR, and the open,
    // newstep, discard and close calls do nothing.
    if (f->controller) {
        const int j = sensor.NR;
        if (j > block.NOV()) {
            more_sensors_than_defined(block);
        } else if (j >= 1 && (mode == output_mode::first || mode == output_mode::later)) {
            block.OV[static_cast<std::size_t>(j - 1)] = channel;
        }
        return;
    }
    if (!f->writer) {
        // Reported on opening only, since the same message for each value would flood the log.
        if (mode == output_mode::open) {
            msg("*** ERROR *** Data format ", block.DATA_FORMAT, " is not available in this build - output ",
                block.FILENAME, " ignored");
        }
        return;
    }
    // The value is noted here but still goes on to the writer; MAKE_OUTPUT discards the row once
    // the owners have finished.
    if (!std::isfinite(channel.VALUE)) [[unlikely]] {
        if (mode == output_mode::first || mode == output_mode::later)
            REJECT_OUTPUT_VALUE(sensor, channel, block, "is not finite");
    }
    f->writer(sensor, channel, mode, block);
}

void REJECT_OUTPUT_VALUE(const sensor_type& sensor, const channel_type& channel, const output_type& block,
                         const char* why) {
    OutputDriverState& st = output_driver_state();
    // Keeps the first rejection of a scan, so the error names the channel where the trouble was
    // first seen.
    if (st.rejected_block) return;
    st.rejected_block = &block;
    st.rejected_channel = sensor.NR;
    st.rejected_name = channel.NAME;
    st.rejected_value = channel.VALUE;
    st.rejected_why = why;
}

namespace {
// The slot is the position i passed by the caller, whereas PUT_OUTPUT takes the sensor's NR.
void put_dll_slot(int i, const channel_type& channel, output_mode mode, output_type& block) {
    if (i > block.NOV()) {
        more_sensors_than_defined(block);
    } else if (i >= 1 && (mode == output_mode::first || mode == output_mode::later)) {
        block.OV[static_cast<std::size_t>(i - 1)] = channel;
    }
}
}  // namespace

void PUT_ARDVANE_DLL_OUTPUT(int i, const channel_type& channel, output_mode mode, output_type& block) {
    put_dll_slot(i, channel, mode, block);
}
void PUT_TYPE2_DLL_OUTPUT(int i, const channel_type& channel, output_mode mode, output_type& block) {
    put_dll_slot(i, channel, mode, block);
}

// Makes one scan of a block. The writer receives open once, newstep, the values as first or later,
// and close at the last step; discard replaces the normal end when the scan fails.
void MAKE_OUTPUT(output_type& block, bool first_iteration) {
    OutputDriverState& st = output_driver_state();
    if (!st.initialised) INIT_OUTPUT();
    // Serves blocks that init_output did not reach. Their DELTAT is not turned into a step count
    // on this path.
    if (!block.window_fixed) fix_output_window(block, st.time_stop, st.deltat);

    const int n = current_step();
    if (block.ISTOP != 0 && n > block.ISTOP) return;
    if (nint(st.time_stop / st.deltat) < block.ISTART) {
        throw StopRun{1, cat("*** ERROR *** Start time for output ", block.FILENAME, " exceeds simulation stop time")};
    }
    if (block.FIRST) {
        UPDATE_OUTPUT_NUMBERS(block);
        // Calls that concern the whole block travel through sensor 1 with a blank channel, so a
        // block without sensors gets only the message about too many sensors.
        PUT_OUTPUT(1, blank_channel(), output_mode::open, block);
        block.FIRST = false;
    }
    // Sent even before ISTART, when no values follow.
    PUT_OUTPUT(1, blank_channel(), output_mode::newstep, block);
    const output_mode mode = n == block.ISTART ? output_mode::first : output_mode::later;
    if (n >= block.ISTART) {
        // Clears a rejection left by a scan that ended in an exception, so it is not taken for one
        // of this scan.
        st.rejected_block = nullptr;
        try {
            for (const sensor_owner_type& o : sensor_owners()) {
                if (o.calc) o.calc(mode, block, first_iteration);
            }
        } catch (...) {
            // An owner may throw halfway through the row, so the writer is told to drop it before
            // the exception goes on.
            PUT_OUTPUT(1, blank_channel(), output_mode::discard, block);
            throw;
        }
        if (st.rejected_block == &block) [[unlikely]] {
            PUT_OUTPUT(1, blank_channel(), output_mode::discard, block);
            // Only the pointer marks a pending rejection; the other fields stay for the text of
            // the error.
            st.rejected_block = nullptr;
            throw StopRun{1, cat("*** ERROR *** Channel ", st.rejected_channel, " (", st.rejected_name,
                                 ") of output ", block.FILENAME, " ", st.rejected_why, " (", st.rejected_value,
                                 ") at time ", global_vars().GLOBAL_TIME, ": the row is not written - error!")};
        }
    }
    if (n == block.ISTOP) PUT_OUTPUT(1, blank_channel(), output_mode::close, block);
}

// ---- After every converged step ----------------------------------------------------------
namespace {

std::vector<step_writer_fn>& step_writers() {
    static std::vector<step_writer_fn> writers;
    return writers;
}
std::vector<step_writer_fn>& step_writers_after_blocks() {
    static std::vector<step_writer_fn> writers;
    return writers;
}

// Everything written after a converged step: the registered writers, the output blocks, then
// the writers that follow the blocks.
void output_step(bool ending) {
    for (step_writer_fn w : step_writers()) w(ending);

    const double t = global_vars().GLOBAL_TIME;
    const int n = current_step();
    for (output_type& block : output_lists().OUTPUT) {
        // Counts a simulated time once, so a repeated call at the same time does not advance the
        // interval.
        if (t != block.LAST_TIME) {
            block.ICOUNT = block.ICOUNT + 1;
            // With NSTEP 10 the counter runs 1 to 9 and returns to 0 at the tenth step, which is
            // when the block is due.
            if (block.ICOUNT == block.NSTEP) block.ICOUNT = 0;
            block.LAST_TIME = t;
        }
        // The last step of the window is made even when it falls between intervals, because
        // MAKE_OUTPUT closes the block there.
        if (block.ICOUNT == 0 || n == block.ISTOP) MAKE_OUTPUT(block, false);
    }
    for (step_writer_fn w : step_writers_after_blocks()) w(ending);
}

}  // namespace

void register_step_writer(step_writer_fn writer) { step_writers().push_back(writer); }
void register_step_writer_after_blocks(step_writer_fn writer) { step_writers_after_blocks().push_back(writer); }

void DO_OUTPUT() {
    if (!output_driver_state().initialised) INIT_OUTPUT();
    output_step(false);
}

void END_OUTPUT() {
    if (!output_driver_state().initialised) INIT_OUTPUT();
    const int n = current_step();
    for (output_type& block : output_lists().OUTPUT) {
        // Pulling the end of the window back to the current step makes the pass below write and
        // close the block now. A window that ended earlier is left as it is.
        if (n < block.ISTOP) block.ISTOP = n;
    }
    output_step(true);
}

}  // namespace ardvane::core
