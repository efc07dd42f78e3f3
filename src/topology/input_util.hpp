#pragma once
// Small helpers shared by the block readers of the topology input.
#include <string>

#include "core/integers.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::topology {

// "*** ERROR ***  in command line <line> Masterfile name: <file>": the common report of a
// command that a reader cannot use.
void command_line_error(const core::masterfile_type& mf);

// Number to integer, clamped to the int range (core/integers.hpp).
using core::round_int;
using core::trunc_int;

// Reads `count` numbers from word `first` on into values. False (after the tokenizer's own
// messages) when a word is missing or not a number.
bool read_numbers(const core::words_type& w, int first, int count, double* values);

}  // namespace ardvane::topology
