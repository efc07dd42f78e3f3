/*
 * Collects one output block's channel values in memory and writes them at the end as scaled 16-bit
 * integers, with a text file describing the channels. PUT_VEXAINT_OUTPUT drives it: "open" sizes
 * the window, "first" and "later" store values in the current scan, "newstep" moves to the next
 * scan and "close" writes both files. The writing waits until the end because a channel's scale
 * factor needs the channel's whole column. A shutdown hook set at "open" writes the scans made so
 * far if the run stops early, and the `closed` flag keeps the two paths from both writing.
 */
#include "results/vexa_int.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "results/ardvane_binary.hpp"
#include "results/sel_file.hpp"

namespace ardvane::results {

namespace {

// Values converted and written per piece of the data part.
constexpr int PIECE = 2000;

// Little-endian byte stream of the .int file.
void put_le32(std::FILE* f, std::uint32_t u) {
    // Shifting the bytes out one at a time gives the same file on a machine of either byte order.
    const unsigned char b[4] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>((u >> 8) & 0xFF),
                                static_cast<unsigned char>((u >> 16) & 0xFF), static_cast<unsigned char>(u >> 24)};
    std::fwrite(b, 1, 4, f);
}
void put_int(std::FILE* f, std::int32_t v) { put_le32(f, static_cast<std::uint32_t>(v)); }
void put_real(std::FILE* f, float v) {
    std::uint32_t u;
    // The bits of the float are copied unchanged; a cast to an integer would convert the value
    // instead.
    std::memcpy(&u, &v, sizeof u);
    put_le32(f, u);
}

void open_writer(core::output_type& out) {
    if (!out.FI) out.FI = std::make_shared<vexa_writer_type>();
    vexa_writer_type& fi = *out.FI;
    fi.nchannel = std::max(out.NCHANNEL, 0);
    fi.rows = std::max(planned_scans(out), 0);
    allocate_window(fi.DAT, fi.rows, fi.nchannel, out);
    fi.scan = 0;
    fi.first_step = out.ISTART;
    // The time between scans: readers place scan k at first time + (k - 1) x this.
    fi.scan_interval = std::max(out.NSTEP, 1) * core::output_driver_state().deltat;
    fi.int_name = result_file_name(out, ".int");
    fi.sensor_name = platform::GET_PATH(trim_right(out.FILENAME)) + "sensor";
    fi.SEL_BUF.assign(static_cast<std::size_t>(fi.nchannel), std::string());
    fi.opened = true;
    // A stop of the run writes both files with the scans made so far.
    std::shared_ptr<vexa_writer_type> keep = out.FI;
    // The hook holds its own shared pointer, so the writer outlives the block if need be. `scan`
    // can run past `rows` when extra steps arrive, hence the min.
    core::at_shutdown([keep] { close_vexa_int(*keep, std::min(keep->scan, keep->rows)); });
}

void store_value(vexa_writer_type& fi, const core::sensor_type& sensor, const core::channel_type& channel,
                 bool first) {
    // The scan count starts at 1 on "first", or on a "later" value if no row has begun yet.
    // Further "first" values of the same row leave it at 1.
    if (first || !fi.started) {
        fi.started = true;
        fi.first_row = true;
        fi.scan = 1;
    }
    const int I = sensor.NR;
    // Sensor numbers are 1-based, and one outside 1 to N would index outside both SEL_BUF and DAT.
    if (I < 1 || I > fi.nchannel) return;
    if (fi.first_row) fi.SEL_BUF[static_cast<std::size_t>(I - 1)] = vexa_sensor_line(I, channel);
    // A value beyond the rows of the window (an off-grid last step) is not kept.
    if (fi.scan >= 1 && fi.scan <= fi.rows) {
        // Each channel's values lie together, one channel after the other. With 100 rows, channel
        // 2 at scan 3 goes to index 1 x 100 + 2 = 102.
        fi.DAT[static_cast<std::size_t>(I - 1) * static_cast<std::size_t>(fi.rows) +
               static_cast<std::size_t>(fi.scan - 1)] = to_single(channel.VALUE);
    }
}

void write_sensor_file(const vexa_writer_type& fi) {
    platform::CREATE_DIRS(fi.int_name);  // the folder of the block's file
    std::FILE* f = platform::open_file(fi.sensor_name, "w");
    if (!f) {
        core::message("*** WARNING *** Vexaint sensor file unaccessible, not written!");
        return;
    }
    write_line(f, platform::fortran_write("(2X,A)", "Version ID : " + trim_right(core::global_vars().VERSION_ID)));
    write_line(f, " No   forst  offset  korr. c  Volt    Unit   Navn    Beskrivelse---------------");
    for (const std::string& l : fi.SEL_BUF) write_line(f, l);
    if (!platform::close_file(f)) core::file_write_failed(fi.sensor_name);
}

void write_int_file(vexa_writer_type& fi, int S) {
    const int N = fi.nchannel;
    // Scale factors and codes, channel by channel (non-finite values get the nearest code).
    fi.FACTOR.assign(static_cast<std::size_t>(N), 1.0);
    // The codes are packed with S values per channel, while DAT keeps its full `rows` per channel.
    // After an early stop with S = 40 of 100 rows, channel 2 starts at 40 in `codes` but at 100 in
    // DAT.
    std::vector<short> codes(static_cast<std::size_t>(S) * static_cast<std::size_t>(N), 0);
    for (int j = 1; j <= N; ++j) {
        const std::size_t col = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(S);
        const float* column = fi.DAT.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(fi.rows);
        const int bad = scale_channel(column, S, fi.FACTOR[static_cast<std::size_t>(j - 1)], codes.data() + col);
        if (bad > 0) {
            core::msg("*** WARNING *** ", bad, " non-finite output value(s) of sensor ", j,
                      " in vexa_int result file ", fi.int_name,
                      " written as the nearest 16-bit code (0 for NaN, +-32767 for infinity)");
        }
    }

    platform::DELETE_FILE(fi.int_name);
    platform::CREATE_DIRS(fi.int_name);
    std::FILE* f = platform::open_file(fi.int_name, "wb");
    if (!f) {
        core::message("*** ERROR *** Error opening out .dat file");
        return;
    }
    // The header takes 96 + 8N bytes: 80 up to and including N, 4N for the channel numbers, 16 for
    // two zeros and two times, and 4N for the scale factors. With 10 channels the data therefore
    // start at byte 176, and a change to one field moves all that follow.
    put_int(f, 0);
    for (int k = 0; k < 6; ++k) put_int(f, 1);
    std::fwrite("1234567890123456789012345678901234567890", 1, 40, f);
    put_int(f, 0);
    put_int(f, 0);
    put_int(f, N);
    for (int j = 1; j <= N; ++j) put_int(f, j);
    put_int(f, 0);
    put_int(f, 0);
    put_real(f, static_cast<float>(fi.first_step * core::output_driver_state().deltat));
    put_real(f, static_cast<float>(fi.scan_interval));
    for (double factor : fi.FACTOR) put_real(f, static_cast<float>(factor));

    // Scan after scan, channel 1 to N within a scan, in pieces of PIECE values.
    std::array<unsigned char, 2 * PIECE> piece;
    std::size_t k = 0;
    for (int i = 0; i < S; ++i) {
        for (int j = 0; j < N; ++j) {
            // This turns the channel-by-channel codes into the scan-by-scan order of the file. The
            // unsigned type makes the byte split well defined for negative codes: -2 becomes
            // 0xFFFE and is written as FE, FF.
            const auto u = static_cast<unsigned short>(codes[static_cast<std::size_t>(j) * static_cast<std::size_t>(S) +
                                                             static_cast<std::size_t>(i)]);
            piece[2 * k] = static_cast<unsigned char>(u & 0xFF);
            piece[2 * k + 1] = static_cast<unsigned char>(u >> 8);
            if (++k == PIECE) {
                std::fwrite(piece.data(), 1, piece.size(), f);
                k = 0;
            }
        }
    }
    // The last piece is seldom full. For 4500 values two pieces of 4000 bytes have gone out and
    // the remaining 500 values take 1000 bytes.
    if (k > 0) std::fwrite(piece.data(), 1, 2 * k, f);
    if (!platform::close_file(f)) core::file_write_failed(fi.int_name);
}

}  // namespace

