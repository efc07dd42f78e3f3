/*
 * Tests element counts in double precision, where a huge product cannot wrap round as an integer
 * one would, and builds the stop message for a count that is too large.
 */
#include "plugins/common/sizes.hpp"

#include <charconv>
#include <cmath>

#include "core/integers.hpp"  // the limit only: a constant, no code of the program
#include "plugins/common/stop_rule.hpp"

namespace ardvane::plugins {

bool within_array_limit(double count, std::size_t bytes_each) {
    return count * static_cast<double>(bytes_each) <= core::MAX_INPUT_ARRAY_BYTES;
}

void fail_array_count(double count, std::size_t bytes_each, const std::string& what) {
    fail("*** ERROR *** " + what + " " + number_text(count) + ": an array of that many values (" +
         std::to_string(bytes_each) + " bytes each) would exceed the limit of " +
         number_text(core::MAX_INPUT_ARRAY_BYTES / (1024.0 * 1024.0 * 1024.0)) + " GiB for one array of the model");
}

std::string number_text(double v) {
    char text[32];
    // Whole numbers as integers ("1000000000"), others in the shortest form ("1e+308").
    const bool whole = std::abs(v) < 1e15 && v == std::trunc(v);
    // Without the fixed format 1000000000 would come out as 1e+09. Below 1e15 that format needs at
    // most 16 characters, which fit the buffer; a NaN fails the test for whole numbers and takes
    // the shortest form.
    const auto [end, ec] = whole ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed)
                                 : std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace ardvane::plugins
