#pragma once
// Superelements: reduction of a substructure at a given time, and its reduced loads in every
// later step. One record per `superelement` block; none without such a block.
#include <vector>

namespace ardvane::superelement {

struct superelement_type {
    bool built = false;     // set once the reduced model has been built
    double init_at = 0.0;   // time at which it is built [s]
};

struct SuperelementState {
    std::vector<superelement_type> SUPERELEMENTS;
};
SuperelementState& superelement_state();
void reset_superelement_state();

// Builds the reduced model once `time` has reached init_at (at most once).
void SUPERELEMENT_INITIALISE(superelement_type& se, double time);
// Writes the reduced loads of the current step.
void SUPERELEMENT_UPDATE(superelement_type& se);

}  // namespace ardvane::superelement
