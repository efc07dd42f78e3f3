/*
 * Keeps groups of doubles in one text file between runs, with all progress held in a single static
 * record. The first read opens the file and leaves its reader in that record, so each later read
 * goes on where the previous one stopped. The first write drops the reader and recreates the file,
 * and its handle then stays open for later groups. Failures and the leftover check report through
 * the shared plug-in messages, using the group counters for their wording.
 */
#include "plugins/tethrin/initcond_file.hpp"

#include <algorithm>
#include <string>

#include "platform/files.hpp"
#include "plugins/common/data_lines.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::tethrin {

namespace {

constexpr int VALUES_PER_LINE = 5;

std::string group_text(int k) { return std::string(INITCOND_FILE_NAME) + ", group " + std::to_string(k); }

// The reader was built on the stream, so it is released before the stream.
void close_reader(InitcondFileState& s) {
    s.reader.reset();
    s.in.reset();
}

}  // namespace

InitcondFileState& initcond_file_state() {
    static InitcondFileState s;
    return s;
}

// The output handle is a plain pointer, so it must be closed before the assignment overwrites it.
void reset_initcond_file_state() {
    InitcondFileState& s = initcond_file_state();
    close_reader(s);
    if (s.out) platform::close_file(s.out);
    s = InitcondFileState{};
}

void INITCOND_FILE_READ(double* values, int n, bool& found) {
    InitcondFileState& s = initcond_file_state();
    if (s.reader_first) {
        s.reader_first = false;
        const std::string name = platform::resolve_path(INITCOND_FILE_NAME);
        s.exists = platform::FILE_EXISTS(name);
        if (s.exists) {
            s.in = std::make_unique<std::ifstream>(name);
            if (!*s.in) plugins::fail("*** ERROR *** " + std::string(INITCOND_FILE_NAME) + " cannot be opened for reading");
            s.reader = std::make_unique<platform::list_reader>(*s.in);
        }
    }
    found = s.exists;
    if (!s.exists) return;
    // The existence flag stays true after a write has dropped the reader, so a null reader here
    // means the reading resumed too late.
    if (!s.reader) plugins::fail("*** ERROR *** " + std::string(INITCOND_FILE_NAME) + " is read after its first write");
    // Counted before the read, so that a failure names the group being read, the first being 1.
    const int k = ++s.groups_read;
    const platform::list_status status = s.reader->read_array(values, std::max(n, 0));
    if (status != platform::list_status::ok)
        plugins::fail("*** ERROR *** " + group_text(k) + " of " + std::to_string(n) + " values, line " +
                      std::to_string(s.reader->line_number()) + ": " +
                      plugins::read_failure({status, s.reader->item()}));
}

void INITCOND_FILE_END_READING() {
    InitcondFileState& s = initcond_file_state();
    if (s.reading_ended) return;
    s.reading_ended = true;
    if (!s.reader) return;
    std::string word;
    // Anything but the end of the file counts as left over, even a word that is no number.
    if (s.reader->read_word(word) == platform::list_status::end_of_file) return;
    plugins::console_line("*** WARNING *** " + std::string(INITCOND_FILE_NAME) + " holds more values than the " +
                          std::to_string(s.groups_read) + (s.groups_read == 1 ? " group" : " groups") +
                          " its systems read, from line " + std::to_string(s.reader->line_number()) +
                          " on: it was written by another model or with other read switches");
}

void INITCOND_FILE_WRITE(const double* values, int n) {
    InitcondFileState& s = initcond_file_state();
    if (s.writer_first) {
        s.writer_first = false;
        // Mode "w" empties the file, so the reader must let go of it first.
        close_reader(s);
        s.out = platform::open_file(INITCOND_FILE_NAME, "w");
        if (!s.out) plugins::fail("*** ERROR *** " + std::string(INITCOND_FILE_NAME) + " cannot be created");
    }
    if (!s.out) plugins::fail("*** ERROR *** " + std::string(INITCOND_FILE_NAME) + " is not open for writing");
    const int k = ++s.groups_written;
    // 17 significant digits give back exactly the double written; the blank keeps numbers of
    // three-digit exponents apart.
    for (int i = 0; i < n; ++i)
        std::fprintf(s.out, "%s %24.16E", i % VALUES_PER_LINE == 0 && i > 0 ? "\n" : "", values[i]);
    // Ends the group's last line: 7 values give a line of five and a line of two.
    std::fputc('\n', s.out);
    // The stream's error flag stays set, so this one test also catches a failed print in the loop
    // above.
    if (std::fflush(s.out) != 0 || std::ferror(s.out))
        plugins::fail("*** ERROR *** " + group_text(k) + " could not be written");
}

}  // namespace ardvane::tethrin
