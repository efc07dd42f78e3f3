#include "superelement/superelement.hpp"

namespace ardvane::superelement {

namespace {
SuperelementState g_state;
}

SuperelementState& superelement_state() { return g_state; }
void reset_superelement_state() { g_state = SuperelementState{}; }

void SUPERELEMENT_INITIALISE(superelement_type& se, double time) {
    if (se.built || se.init_at > time) return;
    se.built = true;
    // The reduction itself (shapes, reduced matrices, files) comes with the superelement block.
}

void SUPERELEMENT_UPDATE(superelement_type& /*se*/) {}

}  // namespace ardvane::superelement
