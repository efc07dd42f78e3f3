/*
 * Routes message lines to a capture list, the log file or the console, in that order of
 * preference, and keeps the counts behind the closing summary. The functions share one
 * MessageState. Its log_shown offset marks where the search for unshown log lines may begin, and
 * last_line_error tells count_stop whether the reason of a stop has already been counted. After
 * connect_log has opened a log, write_lines_before_log copies the earlier console errors and
 * warnings into it.
 */
#include "core/messages.hpp"

#include <algorithm>

namespace ardvane::core {

MessageState& message_state() {
    static MessageState state;
    return state;
}

void reset_message_state() {
    MessageState& s = message_state();
    if (s.log) std::fclose(s.log);
    s = MessageState{};
}

std::ostringstream* message_stream_take() {
    MessageState& m = message_state();
    if (m.stream_busy) return nullptr;
    m.stream_busy = true;
    m.stream.str("");  // keeps the storage of the string it empties
    // Each line starts from the stream conventions of `cat`, whatever the previous one set.
    m.stream.clear();
    m.stream.flags(std::ios_base::dec | std::ios_base::skipws);
    m.stream.width(0);
    m.stream.fill(' ');
    m.stream.precision(10);
    return &m.stream;
}

void message_stream_give_back(std::ostringstream* os) {
    MessageState& m = message_state();
    // Only the shared stream is released; any other pointer leaves the busy flag alone.
    if (os == &m.stream) m.stream_busy = false;
}

namespace {

enum class line_kind { plain, error, warning };

// An error or warning line starts with its mark, after blanks.
line_kind kind_of(std::string_view line) {
    // For an empty or all-blank line the search gives npos, which must be caught before the line
    // is indexed.
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos || line[first] != '*') return line_kind::plain;
    line.remove_prefix(first);
    if (line.starts_with("*** ERROR ***")) return line_kind::error;
    if (line.starts_with("*** WARNING ***")) return line_kind::warning;
    return line_kind::plain;
}

// Counts a line just written to the log file by its kind.
void count_in_log(MessageState& s, line_kind kind) {
    s.last_line_error = kind == line_kind::error;
    if (kind == line_kind::error) ++s.log_errors;
    if (kind == line_kind::warning) ++s.log_warnings;
}

}  // namespace

void message(std::string_view line) {
    MessageState& s = message_state();
    // Captured lines go no further: they are neither written nor counted.
    if (s.capture) {
        s.capture->emplace_back(line);
        return;
    }
    std::FILE* out = s.log ? s.log : stdout;
    // Written by length, because a string_view need not end in a null character.
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    if (out == stdout) {
        std::fflush(out);
        // An error or warning before the log file opens is kept for the log.
        if (kind_of(line) != line_kind::plain) s.before_log.emplace_back(line);
        return;
    }
    const line_kind kind = kind_of(line);
    count_in_log(s, kind);
    if (kind == line_kind::error) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        // The offset also passes over plain lines before this error, so log_lines_not_shown
        // returns only what follows it.
        s.log_shown = std::ftell(out);
    }
}

std::vector<std::string> log_lines_not_shown(int count) {
    MessageState& s = message_state();
    std::vector<std::string> lines;
    if (!s.log || count <= 0) return lines;
    // The file is read back through a second handle, which sees only what has left this one's
    // buffer.
    std::fflush(s.log);
    const long end = std::ftell(s.log);
    // The lines sought are short: the last few kilobytes hold them.
    const long from = std::max(s.log_shown, end - 8192L);
    std::FILE* in = std::fopen(s.log_name.c_str(), "rb");
    if (!in) return lines;
    std::string text(static_cast<std::size_t>(std::max(end - from, 0L)), '\0');
    if (std::fseek(in, from, SEEK_SET) == 0) text.resize(std::fread(text.data(), 1, text.size(), in));
    else text.clear();
    std::fclose(in);
    // A first line cut by the window is incomplete: dropped.
    std::size_t pos = 0;
    // With the log at 20000 bytes and log_shown at 5000, reading starts at 11808, possibly inside
    // a line. Starting at log_shown itself is starting at a line, so nothing is dropped.
    if (from > s.log_shown) {
        pos = text.find('\n');
        pos = pos == std::string::npos ? text.size() : pos + 1;
    }
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        if (nl > pos) lines.emplace_back(text, pos, nl - pos);
        pos = nl + 1;
    }
    // Keeps the newest lines, still in the order of the log.
    if (lines.size() > static_cast<std::size_t>(count))
        lines.erase(lines.begin(), lines.end() - count);
    return lines;
}

void write_lines_before_log() {
    MessageState& s = message_state();
    if (!s.log || s.before_log.empty()) return;
    for (const std::string& line : s.before_log) {
        std::fwrite(line.data(), 1, line.size(), s.log);
        std::fputc('\n', s.log);
        count_in_log(s, kind_of(line));
    }
    // The copied lines were on the console before, so the search for unshown lines starts after
    // them.
    s.log_shown = std::ftell(s.log);
    s.before_log.clear();
}

void count_stop(int code) {
    MessageState& s = message_state();
    if (!s.log || s.capture || s.last_line_error) return;
    std::fprintf(s.log, "*** ERROR *** The run stopped with code %d\n", code);
    ++s.log_errors;
    // Marks the stop as counted, so a second call with no message in between adds nothing.
    s.last_line_error = true;
    s.log_shown = std::ftell(s.log);
}

std::string log_summary() {
    const MessageState& s = message_state();
    return cat("Log file ", s.log_name, ": ", s.log_errors, s.log_errors == 1 ? " error, " : " errors, ",
               s.log_warnings, s.log_warnings == 1 ? " warning" : " warnings");
}

void stdout_line(std::string_view line) {
    MessageState& s = message_state();
    if (s.capture_stdout) {
        s.capture_stdout->emplace_back(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool connect_log(const std::string& name) {
    MessageState& s = message_state();
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (!f) return false;
    // The old log is closed only once the new one is open, so a failed open leaves the old
    // connection working.
    if (s.log) std::fclose(s.log);
    s.log = f;
    s.log_name = name;
    s.log_errors = 0;
    s.log_warnings = 0;
    s.log_shown = 0;
    s.last_line_error = false;
    return true;
}

void file_write_failed(std::string_view name) {
    ++message_state().write_failures;
    msg("*** ERROR *** Error writing file ", name, " - the file is incomplete");
}

void at_shutdown(std::function<void()> closer) { message_state().shutdown.push_back(std::move(closer)); }

void run_shutdown() {
    MessageState& s = message_state();
    while (!s.shutdown.empty()) {
        // Taken off the list before it is called, so a closer that throws is not run again by a
        // later call. A closer registered during the loop is still run.
        auto closer = std::move(s.shutdown.back());
        s.shutdown.pop_back();
        closer();
    }
    if (s.log) std::fflush(s.log);
}

}  // namespace ardvane::core
