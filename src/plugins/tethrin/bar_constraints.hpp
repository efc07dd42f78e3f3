#pragma once
// The bar constraints of the mooring library: nine constraint libraries (plugins/common/
// cstr_frame.hpp) that hold nodes of elastic-bar lines (elasticbar.hpp; node n of a bar at
// states 3n - 2 .. 3n) or move a body:
//
//   kind                          user text                     participants        equations
//   cstrbarfixedtoglobal          -                             bar node            3
//   cstrbarinitposition           target x y z, ramp time T     bar node            3
//   cstrbarlinpos                 amplitude x y z, omega        bar node            3
//   cstrbarposfromfile            scale, position file          bar node            3
//   cstrbodyposfromfile           scale, position file          body                6
//   cstrbarfixedtobar             -                             two bar nodes       3
//   cstrbarsfixedtobody           ramp time T                   body node, nesys bars  3 nesys
//   cstrbarsfixedtobodyrelative   offset x y z (body), T        body node, nesys bars  3 nesys
//   cstrbarsfixedtobodyforced     coordinate k, amplitude,      body node, nesys bars  3 nesys + 6
//                                 frequency [Hz], phase [deg]
//
// The equations, with X the bar node's position:
//  - fixed to global: x0 - X, x0 the position at the first update;
//  - init position: X - target - w(t) (X0 - target), w = 1 - 3u^2 + 2u^3, u = t / T, for t < T
//    (absolute time; X0 at the first update), X - target afterwards;
//  - linpos: X - x0 - amplitude sin(omega t), x0 at the first update;
//  - position from file: X - x0 - scale r_i (bar, x0 when bound) or Q(1..6) - x0 - scale r_i
//    (body), r_i the i-th record of the file (3 or 6 numbers; the rest of its line skipped),
//    one record per new time at which the constraint is evaluated (the first at time 0), the
//    last one held after the file's end;
//  - fixed to bar: X1 - X2;
//  - bars to body: O - X_j + A (p + v + theta x v), O, A the body frame's origin and
//    orientation, p and theta the body node's position (body frame) and rotation, and the
//    offset v = b r0_j (plain) or D + b r0_j (relative), r0_j the bar node's offset from the
//    node (from D) in the body frame when the constraint was bound, b falling linearly from 1
//    at t = 0 to 0 at t = T (T < 0: b = 1 for ever; T = 0: b = 0); forced: v fixed where the
//    bar node is at the first update, and six more equations Q(s) - q0(s) that hold the body
//    frame where it was, coordinate k moving by -amplitude sin(2 pi f t + phase).
// Refused, each with a message, at binding or at the first update (at time 0, before the
// result files open): an neq other than the kind's count, a bar node outside the bar, a body
// node outside the body, a forced coordinate outside 1 .. 6, a required participant never
// bound, a user text without its items, a missing or unreadable position file.
//
// The program does not correct the rates of these equations (it cannot evaluate them at other
// times: records and ramps move with the time), so their rows leave the rates of the held bar
// states as they are; the Newmark damping of the integration (gamma > 1/2) takes those out.
#include <deque>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "plugins/common/cstr_frame.hpp"

