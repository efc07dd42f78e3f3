#pragma once
// The input command file: read from its first to its last command, every top-level block
// handed to the reader of its block word.
#include <string>
#include <string_view>
#include <vector>

#include "core/tokenizer.hpp"

namespace ardvane::core {

// Reader of one top-level block, called right after its `begin` line (`begin_line`) has been
// read; it reads up to and including the block's own `end`.
using block_reader = void (*)(masterfile_type*& mf, const words_type& begin_line);

// One block word after `begin`.
struct block_entry {
    std::string_view word;
    block_reader reader;
};

// The block words in the order in which they are compared.
const std::vector<block_entry>& block_table();

// Reads the main command file `filename` and every file chained to it. A main file that is
// missing or cannot be opened stops the run with code 1.
void READ_INPUTFILE(const std::string& filename);

}  // namespace ardvane::core
