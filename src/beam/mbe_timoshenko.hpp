#pragma once
// Two-node beam elements of the elastic bodies: the element record, its initialisation, the
// shape functions (classic Timoshenko and fully populated), the time-constant inertia shape
// integrals and the element mass and quadratic-velocity terms of the current configuration.
//
// Frames: AMAT turns body axes into global axes; an element's AXES turns element axes into body
// axes (x_body = AXES x_element, column 3 along the element). The element's 12 coordinates are
// node 1 (u_x, u_y, u_z, theta_x, theta_y, theta_z) then node 2, in body axes unless a routine
// says element axes; they go from element to body axes with B = diag(AXES, AXES, AXES, AXES).
//
// The module keeps one set of work state (the rotation matrix and angular velocity of the body
// being updated): its routines serve one body at a time and are not re-entrant.
#include "beam/fpm_timoshenko.hpp"
#include "beam/section.hpp"
#include "core/types.hpp"

#include <array>
#include <string>

namespace ardvane::beam {

using Mat3x12 = Eigen::Matrix<double, 3, 12>;
using Mat12x3 = Eigen::Matrix<double, 12, 3>;
using Mat6x12 = Eigen::Matrix<double, 6, 12>;
using Mat3x12R = Eigen::Matrix<double, 3, 12, Eigen::RowMajor>;  // rows contiguous

// Time-constant volume integrals of one element (rho the density; x the undeformed position
// of a material point in body axes; S(s, r) its displacement matrix over the element's 12
// coordinates in body axes, S_k its row k). Index pairs (k, l) are 0-based here.
struct inertia_shape_integrals_type {
    // Read by every inertia update (CALCMASSMATRICES), first: together in memory.
    double MASS = 0.0;                                       // int rho dV
    Vec3 SBAR0 = Vec3::Zero();                               // int rho x dV
    Mat3 IBAR0 = Mat3::Zero();                               // int rho x x^T dV
    std::array<std::array<Vec12, 3>, 3> IBARKL = zero_grid<Vec12>();  // [k][l]: int rho x_k S_l^T dV
    Mat12x3 ITILDE = Mat12x3::Zero();  // column m from IBARKL as STILDE[m] from SBARKL (below)
    Mat3x12 SBAR = Mat3x12::Zero();                          // int rho S dV
    // Read by the first update only (the element keeps what it needs of them).
    std::array<std::array<Mat12, 3>, 3> SBARKL = zero_grid<Mat12>();  // [k][l]: int rho S_k^T S_l dV
    std::array<Mat12, 3> STILDE = {Mat12::Zero(), Mat12::Zero(), Mat12::Zero()};
    // STILDE[0] = SBARKL[1][2] - SBARKL[2][1], [1] = SBARKL[2][0] - SBARKL[0][2],
    // [2] = SBARKL[0][1] - SBARKL[1][0].

