/*
 * Gathers the values of one output block in memory and turns them into 16-bit records and a text
 * description when the block closes. PUT_ARDVANEBIN_OUTPUT steers everything by mode: open_writer
 * prepares the window and both files, store_value fills the current row, and a new step moves to
 * the next. close_ardvane_binary then has scale_channel code one channel at a time, since a scale
 * factor needs the channel's whole range. The record in output_type::AFB carries the state between
 * calls, and its opened and closed flags make calls outside that span do nothing.
 */
#include "results/ardvane_binary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/stop.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "results/sel_file.hpp"

namespace ardvane::results {

namespace {

void open_writer(core::output_type& out) {
    if (!out.AFB) out.AFB = std::make_shared<binary_writer_type>();
    binary_writer_type& afb = *out.AFB;
    const int K = std::max(out.NSTEP, 1);
    afb.nchannel = out.NCHANNEL;
    // The difference is taken in 64 bits so that extreme step numbers cannot overflow an int. With
    // ISTART 1, ISTOP 9 and NSTEP 3 the result is 9 / 3 + 1 = 4 rows.
    const std::int64_t rows = (std::int64_t{out.ISTOP} - out.ISTART + 1) / K + 1;
    afb.rows = static_cast<int>(std::clamp<std::int64_t>(rows, 0, std::numeric_limits<int>::max()));
    afb.planned = std::max(planned_scans(out), 0);
    allocate_window(afb.DAT, afb.rows, afb.nchannel, out);
    afb.scan = 0;
    afb.opened = true;

    afb.dat_name = result_file_name(out, ".dat");
    afb.sel_name = result_file_name(out, ".sel");
    platform::DELETE_FILE(afb.dat_name);
    platform::CREATE_DIRS(afb.dat_name);
    afb.dat = platform::open_file(afb.dat_name, "wb");
    if (!afb.dat) core::message("*** ERROR *** Error opening out .dat file");

    // The handler's own shared pointer keeps the record alive until shutdown. It is registered
    // before the .sel file is opened because a failure there throws, and the .dat file must still
    // be closed. The row count is read when the handler runs, not now.
    std::shared_ptr<binary_writer_type> keep = out.AFB;
    core::at_shutdown([keep] { close_ardvane_binary(*keep, std::min(keep->scan, keep->rows)); });

    afb.sel = open_sel_file(out, "BINARY", core::output_driver_state().deltat);
    // A .dat file that fails to open is only reported, and its data are then skipped at close;
    // without the description file the run stops.
    if (!afb.sel) throw StopRun{1, "*** ERROR *** Error opening out .sel file"};
    afb.sel_open = true;
    afb.SEL_BUF.assign(static_cast<std::size_t>(afb.nchannel), std::string());
}

void store_value(binary_writer_type& afb, const core::sensor_type& sensor, const core::channel_type& channel,
                 bool first) {
    // The first value after "open" starts row 1 even if it arrives as a "later" call; a "first"
    // call puts the row back to 1.
    if (first || !afb.started) {
        afb.started = true;
        afb.first_row = true;
        afb.scan = 1;
    }
    const int I = sensor.NR;
    if (I < 1 || I > afb.nchannel) return;
    if (afb.first_row && afb.sel_open) afb.SEL_BUF[static_cast<std::size_t>(I - 1)] = sel_channel_line(I, channel);
    // A value beyond the rows of the window (an off-grid last step) is not kept.
    if (afb.scan >= 1 && afb.scan <= afb.rows) {
        // Each channel is contiguous, so that closing can pass a plain pointer to scale_channel.
        // With 4 rows, scan 3 of channel 2 lands at 1 * 4 + 2 = 6.
        afb.DAT[static_cast<std::size_t>(I - 1) * static_cast<std::size_t>(afb.rows) +
                static_cast<std::size_t>(afb.scan - 1)] = to_single(channel.VALUE);
    }
}

// Splitting the code by hand fixes the low byte first on any host: -2 is 0xFFFE and goes out as FE
// FF.
void put_le16(std::FILE* f, short code) {
    const auto u = static_cast<unsigned short>(code);
    const unsigned char b[2] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)};
    std::fwrite(b, 1, 2, f);
}

}  // namespace

