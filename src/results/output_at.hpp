#pragma once
// Output-at-time tables (module OUTPUT_AT): an `output_at_time` block asks for one table at
// one instant. Its kind word (the third word of the `begin` line, "aero") chooses who reads
// the block's lines and who fills the table; the kinds register here (sim/registry.cpp).
// At the first output step at or after the block's time the table is filled and written to
// "<base name>.dat": version and time header, the rotor line when a rotor is named, a label
// line and one line per output point.
#include <deque>
#include <string_view>

#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::results {

// Reads the block's lines after its `begin` line up to and including its `end`.
using output_at_reader_fn = void (*)(const core::words_type& begin_line, core::masterfile_type*& mf,
                                     core::output_type& block);
// Fills the table of a block whose time has come (labels, values, file and rotor names).
using output_at_table_fn = void (*)(core::output_type& block, core::output_at_table_type& table);
struct output_at_kind_type {
    std::string_view word;  // the kind word
    output_at_reader_fn read = nullptr;
    output_at_table_fn fill = nullptr;
};
// A kind comes with both its procedures (std::logic_error otherwise).
void register_output_at_kind(const output_at_kind_type& kind);

// The reader of an `output_at_time` block, its `begin` line in `words`, `out` just appended
// to the list. A known kind reads the block; "end" only reports; a blank or unknown kind is
// passed over up to the block's `end` (an unknown one reported as an error in the command
// line).
void MASTEROUTPUT_AT(core::masterfile_type*& mf, const core::words_type& words, core::output_type& out);

// Writes the tables of the blocks that are due at time t: each block once, at the first
// output step at or after its time, in input order.
void CALC_OUTPUT_AT(std::deque<core::output_type>& blocks, double t);

// Writes one table to "<FILENAME>.dat" with t on its time line.
void WRITE_OUTPUT_AT(const core::output_at_table_type& table, double t);

}  // namespace ardvane::results
