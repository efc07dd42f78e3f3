#include "plugins/pelagor/wamit_files.hpp"

#include <cmath>
#include <fstream>

#include "platform/files.hpp"
#include "platform/list_reader.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::pelagor {

namespace {

// Calls `row(text, line)` for every line of the file that holds more than blanks.
template <class F>
void for_each_row(const std::string& name, F&& row) {
    std::ifstream in(platform::resolve_path(name));
    if (!in) plugins::fail("*** ERROR *** pelagor: the WAMIT file " + name + " cannot be opened");
    std::string text;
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

}  // namespace

std::string wamit_place(const std::string& name, int line) {
    return "WAMIT file " + name + ", line " + std::to_string(line);
}

std::vector<wamit_radiation_row> WAMIT_READ_RADIATION(const std::string& name) {
    std::vector<wamit_radiation_row> rows;
    for_each_row(name, [&](const std::string& text, int line) {
        wamit_radiation_row r;
        r.line = line;
        read_row(name, line, text, r.PER);
        if (r.PER > 0.0)
            read_row(name, line, text, r.PER, r.I, r.J, r.A, r.B);
        else
            read_row(name, line, text, r.PER, r.I, r.J, r.A);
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
        r.I = std::abs(mode) < 1e6 ? static_cast<int>(mode) : 0;  // truncated; a wild value matches no mode
        rows.push_back(r);
    });
    return rows;
}

Mat6 WAMIT_READ_HYDROSTATICS(const std::string& name) {
    Mat6 C = Mat6::Zero();
    for_each_row(name, [&](const std::string& text, int line) {
        int i = 0, j = 0;
        double c = 0.0;
        read_row(name, line, text, i, j, c);
        if (i >= 1 && i <= NMODE && j >= 1 && j <= NMODE) C(i - 1, j - 1) = c;
    });
    return C;
}

}  // namespace ardvane::pelagor
