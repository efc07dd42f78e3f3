/*
 * Reads two command sub-blocks of the master file: one names a beam-section file and a set in it,
 * the other holds a distributed-damping table. For beam sections the command loop only collects
 * the file name, set numbers and layout flag; the end command then starts the file read, which
 * finds the main set, then the subset, and stores its stations. Both file layouts go through one
 * reader and differ only in a column table. Damping rows stand in the sub-block itself and are
 * scaled once the last one arrives. Faults in the section file stop the run through StopRun, while
 * faulty commands are reported as messages.
 */
#include "topology/timoschenko.hpp"

#include <cstdio>
#include <memory>

#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/files.hpp"
#include "topology/input_util.hpp"

namespace ardvane::topology {

namespace {

// One line of a text file without its line end; false at the end of the file.
bool read_line(std::FILE* f, std::string& line) {
    line.clear();
    // An int, since fgetc returns EOF as a value outside the range of a byte; in a char it could
    // be taken for real data.
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        // Set before the test for the line end, so an empty line still returns true and only the
        // end of the file returns false. A last line without a line end is delivered too.
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    // Files with CR LF line ends leave a carriage return here, which would otherwise stick to the
    // last item of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// The file of one set read, with its line count for messages.
struct SectionFile {
    // The deleter closes the file on every way out of read_set, also when a StopRun passes through
    // it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f{nullptr, &std::fclose};
    std::string name;
    int line_count = 0;

    bool next(std::string& line) {
        if (!read_line(f.get(), line)) return false;
        ++line_count;
        return true;
    }
};

// Splits a station line: numbers are separated by blanks, tabs or commas.
void split_free_format(const std::string& line, std::vector<std::string>& items) {
    items.clear();
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == ',') {
            // Runs of separators give no empty items: "1.0, ,2.0" yields two items, so a column
            // cannot be left out by writing two commas.
            if (!cur.empty()) items.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it must be cleared before it
            // collects the next item.
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) items.push_back(std::move(cur));
}

// File columns of the two layouts, 1-based, for the station columns 1..40 (0: not in the file).
struct Layout {
    int numbers;                         // numbers per station in the file
    std::array<int, 40> file_column{};   // station column c takes file number file_column[c-1]
};

// File number and station column agree for 1..19; the stiffness columns 20..40 have no file number
// and stay 0.
Layout isotropic_layout() {
    Layout l{19, {}};
    for (int c = 1; c <= 19; ++c) l.file_column[c - 1] = c;
    return l;
}

// The first six numbers keep their place, 7..9 go to columns 17..19 and 10..30 to columns 20..40,
// so file number 10 lands in column 20 (20 - 10). Columns 7..16 are not in this layout and stay 0.
Layout fpm_layout() {
    Layout l{30, {}};
    for (int c = 1; c <= 6; ++c) l.file_column[c - 1] = c;
    l.file_column[17 - 1] = 7;
    l.file_column[18 - 1] = 8;
    l.file_column[19 - 1] = 9;
    for (int c = 20; c <= 40; ++c) l.file_column[c - 1] = c - 10;
    return l;
}

[[noreturn]] void read_failure(const std::string& name) {
    throw StopRun{1, core::cat("Error in reading of file: ", name, " - ERROR")};
}

std::string set_text(const timoschenko_input_type& set) {
    return core::cat("#", set.SET, " $", set.SUBSET);
}

// FILENAME, SET and SUBSET must be filled in beforehand; NSEC, ROW and ZMAX are the results. The
// search starts at the top of the file on each call and takes the first matching main set.
void read_set(timoschenko_input_type& set, const Layout& layout) {
    const std::string& name = set.FILENAME;
    if (!platform::FILE_EXISTS(name))
        throw StopRun{1, core::cat("*** ERROR ***  opening timoschenko data file ", name, " - ERROR")};
    SectionFile file;
    file.name = name;
    file.f.reset(platform::open_file(name, "r"));
    if (!file.f) {
        core::msg("Error opening file: ", name, " - ERROR");
        read_failure(name);
    }
    core::msg("Succes opening ", name);

    std::string line;
    core::words_type w;
    const std::string set_marker = core::cat("#", set.SET);
    for (;;) {
        if (!file.next(line))
            throw StopRun{1, core::cat("*** ERROR *** End-of-file before main set #", set.SET, " was found")};
        core::GETWORDS2(line, w);
        // The whole word is compared, so a search for "#1" does not stop at "#10".
        if (w.word[1] == set_marker) break;
    }
    const std::string subset_marker = core::cat("$", set.SUBSET);
    for (;;) {
        if (!file.next(line))
            throw StopRun{1, core::cat("*** ERROR *** End-of-file before set ", set_text(set), " was found")};
        core::GETWORDS2(line, w);
        if (w.word[1] == subset_marker) break;
        // The subset must lie inside its own main set: the next set's marker ends the search.
        if (w.word[1].find('#') != std::string::npos)
            throw StopRun{1, core::cat("*** ERROR *** New main set (#) found before subset is found (",
                                       set_text(set), " - error! File: ", name)};
    }
    double count = 0.0;
    // w still holds the subset's marker line, whose second word is the number of stations: "$2 11"
    // announces 11.
    if (!read_numbers(w, 2, 1, &count)) read_failure(name);
    set.NSEC = trunc_int(count);
    // Zero and negative counts end here too, so ROW holds at least two stations when its last one
    // is used below.
    if (set.NSEC < 2)
        throw StopRun{1, core::cat("*** ERROR *** Set ", set_text(set), " of datafile ", name,
                                   " holds fewer than two stations - ERROR")};
    // Rows are stored as they are read, so that a mistyped huge count costs nothing.
    set.ROW.clear();

    std::vector<std::string> items;
    std::vector<double> numbers;
    for (int i = 1; i <= set.NSEC; ++i) {
        numbers.clear();
        int first_line = 0;
        // A station may run over several lines, for instance 19 numbers as 10 and 9, and empty
        // lines add nothing. The next station starts on a new line, because whatever follows the
        // last needed number is dropped.
        while (static_cast<int>(numbers.size()) < layout.numbers) {
            if (!file.next(line))
                throw StopRun{1, core::cat("*** ERROR *** Station ", i, " of set ", set_text(set),
                                           " in datafile ", name, " is incomplete: end of file after ",
                                           numbers.size(), " of ", layout.numbers, " numbers - ERROR")};
            if (first_line == 0) first_line = file.line_count;
            split_free_format(line, items);
            for (const std::string& item : items) {
                // Tested before the item is parsed, so text after the last needed number is not
                // refused as a bad number.
                if (static_cast<int>(numbers.size()) == layout.numbers) break;  // rest of the line skipped
                double v = 0.0;
                if (!core::parse_number(item, v))
                    throw StopRun{1, core::cat("*** ERROR *** Station ", i, " of set ", set_text(set),
                                               " in datafile ", name, " Line nr: ", file.line_count,
                                               ": \"", item, "\" is not a number - ERROR")};
                numbers.push_back(v);
            }
        }
        // The row starts as all zeros, which is the value kept by columns that the layout does not
        // supply.
        station_type& row = set.ROW.emplace_back(station_type{});
        for (int c = 1; c <= 40; ++c) {
            const int fc = layout.file_column[c - 1];
            if (fc > 0) row[c - 1] = numbers[fc - 1];
        }
        // The file gives the pitch in degrees. Column 17 holds it in both layouts, so one
        // conversion after the mapping serves both.
        row[17 - 1] *= core::global_vars().DEG2RAD;
        // The element mass is taken from the first moment of the mass, which loses the sign.
        if (row[2 - 1] < 0.0)
            throw StopRun{1, core::cat("*** ERROR *** Station ", i, " of set ", set_text(set), " in datafile ", name,
                                       " Line nr: ", first_line, ": mass per length ", row[2 - 1],
                                       " is negative - ERROR")};
        // Station i is at ROW[i-1], so ROW[i-2] is the one before it. The negated comparison
        // refuses equal z values and also NaN, for which a plain >= test would be false.
        if (i > 1 && !(set.ROW[i - 2][0] < row[0]))
            throw StopRun{1, core::cat("*** ERROR *** Z not continously increasing in datafile ", name,
                                       " Line nr: ", first_line)};
    }
    set.ZMAX = set.ROW.back()[0];
    // ZMAX is the divisor of the scaling below, so zero, negative and NaN values must be stopped
    // first.
    if (!(set.ZMAX > 0.0))
        throw StopRun{1, core::cat("*** ERROR *** Z of the last station of set ", set_text(set),
                                   " in datafile ", name, " is not above zero - ERROR")};
    // Only z is scaled: stations at 0, 20 and 40 become 0, 0.5 and 1, and ZMAX keeps the 40.
    for (station_type& row : set.ROW) row[0] /= set.ZMAX;
}

}  // namespace

void READ_TIMOSCHENKO_DATA(timoschenko_input_type& set) { read_set(set, isotropic_layout()); }

void READ_TIMOSCHENKO_DATA_FPM(timoschenko_input_type& set) { read_set(set, fpm_layout()); }

// The commands may come in any order, since the file is read only at the end command, and a
// repeated command replaces the earlier value. An unreadable number gives up the whole sub-block
// without reading the file, whereas an unknown command is reported and the loop goes on.
void TIMOSCHENKO_INPUT(core::masterfile_type*& mf, timoschenko_input_type& set) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool have_file = false, have_set = false;
    for (;;) {
        core::read_command(mf, line, w, reset, "timoschenko_input");
        const std::string& cmd = w.word[1];
        if (cmd.empty()) continue;
        if (cmd == "filename") {
            set.FILENAME = w.word[2];
            have_file = true;
        } else if (cmd == "set") {
            double v[2] = {};
            if (!read_numbers(w, 2, 2, v)) {
                command_line_error(*mf);
                core::skip_block(mf, "timoschenko_input");
                return;
            }
            set.SET = trunc_int(v[0]);
            set.SUBSET = trunc_int(v[1]);
            have_set = true;
        } else if (cmd == "fpm" || cmd == "quibel") {
            double v = 0.0;
            if (!read_numbers(w, 2, 1, &v)) {
                command_line_error(*mf);
                core::skip_block(mf, "timoschenko_input");
                return;
            }
            // Only the value 1 selects the 30-number layout; every other value means the isotropic
            // one.
            set.FPM = trunc_int(v);
        } else if (cmd == "end") {
            // If either command is missing, the set stays unread and the run goes on after the
            // message.
            if (have_file && have_set) {
                if (set.FPM == 1)
                    READ_TIMOSCHENKO_DATA_FPM(set);
                else
                    READ_TIMOSCHENKO_DATA(set);
                core::message("timoschenko input commands read with succes");
            } else {
                core::message("*** ERROR *** Not all needed timoschenko commands present - error");
            }
            return;
        } else {
            command_line_error(*mf);
        }
    }
}