namespace ardvane::tethrin {

// A node of a bar (an elastic-bar external system).
struct bar_participant_type {
    int ndof = 0;              // the bar's states, 3 nelem + 3
    double* state = nullptr;   // the bar's QALL; null until bound
    int node = 0;              // n: its position at state(3n - 2 .. 3n)
    double* grad = nullptr;    // ndof x neq
    void* instance = nullptr;  // the bar's record (kept, not read)
};

// A node of a main-program body.
struct body_participant_type {
    int ndof = 0;
    double* coords = nullptr;          // Q; null until bound
    const double* origin = nullptr;   // Q(1 .. 3)
    const double* node_pos = nullptr; // Q(6m - 5 .. 6m - 3), or zeros for m = 1
    const double* node_rot = nullptr; // Q(6m - 2 .. 6m), or zeros for m = 1
    const double* amat = nullptr;     // A, body frame to global, by columns
    int node = 0;                      // m
    double* grad = nullptr;            // ndof x neq
};

struct cstrbarfixedtoglobal_type {
    plugins::cstr_lib_header header;
    bar_participant_type bar;
    Vec3 x0 = Vec3::Zero();
    bool first_update = true;
};

struct cstrbarinitposition_type {
    plugins::cstr_lib_header header;
    bar_participant_type bar;
    Vec3 offset0 = Vec3::Zero();
    double ramp_time = -1.0;
    Vec3 target = Vec3::Zero();
    bool first_update = true;
};

struct cstrbarlinpos_type {
    plugins::cstr_lib_header header;
    bar_participant_type bar;
    Vec3 x0 = Vec3::Zero();
    double omega = 0.0;
    Vec3 amplitude = Vec3::Zero();
    bool first_update = true;
};

// The records of a position file, read whole at the constraint's first update.
struct position_file_type {
    std::string file_name;
    std::vector<double> records;  // `width` numbers per record, back to back
    int next = 0;                 // the record the next new time takes
};

struct cstrbarposfromfile_type {
    plugins::cstr_lib_header header;
    bar_participant_type bar;
    Vec3 x0 = Vec3::Zero();
    Vec3 file_values = Vec3::Zero();
    double last_time = -1.0;
    double scale = 1.0;
    bool first_update = true;
    position_file_type position_file;
};

struct cstrbodyposfromfile_type {
    plugins::cstr_lib_header header;
    int ndof = 0;
    double* coords = nullptr;
    double* grad = nullptr;
    Vec6 x0 = Vec6::Zero();
    Vec6 file_values = Vec6::Zero();
    double last_time = -1.0;
    double scale = 1.0;
    bool first_update = true;
    position_file_type position_file;
};

struct cstrbarfixedtobar_type {
    plugins::cstr_lib_header header;
    bar_participant_type bar1, bar2;
};

// A bar of the bars-to-body kinds; `offset`: r0_j (plain, relative) or v_j (forced), body
// frame; `offset_skew`: skew(v_j) (forced).
struct bar_attachment_type {
    bar_participant_type bar;
    Vec3 offset = Vec3::Zero();
    Mat3 offset_skew = Mat3::Zero();
};

// The plain (rel_offset zero, not read) and relative kinds.
struct cstrbarsfixedtobody_type {
    plugins::cstr_lib_header header;
    body_participant_type body;
    std::vector<bar_attachment_type> bars;  // nesys, sized at the index-0 call
    bool first_update = true;
    double ramp_time = 0.0;
    Vec3 rel_offset = Vec3::Zero();
};

struct cstrbarsfixedtobodyforced_type {
    plugins::cstr_lib_header header;
    body_participant_type body;
    std::vector<bar_attachment_type> bars;
    bool first_update = true;
    double amplitude = 0.0;
    double omega = 0.0;  // rad/s
    double phase = 0.0;  // rad
    int forced_coordinate = 0;
    Vec6 q0 = Vec6::Zero();
};

struct BarConstraintState {
    plugins::cstr_kind_state<cstrbarfixedtoglobal_type> fixedtoglobal;
    plugins::cstr_kind_state<cstrbarinitposition_type> initposition;
    plugins::cstr_kind_state<cstrbarlinpos_type> linpos;
    plugins::cstr_kind_state<cstrbarposfromfile_type> posfromfile;
    plugins::cstr_kind_state<cstrbodyposfromfile_type> bodyposfromfile;
    plugins::cstr_kind_state<cstrbarfixedtobar_type> fixedtobar;
    plugins::cstr_kind_state<cstrbarsfixedtobody_type> fixedtobody;
    plugins::cstr_kind_state<cstrbarsfixedtobody_type> fixedtobodyrelative;
    plugins::cstr_kind_state<cstrbarsfixedtobodyforced_type> fixedtobodyforced;
};
BarConstraintState& bar_constraint_state();
void reset_bar_constraint_state();

// Init (one call of the nine-argument procedure) and update (slot, time) of each kind.
void CSTRBARFIXEDTOGLOBAL_INIT(const plugins::cstr_init_args& a);
void CSTRBARFIXEDTOGLOBAL_UPDATE(void* slot, double t);
void CSTRBARINITPOSITION_INIT(const plugins::cstr_init_args& a);
void CSTRBARINITPOSITION_UPDATE(void* slot, double t);
void CSTRBARLINPOS_INIT(const plugins::cstr_init_args& a);
void CSTRBARLINPOS_UPDATE(void* slot, double t);
void CSTRBARPOSFROMFILE_INIT(const plugins::cstr_init_args& a);
void CSTRBARPOSFROMFILE_UPDATE(void* slot, double t);
void CSTRBODYPOSFROMFILE_INIT(const plugins::cstr_init_args& a);
void CSTRBODYPOSFROMFILE_UPDATE(void* slot, double t);
void CSTRBARFIXEDTOBAR_INIT(const plugins::cstr_init_args& a);
void CSTRBARFIXEDTOBAR_UPDATE(void* slot, double t);
void CSTRBARSFIXEDTOBODY_INIT(const plugins::cstr_init_args& a);
void CSTRBARSFIXEDTOBODY_UPDATE(void* slot, double t);
void CSTRBARSFIXEDTOBODYRELATIVE_INIT(const plugins::cstr_init_args& a);
void CSTRBARSFIXEDTOBODYRELATIVE_UPDATE(void* slot, double t);
void CSTRBARSFIXEDTOBODYFORCED_INIT(const plugins::cstr_init_args& a);
void CSTRBARSFIXEDTOBODYFORCED_UPDATE(void* slot, double t);

}  // namespace ardvane::tethrin
