#include "plugins/brennic/mooringlinetype_mimosa.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

#include "platform/files.hpp"
#include "platform/list_reader.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::brennic {

namespace {

constexpr std::size_t LINE_LENGTH = 1024;
constexpr const char* KEY_TEXT = "Line characteristics number:";
constexpr int HEADING_LINES = 4;
constexpr int COLUMNS = 5;

void report_error() {
    plugins::console_line("Error while interpreting line");
    plugins::console_line("Subroutine MOORINGLINETYPE_MIMOSA_INTERPRET_LINE");
}

// The next line of the file, cut to LINE_LENGTH characters; false at its end or on a failed
// read (`failed` then tells which).
bool next_line(std::ifstream& in, std::string& line, bool& failed) {
    failed = false;
    if (!std::getline(in, line)) {
        failed = in.bad();
        return false;
    }
    if (line.size() > LINE_LENGTH) line.resize(LINE_LENGTH);
    return true;
}

// The number after the key text of a key line; false for any other line, and for a key line
// without an integer after the text (passed over like any other line).
bool key_number(const std::string& line, int& number) {
    const std::size_t at = line.find(KEY_TEXT);
    if (at == std::string::npos) return false;
    platform::list_reader r(std::string_view(line).substr(at + std::char_traits<char>::length(KEY_TEXT)));
    return r.read(number) == platform::list_status::ok;
}

}  // namespace

MooringLineTypeState& mooringlinetype_state() {
    static MooringLineTypeState s;
    return s;
}

void reset_mooringlinetype_state() { mooringlinetype_state() = MooringLineTypeState{}; }

mooringlinetype_mimosa_type& MOORINGLINETYPE_MIMOSA_ADD() { return mooringlinetype_state().types.emplace_back(); }

void MOORINGLINETYPE_MIMOSA_INTERPRET_LINE(mooringlinetype_mimosa_type& lt, std::span<const std::string> words) {
    lt.file = words[2];
    int wanted = 0;
    if (platform::list_reader(words[3]).read(wanted) != platform::list_status::ok) return report_error();
    lt.number = wanted;
    std::ifstream in(platform::resolve_path(lt.file));
    if (!in) return report_error();

    std::string line;
    bool failed = false;
    int line_no = 0;
    for (int number = 0;;) {
        if (!next_line(in, line, failed)) return failed ? report_error() : void();
        ++line_no;
        if (key_number(line, number) && number == wanted) break;
    }
    for (int k = 0; k < HEADING_LINES; ++k) {
        if (!next_line(in, line, failed)) return failed ? report_error() : void();
        ++line_no;
    }
    std::array<double, COLUMNS> row{};
    while (next_line(in, line, failed)) {
        ++line_no;
        row.fill(std::nan(""));  // a null value leaves its NaN: not a row
        if (platform::list_reader(line).read_array(row.data(), COLUMNS) != platform::list_status::ok) return;
        for (double v : row)
            if (!std::isfinite(v)) return;
        if (row[1] < row[2])
            plugins::fail("*** ERROR *** " + lt.file + ", line " + std::to_string(line_no) +
                          ": the tension is below its horizontal force (characteristic " + std::to_string(wanted) + ")");
        DTABLE_ADD(lt.table, row);
    }
    if (failed) report_error();
}

void MOORINGLINETYPE_MIMOSA_GETFRC(mooringlinetype_mimosa_type& lt, double x, double force[3]) {
    static constexpr int COLS[2] = {2, 3};
    double th[2];
    DTABLE_LOOKUP(lt.table, 1, x, COLS, th);
    lt.last_tension = th[0];
    force[0] = -1000.0 * th[1];
    // Rows hold T >= H (checked when read), and so does the interpolation between them.
    force[1] = -1000.0 * std::sqrt(std::max(0.0, th[0] * th[0] - th[1] * th[1]));
    force[2] = 0.0;
}

}  // namespace ardvane::brennic
