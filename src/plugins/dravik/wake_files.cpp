/*
 * Carries out a wake-deficit run whose input and output are text files. Control starts in
 * DRAVIK_WAKE_MAIN, which resets the shared DravikState, fills its parameters and profile table
 * from two input files, and then marches one step at a time. Step values go to disk as they
 * arrive, while the captured profiles stay in the state's columns until the loop ends. The
 * parameters must be read before the profile, because they name its file and choose its columns.
 * Bad input and failed file operations end in plugins::fail.
 */
#include "plugins/dravik/wake_files.hpp"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "platform/list_reader.hpp"
#include "plugins/common/data_lines.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::dravik {

namespace {

constexpr std::size_t NAME_LENGTH = 50;          // of the initial-deficit file's name
constexpr std::size_t PROFILE_LINE = 10000;      // longest line of the profile files
constexpr std::size_t STEP_LINE = 1000;          // of the step files

// The line number is the reader's at the moment of the call, so the message has to be built before
// anything more is read.
std::string error_at(const char* file, const platform::list_reader& r) {
    return "*** ERROR *** " + std::string(file) + ", line " + std::to_string(r.line_number()) + ": ";
}

// One read of `what` from the parameter file.
template <class... T>
void read_value(platform::list_reader& r, const char* what, T&... v) {
    const platform::list_status s = r.read(v...);
    // End of file counts as a failure here too, because no parameter is optional.
    if (s != platform::list_status::ok)
        plugins::fail(error_at(PARAMETER_FILE, r) + what + ": " + plugins::read_failure({s, r.item()}));
}

// A count read from the parameter file, within 0 .. limit.
int read_count(platform::list_reader& r, const char* what, int limit) {
    int n = 0;
    read_value(r, what, n);
    // The check has to come before the callers turn the count into an unsigned size, where -1
    // would become a huge vector length.
    if (n < 0 || n > limit)
        plugins::fail(error_at(PARAMETER_FILE, r) + what + " " + std::to_string(n) + " is not within 0 to " +
                      std::to_string(limit));
    return n;
}

// A result file, created empty (replacing any earlier one), its lines broken before `limit`
// characters.
struct result_file {
    std::string name;
    // A plain handle without a destructor: moving the record into a vector just copies the
    // pointer, and close() is what releases it.
    std::FILE* f = nullptr;
    std::size_t limit = 0;
    std::size_t used = 0;  // characters on the current line

    void value(double v) {
        char text[32];
        const auto n = static_cast<std::size_t>(std::snprintf(text, sizeof text, "%24.16E", v));
        // The break falls before the value that would pass the limit. With limit 1000, 41 values
        // of 24 characters use 984, and the 42nd would reach 1008, so it starts a new line. The
        // test on used avoids an empty line when the first value alone is too long.
        if (used > 0 && used + n > limit) end_line();
        std::fwrite(text, 1, n, f);
        used += n;
    }
    void end_line() {
        std::fputc('\n', f);
        used = 0;
    }
};

result_file create(const std::string& name, std::size_t limit) {
    result_file r{name, platform::open_file(name, "w"), limit};
    if (!r.f) plugins::fail("*** ERROR *** Wake deficit: the result file " + name + " cannot be created");
    return r;
}

void close(result_file& r) {
    const bool ok = platform::close_file(r.f);
    // The handle is dropped before the result is judged, so the record does not keep a closed file
    // when the error is raised.
    r.f = nullptr;
    if (!ok) plugins::fail("*** ERROR *** Wake deficit: the result file " + r.name + " could not be written");
}

}  // namespace

void DRAVIK_READ_PARAMETERS(wake_deficit_params_type& p) {
    std::ifstream in(platform::resolve_path(PARAMETER_FILE));
    if (!in) plugins::fail("error in opening FILE = " + std::string(PARAMETER_FILE));
    platform::list_reader r(in);
    read_value(r, "the initial-deficit file", p.deficit_file);
    if (p.deficit_file.size() > NAME_LENGTH) p.deficit_file.resize(NAME_LENGTH);
    read_value(r, "k2", p.k2);
    read_value(r, "k1", p.k1);
    read_value(r, "ti", p.ti);
    read_value(r, "the last downstream position", p.xmax);
    read_value(r, "the radius column", p.radius_column);
    read_value(r, "the deficit column", p.deficit_column);
    // The profile reader fetches just deficit_column values per row, so a larger radius_column
    // would index past the row. Radius 1 with deficit 3 passes; radius 3 with deficit 1 is
    // refused.
    if (p.deficit_column < 1 || p.deficit_column > MAX_VALUES_PER_ROW || p.radius_column < 1 ||
        p.radius_column > p.deficit_column)
        plugins::fail(error_at(PARAMETER_FILE, r) + "the radius column " + std::to_string(p.radius_column) +
                      " and the deficit column " + std::to_string(p.deficit_column) +
                      " must lie within 1 to 20, the radius column not behind the deficit column");
    read_value(r, "dx", p.dx);
    read_value(r, "dr", p.dr);
    p.pos.assign(static_cast<std::size_t>(read_count(r, "the number of positions", MAX_POSITIONS)), 0.0);
    for (double& x : p.pos) read_value(r, "a downstream position", x);
    p.chan.assign(static_cast<std::size_t>(read_count(r, "the number of channels", MAX_CHANNELS)), 0);
    for (int& c : p.chan) {
        read_value(r, "a channel", c);
        if (c < 1 || c > NQUANTITIES)
            plugins::fail(error_at(PARAMETER_FILE, r) + "channel " + std::to_string(c) + " is not within 1 to 10");
    }
}

