#pragma once
// Small helpers shared by the block readers of the topology input.
#include <string>

#include "core/tokenizer.hpp"

namespace ardvane::topology {

// "*** ERROR ***  in command line <line> Masterfile name: <file>": the common report of a
// command that a reader cannot use.
void command_line_error(const core::masterfile_type& mf);

// Number to integer: truncated toward zero, or rounded to the nearest integer with halves
// away from zero. Values outside the int range (and NaN) are clamped, NaN to 0, so that a
// wild input number can never become undefined behaviour.
int trunc_int(double x);
int round_int(double x);

// Reads `count` numbers from word `first` on into values. False (after the tokenizer's own
// messages) when a word is missing or not a number.
bool read_numbers(const core::words_type& w, int first, int count, double* values);

}  // namespace ardvane::topology
