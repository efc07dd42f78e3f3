#pragma once
// Whole numbers that command lines give as reals (node, element and body numbers, selectors).

namespace ardvane::core {

// Number to integer: truncated toward zero, or rounded to the nearest integer with halves
// away from zero. Values outside the int range (and NaN) are clamped, NaN to 0, so that a
// wild input number can never become undefined behaviour.
int trunc_int(double x);
int round_int(double x);

}  // namespace ardvane::core
