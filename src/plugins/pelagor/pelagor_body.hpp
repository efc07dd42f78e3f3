#pragma once
// The wave body: a rigid floating body with six degrees of freedom whose hydrostatic
// stiffness, added mass, radiation memory and wave excitation come from WAMIT files.
//
// Frames. The body works in the wave frame: earth-fixed, z up, z = 0 the still-water level
// (the WAMIT convention). A wave-frame point p is the point T p of the program's global frame
// (z down), T with rows (0, -1, 0), (-1, 0, 0), (0, 0, -1), its own inverse. The body frame
// has its origin at the body's reference point (that of the WAMIT coefficients); AMAT maps
// body-frame to wave-frame components.
//
// Degrees of freedom, in this order in every vector and matrix: 1-3 the position of the body
// origin in the wave frame; 4-6 rotation coordinates whose rates are the angular velocity in
// body-frame components. The orientation itself is four Euler parameters that the body
// integrates with its own Newmark scheme; the program integrates the rotation coordinates
// like any other state, and only the user stiffness acts on them.
//
// Data lines of its ext_sys block (keyword in exact upper or lower case, values in free
// format; the last value given wins; reading stops at END or the last line):
//   MASS m | COG x y z | BUOY b | COB x y (COB_XY x y) | RIJ_COG i j r | DAMP i j c |
//   STIF i j k | QUAD_DRAG i j q | INI_POS x y z | INIT_ROT rx ry rz [deg] | WAMIT_FILE base |
//   GRAVITY g | DENSITY rho | TIME_STEP dt | IRF_TIME_SPAN T | WAVE_DIR beta [deg] |
//   DUMP_FILE_PREFIX prefix | END
// Unknown keywords are skipped. TIME_STEP must be the simulation's step (the memory histories
// hold one sample per step); without it the simulation's step is taken when it is known.
#include <cstdint>
#include <deque>
#include <string>

#include "core/types.hpp"
#include "plugins/common/newmark.hpp"
#include "plugins/pelagor/wamit_diffraction.hpp"
#include "plugins/pelagor/wamit_radiation.hpp"

namespace ardvane::pelagor {

// The wave frame in the program's global frame.
inline const Mat3& wave_to_global() {
    static const Mat3 T = (Mat3() << 0, -1, 0, -1, 0, 0, 0, 0, -1).finished();
    return T;
}

// The integrator of a body's orientation before its step is known: beta 0.27, gamma 0.51.
inline plugins::newmark_integrator_type orientation_integrator() {
    plugins::newmark_integrator_type nm;
    nm.beta = 0.27;
    nm.gamma = 0.51;
    nm.deltat = 0.02;
    return nm;
}

struct pelagor_body_type {
    int nR = 6, nQ = 0;          // interface and internal degrees of freedom for the program
    int NDOF = 6;
    double GRAVITY = 9.82;       // [m/s^2]
    double DENSITY = 1025.0;     // water density [kg/m^3]
    double MASS = 0.0;           // [kg]
    Mat3 RIJ = Mat3::Zero();     // radii of gyration about the body origin [m]
    Mat6 M = Mat6::Zero();       // rigid-body mass about the body origin; coupling blocks per update
    Mat6 C = Mat6::Zero();       // linear damping
    Mat6 QC = Mat6::Zero();      // quadratic drag, on v |v| entry by entry (body-frame velocities)
    Mat6 K = Mat6::Zero();       // user stiffness on the state
    Mat6 KHYD = Mat6::Zero();    // hydrostatic stiffness (.hst times rho g)
    Mat6 KGRAV = Mat6::Zero();   // geometric stiffness of the weight; block (4:6, 4:6) only
    double ETA = 0.0;            // elevation at the body, up, of the last residual [m]
    double HEADING = 0.0;        // heading of the body of the last residual [rad]
    // Radiation memory; its AINF is the infinite-frequency added mass MADD of the effective mass.
    radiation_type RADIATION;
    double WAVE_DIR = 0.0;       // wave direction [rad]
    diffraction_type DIFFRACTION;
    Vec6 QEXT_RAD = Vec6::Zero(), QEXT_DIF = Vec6::Zero();  // forces of the last residual
    Vec6 QEXTALL = Vec6::Zero();  // all external forces of the last residual
    Vec6 QRES = Vec6::Zero();     // residual of the last residual call
    // The program's state, velocity and acceleration of this system, bound at the initial state.
    double* QALL = nullptr;
    double* QALLDOT = nullptr;
    double* QALLDOT2 = nullptr;
    Vec6 XHYD = Vec6::Zero();     // hydrostatic displacements (heave, roll, pitch) of the last residual
    Vec6 VEL_BODY = Vec6::Zero(), ACC_BODY = Vec6::Zero();  // body-frame motion of the last residual
    Mat3 AMAT = Mat3::Zero();     // body to wave frame; set at the initial state
    Vec3 INI_POS = Vec3::Zero();  // initial position of the body origin [m, wave frame]
    Vec3 COG = Vec3::Zero();      // centre of gravity [m, body frame]
    Vec3 COB = Vec3::Zero();      // centre of buoyancy [m, body frame]; z stays 0
    Mat3 SCOG = Mat3::Zero();     // ASYM(COG)
    double BUOY = 0.0;            // static buoyancy force, up [N]
    Vec3 MBUOY = Vec3::Zero();    // its moment about the body origin, COB x (0, 0, BUOY)
    std::string WAMIT_FILE;       // base name of the WAMIT files
    double IRF_TIME_SPAN = 0.0;   // kernel span [s]
    std::string DUMP_FILE_PREFIX; // kernel dump files; empty: none
    // Orientation: X, XDOT, XDOT2 are the Euler parameters EULER and their rates, PREDX and
    // PREDXDOT their predictions; the step of TIME_STEP.
    plugins::newmark_integrator_type NEWMARK = orientation_integrator();
    double TIME = 0.0;            // time of the last update [s]
    double TIME_ROT = 0.0;        // time of the last orientation prediction [s]
    bool first_update = true;     // the program's time step not compared yet
    int n_out = 37, n_vis = 12, n_vis_header = 6;

    Eigen::Map<Vec4> EULER() { return Eigen::Map<Vec4>(NEWMARK.X.data()); }
    Eigen::Map<const Vec4> EULER() const { return Eigen::Map<const Vec4>(NEWMARK.X.data()); }
    const Mat6& MADD() const { return RADIATION.AINF; }
};

struct PelagorState {
    std::deque<pelagor_body_type> bodies;  // every wave body of the library; never moved
};
PelagorState& pelagor_state();
void reset_pelagor_state();

// Reads the data lines into a new wave body, its mass matrix, initial orientation and
// integrator, its hydrostatics and its radiation and diffraction records; the sizes out.
// Bad input stops the init with an error naming the keyword or the file.
pelagor_body_type& PELAGOR_INIT(const char* data, std::int32_t len, std::int32_t& nr, std::int32_t& nq,
                                std::int32_t& nout, std::int32_t& nvis, std::int32_t& nvis_header);
// True for the record of a wave body of this library (what a constraint library is handed).
bool is_wave_body(const void* record);

}  // namespace ardvane::pelagor
