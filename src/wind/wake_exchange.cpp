// The exchange with the wake-deficit library: parameter and initial-deficit files out, one
// deficit table per downstream position back.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "platform/clock.hpp"
#include "platform/dynlib.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "platform/list_reader.hpp"
#include "wind/wake.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::wind {

namespace {

constexpr const char* kResult = "u-deriv-r.dat";

// A real in the 12 characters of 1PE12.5: " 8.00000E-03".
std::string E(double v) { return platform::format_E(v, 12, 5, 0, 1); }

// One line of the parameter file: the value in its field, the comment from column 36 on.
void put(std::FILE* f, const std::string& value, const char* comment) {
    std::string line = value;
    line.resize(std::max<std::size_t>(line.size(), 35), ' ');
    line += comment;
    line += '\n';
    std::fputs(line.c_str(), f);
}

// Non-dimensional downstream distance of a travel time, at least 0.1 rotor radii.
double distance(double travel_time, double U, double R) { return std::max(0.1, travel_time * U / R); }

bool write_parameter_file(const wake_type& wake, const std::vector<int>& positions, double R) {
    const wind_type& wind = wind_state().wind;
    const double U = wind.wsp;
    std::FILE* f = platform::open_file(wake.param_file_name, "w");
    if (!f) return false;
    double farthest = 0.1;
    for (const wake_source_type& s : wake.WS) farthest = std::max(farthest, distance(s.travel_time, U, R));
    std::fputs((wake.deficit_file_name + "             !! input file with initial velocity deficit \n").c_str(), f);
    put(f, E(wake.ble_k2), "!! k2 in computation of eddy viscosity");
    put(f, E(wake.ble_k1), "!! k1");
    put(f, E(double(0.23f) * std::pow(wind.tint, double(0.3f))), "!! ti turbulence intensity eps=k1*ti");
    put(f, E(farthest), "!! max downstream distance downwind - non-dim with radius");
    put(f, "2", "!! radius channel number");
    put(f, "3", "!! deficit channel number");
    put(f, "0.005", "!! dx");
    put(f, "0.01", "!! dr");
    put(f, platform::format_I(static_cast<long long>(positions.size()), 3), "!! number of downstream positions for output");
    for (int s : positions) {
        put(f, E(distance(wake.WS[static_cast<std::size_t>(s)].travel_time, U, R)), "!! Downstream position for output");
    }
    put(f, "3", "!! Number of output channels");
    put(f, "7", "!! Radius");
    put(f, "1", "!! u");
    put(f, "4", "!! du/dr");
    if (!platform::close_file(f)) {
        core::file_write_failed(wake.param_file_name);
        return false;
    }
    return true;
}

// One row per point: its number, the normalised radius and the normalised velocity. Numbers
// above 99 take a wider field (two characters would be written as "**").
bool write_deficit_file(const wake_type& wake, double R) {
    const double U = wind_state().wind.wsp;
    std::FILE* f = platform::open_file(wake.deficit_file_name, "w");
    if (!f) return false;
    for (int j = 1; j <= wake.nrad(); ++j) {
        const auto i = static_cast<std::size_t>(j - 1);
        const std::string row = platform::format_I(j, j > 99 ? 0 : 2) + " " + E(wake.RAD[i] / R) + " " +
                                E(wake.IVU[i] / U + 1.0) + "\n";
        std::fputs(row.c_str(), f);
    }
    if (!platform::close_file(f)) {
        core::file_write_failed(wake.deficit_file_name);
        return false;
    }
    return true;
}

// Waits for the library's result file: false on the time-out.
bool wait_for_result() {
    const WakeSettings& s = wake_settings();
    platform::sleep_milliseconds(s.first_pause_ms);
    for (int look = 1; !platform::FILE_EXISTS(kResult); ++look) {
        if (look > s.polls) return false;
        platform::sleep_milliseconds(s.poll_ms);
    }
    return true;
}

}  // namespace

WakeSettings& wake_settings() {
    static WakeSettings s;
    return s;
}

