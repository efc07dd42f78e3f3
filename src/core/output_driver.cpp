#include "core/output_driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "body/body_output.hpp"
#include "constraint/bearing_io.hpp"
#include "core/animation.hpp"
#include "core/general_sensors.hpp"
#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/simulation_input.hpp"
#include "core/stop.hpp"
#include "extsys/dll_output.hpp"
#include "extsys/esys.hpp"
#include "loadlink/force.hpp"
#include "results/ardvane_ascii.hpp"
#include "results/ardvane_binary.hpp"
#include "results/gtsdf_writer.hpp"
#include "results/visualization.hpp"
#include "topology/mbdy_sensors.hpp"
#include "wind/wind_output.hpp"

namespace ardvane::core {

// ---- Sensor owners ----------------------------------------------------------------------
// One line per owner word: definition procedure (MASTEROUTPUT) and value procedure
// (MAKE_OUTPUT), in the order in which MAKE_OUTPUT asks for values. A subsystem that is not
// built yet keeps null procedures: its sensor lines are reported and neglected.
const std::vector<sensor_owner_type>& sensor_owners() {
    static const std::vector<sensor_owner_type> table = {
        {"aero", nullptr, nullptr},       // aerodynamic output sensors (only with an aero block)
        {"aero_mr", nullptr, nullptr},
        {"wind", wind::WIND_OUTPUT, wind::WIND_CALC_OUTPUT},
        {"wind_wake", nullptr, nullptr},
        {"general", GEN_OUTPUT, GEN_CALC_OUTPUT},
        {"dll", extsys::CTR_OUTPUT, extsys::CTR_CALC_OUTPUT},
        {"hydro", nullptr, nullptr},
        {"body", body::BODY_OUTPUT_DEF, body::BODY_OUTPUT_CALC},
        {"constraint", constraint::CONSTRAINT_OUTPUT_DEF, constraint::CONSTRAINT_OUTPUT_CALC},
        {"mbdy", topology::MBDY_OUTPUT_DEF, topology::MBDY_OUTPUT_CALC},
        {"force", loadlink::FORCE_CLASS_OUTPUT_DEF, loadlink::FORCE_CLASS_OUTPUT_CALC},
        {"esys", extsys::ESYS_OUTPUT_DEF, extsys::ESYS_OUTPUT_CALC},
    };
    return table;
}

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

}  // namespace

namespace {

enum format_code : int {
    FORMAT_ASCII,
    FORMAT_BINARY,
    FORMAT_VEXA,
    FORMAT_GTSDF,
    FORMAT_DLL,
};

using writer_fn = void (*)(const sensor_type&, const channel_type&, output_mode, output_type&);

struct format_entry {
    std::string_view word;
    format_code code;
    writer_fn writer;  // null for FORMAT_DLL, and for writers not built yet
};

const format_entry formats[] = {
    {"ardvane_ascii", FORMAT_ASCII, results::PUT_ARDVANE_OUTPUT},
    {"ardvane_binary", FORMAT_BINARY, results::PUT_ARDVANEBIN_OUTPUT},
    {"vexa_int", FORMAT_VEXA, nullptr},
    {"gtsdf", FORMAT_GTSDF, results::PUT_GTSDF_OUTPUT},
    {"gtsdf64", FORMAT_GTSDF, results::PUT_GTSDF_OUTPUT},
    {"ardvane_dll", FORMAT_DLL, nullptr},
    {"type2_dll", FORMAT_DLL, nullptr},
};

// The block's format, looked up once and kept in the block (no text work per value).
const format_entry* resolve_format(output_type& block) {
    if (block.format_index == 0) {
        block.format_index = -1;
        for (std::size_t k = 0; k < std::size(formats); ++k) {
            if (formats[k].word == block.DATA_FORMAT) block.format_index = static_cast<int>(k) + 1;
        }
    }
    return block.format_index > 0 ? &formats[block.format_index - 1] : nullptr;
}

void more_sensors_than_defined(const output_type& block) {
    msg("More sensors in output than defined for output format: ", block.DATA_FORMAT);
}

const channel_type& blank_channel() {
    static const channel_type blank;
    return blank;
}

// Current step index n = NINT(t / deltat).
int current_step() {
    const OutputDriverState& st = output_driver_state();
    return nint(global_vars().GLOBAL_TIME / st.deltat);
}

// Window and interval of an `output` block, once, from the final settings.
void init_block(output_type& block, double time_stop, double deltat) {
    if (block.window_fixed) return;
    fix_output_window(block, time_stop, deltat);
    if (block.DELTAT != 0.0) {
        block.NSTEP = nint(block.DELTAT / deltat);
        if (block.NSTEP < 1) {
            msg("*** WARNING *** Output interval ", block.DELTAT, " of output ", block.FILENAME,
                " is less than half a time step - output at every time step");
            block.NSTEP = 1;
        }
        block.ISTART = clamp_int(std::int64_t{block.ISTART} + block.NSTEP - 1);
    }
}

}  // namespace


