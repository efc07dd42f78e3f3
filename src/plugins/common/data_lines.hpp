#pragma once
// Reading the numbers of a plug-in's text input in free format.
//
// One read takes its values from one line (a data line of an ext_sys block, a user text, a
// line of a file), separated by blanks or commas. A lone "/" ends the read early: the values
// after it keep what they held (defaults). A slash inside a word belongs to the word, so that
// paths read whole. A line that lacks a value, or holds something else where a number is
// required (a real where an integer is, text where a number is), fails the read.
//
//     const plugins::data_lines lines(data, len, "buoyesys");
//     lines.read(1, mass, force_mass);       // data line 1: two numbers
//
// Files are opened through platform::open_file or platform::resolve_path, which find a file
// whose name the program's line reader folded to lower case.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/list_reader.hpp"
#include "plugins/common/stop_rule.hpp"

namespace ardvane::plugins {

// The part of `line` a read takes: up to a lone "/" outside quotes (`slash` then set).
struct read_extent {
    std::string_view text;
    bool slash = false;
};
read_extent values_extent(std::string_view line);

// Outcome of a read of one line: the status, and the item that failed.
struct line_read {
    platform::list_status status = platform::list_status::ok;
    std::string item;
    bool ok() const { return status == platform::list_status::ok; }
};

// One read of `values` from one line.
template <class... T>
line_read read_line_values(std::string_view line, T&... values) {
    const read_extent extent = values_extent(line);
    platform::list_reader reader(extent.text);
    const platform::list_status s = reader.read(values...);
    if (s == platform::list_status::end_of_file && extent.slash) return {};
    return {s, s == platform::list_status::ok ? std::string() : reader.item()};
}

// The text of a failed read, for an error line: "a value is missing" or "cannot read 'x'".
std::string read_failure(const line_read& r);

// The data lines an external system's init receives: `len` characters, 256 to a line.
class data_lines {
public:
    static constexpr int LINE_LEN = 256;

    // `system`: the system's word in messages ("buoyesys").
    data_lines(const char* text, std::int32_t len, std::string system);

    int count() const { return count_; }
    // Data line k (from 1); empty beyond the last line.
    std::string_view line(int k) const;

    // One read of data line k; a line that lacks a value or holds something that cannot be
    // read as asked stops with an error naming the system and the line.
    template <class... T>
    void read(int k, T&... values) const {
        read_from(k, 0, values...);
    }
    // The same from column `from` (0-based) of the line on: the values after a keyword.
    template <class... T>
    void read_from(int k, std::size_t from, T&... values) const {
        const std::string_view l = line(k);
        const line_read r = read_line_values(l.substr(std::min(from, l.size())), values...);
        if (!r.ok()) fail(error_text(k, r));
    }

    // Stops unless at least n lines were given.
    void require(int n) const;

private:
    std::string error_text(int k, const line_read& r) const;

    std::string_view text_;
    int count_ = 0;
    std::string system_;
};

}  // namespace ardvane::plugins
