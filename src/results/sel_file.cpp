#include "results/sel_file.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/global_vars.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::results {

namespace {

std::string trim_right(std::string_view s) {
    const std::size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// Text cut or blank-padded to a field of `width` characters.
std::string field(std::string_view s, std::size_t width) {
    std::string out(s.substr(0, std::min(s.size(), width)));
    out.resize(width, ' ');
    return out;
}

std::string right_justified(std::string_view s, std::size_t width) {
    if (s.size() >= width) return std::string(s.substr(0, width));
    return std::string(width - s.size(), ' ') + std::string(s);
}

}  // namespace

int planned_scans(const core::output_type& out) {
    return (out.ISTOP - out.ISTART) / std::max(out.NSTEP, 1) + 1;
}

double planned_duration(const core::output_type& out, double deltat) {
    return static_cast<double>(out.ISTOP - out.ISTART + out.NSTEP) * deltat;
}

std::string result_file_name(const core::output_type& out, std::string_view extension) {
    return trim_right(out.FILENAME) + std::string(extension);
}

std::string format_e12_5(double value) { return platform::format_real(value, "1PE12.5"); }

void write_line(std::FILE* f, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
}

void write_underscores(std::FILE* f) { write_line(f, std::string(120, '_')); }

std::FILE* open_sel_file(const core::output_type& out, std::string_view format_word, double deltat) {
    const platform::date_time now = platform::now();
    const std::string name = result_file_name(out, ".sel");
    platform::CREATE_DIRS(name);
    std::FILE* f = platform::open_file(name, "w");
    if (!f) return nullptr;
    write_underscores(f);
    write_line(f, "  Version ID : " + trim_right(core::global_vars().VERSION_ID));
    write_line(f, std::string(55, ' ') + right_justified("Time : " + platform::time_text(now), 20));
    write_line(f, std::string(57, ' ') + right_justified("Date : " + platform::date_text(now), 20));
    write_underscores(f);
    write_line(f, "  Result file : " + result_file_name(out, ".dat"));
    write_underscores(f);
    write_line(f, "   Scans    Channels    Time [sec]        Format");
    write_line(f, "   " + platform::format_int(planned_scans(out), "I8") + "    " +
                      platform::format_int(out.NCHANNEL, "I4") + "       " +
                      platform::format_real(planned_duration(out, deltat), "F10.3") + "       " +
                      std::string(format_word));
    write_line(f, "");
    write_line(f, "  Channel   Variable Description               ");
    write_line(f, "");
    return f;
}

std::string sel_channel_line(int channel_number, const core::channel_type& channel) {
    return trim_right("  " + platform::format_int(channel_number, "I5") + "      " +
                      field(channel.NAME, core::CHANNEL_NAME_LEN) + " " +
                      field(channel.UNIT, core::CHANNEL_UNIT_LEN) + " " +
                      field(channel.DESCRIPTION, core::CHANNEL_DESCRIPTION_LEN));
}

}  // namespace ardvane::results
