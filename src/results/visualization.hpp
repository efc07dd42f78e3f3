#pragma once
// The HDF5 visualization file of the structure.
#include <string>
#include <vector>

#include "loadlink/loadlink.hpp"

namespace ardvane::core { struct structure_type; }

namespace ardvane::results {

// Prepares the visualization record and the per-body buffers.
void INIT_VISUALIZATION(core::structure_type& s, std::vector<loadlink::rotorlink_type>& rotors);
// Creates the visualization file with its initial structure, ground and external-system groups.
void STRUCTURE_VISUALIZATION(core::structure_type& s, const std::string& filename);

}  // namespace ardvane::results
