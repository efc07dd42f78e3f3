#include "core/messages.hpp"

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
    if (os == &m.stream) m.stream_busy = false;
}

void message(std::string_view line) {
    MessageState& s = message_state();
    if (s.capture) {
        s.capture->emplace_back(line);
        return;
    }
    std::FILE* out = s.log ? s.log : stdout;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    if (out == stdout) std::fflush(out);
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
    if (s.log) std::fclose(s.log);
    s.log = f;
    s.log_name = name;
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
        auto closer = std::move(s.shutdown.back());
        s.shutdown.pop_back();
        closer();
    }
    if (s.log) std::fflush(s.log);
}

}  // namespace ardvane::core
