#include "results/gtsdf_writer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/stop.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "results/ardvane_ascii.hpp"
#include "results/gtsdf.hpp"
#include "results/sel_file.hpp"

namespace ardvane::results {

namespace {

constexpr std::size_t kNameField = 256;

std::string trim_right(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Text cut or blank-padded to `width` characters.
std::string field(const std::string& s, std::size_t width) {
    std::string out = s.substr(0, std::min(s.size(), width));
    out.resize(width, ' ');
    return out;
}

// "<version> DD/MM/YYYY hh:mm:ss", the file's description.
std::string description_now() {
    const platform::date_time t = platform::now();
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, " %02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    return trim_right(core::global_vars().VERSION_ID) + stamp;
}

// The columns of the file: every channel but the time channel, in channel order.
std::vector<std::string> without_time(const gtsdf_writer_type& w, const std::vector<std::string>& texts,
                                      std::size_t width) {
    std::vector<std::string> out;
    for (int j = 1; j <= w.nchannel; ++j) {
        if (j != w.time_channel) out.push_back(field(texts[static_cast<std::size_t>(j - 1)], width));
    }
    return out;
}

void open_writer(core::output_type& out) {
    if (!out.GTSDF) out.GTSDF = std::make_shared<gtsdf_writer_type>();
    gtsdf_writer_type& w = *out.GTSDF;
    if (out.AF) w.buffer = std::max(out.AF->buffer, 1);
    w.nchannel = out.NCHANNEL;
    // A block never needs more rows than the window has output steps (plus the step at the
    // window's end when it is off the interval grid): beyond that the buffer is never full.
    w.capacity = static_cast<int>(std::min<std::int64_t>(w.buffer, std::int64_t{std::max(planned_scans(out), 0)} + 1));
    w.capacity = std::max(w.capacity, 1);
    w.DAT = Eigen::MatrixXd::Zero(w.capacity, w.nchannel);
    const auto n = static_cast<std::size_t>(w.nchannel);
    w.SENSOR_NAMES.assign(n, std::string());
    w.SENSOR_UNITS.assign(n, std::string());
    w.SENSOR_DESCRIPTIONS.assign(n, std::string());
    w.row = 0;
    w.file_started = false;
    w.opened = true;
    w.double_precision = out.DATA_FORMAT == "gtsdf64";
    w.file_name = result_file_name(out, ".hdf5");
    w.sel_name = result_file_name(out, ".sel");
    w.name_field = field(out.FILENAME, kNameField);
    // The rows of a block are one output interval apart.
    w.time_step = std::max(out.NSTEP, 1) * core::output_driver_state().deltat;

    std::shared_ptr<gtsdf_writer_type> keep = out.GTSDF;
    core::at_shutdown([keep] {
        // A closer runs after the run has ended: a stop here only reports.
        try {
            close_gtsdf(*keep);
        } catch (const StopRun& stop) {
            if (!stop.message.empty()) core::message(stop.message);
            core::file_write_failed(keep->file_name);
        }
    });
}

// A value of the current row. The first value after "open" starts the first row, also when
// the window's first step brought no "1" call; the first row names the channels.
void store_value(gtsdf_writer_type& w, const core::sensor_type& sensor, const core::channel_type& channel,
                 bool first) {
    if (first || !w.started) {
        if (!w.started) w.block_start_time = core::global_vars().GLOBAL_TIME;
        w.started = true;
        w.first_row = true;
        w.row = 1;
    }
    const int I = sensor.NR;
    if (I < 1 || I > w.nchannel) return;
    if (w.first_row) {
        const auto k = static_cast<std::size_t>(I - 1);
        if (w.time_channel == 0 && sensor.WORDS[2] == "time") w.time_channel = I;
        w.SENSOR_NAMES[k] = channel.NAME;
        w.SENSOR_UNITS[k] = channel.UNIT;
        w.SENSOR_DESCRIPTIONS[k] = channel.DESCRIPTION;
    }
    if (w.row >= 1 && w.row <= w.capacity) w.DAT(w.row - 1, I - 1) = channel.VALUE;
}

void new_step(gtsdf_writer_type& w, const core::output_type& out) {
    if (!w.started) return;
    w.first_row = false;
    const double t = core::global_vars().GLOBAL_TIME;
    if (core::nint(t / core::output_driver_state().deltat) < out.ISTART) return;
    if (w.row < w.capacity) {
        w.row = w.row + 1;
    } else {
        WRITE_GTSDF_FILE(w);
        w.block_start_time = t;
        w.row = 1;
    }
}

}  // namespace

void WRITE_GTSDF_FILE(gtsdf_writer_type& w) {
    if (w.failed || w.row < 1) return;
    const int rows = std::min(w.row, w.capacity);
    const int ncol = w.nchannel - (w.time_channel > 0 ? 1 : 0);
    w.values.resize(rows, ncol);
    for (int j = 1, c = 0; j <= w.nchannel; ++j) {
        if (j == w.time_channel) continue;
        w.values.col(c++) = w.DAT.col(j - 1).head(rows);
    }
    gtsdf_block_options block;
    block.time_step = w.time_step;
    block.time_start = w.block_start_time;
    if (w.file_started) {
        if (!GTSDF_APPEND(w.file_name, w.values, block)) w.failed = true;
        return;
    }
    // The folders of the result files; no .sel file is written for this format.
    platform::CREATE_DIRS(w.sel_name);
    block.dtype = w.double_precision ? 8 : 2;
    gtsdf_info_type info;
    info.name = w.name_field;
    info.description = description_now();
    info.attribute_names = without_time(w, w.SENSOR_NAMES, core::CHANNEL_NAME_LEN);
    info.attribute_units = without_time(w, w.SENSOR_UNITS, core::CHANNEL_UNIT_LEN);
    info.attribute_descriptions = without_time(w, w.SENSOR_DESCRIPTIONS, core::CHANNEL_DESCRIPTION_LEN);
    info.name_width = core::CHANNEL_NAME_LEN;
    info.unit_width = core::CHANNEL_UNIT_LEN;
    info.description_width = core::CHANNEL_DESCRIPTION_LEN;
    w.file_started = true;
    if (!GTSDF_SAVE(w.file_name, &w.values, info, block)) w.failed = true;
}

void close_gtsdf(gtsdf_writer_type& w) {
    if (w.closed) return;
    w.closed = true;
    if (w.started) WRITE_GTSDF_FILE(w);
    w.DAT = Eigen::MatrixXd();
    w.values = Eigen::MatrixXd();
}

void PUT_GTSDF_OUTPUT(const core::sensor_type& sensor, const core::channel_type& channel, core::output_mode mode,
                      core::output_type& out) {
    if (mode == core::output_mode::open) {
        if (!(out.GTSDF && out.GTSDF->opened)) open_writer(out);
        return;
    }
    if (!out.GTSDF || !out.GTSDF->opened || out.GTSDF->closed) return;
    gtsdf_writer_type& w = *out.GTSDF;
    switch (mode) {
        case core::output_mode::newstep:
            new_step(w, out);
            break;
        case core::output_mode::first:
            store_value(w, sensor, channel, true);
            break;
        case core::output_mode::later:
            store_value(w, sensor, channel, false);
            break;
        case core::output_mode::close:
            close_gtsdf(w);
            break;
        case core::output_mode::discard:
            // The row in hand goes; the rows before it are written when the file closes.
            if (w.row > 0) --w.row;
            break;
        case core::output_mode::open:
            break;
    }
}

}  // namespace ardvane::results
