#include "constraint/constraint.hpp"

namespace ardvane::constraint {

namespace {
ConstraintModuleState g_state;
}

ConstraintModuleState& constraint_module_state() { return g_state; }
void reset_constraint_module_state() { g_state = ConstraintModuleState{}; }

void CONSTRAINT_UPDATE_T(constraint_type& c, double time) {
    if (c.type == 0) return;
    if (c.active && c.release_time >= 0.0 && time >= c.release_time) c.active = false;
    if (!c.active) {
        // A released constraint: its residual is its multipliers, its gradients stay.
        for (int e = 0; e < c.neq && e < static_cast<int>(c.LAMBDA.size()); ++e)
            c.GEQ(e) = c.LAMBDA[e];
        return;
    }
    // The equations and gradients of each type code are evaluated by the joint kinds that
    // created the constraint; a record without such an evaluation keeps the GEQ and G it
    // was given.
}

void CONSTRAINT_UPDATE(constraint_type& c) { CONSTRAINT_UPDATE_T(c, 0.0); }

void PITCHSENSOR_UPDATE(pitchsensor_type& sensor, bool first_iteration) {
    if (first_iteration) sensor.angle_old = sensor.angle;
}

}  // namespace ardvane::constraint
