#pragma once
// The two constraint libraries of the wave-body library (plugins/common/cstr_frame.hpp):
//
//   kind                      user text                 participants            equations
//   cstr_qv2_pelagor          r = x y z (body frame)    one body, one wave body  6
//   cstr_pelagor_forced_disp  k, amplitude, frequency    one external system      neq
//                             [Hz], phase [deg]
//
// cstr_qv2_pelagor ties a body of the program rigidly to a wave body of this library: the body
// point r (from the body frame's origin) on the wave body's reference point, and the relative
// orientation of the two kept as it was at binding. The wave body lives in its own frame; a
// wave-frame vector (x, y, z) is M (x, y, z) = (-y, -x, -z) in the program's global frame.
//   GEQ(1:3) = O + A r - M q_w(1:3)                    O, A the body frame, q_w the wave body's state
//   GEQ(3+i) = (A e_i) . (M W f_i),  i = 1, 2, 3       W the wave body's orientation
// with e_i (body frame) and f_i (wave-body frame) fixed at binding so that A e_i and M W f_i are
// the two unit vectors perpendicular to the global axis i: to first order GEQ(4:6) is the
// relative rotation about the global x, y and z axes. Gradients take small rotations of either
// body as A (I + skew(dtheta)).
//
// cstr_pelagor_forced_disp holds the first neq states of any external system at zero and
// moves state k harmonically:
//   GEQ(e) = q(e),  GEQ(k) = q(k) - amplitude sin(2 pi f t + phase).
// Its prescribed motion depends on time, which the program cannot see: the forced states keep
// the rates of the integration, whose Newmark damping (gamma > 1/2) settles them.
//
// Refused at binding, each with a message: an neq other than 6, other than one body and one
// system, or a body or system with fewer than six coordinates, or a system that is not a wave
// body of this library (tie); k outside 1..neq, neq beyond the system's states, no system
// (forced); a user text without its numbers. A participant that the counts announce but the
// caller never binds is found at the first update (at time 0, before the result files open):
// nothing of the library runs between a constraint's last init call and its first update.
#include "core/types.hpp"
#include "plugins/common/cstr_frame.hpp"
#include "plugins/pelagor/pelagor_body.hpp"

namespace ardvane::pelagor {

struct cstr_qv2_pelagor_type {
    plugins::cstr_lib_header header;
    int body_ndof = 0;
    double* BQ = nullptr;            // the body's coordinates: 1-3 its frame's origin (global)
    const double* AMAT = nullptr;    // its orientation, body frame to global, by columns
    int body_node = 0;               // stored, not used: the tied point is origin + r
    double* BG = nullptr;            // body_ndof x 6
    int system_ndof = 0;
    double* EG = nullptr;            // system_ndof x 6
    const pelagor_body_type* wave_body = nullptr;
    Vec3 r = Vec3::Zero();           // tied point in the body frame, from its origin
    Mat3 S = Mat3::Zero();           // ASYM(r)
    Eigen::Matrix<double, 3, 6> E0 = Eigen::Matrix<double, 3, 6>::Zero();  // e_i (body), f_i (wave body)
};

struct cstr_pelagor_forced_disp_type {
    plugins::cstr_lib_header header;
    int system_ndof = 0;
    const double* EQ = nullptr;      // the system's states
    double* EG = nullptr;            // system_ndof x neq
    int k = 0;                       // the moved state (from 1)
    double omega = 0.0;              // [rad/s]
    double A = 0.0;                  // amplitude
    double phi = 0.0;                // phase [rad]
};

struct PelagorConstraintState {
    plugins::cstr_kind_state<cstr_qv2_pelagor_type> qv2;
    plugins::cstr_kind_state<cstr_pelagor_forced_disp_type> forced;
};
PelagorConstraintState& pelagor_constraint_state();
void reset_pelagor_constraint_state();

void CSTR_QV2_PELAGOR_INIT(const plugins::cstr_init_args& a);
void CSTR_QV2_PELAGOR_UPDATE(void* slot, double time);
void CSTR_PELAGOR_FORCED_DISP_INIT(const plugins::cstr_init_args& a);
void CSTR_PELAGOR_FORCED_DISP_UPDATE(void* slot, double time);

}  // namespace ardvane::pelagor