void DAMPING_INPUT(core::masterfile_type*& mf, damping_input_type& damping) {
    std::string line;
    core::words_type w;
    int reset = 0;
    bool nsec_given = false;
    bool order_error = false;  // a row whose z does not exceed the previous one
    int rows = 0;
    auto give_up = [&] {
        command_line_error(*mf);
        core::skip_block(mf, "damping_distributed");
    };
    for (;;) {
        core::read_command(mf, line, w, reset, "damping_distributed");
        const std::string& cmd = w.word[1];
        if (cmd.empty()) continue;
        if (cmd == "nsec") {
            double v = 0.0;
            if (!read_numbers(w, 2, 1, &v)) return give_up();
            // A second nsec starts the table again.
            core::check_input_count(v, sizeof(damping.SEC.front()), "nsec");
            damping.NSEC = round_int(v);
            // A count of zero or less gives an empty table; the first sec row then exceeds NSEC
            // and is refused, so complete stays false.
            damping.SEC.assign(damping.NSEC > 0 ? damping.NSEC : 0, {0.0, 0.0, 0.0, 0.0});
            damping.complete = false;
            rows = 0;
            nsec_given = true;
            order_error = false;
        } else if (cmd == "sec") {
            double v[4] = {};
            if (!read_numbers(w, 2, 4, v)) return give_up();
            // Cleared for each row, so at the end command the flag speaks of the last sec row
            // only.
            order_error = false;
            if (!nsec_given) {
                core::message("*** ERROR *** Error in damping_posdef_dist element data command - ndata not specifyed before data");
                return give_up();
            }
            ++rows;
            // Checked before the row is stored, which keeps the index rows - 1 inside SEC.
            if (rows > damping.NSEC) {
                core::message("*** ERROR *** More input sections rows than specified in nsec");
                return give_up();
            }
            damping.SEC[rows - 1] = {v[0], v[1], v[2], v[3]};
            if (rows == 1) {
                // The first z may lie up to 1e-6 below zero, which lets a rounded zero pass.
                if (v[0] < -1e-6) {
                    core::message("*** ERROR *** Z in damping_posdef_dist element section 1 <0.0 - Error");
                    core::skip_block(mf, "damping_distributed");
                    return;
                }
            } else if (!(damping.SEC[rows - 2][0] < v[0])) {
                core::message("*** ERROR **** Z in damping_posdef_dist element section data not continously increasing - Error");
                order_error = true;
            }
            if (rows == damping.NSEC) {
                const double zlast = damping.SEC[damping.NSEC - 1][0];
                if (damping.NSEC > 1 && !(zlast > 0.0)) {
                    // The table is scaled by its last z: without a positive one it has no span.
                    core::message("*** ERROR *** Z of the last damping_posdef_dist section is not above zero - Error");
                } else {
                    // Rows at z = 0, 5 and 10 become 0, 0.5 and 1. A single row keeps its z, as it
                    // spans no length. A further sec row is refused above, so the table is not
                    // scaled twice.
                    if (damping.NSEC > 1)
                        for (auto& r : damping.SEC) r[0] /= zlast;
                    damping.complete = true;
                }
            }
        } else if (cmd == "end") {
            // The record could bring complete = true from an earlier read, so nsec must also have
            // been given in this sub-block.
            if (nsec_given && damping.complete)
                core::message("damping_posdef_dist input commands read with succes");
            else
                core::message("*** ERROR *** Not all needed damping_posdef_dist commands present - error");
            if (order_error) command_line_error(*mf);
            return;
        } else {
            command_line_error(*mf);
        }
    }
}

}  // namespace ardvane::topology