    template <class T>
    static std::array<std::array<T, 3>, 3> zero_grid() {
        std::array<std::array<T, 3>, 3> g;
        for (auto& row : g)
            for (auto& m : row) m.setZero();
        return g;
    }
};

// One two-node element of a body (an item of the body's element array). A fresh record is the
// default image: all zero, FIRST_CALL true, views null.
struct beam_element_type {
    int NUMBER = 0;            // running element number over all bodies, from 1
    int INDEX_IN_BODY = 0;     // position in the body's element array, 1..NELEM (set by the body)
    bool FIRST_CALL = true;    // true until CALCMASSMATRICES has formed MRR_E and MQQ_E
    section_type SECTION{};    // element-mean section data (section.hpp), element axes
    double LENGTH = 0.0;       // distance from node 1 to node 2
    Vec3 POS1 = Vec3::Zero();  // undeformed node 1 in body axes, relative to the body's first node
    Vec3 CHORD = Vec3::Zero(); // undeformed node 1 -> node 2 in body axes (norm LENGTH)
    Mat3 AXES = Mat3::Zero();  // element axes in body coordinates, column j = element axis j
    // Views of six reals each into the body's vectors, set by the body initialisation:
    // node 1 and node 2 in Q, QDOT, QDOT2 and the elastic load QEXTQ. For a body's first
    // element the node-1 views point at module arrays of the body module.
    double* DOF1 = nullptr;
    double* DOF2 = nullptr;
    double* DOFDOT1 = nullptr;
    double* DOFDOT2 = nullptr;
    double* DOFDOT21 = nullptr;
    double* DOFDOT22 = nullptr;
    double* QEXT1 = nullptr;
    double* QEXT2 = nullptr;
    Vec12 ELOAD = Vec12::Zero();     // element load over its 12 coordinates (body axes)
    // What the inertia update of every residual pass reads and writes lies together, from
    // MRR_E to the head of INTEGRALS (a few pages rather than spread over the record):
    Mat3 MRR_E = Mat3::Zero();       // MASS * I (first CALCMASSMATRICES)
    Mat3x12R MRQ_E = Mat3x12R::Zero(); // AMAT * SBAR
    Mat3 MRT = Mat3::Zero();         // translation-rotation coupling mass (3 x NROT)
    Mat3 MTT = Mat3::Zero();         // rotational inertia of the deformed element, body axes
    Mat3x12R MTQ = Mat3x12R::Zero(); // rotation-elastic coupling mass (NROT x 12)
    Vec3 QVR_E = Vec3::Zero();       // quadratic-velocity force, translation part, global axes
    Vec12 QVQ_E = Vec12::Zero();     // quadratic-velocity force, elastic part
    Vec3 QVT = Vec3::Zero();         // quadratic-velocity force, rotation part
    Mat3x12R SBAR_ROWS = Mat3x12R::Zero();  // SBAR (first call)
    // IBARKL[k][l] + IBARKL[l][k] for k <= l (first call)
    std::array<std::array<Vec12, 3>, 3> IBSYM = inertia_shape_integrals_type::zero_grid<Vec12>();
    // The distinct SBARKL, each 12 x 12 stored by columns (first call): SBARKL[1][2],
    // SBARKL[2][0], SBARKL[0][1] (the other three off the diagonal are their transposes, and
    // STILDE[m] is the m-th of them less its transpose), then SBARKL[0][0], [1][1], [2][2].
    alignas(64) std::array<double, 6 * 144> SBARKL_COLS{};
    inertia_shape_integrals_type INTEGRALS;
    Mat12 MQQ_E = Mat12::Zero();     // SBARKL[0][0] + SBARKL[1][1] + SBARKL[2][2] (first call)
    fpm_element_type FPM;            // fully populated element (built when is_fpm(SECTION))
    Mat12 KBODY = Mat12::Zero();     // element stiffness in body axes (written by the body)
    Mat12 CBODY = Mat12::Zero();     // element damping in body axes (written by the body)
};

// Module state of the element routines.
struct MbeState {
    int element_counter = 0;        // last NUMBER given; never reset during a run
    const Mat3* AMAT = nullptr;     // rotation matrix of the body being updated
    Vec3 OMEGA = Vec3::Zero();      // its angular velocity, body axes
    Mat3 OMEGA_OUTER = Mat3::Zero();  // omega omega^T
    Mat3 OMEGA_SKEW = Mat3::Zero();   // W = skew(omega)
    Mat3 OMEGA_SKEW2 = Mat3::Zero();  // W W = omega omega^T - |omega|^2 I
};
MbeState& mbe_state();
void reset_mbe_state();

// Initialises one element: keeps a reference to the body's AMAT (until SETCURRENTCONFIGURATION
// replaces it) and gives the element the next running NUMBER. NROT must be 3.
// Refuses (StopRun code 1, naming the element) a length that is not positive and, for a classic
// element, a zero area, shear factor or shear modulus: its shape functions would not be finite.
// `body_name` and `index_in_body` only make the message clearer.
void MBE_TIMOSHENKO_INITIALISE(beam_element_type& ELEM, int NROT, const Mat3& AMAT,
                               const std::string& body_name = "", int index_in_body = 0);

// Classic Timoshenko shape matrix N (6 x 12) at X along the element: rows u_x, u_y, u_z,
// theta_x, theta_y, theta_z of the elastic centre at X, columns the 12 nodal coordinates, all in
// element axes. Writes eta_x, eta_y into SECTION (sec::ETA_X, sec::ETA_Y).
void GETSHAPEFUNCTION_ORI(double X, section_type& SECTION, double LENGTH, Mat6x12& N);

// Shape matrix of the fully populated element from its NALPHA, same layout.
void GETSHAPEFUNCTION(double X, const fpm_element_type& FPM, Mat6x12& N);

// Shape matrix of whichever family the element's section selects.
void element_shape_function(double X, beam_element_type& ELEM, Mat6x12& N);

// Maps the element's 12 coordinates in body axes to the displacement, in body axes, of the
// material point at section coordinates (XS, YS) (element axes, from the elastic centre) at X
// along the element.
void GETS(beam_element_type& ELEM, double XS, double YS, double X, Mat3x12& SOUT);

// Computes the element's INTEGRALS from its section data, geometry (LENGTH, POS1, CHORD, AXES)
// and, for a fully populated element, its FPM block. Once per element, after
// MBE_TIMOSHENKO_INITIALISE (and NBE_NITIALISE for a fully populated element).
void CREATEINERTIASHAPEINTEGRALS(beam_element_type& ELEM);

// Hands the body's angular velocity (body axes) and rotation matrix to the element module;
// in force for every CALCMASSMATRICES until the next call. Keeps a reference to AMAT.
void SETCURRENTCONFIGURATION(const Vec3& OMEGA_IN, const Mat3& AMAT);

// The element's mass blocks and quadratic-velocity forces for its elastic coordinates Q and
// rates QDOT (12 each, body axes) and the configuration set by SETCURRENTCONFIGURATION.
// Writes MRT, MTT, MTQ, MRQ_E, QVR_E, QVQ_E, QVT every call, MRR_E and MQQ_E on the first.
void CALCMASSMATRICES(beam_element_type& ELEM, const Eigen::Ref<const Vec12>& Q,
                      const Eigen::Ref<const Vec12>& QDOT);

}  // namespace ardvane::beam
