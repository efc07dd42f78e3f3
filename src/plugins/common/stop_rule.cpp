/*
 * Sends a plug-in's lines to a stream or, while a capture vector is set in the shared console
 * state, to that vector instead, and turns exceptions into the text of such a line.
 */
#include "plugins/common/stop_rule.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace ardvane::plugins {

namespace {

void write_line(std::FILE* stream, std::string_view text) {
    if (std::vector<std::string>* capture = console_state().capture) {
        capture->emplace_back(text);
        return;
    }
    std::fputc(' ', stream);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
}

}  // namespace

ConsoleState& console_state() {
    static ConsoleState s;
    return s;
}

void reset_console_state() { console_state() = ConsoleState{}; }

void console_line(std::string_view text) { write_line(stdout, text); }

void error_line(std::string_view text) {
    write_line(stderr, text);
    std::fflush(stderr);
}

void fail(const std::string& text) { throw plugin_error(text); }

std::string current_error_text() {
    try {
        // Rethrows the exception in flight to find its type; with none in flight this would
        // terminate the process. bad_alloc derives from std::exception, so its handler has to come
        // first.
        throw;
    } catch (const std::bad_alloc&) {
        return "*** ERROR *** Out of memory in a plug-in library";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "*** ERROR *** Unknown error in a plug-in library";
    }
}

void stop_process(std::string_view text) {
    console_line(text);
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace ardvane::plugins
