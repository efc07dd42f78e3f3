#pragma once
// Test helpers for the output chain: clean output state, sensors added from a line of text,
// and a time loop that only advances the clock and writes the output.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "sim/animation.hpp"

namespace ardvane::testing {

// Output lists, driver and clock start empty; messages are captured; at the end every
// writer is closed as at the end of a run.
struct OutputRun : CapturedMessages {
    OutputRun() { clear(); }
    ~OutputRun() {
        core::run_shutdown();
        clear();
    }
    static void clear() {
        core::reset_output_lists();
        core::reset_output_driver_state();
        core::reset_animation_state();
        core::global_vars().GLOBAL_TIME = 0.0;
        core::global_vars().GLOBAL_DELTAT = 0.0;
    }
};

// A sensor line such as "general time" handed to its owner, as the block reader does.
inline void add_sensor(core::output_type& block, const std::string& line, int line_number = 7) {
    core::words_type w;
    core::GETWORDS2(line, w);
    core::masterfile_type mf;
    mf.filename = "model.vrc";
    mf.line_number = line_number;
    const core::sensor_owner_type* owner = core::find_sensor_owner(w.word[1]);
    if (owner && owner->define) owner->define(w, mf, block);
}

// The time loop without a structure: steps while the time is below T, output after each.
// Returns the number of steps made.
inline int simulate(double time_stop, double deltat, int last_step = 1 << 30) {
    core::global_vars().GLOBAL_DELTAT = deltat;
    core::init_output(time_stop, deltat);
    int n = 0;
    while (time_stop > core::global_vars().GLOBAL_TIME && n < last_step) {
        ++n;
        core::global_vars().GLOBAL_TIME = n * deltat;
        core::DO_OUTPUT();
    }
    return n;
}

inline std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The numbers of a text line.
inline std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The bytes of a binary file, and a value of type T read at a byte offset.
inline std::vector<char> file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

template <class T>
T at(const std::vector<char>& bytes, std::size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

}  // namespace ardvane::testing
