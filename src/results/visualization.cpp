#include "results/visualization.hpp"

#include "core/messages.hpp"

namespace ardvane::results {

void INIT_VISUALIZATION(core::structure_type&, std::vector<loadlink::rotorlink_type>&) {}

void STRUCTURE_VISUALIZATION(core::structure_type&, const std::string& filename) {
    // The HDF5 visualization writer is not part of this build yet; say so instead of
    // leaving the user to look for a file that never comes.
    core::msg("*** WARNING *** Visualization file is not available; not written: ", filename);
}

}  // namespace ardvane::results
