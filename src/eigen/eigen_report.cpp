/*
 * Turns eigenvalues into the frequencies and damping of the report, writes that report as text,
 * and supplies the naming, opening, packing and closing of the binary mode animation files. The
 * report is built as one string and written in a single call. For an animation file the caller
 * opens it, gathers its values in a buffer with the append functions, writes the buffer and closes
 * the file.
 */
#include "eigen/eigen_report.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::eigen {

// The append functions copy values byte for byte from memory, so the host's byte order becomes
// that of the file.
static_assert(std::endian::native == std::endian::little, "the mode animation files are written little-endian");

namespace {
constexpr double TWO_PI = 2.0 * 3.141592653589793;
}

std::string trimmed(const std::string& s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// With damping, lambda = -0.1 + 6.2832i gives fd = 1.0, fn = 1.0001 and a decrement of about 10 %:
// decaying motion counts as positive. Without damping the signs stay as computed, so fd may be
// negative.
mode_line_values report_values(std::complex<double> lambda, bool damped) {
    const double fd = lambda.imag() / TWO_PI, fn = std::abs(lambda) / TWO_PI;
    const double logd = 100.0 * lambda.real() / fn;
    if (!damped) return {fd, fn, logd};
    // Subtracting from 0.0 instead of negating keeps a zero decrement from printing as minus zero.
    return {std::abs(fd), fn, 0.0 - logd};
}

bool write_eigen_report(const std::string& path, bool damped, const std::vector<mode_line_values>& modes) {
    const platform::date_time now = platform::now();
    platform::CREATE_DIRS(path);
    std::FILE* f = platform::open_file(path, "w");
    if (!f) {
        core::message("*** ERROR *** Error opening out file " + path);
        return false;
    }
    const std::string rule(168, '_');
    std::string text = "Version ID : " + trimmed(core::global_vars().VERSION_ID) + "\n" + rule + "\n" +
                       "Structure eigenanalysis output\n";
    if (!damped) text += "*** Calculation performed without damping ***\n";
    text += rule + "\nTime : " + platform::time_text(now) + "\nDate : " + platform::date_text(now) + "\n" + rule +
            "\nResults:         fd [Hz]       fn [Hz]       log.decr [%]\n";
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const mode_line_values& v = modes[i];
        text += "Mode nr:" + platform::format_I(static_cast<long long>(i + 1), 3) + ":  " +
                platform::format_E(v.fd, 12, 5, 0, 1) + "   " + platform::format_E(v.fn, 12, 5, 0, 1) + "   " +
                platform::format_E(v.decrement, 12, 5, 0, 1) + "\n";
    }
    std::fputs(text.c_str(), f);
    // A failed close is reported, yet the result stays true and the caller goes on to the
    // animation files.
    if (!platform::close_file(f)) core::file_write_failed(path);
    return true;
}

std::string mode_file_path(const std::string& report_path, int number, bool damped, const mode_line_values& v) {
    const platform::path_parts parts = platform::split_path(report_path);
    std::string name = "mode" + platform::format_I(number, 3, 3) + "_" + platform::format_F(std::abs(v.fd), 6, 2) + "Hz";
    name += damped ? platform::format_F(v.decrement, 6, 1) + "%decr.dat" : ".dat";
    return parts.drive + parts.folder + name;
}

std::FILE* open_mode_file(const std::string& path) {
    core::message("Opening animation file " + path);
    platform::CREATE_DIRS(path);
    // Binary mode keeps bytes that happen to equal a newline from being translated on Windows.
    std::FILE* f = platform::open_file(path, "wb");
    if (!f) core::message("*** ERROR *** opening mode animation file" + path);
    return f;
}

void close_mode_file(std::FILE* f, const std::string& path) {
    if (!platform::close_file(f)) core::file_write_failed(path);
}

void append_int(std::string& buf, int v) {
    const std::int32_t x = v;
    buf.append(reinterpret_cast<const char*>(&x), sizeof x);
}

// `n` counts values, not bytes; `v` must point to that many contiguous doubles.
void append_reals(std::string& buf, const double* v, std::size_t n) {
    buf.append(reinterpret_cast<const char*>(v), n * sizeof(double));
}

}  // namespace ardvane::eigen
