#pragma once
// Whole numbers that command lines give as reals (node, element and body numbers, selectors),
// and the limit on the arrays that counts read from the input may size.
#include <cstddef>
#include <string_view>

namespace ardvane::core {

// Number to integer: truncated toward zero, or rounded to the nearest integer with halves
// away from zero. Values outside the int range (and NaN) are clamped, NaN to 0, so that a
// wild input number can never become undefined behaviour.
int trunc_int(double x);
int round_int(double x);

// The largest array a count read from the input (array sizes, bodies, sections, grid and box
// dimensions) may make the program allocate [bytes]. A wild count is refused with a message
// instead of taking the machine's memory, or failing with an allocation error that names
// nothing.
inline constexpr double MAX_INPUT_ARRAY_BYTES = 1024.0 * 1024.0 * 1024.0;  // 1 GiB

// Stops the run (code 1) when `count` values of `bytes_each` bytes would exceed
// MAX_INPUT_ARRAY_BYTES: "*** ERROR *** <what> <count>: ... above the limit ...". A count that
// is not a number is refused too; a negative one is left to the caller.
void check_input_count(double count, std::size_t bytes_each, std::string_view what);

}  // namespace ardvane::core
