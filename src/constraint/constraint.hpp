#pragma once
// The constraint record: one set of constraint equations between bodies and external
// systems, enforced with Lagrange multipliers by the Newton solver of the core.
//
// The joint kinds (fixed joints, bearings, library constraints; constraint_input.hpp)
// create and fill these records; this module sizes them, derives their reference geometry
// from the initial state and evaluates their equations and gradients. The core reads them
// in the residual pass, the structure residual and the Newton solver.
//
// Type codes and their equations (neq, body participants):
//    2  one frame-origin coordinate (idir) of a body held                       (1, 1)
//    3  frame origin and frame rotation coordinates of a body held              (6, 1)
//    4  a point of body 1 coincides with a point of body 2, optionally
//       closing an initial gap over a ramp time (FIX(1))                         (3, 2)
//    6  a direction of body 1 perpendicular to a direction of body 2, or to a
//       fixed global direction when nbodies is 1                                 (1, 2 or 1)
//   12  as 6, body 2's direction turned about the bearing axis at a speed      (1, 2)
//   13  as 6, body 2's direction turned about the bearing axis by an angle      (1, 2)
//  100  equations and gradients computed by a constraint library               (library)
//
// Gradient blocks: G[i].V has one row per coordinate of participant i (its QALL order) and
// one column per equation; V(m, j) = dGEQ(j)/dq_m. Rows 4-6 (0-based 3-5) of a body are
// derivatives with respect to small rotations of its frame about its own axes.
//
// Indexing: FIX, GEQ, NODE, G, WRK, REACTION are 0-based containers; comments name FIX
// entries 1-based as the parameter tables do (FIX(1) is FIX[0]). Node numbers are 1-based.
#include <array>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "constraint/constraint_dll.hpp"
#include "constraint/pitchsensor.hpp"
#include "core/types.hpp"

namespace ardvane::body { struct body_type; }
namespace ardvane::extsys { struct esys_type; }

