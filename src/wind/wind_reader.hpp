#pragma once
// Shared steps of the readers of the wind block's sub-blocks.
#include "core/tokenizer.hpp"

namespace ardvane::wind {

// A command the reader does not know: "*** ERROR ***  in command line <n> Masterfile name:
// <file>". A `begin` line opens a block the reader does not read: it is passed over to its
// `end`, so that this `end` cannot close the sub-block being read.
void unknown_command(core::masterfile_type*& mf, const core::words_type& w);

}  // namespace ardvane::wind
