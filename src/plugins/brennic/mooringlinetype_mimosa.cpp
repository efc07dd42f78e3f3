#include "plugins/brennic/mooringlinetype_mimosa.hpp"

#include <algorithm>
#include <array>
#include <charconv>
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
// read (`failed` then tells which). `unterminated`: the line is the file's last and has no line
// end.
bool next_line(std::ifstream& in, std::string& line, bool& failed, bool& unterminated) {
    failed = false;
    if (!std::getline(in, line)) {
        failed = in.bad();
        return false;
    }
    unterminated = in.eof();
    if (line.size() > LINE_LENGTH) line.resize(LINE_LENGTH);
    return true;
}

bool next_line(std::ifstream& in, std::string& line, bool& failed) {
    bool unterminated = false;
    return next_line(in, line, failed, unterminated);
}

// An item written as a number that is not a finite one: "nan", "inf", or beyond the range of
// a double ("1e999"). The table ends at a line that is not a row; such an item is damage.
bool non_finite_number(std::string text) {
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    for (char& c : text)
        if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'e';
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || end != text.data() + text.size()) return false;
    // Out of range is an overflow here: the reader takes an underflow as a small number.
    return ec == std::errc::result_out_of_range || (ec == std::errc() && !std::isfinite(v));
}

// A row that the lookup and the pull can use, against the rows of `table` before it: the
// horizontal force between zero and the tension, the pull in newtons a number, the distances
// strictly monotone in the direction of the first two rows (the lookup reverses a descending
// table), and the interpolation from the row before a number.
void check_row(const mooringlinetype_mimosa_type& lt, int wanted, int line_no, const std::array<double, COLUMNS>& row,
               const dtable_type& table) {
    auto fail = [&](const std::string& what) {
        plugins::fail("*** ERROR *** " + lt.file + ", line " + std::to_string(line_no) + ": " + what +
                      " (characteristic " + std::to_string(wanted) + ")");
    };
    const double x = row[0], T = row[1], H = row[2];
    if (T < H) fail("the tension is below its horizontal force");
    if (H < 0.0) fail("the horizontal force is negative");
    if (!std::isfinite(1000.0 * T) || !std::isfinite(T * T))
        fail("the tension is too large: the pull in newtons is not a finite number");
    const int n = table.nrows;
    if (n == 0) return;
    const double x0 = table.at(n, 1);
    const bool ascending = n >= 2 ? table.at(2, 1) > table.at(1, 1) : x > x0;
    if (!(ascending ? x > x0 : x < x0))
        fail("the distances must increase, or decrease, strictly from row to row");
    // The lookup interpolates as v0 + (x - x0) (v1 - v0) / (x1 - x0).
    const double dx = x - x0;
    if (!std::isfinite(dx) || !std::isfinite(dx * (T - table.at(n, 2))) || !std::isfinite(dx * (H - table.at(n, 3))))
        fail("the distance and forces lie too far from those of the row before: the interpolation between them is "
             "not a finite number");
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
    bool unterminated = false;
    while (next_line(in, line, failed, unterminated)) {
        ++line_no;
        row.fill(std::nan(""));  // a null value leaves its NaN: not a row
        platform::list_reader reader(line);
        const platform::list_status s = reader.read_array(row.data(), COLUMNS);
        if (s == platform::list_status::bad_value && non_finite_number(reader.item()))
            plugins::fail("*** ERROR *** " + lt.file + ", line " + std::to_string(line_no) + ": '" + reader.item() +
                          "' is not a finite number (characteristic " + std::to_string(wanted) + ")");
        // A row begun on the file's last line, without its line end, is a file cut short.
        if (s == platform::list_status::end_of_file && unterminated && std::isfinite(row[0]))
            plugins::fail("*** ERROR *** " + lt.file + ", line " + std::to_string(line_no) +
                          ": the file ends inside a row of five numbers: it is cut short (characteristic " +
                          std::to_string(wanted) + ")");
        if (s != platform::list_status::ok) return;
        for (double v : row)
            if (!std::isfinite(v)) return;
        check_row(lt, wanted, line_no, row, lt.table);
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