namespace ardvane::constraint {

// One matrix per participant: a gradient block (rows: the participant's degrees of freedom,
// columns: the constraint's equations), or the solver's work block of the same shape.
struct constraint_block {
    MatX V;
    // Where a gradient block can hold nonzeros, as its constraint type writes it: SPARSE
    // blocks only in the frame rows 0-5 and, when NODE_ROW >= 0, in rows NODE_ROW to
    // NODE_ROW + 5 (one node's coordinates). Other blocks may hold any row.
    bool SPARSE = false;
    int NODE_ROW = -1;
};

// Generalised constraint force on one participant's degrees of freedom.
struct reaction_block {
    VecX V;
};

// out += sign G x (x: one value per equation), reading only the rows the block can hold.
void gradient_product_add(const constraint_block& G, Eigen::Ref<const VecX> x, double sign,
                          VecX& out);

using Mat34 = Eigen::Matrix<double, 3, 4>;

struct constraint_type {
    int type = 0;                          // type code; 0: the record holds no constraint
    std::vector<body::body_type*> B;       // participating bodies, in order
    std::vector<extsys::esys_type*> E;     // participating external systems (type 100)
    std::vector<int> NODE;                 // node of each participant, bodies first (1-based)
    int idir = 0;                          // held global coordinate 1, 2 or 3 (type 2)
    int neq = 0;                           // number of equations
    int nbodies = 0;                       // number of participating bodies
    int nesys = 0;                         // number of participating external systems
    Mat34 vref = Mat34::Zero();            // body-axes references: points (cols 0, 1), directions (2, 3)
    // Types 6, 12, 13 at the last update, each in its body's axes: the directions W_i (cols 0,
    // 1) and the other body's direction A_i^T Y_o (cols 2, 3); read by the rates at that state.
    Mat34 PERP_STATE = Mat34::Zero();
    std::span<double> LAMBDA;              // this constraint's slice of the global multipliers
    std::vector<reaction_block> REACTION;  // G[i].V * LAMBDA per participant
    std::vector<constraint_block> G;       // gradient block per participant, bodies first
    VecX GEQ;                              // equation values, zero when the constraint holds
    std::vector<double> FIX;               // real parameters by type code (never resized)
    std::vector<constraint_block> WRK;     // Newton solver work, shaped like G
    int dll_index = 0;                     // library constraint entry, 1-based (type 100)
    bool active = true;                    // false for good once released
    double release_time = -1.0;            // release time [s]; negative: never
    // Type 12: the prescribed angle is FIX(1) x time + phase_offset. When the speed FIX(1)
    // is changed (bearing handle), the offset is moved so that the angle goes on from its
    // value at the previous time step instead of jumping to the new speed x time.
    double phase_speed = 0.0;              // the speed the offset belongs to [rad/s]
    double phase_offset = 0.0;             // [rad]
    // Type 13: the angle FIX(1) as it stood at the last evaluation of each of the last three
    // times (newest first), for the rates of an angle that is set from outside.
    std::array<double, 3> ANGLE_TIME{};    // [s]
    std::array<double, 3> ANGLE_HISTORY{}; // [rad]
    int angle_levels = 0;                  // entries of the history in use (0 to 3)
};

// Module state of the constraint subsystem: pitch sensors and library constraints. Both
// live in stable storage (others keep references for the whole run).
struct ConstraintModuleState {
    std::deque<pitchsensor_type> PITCHSENSORS;        // PITCHSENSORS[k-1] is sensor k
    std::deque<constraint_dll_type> CONSTRAINT_DLLS;  // library constraints, input order
};
ConstraintModuleState& constraint_module_state();
void reset_constraint_module_state();

// Sets the type code and, for every code but 100, the counts; sizes NODE, GEQ, FIX (zeros
// for 2, 3, 4; left for the kind to write for 6, 12, 13), B, E and the outer arrays of G,
// WRK and REACTION. Type 0: only the code is stored. For 100 the caller sets neq, nbodies
// and nesys before.
void CONSTRAINT_CREATE(constraint_type& c, int type);

// Sizes the gradient, work and reaction blocks from the participants and derives the
// reference data of the type from the placed initial structure (held values of types 2 and
// 3, attachment points of type 4 with body 1's point moved onto body 2's, body-axes
// directions of types 6, 12 and 13). Participants, nodes, idir and the kind's FIX entries
// must be set.
void CONSTRAINT_INITIALISE(constraint_type& c);

// Release test at `time`, then the equation values GEQ and gradients G for the current
// state of the participants. A released constraint keeps its last gradients and holds its
// multipliers in GEQ, so that the Newton step drives them to zero. The closing ramp of
// type 4 follows the global simulation time.
void CONSTRAINT_UPDATE_T(constraint_type& c, double time);
// The same at time 0.
void CONSTRAINT_UPDATE(constraint_type& c);

// Rates of the equations along the participants' current motion (QALLDOT and QALLDOT2; a
// body's frame rates are its origin's velocity in global axes and its angular velocity in its
// own axes, which is what the gradient rows multiply): vel = dGEQ/dt = G^T qdot + dGEQ/dt at
// fixed coordinates, acc = d2GEQ/dt2 = G^T qddot + the rest of the second derivative. A held
// constraint has both zero along the exact motion. The angle of type 13, set from outside,
// turns at the rates of its backward differences over the times of its last evaluations
// (the first and the second difference; zero while it has fewer values). Returns false and
// writes nothing where the rates are not known here: released constraints, library
// constraints (100), records not shaped by their type. The participants' AMAT must be current.
// An empty vel or acc asks for the other level alone (not both empty).
bool CONSTRAINT_EQUATION_RATES(const constraint_type& c, double time, Eigen::Ref<VecX> vel,
                               Eigen::Ref<VecX> acc);
// One level of the same: level 0 the velocity, 1 the acceleration level, into out[0 .. neq).
// at_update: the participants' coordinates and AMAT are those of the constraint's last
// CONSTRAINT_UPDATE_T, made at this time; the rates then reuse what that update formed.
bool CONSTRAINT_EQUATION_RATE(const constraint_type& c, double time, int level, double* out,
                              bool at_update = false);

// REACTION[i].V = G[i].V * LAMBDA for every participant.
void CONSTRAINT_REACTION(constraint_type& c);

// Type code and equation values on the message output.
void CONSTRAINT_DUMP(const constraint_type& c);

// Updates every body participant, then fills WRK with forward-difference gradients (step
// 1e-8; frame rotations by composing the Euler parameters), to be compared with G.
void CONSTRAINT_CHECK_GRADIENTS(constraint_type& c, double time);
// The same without the body updates: the participants' AMAT must be current.
void constraint_fd_gradients(constraint_type& c, double time);

// Position of node k of a body in its axes, undeformed: the frame origin for k <= 1, the
// start point of element k for 2 <= k <= NELEM, the end point of the last element beyond.
Vec3 node_position(const body::body_type& b, int k);

}  // namespace ardvane::constraint
