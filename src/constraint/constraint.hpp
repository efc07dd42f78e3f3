#pragma once
// The constraint record: one set of constraint equations between bodies and external
// systems, enforced with Lagrange multipliers by the Newton solver of the core.
//
// The joint kinds (fixed joints, bearings, library constraints) create and fill these
// records and evaluate their equations; the core reads them in the residual pass, the
// structure residual and the Newton solver.
#include <span>
#include <vector>

#include "core/types.hpp"

namespace ardvane::body { struct body_type; }
namespace ardvane::extsys { struct esys_type; }

namespace ardvane::constraint {

// One matrix per participant: a gradient block (rows: the participant's degrees of freedom,
// columns: the constraint's equations), or the solver's work block of the same shape.
struct constraint_block {
    MatX V;
};

struct constraint_type {
    int type = 0;                          // type code; 0: the record holds no constraint
    std::vector<body::body_type*> B;       // participating bodies, in order
    std::vector<extsys::esys_type*> E;     // participating external systems, in order
    std::vector<int> NODE;                 // node number of each participant, bodies first
    int idir = 0;                          // held global coordinate (type 2)
    int neq = 0;                           // number of equations
    int nbodies = 0;                       // number of participating bodies
    int nesys = 0;                         // number of participating external systems
    std::span<double> LAMBDA;              // this constraint's slice of the global multipliers
    std::vector<constraint_block> G;       // gradient block per participant, bodies first
    VecX GEQ;                              // equation values, zero when the constraint holds
    std::vector<double> FIX;               // real parameters by type code
    std::vector<constraint_block> WRK;     // Newton solver work, shaped like G
    int dll_index = 0;                     // library constraint entry (type 100)
    bool active = true;                    // false for good once released
    double release_time = -1.0;            // release time [s]; negative: never
};

// Release test at `time`, then the equation values GEQ and gradients G for the current
// state of the participants. A released constraint keeps its last gradients and holds its
// multipliers in GEQ, so that the Newton step drives them to zero.
void CONSTRAINT_UPDATE_T(constraint_type& c, double time);
// The same at time 0.
void CONSTRAINT_UPDATE(constraint_type& c);

// Pitch sensors of the bearings: relative rotation angle and speed of two bodies.
struct pitchsensor_type {
    double angle = 0.0;       // current relative angle [rad]
    double angle_old = 0.0;   // angle at the previous time step [rad]
    double speed = 0.0;       // angular speed [rad/s]
};

struct ConstraintModuleState {
    std::vector<pitchsensor_type> PITCHSENSORS;
};
ConstraintModuleState& constraint_module_state();
void reset_constraint_module_state();

// Updates one pitch sensor; with `first_iteration` the current angle becomes the previous one.
void PITCHSENSOR_UPDATE(pitchsensor_type& sensor, bool first_iteration);

}  // namespace ardvane::constraint