bool read_deficit_table(const std::string& name, int columns, double R, double U, wake_source_type& table) {
    table.RAD.clear();
    table.IVU.clear();
    table.IVDUDR.clear();
    table.DR.reset();
    std::ifstream in(platform::resolve_path(name));
    std::string first;
    if (!in || !std::getline(in, first) || first.size() < 2) return false;
    // One character, then the point count in columns 2-11.
    platform::list_reader count(first.substr(1, 10));
    int n = 0;
    constexpr int kMaxPoints = 10'000'000;  // a count beyond any table is a broken file
    if (count.read(n) != platform::list_status::ok || n < 0 || n > kMaxPoints) return false;
    platform::list_reader rows(in);
    table.RAD.resize(static_cast<std::size_t>(n));
    table.IVU.resize(static_cast<std::size_t>(n));
    table.IVDUDR.resize(static_cast<std::size_t>(n));
    std::array<double, 3> row{};
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        if (rows.read_array(row.data(), columns) != platform::list_status::ok) {
            table.RAD.clear();
            table.IVU.clear();
            table.IVDUDR.clear();
            return false;
        }
        table.RAD[i] = R * row[0];
        table.IVU[i] = (row[1] - 1.0) * U;
        table.IVDUDR[i] = row[2];
    }
    return true;
}

bool RUN_AINSLIE() {
    const WakeSettings& s = wake_settings();
    platform::dll_handle lib = platform::LOADDLL(s.library);
    if (!lib) {
        core::message("*** ERROR *** dravik_18.dll could not be loaded - error!");
        return false;
    }
    using procedure_fn = void (*)();
    const auto proc = platform::load_procedure<procedure_fn>(lib, s.procedure);
    if (proc) {
        proc();
    } else {
        core::message("*** ERROR *** Error in dravik_18.dll - error!");
    }
    platform::CLOSEDLL(lib);
    return proc != nullptr;
}

void GET_DOWNSTREAM_DEFICIT(wake_type& wake, double R) {
    const std::string failure = "*** ERROR *** In wake meandering model. ";
    const bool remove = wake.delete_exchange_files % 2 != 0;

    // Downstream positions: the sources that act, nearest first (equal times in source order).
    std::vector<int> order(wake.WS.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return wake.WS[static_cast<std::size_t>(a)].travel_time < wake.WS[static_cast<std::size_t>(b)].travel_time;
    });
    std::vector<int> positions;
    for (int s : order)
        if (wake.WS[static_cast<std::size_t>(s)].travel_time > 0.0) positions.push_back(s);

    if (!write_parameter_file(wake, positions, R)) {
        core::msg(failure, "Error opening input file for ", wake.model_text);
        return;
    }
    if (!write_deficit_file(wake, R)) {
        core::msg(failure, "Error opening deficit file for ", wake.model_text);
        return;
    }
    // Result files of an earlier run must neither end the wait nor be read as this run's.
    auto numbered = [](std::size_t k) { return std::string(kResult) + std::to_string(k); };
    platform::DELETE_FILE(kResult);
    for (std::size_t k = 1; k <= positions.size(); ++k) platform::DELETE_FILE(numbered(k));

    // Nothing can arrive from a library that did not run.
    if (!RUN_AINSLIE()) return;
    if (!wait_for_result()) {
        core::msg(failure, "Error retrieving results from ", wake.model_text);
        return;
    }
    if (remove) {
        platform::DELETE_FILE(wake.param_file_name);
        platform::DELETE_FILE(wake.deficit_file_name);
        platform::DELETE_FILE(kResult);
    }
    for (std::size_t k = 1; k <= positions.size(); ++k) {
        const std::string name = numbered(k);
        wake_source_type& source = wake.WS[static_cast<std::size_t>(positions[k - 1])];
        if (!read_deficit_table(name, 3, R, wind_state().wind.wsp, source)) {
            core::msg(failure, "Error Retrieving results from ", wake.model_text);
            return;
        }
        // Equally spaced from the centre line.
        if (source.nrad() >= 2) source.DR = source.RAD[1] - source.RAD[0];
        if (remove) platform::DELETE_FILE(name);
    }
}

}  // namespace ardvane::wind