std::string vexa_sensor_line(int channel_number, const core::channel_type& channel) {
    static const platform::fortran_format line("(I4,1X,A34,A6,1X,A7,1X,A)");
    // The four numbers in the text are constants, the same for each channel; the real scale
    // factors are in the .int file.
    return trim_right(line(channel_number, std::string_view("   1.0    0.0    0.00      1.0       "),
                           text_field(channel.UNIT, core::CHANNEL_UNIT_LEN),
                           text_field(channel.NAME, core::CHANNEL_NAME_LEN),
                           text_field(channel.DESCRIPTION, core::CHANNEL_DESCRIPTION_LEN)));
}

void close_vexa_int(vexa_writer_type& fi, int scans) {
    if (fi.closed || !fi.opened) return;
    // Set before the writing starts, so a second call, such as the shutdown hook after a normal
    // "close", returns at once.
    fi.closed = true;
    write_sensor_file(fi);
    write_int_file(fi, std::clamp(scans, 0, fi.rows));
}

void PUT_VEXAINT_OUTPUT(const core::sensor_type& sensor, const core::channel_type& channel,
                        core::output_mode mode, core::output_type& out) {
    if (mode == core::output_mode::open) {
        // A repeated "open" keeps the window and its values, and registers no second shutdown
        // hook.
        if (!(out.FI && out.FI->opened)) open_writer(out);
        return;
    }
    if (!out.FI || !out.FI->opened || out.FI->closed) return;
    vexa_writer_type& fi = *out.FI;
    switch (mode) {
        case core::output_mode::newstep:
            // A "newstep" before the first value is ignored, since the first value itself sets
            // scan 1. The next "newstep" then moves to scan 2 and ends the storing of description
            // lines.
            if (fi.started) {
                fi.first_row = false;
                fi.scan = fi.scan + 1;
            }
            break;
        case core::output_mode::first:
            store_value(fi, sensor, channel, true);
            break;
        case core::output_mode::later:
            store_value(fi, sensor, channel, false);
            break;
        case core::output_mode::close:
            // A normal close writes the planned number of scans, so rows that never received a
            // value appear as zeros. The shutdown hook passes the scans made instead.
            close_vexa_int(fi, planned_scans(out));
            break;
        // Lowering the count makes the next "newstep" land on the same row again, so new values
        // overwrite the discarded ones.
        case core::output_mode::discard:
            // The row in hand goes; the rows before it are written when the file closes.
            if (fi.scan > 0) --fi.scan;
            break;
        case core::output_mode::open:
            break;
    }
}

}  // namespace ardvane::results
