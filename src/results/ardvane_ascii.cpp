#include "results/ardvane_ascii.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "results/sel_file.hpp"

namespace ardvane::results {

namespace {

// The layout of a data row, parsed when the program starts (rows are written in the time loop).
const platform::fortran_format row_format("(*(1X,1PE12.5))");

void write_rows(ascii_writer_type& af, int count) {
    if (!af.dat) return;
    const std::size_t n = static_cast<std::size_t>(af.nchannel);
    for (int r = 0; r < count; ++r) {
        const std::span<const float> row(af.DAT.data() + static_cast<std::size_t>(r) * n, n);
        row_format.write(af.line, row);
        write_line(af.dat, af.line);
    }
    af.written += count;
}

void complete_sel(ascii_writer_type& af) {
    if (!af.sel_open) return;
    for (const std::string& l : af.SEL_BUF) write_line(af.sel, l);
    write_underscores(af.sel);
    if (!platform::close_file(af.sel)) core::file_write_failed(af.sel_name);
    af.sel = nullptr;
    af.sel_open = false;
}

void open_writer(core::output_type& out) {
    if (!out.AF) out.AF = std::make_shared<ascii_writer_type>();
    ascii_writer_type& af = *out.AF;
    af.nchannel = out.NCHANNEL;
    // The buffer never needs more rows than the window has output steps (plus the step at
    // the window's end when it is off the interval grid).
    af.rows = std::max(1, static_cast<int>(std::min<std::int64_t>(af.buffer, std::int64_t{std::max(planned_scans(out), 0)} + 1)));
    af.DAT.assign(static_cast<std::size_t>(af.rows) * static_cast<std::size_t>(af.nchannel), 0.0f);
    af.scan = 0;
    af.opened = true;
    af.line.reserve(static_cast<std::size_t>(13 * af.nchannel));

    af.dat_name = result_file_name(out, ".dat");
    af.sel_name = result_file_name(out, ".sel");
    platform::CREATE_DIRS(af.dat_name);
    af.dat = platform::open_file(af.dat_name, "w");
    if (!af.dat) core::message("*** ERROR *** Error opening out .dat file");

    af.planned = std::max(planned_scans(out), 0);
    af.written = 0;
    af.scan_time = std::max(out.NSTEP, 1) * core::output_driver_state().deltat;
    af.sel = open_sel_file(out, "ASCII", core::output_driver_state().deltat, &af.scans_offset);
    if (!af.sel) {
        core::message("*** ERROR *** Error opening out .sel file");
    } else {
        af.sel_open = true;
        af.SEL_BUF.assign(static_cast<std::size_t>(af.nchannel), std::string());
    }
    std::shared_ptr<ascii_writer_type> keep = out.AF;
    core::at_shutdown([keep] { close_ardvane_ascii(*keep); });
}

// A value of the current row. The first value after "open" starts the first row, also when
// the window's first step brought no "1" call.
void store_value(ascii_writer_type& af, const core::sensor_type& sensor, const core::channel_type& channel,
                 const core::output_type& out, bool first) {
    if (first || !af.started) {
        af.started = true;
        af.first_row = true;
        af.scan = 1;
    }
    const int I = sensor.NR;
    if (af.first_row && af.sel_open && I >= 1 && I <= af.nchannel) {
        af.SEL_BUF[static_cast<std::size_t>(I - 1)] = sel_channel_line(I, channel);
    }
    if (af.scan > af.rows) {
        write_rows(af, af.rows);
        af.scan = 1;
    }
    if (I >= 1 && I <= af.nchannel && af.scan >= 1) {
        const float value = to_single(channel.VALUE);
        // The file's numbers are single precision: a larger value would read "Infinity".
        if (std::isinf(value) && std::isfinite(channel.VALUE)) [[unlikely]]
            core::REJECT_OUTPUT_VALUE(sensor, channel, out, "is beyond the range of the ASCII result file");
        af.DAT[static_cast<std::size_t>(af.scan - 1) * static_cast<std::size_t>(af.nchannel) +
               static_cast<std::size_t>(I - 1)] = value;
    }
    // The channel lines are complete once a value of the second row arrives.
    if (!af.first_row) complete_sel(af);
}

}  // namespace

void close_ardvane_ascii(ascii_writer_type& af) {
    if (af.closed) return;
    af.closed = true;
    if (af.started) write_rows(af, std::min(af.scan, af.rows));
    if (af.dat && !platform::close_file(af.dat)) core::file_write_failed(af.dat_name);
    af.dat = nullptr;
    complete_sel(af);
    // A run that stopped early wrote fewer rows than the header announced: the scans line
    // must say what the .dat file holds, or a reader runs past its end.
    if (af.scans_offset >= 0 && af.written < af.planned) {
        const std::string line = sel_scans_line(af.written, af.nchannel, af.written * af.scan_time, "ASCII");
        if (!rewrite_sel_scans(af.sel_name, af.scans_offset, line)) core::file_write_failed(af.sel_name);
    }
}

void PUT_ARDVANE_OUTPUT(const core::sensor_type& sensor, const core::channel_type& channel,
                        core::output_mode mode, core::output_type& out) {
    if (mode == core::output_mode::open) {
        if (!(out.AF && out.AF->opened)) open_writer(out);
        return;
    }
    if (!out.AF || !out.AF->opened || out.AF->closed) return;
    ascii_writer_type& af = *out.AF;
    switch (mode) {
        case core::output_mode::newstep:
            if (af.started) {
                af.first_row = false;
                af.scan = af.scan + 1;
            }
            break;
        case core::output_mode::first:
            store_value(af, sensor, channel, out, true);
            break;
        case core::output_mode::later:
            store_value(af, sensor, channel, out, false);
            break;
        case core::output_mode::close:
            close_ardvane_ascii(af);
            break;
        case core::output_mode::discard:
            // The row in hand goes; the rows before it are written when the file closes.
            if (af.scan > 0) --af.scan;
            break;
        case core::output_mode::open:
            break;
    }
}

}  // namespace ardvane::results