// The first pass finds the largest finite magnitude, the second divides by the factor and rounds.
// A largest magnitude of 64 gives the factor 64 / 32000 = 0.002, so -16 becomes -8000. Finite
// codes thus stay near +-32000 at most, apart from the +-32767 of infinities, whereas NaN shares
// code 0 with a true zero.
int scale_channel(const float* c, int count, double& factor, short* codes) {
    float largest = -std::numeric_limits<float>::infinity();
    float smallest = std::numeric_limits<float>::infinity();
    bool any = false;
    for (int k = 0; k < count; ++k) {
        if (!std::isfinite(c[k])) continue;
        any = true;
        if (c[k] > largest) largest = c[k];
        if (c[k] < smallest) smallest = c[k];
    }
    const float m = any ? std::max(std::fabs(largest), std::fabs(smallest)) : 0.0f;
    // Below 1e-7, and for a channel with no finite value, the factor is 1: this avoids a division
    // by zero, and such small values round to 0.
    factor = static_cast<double>(m) < 1e-7 ? 1.0 : static_cast<double>(m / 32000.0f);
    int nonfinite = 0;
    for (int k = 0; k < count; ++k) {
        if (std::isnan(c[k])) {
            codes[k] = 0;
            ++nonfinite;
        } else if (std::isinf(c[k])) {
            codes[k] = c[k] > 0 ? 32767 : -32767;
            ++nonfinite;
        } else {
            codes[k] = static_cast<short>(std::round(static_cast<double>(c[k]) / factor));
        }
    }
    return nonfinite;
}

void close_ardvane_binary(binary_writer_type& afb, int scans) {
    if (afb.closed || !afb.opened) return;
    // Set before the writing starts, so that the shutdown handler finds the work done after a
    // normal close.
    afb.closed = true;
    const int N = afb.nchannel;
    // The count is held within both the rows stored and the record length, which bounds the reads
    // of DAT and the writes to codes.
    const int S = std::clamp(scans, 0, std::min(afb.rows, afb.planned));
    afb.FACTOR.assign(static_cast<std::size_t>(N), 1.0);
    std::vector<short> codes(static_cast<std::size_t>(std::max(afb.planned, 1)), 0);
    for (int j = 1; j <= N; ++j) {
        const float* column = afb.DAT.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(afb.rows);
        std::fill(codes.begin(), codes.end(), short{0});
        const int bad = scale_channel(column, S, afb.FACTOR[static_cast<std::size_t>(j - 1)], codes.data());
        if (bad > 0) {
            core::msg("*** WARNING *** ", bad, " non-finite output value(s) of sensor ", j,
                      " in binary result file ", afb.dat_name,
                      " written as the nearest 16-bit code (0 for NaN, +-32767 for infinity)");
        }
        if (afb.dat) {
            // Each record has the planned length whatever was stored: with 5 scans planned and 3
            // available, two zeros follow.
            for (int k = 0; k < afb.planned; ++k) put_le16(afb.dat, codes[static_cast<std::size_t>(k)]);
        }
    }
    if (afb.dat && !platform::close_file(afb.dat)) core::file_write_failed(afb.dat_name);
    afb.dat = nullptr;
    // The description can be completed only now, because the factors it lists come from the loop
    // above.
    if (afb.sel_open) {
        for (const std::string& l : afb.SEL_BUF) write_line(afb.sel, l);
        write_underscores(afb.sel);
        write_line(afb.sel, "Scale factors:");
        static const platform::fortran_format factor_line("(1X,1PE12.5)");
        for (double f : afb.FACTOR) write_line(afb.sel, factor_line(f));
        if (!platform::close_file(afb.sel)) core::file_write_failed(afb.sel_name);
        afb.sel = nullptr;
        afb.sel_open = false;
    }
}

void PUT_ARDVANEBIN_OUTPUT(const core::sensor_type& sensor, const core::channel_type& channel,
                           core::output_mode mode, core::output_type& out) {
    if (mode == core::output_mode::open) {
        if (!(out.AFB && out.AFB->opened)) open_writer(out);
        return;
    }
    if (!out.AFB || !out.AFB->opened || out.AFB->closed) return;
    binary_writer_type& afb = *out.AFB;
    switch (mode) {
        case core::output_mode::newstep:
            // A new step before the first value does not advance the row, as store_value will
            // begin at row 1. Afterwards it also ends the first row, which freezes the channel
            // lines.
            if (afb.started) {
                afb.first_row = false;
                afb.scan = afb.scan + 1;
            }
            break;
        case core::output_mode::first:
            store_value(afb, sensor, channel, true);
            break;
        case core::output_mode::later:
            store_value(afb, sensor, channel, false);
            break;
        case core::output_mode::close:
            // A normal close takes the number of scans from the window, while the shutdown handler
            // uses the row reached so far.
            close_ardvane_binary(afb, planned_scans(out));
            break;
        case core::output_mode::discard:
            // The row in hand goes; the rows before it are written when the file closes.
            if (afb.scan > 0) --afb.scan;
            break;
        case core::output_mode::open:
            break;
    }
}

}  // namespace ardvane::results
