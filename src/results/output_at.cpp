#include "results/output_at.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/finite.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "core/output_driver.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "results/sel_file.hpp"

namespace ardvane::results {

namespace {

std::vector<output_at_kind_type>& kinds() {
    static std::vector<output_at_kind_type> table;
    return table;
}

const output_at_kind_type* find_kind(std::string_view word) {
    for (const output_at_kind_type& k : kinds()) {
        if (k.word == word) return &k;
    }
    return nullptr;
}

// Block i is due at the first output step at or after its time T: the step whose index is
// the smallest n with n x deltat >= T (a time within rounding of a step is that step).
bool due(const core::output_type& block, double t, double deltat) {
    if (block.AT_DONE || !(deltat > 0.0)) return false;
    const double step = std::round(t / deltat);
    return step >= std::ceil(block.AT_TIME / deltat - 1e-9);
}

// A real as a list-directed write shows it: a blank, then the value, exact to the last digit.
std::string free_format(double v) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    std::string text(1, ' ');
    text.append(buf, end);
    return text;
}

// Stops the run on a table entry that is NaN or infinite, before the table's file is written.
[[noreturn]] void table_not_finite(const core::output_at_table_type& table, double t) {
    const auto count = static_cast<std::size_t>(table.DAT.size());
    const std::size_t k = core::first_non_finite(table.DAT.data(), count);
    const auto rows = static_cast<std::size_t>(table.DAT.rows());
    const std::size_t column = k / rows;
    const std::string label = column < table.STRING.size() ? trim_right(table.STRING[column]) : std::string();
    throw StopRun{1, core::cat("*** ERROR *** Column ", column + 1, " (", label, ") of row ", k % rows + 1,
                               " of the output_at_time table ", trim_right(table.FILENAME), ".dat is not finite (",
                               table.DAT.data()[k], ") at time ", t, ": the table is not written - error!")};
}

}  // namespace

void register_output_at_kind(const output_at_kind_type& kind) {
    if (!kind.read || !kind.fill)
        throw std::logic_error(core::cat("output_at_time kind ", kind.word, " registered without its procedures"));
    kinds().push_back(kind);
}

void MASTEROUTPUT_AT(core::masterfile_type*& mf, const core::words_type& words, core::output_type& out) {
    const std::string& word = words.word[3];
    if (word == "end") {
        core::message("Output_at commands read");
        return;
    }
    // Lines of a block that is not read are passed over: at the top level they would be
    // taken for blocks.
    const output_at_kind_type* kind = word.empty() ? nullptr : find_kind(word);
    if (!kind) {
        if (!word.empty()) core::error_in_command_line(*mf);
        core::skip_block(mf, "output_at_time");
        return;
    }
    out.AT_KIND = word;
    kind->read(words, mf, out);
}

void CALC_OUTPUT_AT(std::deque<core::output_type>& blocks, double t) {
    const double deltat = core::global_vars().GLOBAL_DELTAT;
    for (core::output_type& block : blocks) {
        if (!due(block, t, deltat)) continue;
        block.AT_DONE = true;
        const output_at_kind_type* kind = block.AT_KIND.empty() ? nullptr : find_kind(block.AT_KIND);
        if (!kind) {
            core::message("*** ERROR *** Command in output_at not understood");
            continue;
        }
        core::output_at_table_type table;
        table.NCOL = block.NSENSOR();
        table.STRING.assign(static_cast<std::size_t>(table.NCOL) + 1, std::string());
        kind->fill(block, table);
        if (!core::all_finite(table.DAT.data(), static_cast<std::size_t>(table.DAT.size()))) [[unlikely]]
            table_not_finite(table, t);
        WRITE_OUTPUT_AT(table, t);
    }
}

void WRITE_OUTPUT_AT(const core::output_at_table_type& table, double t) {
    const std::string name = trim_right(table.FILENAME) + ".dat";
    platform::CREATE_DIRS(name);
    std::FILE* f = platform::open_file(name, "w");
    if (!f) {
        core::message("*** ERROR *** Error opening out aeroload output_at_time file");
        return;
    }
    write_line(f, " # Version ID :           " + trim_right(core::global_vars().VERSION_ID));
    write_line(f, " # Radial output at time: " + free_format(t));
    const std::string rotor = trim_right(table.ROTORNAME);
    if (!rotor.empty()) write_line(f, " # Rotor name :           " + rotor);

    // Cells of 13 characters, at most 200 to a line (a longer record goes on the next line).
    static const platform::fortran_format labels("(200(A))");
    static const platform::fortran_format row("(200(1X,1PE12.5))");
    std::vector<std::string> cells;
    cells.reserve(table.STRING.size());
    for (const std::string& s : table.STRING) cells.push_back("# " + text_field(s, 11));
    if (!cells.empty()) write_line(f, labels(cells));
    if (table.DAT.cols() > 0) {
        for (Eigen::Index r = 0; r < table.DAT.rows(); ++r) {
            const VecX values = table.DAT.row(r).transpose();
            write_line(f, row(values));
        }
    }
    if (!platform::close_file(f)) core::file_write_failed(name);
}

}  // namespace ardvane::results
