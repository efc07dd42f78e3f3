/*
 * Turns a wave body's text files into checked row records or a 6 by 6 restoring matrix. A reader
 * hands for_each_row a function that parses one line through read_row, checks the values and
 * stores them; a bad row ends in plugins::fail with file and line named. Rows stay in file order,
 * which the radiation and diffraction set-ups need when they test that periods decrease.
 */
#include "plugins/pelagor/wamit_files.hpp"

#include <cmath>
#include <fstream>

#include "platform/files.hpp"
#include "platform/list_reader.hpp"
#include "plugins/common/sizes.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::pelagor {

namespace {

constexpr double TWO_PI = 2.0 * 3.141592653589793;

// Calls `row(text, line)` for every line of the file that holds more than blanks.
template <class F>
void for_each_row(const std::string& name, F&& row) {
    std::ifstream in(platform::resolve_path(name));
    if (!in) plugins::fail("*** ERROR *** pelagor: the WAMIT file " + name + " cannot be opened");
    std::string text;
    // Blank lines advance the counter too, so the number in a message is the line's true place in
    // the file.
    for (int line = 1; std::getline(in, text); ++line)
        if (text.find_first_not_of(" \t\r,") != std::string::npos) row(text, line);
}

// One read of `values` from one line; a row that lacks a value or holds something else where
// a number is needed stops with the file and line named.
template <class... T>
void read_row(const std::string& name, int line, const std::string& text, T&... values) {
    platform::list_reader reader(text);
    const platform::list_status s = reader.read(values...);
    if (s == platform::list_status::end_of_file)
        plugins::fail("*** ERROR *** pelagor: " + wamit_place(name, line) + ": a value is missing");
    if (s != platform::list_status::ok)
        plugins::fail("*** ERROR *** pelagor: " + wamit_place(name, line) + ": cannot read '" + reader.item() +
                      "' as a number");
}

[[noreturn]] void fail_at(const std::string& name, int line, const std::string& what) {
    plugins::fail("*** ERROR *** pelagor: " + wamit_place(name, line) + ": " + what);
}

// Takes a double so that a value too large for int can be tested before it is converted; the
// negated form also refuses NaN.
void check_mode(const std::string& name, int line, double mode) {
    if (!(mode >= 1.0 && mode < MAX_MODE + 1.0))
        fail_at(name, line, "the mode number " + plugins::number_text(mode) + " lies outside 1.." + std::to_string(MAX_MODE));
}

// A positive period gives the frequency 2 pi/PER of the kernels, which must be a number.
void check_frequency(const std::string& name, int line, double period) {
    // A tiny positive period overflows: 6.28 / 1e-308 exceeds the largest double, about 1.8e308,
    // and becomes infinity.
    if (!std::isfinite(TWO_PI / period))
        fail_at(name, line, "the wave period " + plugins::number_text(period) +
                                " s is too short: its frequency 2 pi/PER is not a finite number");
}

}  // namespace

std::string wamit_place(const std::string& name, int line) {
    return "WAMIT file " + name + ", line " + std::to_string(line);
}

std::vector<wamit_radiation_row> WAMIT_READ_RADIATION(const std::string& name) {
    std::vector<wamit_radiation_row> rows;
    for_each_row(name, [&](const std::string& text, int line) {
        wamit_radiation_row r;
        r.line = line;
        // The period decides how many items the row needs, so it is read alone first; read_row
        // then starts again at the first item. On the two special rows B keeps its 0.
        read_row(name, line, text, r.PER);
        if (r.PER > 0.0)
            read_row(name, line, text, r.PER, r.I, r.J, r.A, r.B);
        else
            read_row(name, line, text, r.PER, r.I, r.J, r.A);
        check_mode(name, line, r.I);
        check_mode(name, line, r.J);
        if (r.PER > 0.0) check_frequency(name, line, r.PER);
        rows.push_back(r);
    });
    return rows;
}

std::vector<wamit_excitation_row> WAMIT_READ_EXCITATION(const std::string& name) {
    std::vector<wamit_excitation_row> rows;
    for_each_row(name, [&](const std::string& text, int line) {
        wamit_excitation_row r;
        r.line = line;
        double mode = 0.0, modulus = 0.0, phase = 0.0;
        read_row(name, line, text, r.PER, r.BETA, mode, modulus, phase, r.RE, r.IM);
        if (!(r.PER > 0.0))
            plugins::fail("*** ERROR *** pelagor: " + wamit_place(name, line) + ": the wave period must be positive");
        check_frequency(name, line, r.PER);
        if (!(std::abs(r.BETA) <= 360.0))
            fail_at(name, line, "the wave heading " + plugins::number_text(r.BETA) + " deg lies outside -360..360");
        // The range is tested before the cast, because converting a double outside the range of
        // int is undefined. A mode of 6.9 counts as 6; 0.9 becomes 0 and is refused.
        check_mode(name, line, std::trunc(mode));
        r.I = static_cast<int>(mode);  // truncated
        rows.push_back(r);
    });
    return rows;
}

Mat6 WAMIT_READ_HYDROSTATICS(const std::string& name, std::array<int, NMODE * NMODE>* lines) {
    Mat6 C = Mat6::Zero();
    if (lines) lines->fill(0);
    for_each_row(name, [&](const std::string& text, int line) {
        int i = 0, j = 0;
        double c = 0.0;
        read_row(name, line, text, i, j, c);
        check_mode(name, line, i);
        check_mode(name, line, j);
        // Leaves only this line's function; the loop goes on with the next line.
        if (i > NMODE || j > NMODE) return;
        C(i - 1, j - 1) = c;
        // Column by column: entry (2, 3) goes to slot 1 + 6 * 2 = 13.
        if (lines) (*lines)[static_cast<std::size_t>((i - 1) + NMODE * (j - 1))] = line;
    });
    return C;
}

}  // namespace ardvane::pelagor