int nint(double x) {
    const double r = std::round(x);  // halves away from zero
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
        block.ISTOP = clamp_int(static_cast<std::int64_t>(nint(steps_total)) + block.ISTART - 1);
        return;
    }
    const int n1 = nint(block.time_start / deltat);
    block.ISTART = clamp_int(static_cast<std::int64_t>(n1) + 1);
    block.ISTOP = clamp_int(static_cast<std::int64_t>(n1) + nint((block.time_end - block.time_start) / deltat));
    if (static_cast<double>(block.ISTOP) > steps_total) block.ISTOP = trunc_int(steps_total);
    // The window cannot begin before the first step: the result files would announce scans
    // that are never written.
    if (block.ISTART < 1) block.ISTART = 1;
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

void INIT_OUTPUT() { init_output(simulation_settings().time_stop, global_vars().GLOBAL_DELTAT); }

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
    if (f->code == FORMAT_DLL) {
        const int j = sensor.NR;
        if (j > block.NOV()) {
            more_sensors_than_defined(block);
        } else if (j >= 1 && (mode == output_mode::first || mode == output_mode::later)) {
            block.OV[static_cast<std::size_t>(j - 1)] = channel;
        }
        return;
    }
    if (!f->writer) {
        if (mode == output_mode::open) {
            msg("*** ERROR *** Data format ", block.DATA_FORMAT, " is not available in this build - output ",
                block.FILENAME, " ignored");
        }
        return;
    }
    f->writer(sensor, channel, mode, block);
}

namespace {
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

void MAKE_OUTPUT(output_type& block, bool first_iteration) {
    OutputDriverState& st = output_driver_state();
    if (!st.initialised) INIT_OUTPUT();
    if (!block.window_fixed) fix_output_window(block, st.time_stop, st.deltat);

    const int n = current_step();
    if (block.ISTOP != 0 && n > block.ISTOP) return;
    if (nint(st.time_stop / st.deltat) < block.ISTART) {
        throw StopRun{1, cat("*** ERROR *** Start time for output ", block.FILENAME, " exceeds simulation stop time")};
    }
    if (block.FIRST) {
        UPDATE_OUTPUT_NUMBERS(block);
        PUT_OUTPUT(1, blank_channel(), output_mode::open, block);
        block.FIRST = false;
    }
    PUT_OUTPUT(1, blank_channel(), output_mode::newstep, block);
    const output_mode mode = n == block.ISTART ? output_mode::first : output_mode::later;
    if (n >= block.ISTART) {
        for (const sensor_owner_type& o : sensor_owners()) {
            if (o.calc) o.calc(mode, block, first_iteration);
        }
    }
    if (n == block.ISTOP) PUT_OUTPUT(1, blank_channel(), output_mode::close, block);
}

namespace {

// Everything written after a converged step, the output blocks last.
void output_step(bool ending) {
    AnimationState& anim = animation_state();
    if (anim.open && anim.structure) STRUCTURE_ANIMATION_WRITE(*anim.structure);
    results::visualization_output_step(ending);
    // The external systems' output values, before any sensor reads them.
    for (extsys::esys_type& e : extsys::esys_state().ESYSS) extsys::ESYS_OUTPUT(e);
    // The output_at_time tables join here when they are built.

    const double t = global_vars().GLOBAL_TIME;
    const int n = current_step();
    for (output_type& block : output_lists().OUTPUT) {
        if (t != block.LAST_TIME) {
            block.ICOUNT = block.ICOUNT + 1;
            if (block.ICOUNT == block.NSTEP) block.ICOUNT = 0;
            block.LAST_TIME = t;
        }
        if (block.ICOUNT == 0 || n == block.ISTOP) MAKE_OUTPUT(block, false);
    }
}

}  // namespace

void DO_OUTPUT() {
    if (!output_driver_state().initialised) INIT_OUTPUT();
    output_step(false);
}

void END_OUTPUT() {
    if (!output_driver_state().initialised) INIT_OUTPUT();
    const int n = current_step();
    for (output_type& block : output_lists().OUTPUT) {
        if (n < block.ISTOP) block.ISTOP = n;
    }
    output_step(true);
}

}  // namespace ardvane::core
