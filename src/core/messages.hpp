#pragma once
// The program's two output channels.
//  - The message output: every message of the program. It is the console until the
//    `logfile` command of the simulation block connects it to a log file.
//  - The standard output: always the console; only where a message is documented to go there.
// While a log file is connected, every error line ("*** ERROR ***") is also written to the
// standard error, and the error and warning lines are counted, so that a batch run is never
// quietly wrong: main closes the run with a console line that gives the counts.
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane::core {

struct MessageState {
    std::FILE* log = nullptr;                     // message output when a log file is connected
    std::string log_name;                         // its name, as given
    std::vector<std::string>* capture = nullptr;  // tests: message lines are collected here
    std::vector<std::string>* capture_stdout = nullptr;  // tests: standard-output lines
    std::vector<std::function<void()>> shutdown;  // closers run once when the run ends
    std::ostringstream stream;                    // composes msg and stdout_msg lines
    bool stream_busy = false;                     // a line is being composed in it
    int write_failures = 0;                       // output files found incomplete on closing
    int log_errors = 0;                           // "*** ERROR ***" lines written to the log file
    int log_warnings = 0;                         // "*** WARNING ***" lines written to the log file
    long log_shown = 0;                           // log offset after the last line also on the console
    bool last_line_error = false;                 // the last line written to the log was an error line
    std::vector<std::string> before_log;          // error and warning lines on the console before a log opened
};

MessageState& message_state();
void reset_message_state();  // closes a connected log file

// One line on the message output.
void message(std::string_view line);
// One line on the standard output.
void stdout_line(std::string_view line);

// Connect the message output to a file, written from its start. False when it cannot be opened.
bool connect_log(const std::string& name);

// The error and warning lines written to the console before the log file was connected, written
// to the log (after its header) and counted there, so that the log and its closing count hold
// every error of the run. They were on the console already and are not written there again.
void write_lines_before_log();

// The last lines of the log file (at most `count`) that were not shown on the console; empty
// without a log file.
std::vector<std::string> log_lines_not_shown(int count);
// A stop of the run is one error of the closing count, whatever its text. Called after the
// stop's reason is written: a reason written as an error line has counted itself; after any
// other (a text without the error mark, or a stop whose reason was a plain line before it) the
// log gets the error line "*** ERROR *** The run stopped with code <code>", so that a run that
// ends with code 1 never closes with "0 errors" and the count stays that of the log's error
// lines. The line goes to the log only: main writes the stop's console line itself.
void count_stop(int code);
// The closing console line of a run with a log file: the counts of error and warning lines
// written to it, and its name.
std::string log_summary();

// Concatenate values into one text with the stream conventions (numbers in their shortest
// natural form); a message is one line whose layout of numbers is free.
template <class... A>
std::string cat(const A&... a) {
    std::ostringstream os;
    os.precision(10);
    (os << ... << a);
    return os.str();
}
// The text stream of msg and stdout_msg, emptied by each use. It keeps the storage of its
// longest line, so that the messages of the time loop do not allocate once it has grown.
// Null while a message is being composed (an argument whose output writes a message itself):
// that one composes in a stream of its own.
std::ostringstream* message_stream_take();
void message_stream_give_back(std::ostringstream* os);

template <class F, class... A>
void compose_and(F&& write, const A&... a) {
    std::ostringstream* os = message_stream_take();
    if (!os) {
        write(cat(a...));
        return;
    }
    (*os << ... << a);
    write(os->view());
    message_stream_give_back(os);
}
template <class... A>
void msg(const A&... a) {
    compose_and([](std::string_view line) { message(line); }, a...);
}
template <class... A>
void stdout_msg(const A&... a) {
    compose_and([](std::string_view line) { stdout_line(line); }, a...);
}

// An output file that could not be written whole: reported, and counted so that the run
// ends with code 1.
void file_write_failed(std::string_view name);

// Closers of result writers and plug-ins, run by main at the end of every run, a fatal stop
// included, in the reverse order of registration. Each runs at most once.
void at_shutdown(std::function<void()> closer);
void run_shutdown();

}  // namespace ardvane::core
