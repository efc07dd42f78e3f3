/*
 * Turns the commands of one input block into the run settings that the rest of the program reads
 * through a single shared object. SIMINPUT takes command after command and writes each accepted
 * value straight into that object, so a repeated command overrides the earlier one and an omitted
 * one keeps its default. The time step is not kept here: the `newmark` sub-block goes to its own
 * reader. A `logfile` command takes effect while the block is still being read, so messages of
 * later commands can already reach the file.
 */
#include "sim/simulation_input.hpp"

#include <algorithm>
#include <cmath>

#include "body/newmark.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"

namespace ardvane::core {

namespace {

// The value as a 32-bit integer by `convert` (truncation or rounding); false when out of range.
template <class F>
bool to_int(double value, F convert, int& out) {
    const double v = convert(value);
    // The negated comparison also rejects NaN, which compares false with everything. On false
    // `out` is untouched, so the setting keeps its former value.
    if (!(std::fabs(v) <= 2147483647.0)) return false;
    out = static_cast<int>(v);
    return true;
}

// Connects the message output to the log file `name` and writes its header there.
// False when the file cannot be opened.
bool open_logfile(const std::string& name) {
    // The directories must exist before the file is opened in them, and the header is written only
    // once the log is connected.
    platform::CREATE_DIRS(name);
    if (!connect_log(platform::resolve_path(name))) return false;
    stdout_line("Logfile: " + name + " is open for log outputs");
    write_log_header();
    write_lines_before_log();
    return true;
}

}  // namespace

SimulationSettings& simulation_settings() {
    // Built on the first call, so it is ready even for code that runs before main.
    static SimulationSettings settings;
    return settings;
}

// Assigns defaults into the same object, so references taken earlier stay valid.
void reset_simulation_settings() { simulation_settings() = SimulationSettings{}; }

void write_log_header() {
    const std::string rule(120, '_');
    std::string version = global_vars().VERSION_ID;
    // Cuts trailing blanks from the copy. For an all-blank text the search gives npos, npos + 1
    // wraps to 0, and the whole text is erased.
    version.erase(version.find_last_not_of(' ') + 1);
    // One clock reading serves both lines, so time and date agree even around midnight.
    const platform::date_time now = platform::now();
    message(rule);
    message("  Version ID : " + version);
    message("  Log file output");
    message("                                   Time : " + platform::time_text(now));
    message("                                   Date : " + platform::date_text(now));
    message(rule);
}

void SIMINPUT(masterfile_type*& mf) {
    SimulationSettings& s = simulation_settings();
    std::string line;
    words_type w;
    int reset = 0;
    std::array<double, MAX_WORDS> values{};
    for (;;) {
        read_command(mf, line, w, reset, "simulation");
        // Words count from 1: word[1] is the command, word[2] its first argument.
        const std::string& key = w.word[1];
        int status = 0;
        if (key == "time_stop") {
            GET_PARAMETERS(w, 2, 1, values.data(), status);
            if (status == 0) {
                s.time_stop = values[0];
                s.time_stop_given = true;
            }
        } else if (key == "solvertype") {
            GET_PARAMETERS(w, 2, 1, values.data(), status);
            // Truncates, so 2.9 is stored as 2, whereas max_iterations rounds.
            if (status == 0 && !to_int(values[0], [](double v) { return std::trunc(v); }, s.solvertype)) {
                error_in_command_line(*mf);
            }
        } else if (key == "solver_relax") {
            GET_PARAMETERS(w, 2, 1, values.data(), status);
            if (status == 0) s.solver_relax = values[0];
        } else if (key == "animation") {
            s.ANIMATION_NAME = w.word[2];
        } else if (key == "visualization") {
            visualization_type vis;
            vis.filename = w.word[2];
            // Without a window of its own the file runs from 0 to the time_stop read so far.
            vis.stop_time = s.time_stop;
            // Four words are the command, the file name, and the start and stop times. With
            // time_stop 100, a window of 20 to 200 becomes 20 to 100.
            if (w.word_count == 4) {
                GET_PARAMETERS(w, 3, 2, values.data(), status);
                if (status == 0) {
                    vis.start_time = values[0];
                    vis.stop_time = std::min(values[1], s.time_stop);
                }
            }
            s.VISUALIZATION = vis;
        } else if (key == "logfile") {
            s.LOGFILE_NAME = w.word[2];
            // A log file that cannot be opened leaves the messages on the console; the rest
            // of the block is still read, so that none of its settings is lost.
            if (!open_logfile(w.word[2])) message("*** ERROR *** Error opening logfile:" + w.word[2]);
        } else if (key == "on_no_convergence") {
            if (w.word[2] == "continue") {
                s.continue_on_no_convergence = true;
                message("Continue on no convergence = true");
            } else if (w.word[2] == "stop") {
                s.continue_on_no_convergence = false;
                message("Continue on no convergence = false");
            } else {
                message("Error reading on_no_covergence parameter");
                msg("Error in command line ", mf->line_number, " Masterfile name: ", mf->filename);
            }
        } else if (key == "convergence_limits") {
            GET_PARAMETERS(w, 2, 3, values.data(), status);
            if (status == 0) {
                // The three limits are replaced together or not at all.
                std::copy_n(values.begin(), 3, s.convergence_limits.begin());
            } else {
                error_in_command_line(*mf);
            }
        } else if (key == "max_iterations") {
            GET_PARAMETERS(w, 2, 1, values.data(), status);
            // The status is tested first, so a failed read never converts a value left over from
            // an earlier command. Rounding makes 49.6 into 50.
            if (status != 0 || !to_int(values[0], [](double v) { return std::round(v); }, s.max_iterations)) {
                error_in_command_line(*mf);
            }
        } else if (key == "begin") {
            if (w.word[2] == "newmark") {
                body::NEWMARK_INPUT(mf);
            } else {
                error_in_command_line(*mf);
                // The sub-block is not read; its `end` must not close this block.
                if (!w.word[2].empty()) skip_block(mf, w.word[2]);
            }
        } else if (key.empty()) {
            // Without this branch an empty command would be reported as an error by the last one.
            continue;
        } else if (key == "end") {
            // Only time_stop is compulsory, as the other settings have defaults.
            if (s.time_stop_given) {
                message("Simulation commands read with succes");
                return;
            }
            message("*** ERROR *** Not all needed Simulation commands present - error");
            // The text is empty because the message has just been written.
            throw StopRun{1, ""};
        } else {
            error_in_command_line(*mf);
        }
    }
}

}  // namespace ardvane::core
