#pragma once
// The `wind` block of the command file (WINDINPUT).
#include "core/tokenizer.hpp"

namespace ardvane::wind {

// Reads a `wind` block, its `begin` line already read, up to and including its `end`, into
// the wind state. A second block is read into the same state: its commands overwrite, its
// ramps are appended. Findings are messages; the closing line says whether every needed
// command came ("Wind commands read with succes"). A command whose numbers cannot be read is
// reported and the rest of the block is passed over.
void WINDINPUT(core::masterfile_type*& mf);

}  // namespace ardvane::wind
