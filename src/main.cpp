// Ardvane2MB: one simulation from one input command file.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "sim/registry.hpp"
#include "sim/run_phases.hpp"
#include "sim/time_loop.hpp"

namespace {

// A fatal message goes to the message output; when that is a log file, the console gets the
// reason too, so that a batch run never ends with code 1 and no word on why: an error line is
// on the console already, any other stop text is written there, and a stop whose reason was
// written before it (the iteration limit, for example) shows the last log lines the console
// has not seen. Every stop counts as an error in the closing line.
void report_fatal(const std::string& text, int code) {
    using namespace ardvane;
    const int shown_before = core::message_state().log_errors;
    if (!text.empty()) core::message(text);
    const core::MessageState& s = core::message_state();
    if (!s.log || s.capture) return;
    if (text.empty()) {
        for (const std::string& line : core::log_lines_not_shown(4)) std::fprintf(stderr, "%s\n", line.c_str());
    } else if (s.log_errors == shown_before) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    // The stop is one error of the closing count, whatever its text.
    core::count_stop(code);
    std::fprintf(stderr, "*** ERROR *** The run stopped with code %d (see the log file %s)\n", code,
                 s.log_name.c_str());
}

// A plug-in library that stops the run ends the process from inside its call (its stop rule:
// its reason on the console, then exit with code 1), past main's closing. The log then still
// gets the stop's error line and the console the closing count.
bool run_closed = false;

void close_run_ended_by_a_library() {
    using namespace ardvane;
    if (run_closed) return;
    const core::MessageState& s = core::message_state();
    if (!s.log || s.capture) return;
    core::message("*** ERROR *** A library ended the run from inside its call (its reason is on the console)");
    std::fflush(stderr);
    std::printf("%s\n", core::log_summary().c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ardvane;
    int code = 0;
    // The message state is made first, so that it outlives the handler at the process's exit.
    core::message_state();
    std::atexit(close_run_ended_by_a_library);
    try {
        core::register_subsystems();  // made already before main; stated here for the reader
        core::ECHO_VERSION();
        const int nargs = argc - 1;
        if (nargs != 1 && nargs != 2) {
            core::message("Wrong number of arguments: Usage: <exe file> <vrc file>");
            throw StopRun{1, ""};
        }
        // A second argument is accepted and not used.
        core::READINPUT(argv[1]);
        core::INITIALIZE();
        core::SIMULATE();
    } catch (const StopRun& stop) {
        report_fatal(stop.message, stop.code);
        code = stop.code;
    } catch (const std::exception& e) {
        report_fatal(std::string("*** ERROR *** ") + e.what(), 1);
        code = 1;
    }
    core::run_shutdown();
    // A result file that could not be written whole makes the run a failure.
    const core::MessageState& ms = core::message_state();
    if (code == 0 && ms.write_failures > 0) {
        code = 1;
        if (ms.log && !ms.capture)
            std::fprintf(stderr, "*** ERROR *** Output files are incomplete (see the log file %s)\n",
                         ms.log_name.c_str());
    }
    // So does a log file that lost messages.
    if (ms.log && (std::fflush(ms.log) != 0 || std::ferror(ms.log))) {
        std::fprintf(stderr, "*** ERROR *** Error writing the log file %s - it is incomplete\n",
                     ms.log_name.c_str());
        if (code == 0) code = 1;
    }
    if (ms.log && !ms.capture) {
        std::fflush(stderr);
        std::printf("%s\n", core::log_summary().c_str());
    }
    core::reset_message_state();
    run_closed = true;
    return code;
}
