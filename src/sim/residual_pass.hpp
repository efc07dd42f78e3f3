#pragma once
// One evaluation of the model for the current trial state: body and external-system
// updates, every load model, the controllers, the constraints and the structure residual, in
// this fixed order.
#include <vector>

#include "loadlink/loadlink.hpp"

namespace ardvane::core {

// Load links of the core, created by the post-initialisation and driven by the residual pass.
struct CoreLinks {
    std::vector<loadlink::rotorlink_type> ROTORSLINK;   // one per aerodynamic rotor
    std::vector<loadlink::genlink_type> drag_links;     // one per drag element
    std::vector<loadlink::genlink_type> hydro_links;    // one per hydrodynamic element
    std::vector<loadlink::genlink_type> soil_links;     // one per soil element
};
CoreLinks& core_links();
void reset_core_links();

// The residual pass of Newton iteration k (0: the first pass after the predictor; whatever
// advances once per time step advances only then).
void RESIDUAL(const int& k);

}  // namespace ardvane::core
