/*
 * Wraps message and tokenizer calls so that block readers can report a bad line and test a number
 * read with one boolean.
 */
#include "topology/input_util.hpp"

#include "core/messages.hpp"

namespace ardvane::topology {

void command_line_error(const core::masterfile_type& mf) {
    core::msg("*** ERROR ***  in command line ", mf.line_number, " Masterfile name: ", mf.filename);
}

bool read_numbers(const core::words_type& w, int first, int count, double* values) {
    int status = 0;
    core::GET_PARAMETERS(w, first, count, values, status);
    // Only status -1 counts as failure.
    return status != -1;
}

}  // namespace ardvane::topology
