#pragma once
// Sizes that a plug-in's input decides (element counts, table rows, lag grids), held to the
// program's limit for one array of the model (core/integers.hpp), so that a wild count read
// from a file or a data line stops the set-up with a message naming it, before anything is
// allocated: the plug-in's own arrays, or the program's arrays of the sizes it reports.
#include <cstddef>
#include <string>

namespace ardvane::plugins {

// Whether `count` values of `bytes_each` bytes stay within the limit (false for a count that
// is not a number).
bool within_array_limit(double count, std::size_t bytes_each);
// Stops (`fail`): "*** ERROR *** <what> <count>: an array of that many values (<bytes_each>
// bytes each) would exceed the limit of 1 GiB for one array of the model".
[[noreturn]] void fail_array_count(double count, std::size_t bytes_each, const std::string& what);

// Stops when `count` values of `bytes_each` bytes would exceed the limit; `what()` gives the
// text before the count, formed only then, so that a count within the limit costs no string
// work.
template <class What>
void check_array_count(double count, std::size_t bytes_each, What&& what) {
    if (!within_array_limit(count, bytes_each)) fail_array_count(count, bytes_each, what());
}

// A text that reads back as `v`, for messages: whole numbers as integers ("1000000000",
// "-1"), others in the shortest form ("1e+308", "0.02").
std::string number_text(double v);

}  // namespace ardvane::plugins
