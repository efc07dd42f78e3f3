#pragma once
// The gearbox of the drivetrain library (external system `trandel`): one planetary stage, a
// planet carrier, a ring gear and a sun gear, turning about the shaft axis (y) of a gearbox
// frame that the rest of the model moves through six interface states.
//
// States (NTOT = 9):
//   1..3  position of the gearbox reference point
//   4..6  small rotations of the frame about its own x, y, z axes; their rates are the frame's
//         angular velocity in frame components
//   7, 8, 9  carrier, ring and sun angles about the shaft axis, relative to the frame
// Equations M q'' + C q' + K q = F with constant matrices: every gear is a thin ring about the
// shaft (polar inertia m r^2, diametral half of it) turning with the frame's rate about y plus
// its own; the mesh is a spring k on the deflection e = q7 + (1 - G)/G q8 - q9/G (zero when
// sun = G carrier + (1 - G) ring) with damping 2 c k on the carrier-sun speed difference; the
// ring is held to the frame by a torsion spring kr. A controller torque acts on the sun.
// The frame's orientation matrix AMAT is integrated apart, from the frame's angular velocity,
// as four Euler parameters with the library's own Newmark scheme; outputs and the gear
// constraint libraries read it.
//
// Data lines of the ext_sys block (ndata 11, free format, one value a line but line 8):
//   1  k     mesh stiffness [N m/rad, in carrier-angle units]
//   2  G     gear ratio (not 0)
//   3  c     damping factor: mesh damping 2 c k
//   4  Jx    extra inertia carried by the sun [kg m^2]
//   5  kr    torsion stiffness between ring and frame [N m/rad]
//   6  mass  total mass (> 0), carrier 0.25, ring 0.65, sun 0.10 of it [kg]
//   7  R     radius (> 0): carrier R/2, ring R, sun R/20 [m]
//   8  x y z initial position of the reference point [m]
//   9  phi   initial frame rotation about its x axis [deg]
//  10  w     initial carrier speed; the sun starts at G w, the ring at rest [rad/s]
//  11  dt    time step of the orientation integration, used only when the program reports none
#include <cstdint>
#include <deque>

#include "core/types.hpp"
#include "plugins/common/newmark.hpp"

namespace ardvane::trandel {

inline constexpr int NR = 6;             // interface states
inline constexpr int NQ = 3;             // internal states (gear angles)
inline constexpr int NTOT = NR + NQ;
inline constexpr int N_OUT = 24;         // output channels
inline constexpr int N_VIS = NTOT + 9;   // visual values of a step: the states and AMAT
inline constexpr int N_VIS_HEADER = 2;   // header visual values: R and G
inline constexpr int N_DATA = 11;        // data lines read
// Newmark constants of the frame's orientation integration.
inline constexpr double ORIENTATION_BETA = 0.27, ORIENTATION_GAMMA = 0.51;

using Mat9 = Eigen::Matrix<double, NTOT, NTOT>;
using Vec9 = Eigen::Matrix<double, NTOT, 1>;

// The values of the eleven data lines, read at init.
struct trandel_data_type {
    double k_mesh = 0.0, ratio = 0.0, damping = 0.0, j_extra = 0.0, k_ring = 0.0;
    double mass = 0.0;               // total mass
    double radius = 0.0;             // R
    Vec3 position = Vec3::Zero();    // initial QALL(1..3)
    double angle = 0.0;              // initial frame rotation about x [deg]
    double omega = 0.0;              // initial carrier speed
    double deltat = 0.0;             // fallback time step
};

struct trandel_drivetrain_type {
    Mat9 K = Mat9::Zero(), C = Mat9::Zero(), M = Mat9::Zero();  // set at initcond, constant
    Vec9 F = Vec9::Zero();           // generalised external forces of the latest residual
    // The program's state arrays of the system, kept from initcond (they stay in place).
    double* QALL = nullptr;
    double* QALLDOT = nullptr;
    double* QALLDOT2 = nullptr;
    Mat3 AMAT = Mat3::Identity();    // frame components to global
    // The integration of the frame's four Euler parameters X (scalar first), set up at initcond.
    plugins::newmark_integrator_type NEWMARK;
    bool DELIVER_MATRICES = true;    // the next update hands M, C, K over (the first)
    double LAST_TIME = 0.0;          // time of the last Euler-parameter prediction
    trandel_data_type DATA;
    double VIS_HEADER[N_VIS_HEADER] = {0.0, 0.0};  // R, G
    double INPUT[1] = {0.0};         // controller torque on the sun
};

// The gear set behind the matrices: masses and radii of carrier, ring and sun, the stiffness
// and damping values, and the matrices built from them (all states' mass MM, the gear angles'
// stiffness K3 and damping C3). One for the library, scratch of the initial state.
struct trandel_gear_type {
    Vec3 mass = Vec3::Zero(), radius = Vec3::Zero();
    double k_mesh = 0.0, ratio = 0.0, damping = 0.0, k_ring = 0.0, j_extra = 0.0;
    Mat9 MM = Mat9::Zero();
    Mat3 K3 = Mat3::Zero(), C3 = Mat3::Zero();
};

struct TrandelState {
    std::deque<trandel_drivetrain_type> gearboxes;  // one per system; never moved or released
    trandel_gear_type gear;
};
TrandelState& trandel_state();
void reset_trandel_state();

// Reads the data lines into a new gearbox; the sizes out (nR 6, nQ 3, 24 outputs, 18 and 2
// visual values). Fewer than eleven lines, a line without its numbers, a ratio of 0, a total
// mass or radius not above 0 stop the init with an error.
trandel_drivetrain_type& TRANDEL_INIT(const char* data, std::int32_t len, std::int32_t& nr, std::int32_t& nq,
                                      std::int32_t& nout, std::int32_t& nvis, std::int32_t& nvis_header);
// The start state: position of line 8, frame turned by line 9 about x, carrier at speed w and
// sun at G w, everything else at rest; the matrices; the orientation integrator.
void TRANDEL_INITCOND(trandel_drivetrain_type& g, double* q, double* qd, double* qdd);
// MM, K3, C3 of the gear record from its masses, radii and values.
void TRANDEL_GEARBOX_MATRICES(trandel_gear_type& gear);
// The orientation step (at every time but 0) and, at the first call, the time step taken from
// the program again and M, C, K handed over (the program keeps them).
void TRANDEL_UPDATE(trandel_drivetrain_type& g, double time, double* meff, double* ceff, double* keff);
// One implicit Newmark step of the Euler parameters e' = Omega(w) e / 2 to `time` with the
// frame's angular velocity w (frame components); one prediction per new time, AMAT from the
// normalised result.
void TRANDEL_ORIENTATION_STEP(trandel_drivetrain_type& g, double time, const Vec3& omega);
// res := M q'' + C q' + K q - F, F the controller torque on the sun and the frame.
void TRANDEL_RESIDUAL(trandel_drivetrain_type& g, double* res);
// The controller torque: the first of `count` values (none when count < 1).
void TRANDEL_INPUT(trandel_drivetrain_type& g, std::int32_t count, const double* values);
// 24 values: the states, the gear speeds and accelerations, AMAT by columns.
void TRANDEL_OUTPUT(const trandel_drivetrain_type& g, double* out);
// Mode 1: the states and AMAT by columns; mode 2: R and G; other modes: nothing.
void TRANDEL_VISUAL(const trandel_drivetrain_type& g, int mode, double* values);

// The gearbox behind an instance reference, when this library created it; null otherwise.
trandel_drivetrain_type* trandel_gearbox(const void* instance);

}  // namespace ardvane::trandel
