#pragma once
// Reader of an `output` block (module GENOUT_MASTER_OUTPUT).
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::core {

// Reads the lines of one `output` block, its `begin` line already read, up to and including
// its `end`, into `output`: file name, data format, output interval, time window, ASCII
// buffer size, and the sensor lines, each handed to the subsystem that owns its first word
// (sensor_owners(), output_driver.hpp). The top-level dispatcher calls it on a record just
// appended with INC_OUTPUTS; a controller input calls it on its own output record, whose
// DATA_FORMAT it has set.
//
// The time window (`time`) and the interval (`deltat`) are kept as read; the output
// initialisation turns them into steps with the final simulation settings, so the block
// may stand before the `simulation` block. A bad `deltat`, `time` or `buffer` line is
// reported and reading goes on to the block's `end`.
void MASTEROUTPUT(masterfile_type*& mf, output_type& output);

}  // namespace ardvane::core
