/*
 * Reports the command first, then passes over a whole block if the command begins a named one.
 */
#include "wind/wind_reader.hpp"

#include "topology/input_util.hpp"

namespace ardvane::wind {

void unknown_command(core::masterfile_type*& mf, const core::words_type& w) {
    topology::command_line_error(*mf);
    if (w.word[1] == "begin" && !w.word[2].empty()) core::skip_block(mf, w.word[2]);
}

}  // namespace ardvane::wind
