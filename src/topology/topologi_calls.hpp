#pragma once
// Entries of the topology into the run: the `new_vrc_structure` block reader, the
// building of the structure during initialisation and the report dispatch.
#include <string>

#include "core/tokenizer.hpp"

namespace ardvane::core {
struct structure_type;
}

namespace ardvane::topology {

struct structure_input_type;

// Reads one `new_vrc_structure` block (the line after its begin up to its end).
void TOPOLOGI_INPUT(core::masterfile_type*& mf);

// Reader of an `ext_sys` sub-block (its begin line read), registered by the driver
// (sim/registry.cpp). While none is registered (tests of the reader alone) the sub-block is
// passed over with a warning.
using ext_sys_reader_fn = void (*)(core::masterfile_type*& mf);
ext_sys_reader_fn& ext_sys_reader();

// The structure eigenanalysis at start-up (structure, report file, damping), registered by the
// driver (sim/registry.cpp). While none is registered a request is announced as not done.
using structure_eigenanalysis_fn = void (*)(core::structure_type& structure, const std::string& file_name,
                                            bool damped);
structure_eigenanalysis_fn& structure_eigenanalysis();

// Divides the main bodies into bodies, places them along the orientation tree and creates
// the constraints. Nothing without a new_vrc_structure block.
void TOPOLOGI_INIT(core::structure_type& structure);
void TOPOLOGI_ARDVANESTRUCTURE_INIT(core::structure_type& structure, structure_input_type& input);

// Structure reports and the structure eigenanalysis, by the flags of the input.
void TOPOLOGI_WRITE(core::structure_type& structure);

}  // namespace ardvane::topology
