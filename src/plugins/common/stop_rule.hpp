#pragma once
// How a plug-in speaks and how it stops.
//
// A plug-in writes its lines to the console (standard output), each starting with one blank
// as list-directed output does. No exception ever leaves an exported procedure, since the
// program on the other side is not C++ as far as the interface knows:
//  - an error in an external system's init prints one line and returns nR = -1, on which the
//    program stops the run with code 1 through its ordinary shutdown (guard_init);
//  - an error anywhere else (initial state, constraint-library init, the first update, the
//    first call of a force library, the exit's file writes) prints one line and ends the
//    process with code 1 (guard_call). All of these run before the program opens its result
//    files or after the time loop; a plug-in reads its files whole at its first call, so
//    that no error is left for the time steps.
// Code below the exported procedures reports an error by throwing: `fail(text)`, or the
// platform pieces' own std::runtime_error.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane::plugins {

struct ConsoleState {
    std::vector<std::string>* capture = nullptr;  // tests: the lines (without the blank) go here
};
ConsoleState& console_state();
void reset_console_state();

// One line on standard output, after one blank.
void console_line(std::string_view text);
// One line on standard error, after one blank.
void error_line(std::string_view text);

// An error of a plug-in; its text is the whole console line.
struct plugin_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string& text);

// The line that reports the exception being handled (call inside a catch block).
std::string current_error_text();
// Prints the line and ends the process with code 1.
[[noreturn]] void stop_process(std::string_view text);

// Runs `body`, the work of an external system's init; an error is printed and ends the init
// with *nr = -1. The line is flushed at once, so that it comes before the program's own report
// of the stop (written to standard error) also where standard output is a pipe or a file.
template <class F>
void guard_init(std::int32_t* nr, F&& body) noexcept {
    try {
        body();
    } catch (...) {
        console_line(current_error_text());
        std::fflush(stdout);
        *nr = -1;
    }
}

// Runs `body`, the work of any other exported procedure; an error is printed and ends the
// process with code 1.
template <class F>
void guard_call(F&& body) noexcept {
    try {
        body();
    } catch (...) {
        stop_process(current_error_text());
    }
}

}  // namespace ardvane::plugins
