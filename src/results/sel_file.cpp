/*
 * Builds the `.sel` text that describes a result file's channels and holds the text, memory and
 * rounding helpers shared by the result writers. open_sel_file writes the header and hands back
 * the open file, to which the caller adds its channel lines before closing it. The scans line
 * first holds planned figures taken from the block's step range. A caller that kept the line's
 * offset can replace it with rewrite_sel_scans after the file is closed, which works because the
 * new line has the same length.
 */
#include "results/sel_file.hpp"

#include <algorithm>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "platform/memory.hpp"

namespace ardvane::results {

std::string trim_right(std::string_view s) {
    const std::size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

std::string text_field(std::string_view s, std::size_t width) {
    std::string out(s.substr(0, std::min(s.size(), width)));
    out.resize(width, ' ');
    return out;
}

void allocate_window(std::vector<float>& DAT, int rows, int nchannel, const core::output_type& out) {
    // Negative counts become 0 before the cast, as a negative int cast to size_t would turn into a
    // huge size.
    const std::size_t values = static_cast<std::size_t>(std::max(rows, 0)) * static_cast<std::size_t>(std::max(nchannel, 0));
    const std::uint64_t memory = platform::physical_memory_bytes();
    const auto too_long = [&] {
        return StopRun{1, core::cat("*** ERROR *** Output ", out.FILENAME, ": ", rows, " scans of ", nchannel,
                                    " channels do not fit in memory")};
    };
    // Dividing the memory by the value size avoids the overflow that multiplying `values` by 4
    // could cause. A reported memory of 0 skips this test and leaves only the bad_alloc path.
    if (memory > 0 && values > memory / sizeof(float)) throw too_long();
    try {
        DAT.assign(values, 0.0f);
    } catch (const std::bad_alloc&) {
        throw too_long();
    }
}

// ISTART 1, ISTOP 100 and NSTEP 10 give 99 / 10 + 1 = 10 scans, at steps 1, 11 and so on to 91. An
// NSTEP below 1 counts as 1, which also avoids a division by zero.
int planned_scans(const core::output_type& out) {
    // In 64 bits: a window of a very long run reaches the end of the int range.
    const std::int64_t scans = (std::int64_t{out.ISTOP} - out.ISTART) / std::max(out.NSTEP, 1) + 1;
    return static_cast<int>(std::min<std::int64_t>(scans, std::numeric_limits<int>::max()));
}

double planned_duration(const core::output_type& out, double deltat) {
    // ISTOP is made a double first, so the sum cannot overflow an int. Steps 1 to 100 with NSTEP
    // 10 and deltat 0.01 give 109 x 0.01 = 1.09 s.
    return (static_cast<double>(out.ISTOP) - out.ISTART + out.NSTEP) * deltat;
}

std::string result_file_name(const core::output_type& out, std::string_view extension) {
    return trim_right(out.FILENAME) + std::string(extension);
}

void write_line(std::FILE* f, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
}

void write_underscores(std::FILE* f) { write_line(f, std::string(120, '_')); }

std::string sel_scans_line(int scans, int nchannel, double duration, std::string_view format_word) {
    return platform::fortran_write("(3X,I8,4X,I4,7X,F10.3,7X,A)", scans, nchannel, duration, format_word);
}

bool rewrite_sel_scans(const std::string& name, long offset, std::string_view line) {
    // Mode "r+" keeps the rest of the file, where "w" would empty it. `line` carries no newline,
    // so the one already in the file stays in place.
    std::FILE* f = platform::open_file(name, "r+");
    if (!f) return false;
    const bool written = std::fseek(f, offset, SEEK_SET) == 0 &&
                         std::fwrite(line.data(), 1, line.size(), f) == line.size();
    // close_file stands first so that the file is closed even when the seek or the write failed.
    return platform::close_file(f) && written;
}

std::FILE* open_sel_file(const core::output_type& out, std::string_view format_word, double deltat,
                         long* scans_offset) {
    const platform::date_time now = platform::now();
    const std::string name = result_file_name(out, ".sel");
    platform::CREATE_DIRS(name);
    std::FILE* f = platform::open_file(name, "w");
    if (!f) return nullptr;
    using platform::fortran_write;
    write_underscores(f);
    write_line(f, fortran_write("(2X,A)", "Version ID : " + trim_right(core::global_vars().VERSION_ID)));
    write_line(f, fortran_write("(55X,A20)", "Time : " + platform::time_text(now)));
    write_line(f, fortran_write("(57X,A20)", "Date : " + platform::date_text(now)));
    write_underscores(f);
    write_line(f, fortran_write("(2X,A)", "Result file : " + result_file_name(out, ".dat")));
    write_underscores(f);
    write_line(f, fortran_write("(2X,A)", " Scans    Channels    Time [sec]        Format"));
    // The offset must be taken before the scans line is written, since it marks the line's first
    // byte.
    if (scans_offset) *scans_offset = std::ftell(f);
    write_line(f, sel_scans_line(planned_scans(out), out.NCHANNEL, planned_duration(out, deltat), format_word));
    write_line(f, "");
    write_line(f, "  Channel   Variable Description               ");
    write_line(f, "");
    return f;
}

std::string sel_channel_line(int channel_number, const core::channel_type& channel) {
    static const platform::fortran_format line("(2X,I5,6X,A,2(1X,A))");
    return trim_right(line(channel_number, text_field(channel.NAME, core::CHANNEL_NAME_LEN),
                           text_field(channel.UNIT, core::CHANNEL_UNIT_LEN),
                           text_field(channel.DESCRIPTION, core::CHANNEL_DESCRIPTION_LEN)));
}

float to_single(double value) {
    // Converting a double outside the float range is undefined in C++, so such values are replaced
    // before the cast. NaN fails both comparisons and passes through the cast as NaN.
    constexpr double largest = static_cast<double>(std::numeric_limits<float>::max());
    if (value > largest) return std::numeric_limits<float>::infinity();
    if (value < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace ardvane::results