void DRAVIK_READ_INITIAL_DEFICIT(DravikState& s) {
    const wake_deficit_params_type& p = s.params;
    const std::string& name = p.deficit_file;
    const std::string head = "*** ERROR *** Wake deficit: the initial-deficit file " + name;
    if (!platform::FILE_EXISTS(platform::resolve_path(name))) plugins::fail(head + " does not exist");
    std::ifstream in(platform::resolve_path(name));
    if (!in) plugins::fail(head + " cannot be opened");
    platform::list_reader r(in);
    s.table_r.assign(MAX_TABLE_ROWS, 0.0);
    s.table_u.assign(MAX_TABLE_ROWS, 0.0);
    std::vector<double> row(static_cast<std::size_t>(p.deficit_column));
    // Columns count from 1, the row from 0. With radius column 1 and deficit column 3 the row
    // holds three values, radius is index 0 and velocity index 2, the last one.
    const auto radius = static_cast<std::size_t>(p.radius_column - 1), velocity = row.size() - 1;
    int i = 0;  // rows since the start or the last restart
    // The limit counts rows read, not rows stored, so skipped rows use it up too. Since i never
    // exceeds reads, the two tables cannot overflow.
    for (int reads = 0; reads < MAX_TABLE_ROWS; ++reads) {
        const platform::list_status status = r.read_array(row.data(), p.deficit_column);
        if (status == platform::list_status::end_of_file) break;
        if (status != platform::list_status::ok)
            plugins::fail(error_at(name.c_str(), r) + plugins::read_failure({status, r.item()}));
        // A negative first value starts the table anew with the next row.
        if (row[0] < 0.0) {
            // Later rows overwrite the table from index 0. First values 0, 1, -1, 0, 2 store two
            // rows, start again at the third and end with nrows = 2.
            i = 0;
            continue;
        }
        s.table_r[static_cast<std::size_t>(i)] = row[radius];
        s.table_u[static_cast<std::size_t>(i)] = row[velocity];
        s.nrows = ++i;
        char echo[96];
        std::snprintf(echo, sizeof echo, "%11d%24.16E%24.16E", i, row[radius], row[velocity]);
        plugins::console_line(echo);
    }
    if (s.nrows == 0) plugins::fail(head + " holds no row of the profile");
}

void DRAVIK_WAKE_MAIN() {
    reset_dravik_state();
    DravikState& s = dravik_state();
    DRAVIK_READ_PARAMETERS(s.params);
    DRAVIK_PREPARE(s);
    DRAVIK_READ_INITIAL_DEFICIT(s);

    const std::size_t npos = s.params.pos.size(), nchan = s.params.chan.size();
    result_file all = create(RESULT_FILE, PROFILE_LINE);
    std::vector<result_file> numbered;
    numbered.reserve(npos);
    // Numbering starts at 1, so numbered[g] writes the file with suffix g + 1.
    for (std::size_t i = 1; i <= npos; ++i) numbered.push_back(create(RESULT_FILE + std::to_string(i), PROFILE_LINE));
    result_file steps = create(STEP_FILE, STEP_LINE);
    result_file averages = create(AVERAGE_FILE, STEP_LINE);

    DRAVIK_INIT_GRID(s);
    step_record rec{};
    for (bool done = false; !done;) {
        // The record is written whether or not the step reports the end, so the final step appears
        // in both step files.
        done = DRAVIK_WAKE_STEP(s, rec);
        for (double v : rec) steps.value(v);
        steps.end_line();
        for (int k : {0, 16, 14, 15}) averages.value(rec[static_cast<std::size_t>(k)]);
        averages.end_line();
    }

    const auto nr = static_cast<std::size_t>(s.nr);
    // Columns lie one after another, each nr values long: with nr = 100, point 5 of column 2 is
    // entry 205.
    auto at = [&](std::size_t column, std::size_t j) { return s.columns[column * nr + j]; };
    const std::string header = platform::fortran_write("(a,i10)", "#", s.nr) + "\n";
    // The header bypasses result_file::value, but it ends in its own newline, so the count of used
    // characters is still right at 0.
    for (result_file& f : numbered) std::fputs(header.c_str(), f.f);
    for (std::size_t j = 0; j < nr; ++j) {
        for (std::size_t c = 0; c < static_cast<std::size_t>(s.ncolumns); ++c) all.value(at(c, j));
        all.end_line();
        for (std::size_t g = 0; g < npos; ++g) {
            // Position g owns nchan neighbouring columns. With 3 channels, g = 1 takes columns 3
            // to 5.
            for (std::size_t c = g * nchan; c < (g + 1) * nchan; ++c) numbered[g].value(at(c, j));
            numbered[g].end_line();
        }
    }
    for (result_file& f : numbered) close(f);
    close(steps);
    close(averages);
    close(all);
    plugins::error_line("All wake files closed in DLL");
}

}  // namespace ardvane::dravik
