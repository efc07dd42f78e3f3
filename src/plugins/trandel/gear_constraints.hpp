#pragma once
// The gear constraints of the drivetrain library: three constraint libraries (plugins/common/
// cstr_frame.hpp) that join gearboxes (gearbox.hpp) to one another and to nodes of the
// program's bodies:
//
//   kind         user text            participants                   equations
//   esysesys96   -                    two gearboxes A, B             2
//   constraint96 axis x y z (gearbox  one body node, one gearbox     1
//                frame components)    (its node: 0 frame, 1 carrier,
//                                     2 ring, 3 sun)
//   constraint94 -                    one body node, one gearbox     3
//
//  - esysesys96 chains two stages: A's sun turns with B's carrier and both share the ring
//    angle: (A q9 - B q7, A q8 - B q8).
//  - constraint96 makes the body node turn about the axis with the chosen gear: when bound it
//    takes two unit vectors normal to the axis and to each other, p carried by the node and s
//    by the gear (at gear angle 0), and holds n_b . n_g = 0, n_b = A_b (I + S(theta)) p_b and
//    n_g = G R_y(psi) s_g. About the gearbox y axis it is sin(alpha - psi), alpha the node's
//    turn and psi the gear angle (0 for node 0: the node turns with the gearbox frame). A gear
//    angle other than 0 when bound is not taken in: the equation starts at sin(-psi0).
//  - constraint94 keeps the body node at the gearbox point it occupies when bound:
//    r + A_b d - (x_g + G o), o the point in gearbox-frame components.
// A_b and G are the body's and the gearbox's orientation matrices (body, gearbox frame to
// global), read where their owners keep them current; S(x) y = x cross y. Small rotations of
// a frame (body coordinates 4-6, gearbox states 4-6) change its matrix from A to A (I + S).
//
// Refused at binding, each with a message (the plug-ins' stop rule): an neq or participant
// count other than the kind's, an external participant that is not a gearbox of this library,
// a body node outside its body, a constraint96 gear node outside 0 .. 3, an axis that is not
// three numbers or has no length, a gear bound before the body. esysesys96 handed a body
// reports it and ignores it.
#include "core/types.hpp"
#include "plugins/common/cstr_frame.hpp"
#include "plugins/trandel/gearbox.hpp"

namespace ardvane::trandel {

// A node of a main-program body.
struct gear_body_participant_type {
    int ndof = 0;
    double* q = nullptr;             // the body's coordinates Q; null until bound
    const double* amat = nullptr;    // A_b, by columns
    int node = 0;                    // k: position Q(6k-5 .. 6k-3), rotation Q(6k-2 .. 6k) for k >= 2
    double* grad = nullptr;          // ndof x neq
};

// A gearbox.
struct gear_participant_type {
    int ndof = 0;
    double* state = nullptr;         // its QALL; null until bound
    int node = 0;                    // as given in the constraint's input
    double* grad = nullptr;          // ndof x neq
    trandel_drivetrain_type* instance = nullptr;  // its record: AMAT (G)
};

struct esysesys96_type {
    plugins::cstr_lib_header header;
    gear_participant_type A, B;
};

struct constraint96_type {
    plugins::cstr_lib_header header;
    gear_body_participant_type body;
    gear_participant_type gear;
    Vec3 axis = Vec3::Zero();        // gearbox-frame components
    Vec3 ref_body = Vec3::Zero();    // p in body-frame components
    Vec3 ref_gear = Vec3::Zero();    // s in gearbox-frame components at gear angle 0
};

struct constraint94_type {
    plugins::cstr_lib_header header;
    gear_body_participant_type body;
    gear_participant_type gear;
    Vec3 offset = Vec3::Zero();      // the body node's place, gearbox-frame components
};

struct GearConstraintState {
    plugins::cstr_kind_state<esysesys96_type> esysesys96;
    plugins::cstr_kind_state<constraint96_type> constraint96;
    plugins::cstr_kind_state<constraint94_type> constraint94;
};
GearConstraintState& gear_constraint_state();
void reset_gear_constraint_state();

void ESYSESYS96_INIT(const plugins::cstr_init_args& a);
void ESYSESYS96_UPDATE(esysesys96_type& r);
void CONSTRAINT96_INIT(const plugins::cstr_init_args& a);
void CONSTRAINT96_UPDATE(constraint96_type& r);
void CONSTRAINT94_INIT(const plugins::cstr_init_args& a);
void CONSTRAINT94_UPDATE(constraint94_type& r);

}  // namespace ardvane::trandel
