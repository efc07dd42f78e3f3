#pragma once
// Elastic bodies: a straight chain of two-node Timoshenko beam elements carried by a floating
// reference frame (origin in global axes, orientation as Euler parameters), with small elastic
// displacements and rotations of the nodes measured in the frame's axes.
//
// Coordinates of a body (all state vectors are 0-based Eigen vectors of NDOF entries):
//   [0, 3)          frame origin R, global axes
//   [3, 6)          rotation coordinates T; their rates TDOT are the angular velocity in body axes
//   [6, NDOF)       elastic coordinates Q: node k (k = 2 .. NELEM+1, 1-based as in the input)
//                   owns [6k-6, 6k): three displacements, then three small rotations, body axes.
// Node 1 is the frame origin and has no elastic coordinates. Element e (1-based) joins nodes e
// and e+1; its 12 coordinates are node e's six, then node e+1's.
//
// How the run drives a body:
//   creation   the structure appends a default record (stable storage) and keeps BODIES
//              current; the topology fills NAME, NELEM, ELEM (section data, LENGTH, POS1,
//              CHORD, AXES), GRAVITY, DAMPING_CODE and CONC_MASS (INC_BODY_CONC_MASS_ARRAY),
//              then calls BODY_INITIALISE; placement writes EULER, R, rates and calls
//              BODY_TRANSFORMATIONS_T(body, false).
//   start-up   after the load models have allocated and filled KADD, CADD, MHYDC:
//              BODY_UPDATE_T(body, false, true), the body's first update, which forms and
//              factorises the elastic block for the whole run.
//   each step  BODY_UPDATE_PREDICTOR; the core saves TDOTOLD, EULEROLD and sets
//              QALL = PREDQ + QALLDOT2 / acc_factor.
//   each pass  the core clears QEXTALL and every ELEM[e].ELOAD, updates the rates from QALL
//              (BODY_NEWMARK_RATES), calls BODY_UPDATE, lets the loads add to QEXTALL / ELOAD,
//              calls BODY_RESIDUAL and forms TOTRES = QRES + GRES.
//   each solve BODY_SOLVE on the constraint gradients, on TOTRES and on the corrected
//              right-hand side (KEFF X = B), all between the same two updates.
//
// A body never moves in memory once initialised: its elements and the element module keep
// pointers into its vectors and to its AMAT. Bodies therefore live in stable storage
// (std::deque or vector<unique_ptr>), and body_type can be neither copied nor moved.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "beam/mbe_timoshenko.hpp"
#include "body/newmark.hpp"
#include "core/types.hpp"

namespace ardvane::body {

using Mat36 = Eigen::Matrix<double, 3, 6>;

// A rigid point mass with inertia fixed to a body node, its centre offset from the node.
struct body_conc_mass_type {
    // Input, written by the topology.
    int NODE = 0;                      // body node 1 .. NELEM+1 (node 1 is the frame origin)
    Vec3 OFFSET = Vec3::Zero();        // mass centre relative to the node, body axes [m]
    double MASS = 0.0;                 // [kg]
    Mat3 INERTIA = Mat3::Zero();       // inertia tensor about the mass centre, body axes [kg m^2]
    // Prepared once, at the first body update that sees the item.
    Mat3 INERTIA0 = Mat3::Zero();
    Mat3 INERTIA_TURNED = Mat3::Zero(); // INERTIA0 turned by the node's rotation, every update
    bool PREPARED = false;
    Vec3 NODE_POS = Vec3::Zero();      // undeformed node position, body axes
    Vec3 OFFSET0 = Vec3::Zero();
    Vec3 POS0 = Vec3::Zero();          // undeformed mass-centre position, body axes
    Vec3 POS = Vec3::Zero();           // current mass-centre position, body axes
    Mat3 SKEW_OFFSET = Mat3::Zero();
    Mat3 SKEW_POS = Mat3::Zero();
    Mat3 CMRR = Mat3::Zero();          // m I
    Mat3 CMRT = Mat3::Zero();          // -m A S(POS)
    Mat3 CMTT = Mat3::Zero();          // J - m S(POS) S(POS), J = INERTIA_TURNED
    Mat36 CMRQ = Mat36::Zero();        // [m A, -m A S(d)]
    Mat36 CMTQ = Mat36::Zero();        // [m S(POS), J - m S(POS) S(d)], J = INERTIA_TURNED
    Mat6 CMQQ = Mat6::Zero();          // node-node block
    int IQPOS = 0;                     // 6 NODE - 5: 1-based index in QALL of the node's displacement
    int IQROT = 0;                     // 6 NODE - 2: 1-based index of the node's rotation
    Vec3 PDOT = Vec3::Zero();          // node rate of the mass centre, u' + theta' x d, body axes
    Vec3 CQVR = Vec3::Zero();          // quadratic-velocity force on the frame origin, global axes
    Vec3 CQVT = Vec3::Zero();          // quadratic-velocity moment on the frame rotation, body axes
    Vec6 CQVQ = Vec6::Zero();          // quadratic-velocity force and moment on the node, body axes
};

// One elastic body of the structure.
struct body_type {
    body_type() = default;
    body_type(const body_type&) = delete;
    body_type& operator=(const body_type&) = delete;

    // Identity and sizes.
    int NUMBER = 0;                    // 1, 2, 3 ... in the order of BODY_INITIALISE calls
    std::string NAME;                  // without trailing blanks
    int NELEM = 0;
    int NQ = 0;                        // 6 NELEM
    int NR = 0;                        // NPOS + NROT = 6
    int NDOF = 0;                      // NR + NQ
    int NROT = 3;
    int NPOS = 3;
    int NWORKCOL = 12;                 // column capacity of WORKRN and WORKQN
    int NCONC_MASS = 0;

    // Frame kinematics.
    Mat3 AMAT = Mat3::Identity();      // body -> global axes
    Vec4 EULER = Vec4(1, 0, 0, 0);     // scalar first
    Vec4 EULERDOT = Vec4::Zero();
    Vec4 EULERDOT2 = Vec4::Zero();
    Vec4 EULEROLD = Vec4(1, 0, 0, 0);  // EULER at the start of the time step (set by the time loop)

    bool FIRST_UPDATE = true;
    std::vector<beam::beam_element_type> ELEM;      // ELEM[e-1] is element e
    std::vector<body_conc_mass_type> CONC_MASS;     // CONC_MASS[k-1] is mass k

    // Mass, stiffness and damping.
    MatX KQQ, CQQ;                     // NQ x NQ, formed at the first update
    MatX MRR;                          // NR x NR; the upper triangle holds the values
    MatX MQR;                          // NQ x NR
    MatX MQQ;                          // NQ x NQ, formed at the first update
    // The bands of KQQ, CQQ and MQQ together by columns for the residual's products, made
    // from them at the first residual: 54 rows by node blocks (numlib::node_band3_multiply_add)
    // where the matrices have that pattern, else 69 padded rows for bandwidth 11
    // (numlib::band3_multiply_add_padded; RES_PAD is its padded work vector).
    MatX KCM_BANDS;
    VecX RES_PAD;

    VecX QVALL;                        // quadratic-velocity forces, NDOF
    VecX QEXTALL;                      // external generalised forces, NDOF (see BODY_EXTERNAL_FORCE)

    // Effective (Newton) matrix and its factors.
    MatX KEFFRR, KEFFQR, KEFFQQ, KEFFRQ;  // KEFFRQ: formed for the general solve only
    MatX FACKEFFQQ;                    // LU factors of KEFFQQ (general solve)
    MatX BFACKEFFQQ;                   // band Cholesky factor, BANDWIDTH x NQ (symmetric solve)
    MatX BLUFACKEFFQQ;                 // band LU factors, 3 BANDWIDTH - 2 x NQ (general solve, BAND_LU)
    bool BAND_LU = false;              // the general solve's KEFFQQ lies within the band: BLUFACKEFFQQ holds its factors
    // BFACKEFFQQ holds KEFFQQ's band Cholesky factor: always with `symmetry` 1; in a general
    // run when KEFFQQ is exactly symmetric, lies within the band and is positive definite
    // (otherwise its LU factors are kept, BAND_LU or FACKEFFQQ).
    bool BAND_CHOLESKY = false;
    // The body takes the symmetric solve (see symmetric_solve below); set by every update.
    bool SYMMETRIC_SOLVE = false;
    std::vector<int> IPVT;             // pivots of FACKEFFQQ or BLUFACKEFFQQ (1-based, as LAPACK writes them)
    int BANDWIDTH = 0;                 // min(NQ, 12): stored diagonals of the band factor
    bool NODE_BLOCKS = false;          // the band factor is one of 6 x 6 node blocks (numlib::node_band_pattern)
    bool CONDENSED = false;            // WORKQR and WORKRR are current for this update
    int CONDENSED_FACTOR = -1;         // FACTOR_COUNT of the last condensation (-1: none yet)
    int FACTOR_COUNT = 0;              // factorisations of KEFFQQ so far (caches of its inverse compare it)
    // Symmetric solve: the translational columns of KEFFQR are c_M C AMAT^T with C fixed (the
    // elements' first moments of their shapes, the concentrated masses' offsets), so the
    // condensation keeps ZTRANS = U^-T c_M C (KEFFQQ = U^T U) while the factor and c_M stay.
    // TRANSLATION_FIXED: the update formed KEFFQR so (no added matrices in its coupling blocks).
    bool TRANSLATION_FIXED = false;
    MatX ZTRANS;                       // NQ x 3
    int ZTRANS_FACTOR = -1;            // FACTOR_COUNT that ZTRANS belongs to
    double ZTRANS_CM = 0.0;            // c_M that ZTRANS belongs to

    // Added matrices (absent until an allocate entry creates them), NDOF x NDOF.
    std::optional<MatX> KADD, CADD, MHYD, MHYDC;
    // MHYDC was present and exactly symmetric at the first update: MHYD then stays so (the
    // update turns it with the frame symmetrically).
    bool MHYD_SYMMETRIC = false;

    // Work storage of the condensed solve and of callers. The symmetric solve keeps U^-T KEFFQR
    // in WORKQR (KEFFQQ = U^T U), the general solve KEFFQQ^-1 KEFFQR; WORKRR holds the factor
    // of the condensed matrix KEFFRR - KEFFRQ KEFFQQ^-1 KEFFQR.
    MatX WORKQR, WORKRR, WORKRN, WORKQN;
    // BODY_SOLVE_KEEP_FORWARD's right-hand side after the forward half: U^-T B_q and the frame
    // rows B_r - WORKQR^T U^-T B_q (symmetric solve).
    VecX KEPT_FORWARD, KEPT_FORWARD_R;
    std::vector<int> IPVTR;
    VecX WRKNDOF;
    MatX WRKNDOFNDOF;

    // State.
    VecX QALL, QALLDOT, QALLDOT2;
    Vec3 TDOTOLD = Vec3::Zero();       // TDOT at the start of the time step (set by the time loop)
    VecX PREDQ, PREDQDOT;
    Vec4 PREDEULER = Vec4::Zero();
    Vec4 PREDEULERDOT = Vec4::Zero();
    // Start of the time step (set by the predictor): orientation, frame origin, the origin's
    // velocity in body axes and its acceleration beyond the turning of that velocity with the
    // frame (global axes), from which the origin's rates are formed (see body.cpp).
    Vec4 EULERSTEP = Vec4(1, 0, 0, 0);
    Mat3 AMATSTEP = Mat3::Identity();  // CAMAT(EULERSTEP)
    Vec3 RSTEP = Vec3::Zero();
    Vec3 VSTEP = Vec3::Zero();
    Vec3 DACC = Vec3::Zero();
    // Joints hold the body (set by the solver): in a step its orientation is the start
    // orientation turned by the increment of its rotation coordinates. Otherwise the Euler
    // parameters are advanced by their own Newmark relations (for a free tumbling body their
    // phase error lies about the spin axis, where it does not turn the angular momentum).
    bool TURN_BY_ROTATION = false;
    Vec3 TSTEP = Vec3::Zero();         // rotation coordinates at the start of the step
    Vec3 WSTEP = Vec3::Zero();         // angular velocity at the start of the step, body axes
    bool IN_STEP = false;              // a predictor has set the step values above
    // QALLDOT, QALLDOT2 were just set from QALL (BODY_NEWMARK_RATES): the next update with
    // update_euler forms the frame origin's rates for its orientation.
    bool RATES_FRESH = false;
    VecX QRES;                         // residual of the body's own equations
    VecX GRES;                         // constraint forces on the body (formed by the structure)
    VecX TOTRES;                       // QRES + GRES
    VecX INC;                          // Newton increment of QALL

    // Data from the main body.
    double GRAVITY = double(9.816f);   // weight acts along +z global [m/s^2]
    std::string DAMPING_CODE = "pos";  // "ray", "pos", "ani" or "stf"

    // Visualization block (filled and read by the visualization writer).
    std::string VISUALIZATION_PROFILE_TYPE;
    MatX VISUALIZATION_PROFILE_PARAM;
    std::vector<int> BODY_NR_VEC;
    std::string CONSTRAINT_DESCRIPTION;
    MatX POSITION, EULER_PARAM, DISPLACEMENT;

    // Views (aliases of sections of the owning vectors and matrices).
    auto R() { return QALL.segment<3>(0); }
    auto T() { return QALL.segment<3>(3); }
    auto Q() { return QALL.segment(NR, NQ); }
    auto RDOT() { return QALLDOT.segment<3>(0); }
    auto TDOT() { return QALLDOT.segment<3>(3); }
    auto QDOT() { return QALLDOT.segment(NR, NQ); }
    auto RDOT2() { return QALLDOT2.segment<3>(0); }
    auto TDOT2() { return QALLDOT2.segment<3>(3); }
    auto QDOT2() { return QALLDOT2.segment(NR, NQ); }
    auto QVR() { return QVALL.segment(0, NR); }
    auto QVQ() { return QVALL.segment(NR, NQ); }
    auto QEXTR() { return QEXTALL.segment(0, NR); }
    auto QEXTQ() { return QEXTALL.segment(NR, NQ); }
    auto R() const { return QALL.segment<3>(0); }
    auto T() const { return QALL.segment<3>(3); }
    auto Q() const { return QALL.segment(NR, NQ); }
    auto RDOT() const { return QALLDOT.segment<3>(0); }
    auto TDOT() const { return QALLDOT.segment<3>(3); }
    auto QDOT() const { return QALLDOT.segment(NR, NQ); }
    auto RDOT2() const { return QALLDOT2.segment<3>(0); }
    auto TDOT2() const { return QALLDOT2.segment<3>(3); }
    auto QDOT2() const { return QALLDOT2.segment(NR, NQ); }

    // Partitions of an added matrix X (KADD, CADD, MHYD or MHYDC), which must be present.
    auto KADDRR() { return KADD->block(0, 0, NR, NR); }
    auto KADDQR() { return KADD->block(NR, 0, NQ, NR); }
    auto KADDRQ() { return KADD->block(0, NR, NR, NQ); }
    auto KADDQQ() { return KADD->block(NR, NR, NQ, NQ); }
    auto CADDRR() { return CADD->block(0, 0, NR, NR); }
    auto CADDQR() { return CADD->block(NR, 0, NQ, NR); }
    auto CADDRQ() { return CADD->block(0, NR, NR, NQ); }
    auto CADDQQ() { return CADD->block(NR, NR, NQ, NQ); }
    auto MHYDRR() { return MHYD->block(0, 0, NR, NR); }
    auto MHYDQR() { return MHYD->block(NR, 0, NQ, NR); }
    auto MHYDRQ() { return MHYD->block(0, NR, NR, NQ); }
    auto MHYDQQ() { return MHYD->block(NR, NR, NQ, NQ); }
    auto MHYDCRR() { return MHYDC->block(0, 0, NR, NR); }
    auto MHYDCQR() { return MHYDC->block(NR, 0, NQ, NR); }
    auto MHYDCRQ() { return MHYDC->block(0, NR, NR, NQ); }
    auto MHYDCQQ() { return MHYDC->block(NR, NR, NQ, NQ); }
};

// Module state of the body module.
struct BodyState {
    int body_counter = 0;              // bodies initialised so far
    Vec6 zero_node = Vec6::Zero();     // state of node 1 (the frame origin) as seen by element 1
    Vec6 discard_node = Vec6::Zero();  // loads element code adds at node 1 of element 1 (unread)
    // The structure's bodies 1 .. NBODY, in body-number order. The structure container keeps
    // it current whenever it appends a body; the lookups by name and number use it.
    std::vector<body_type*> BODIES;
};
BodyState& body_state();
void reset_body_state();

// ---- Creation ----------------------------------------------------------------------------
// Sizes the body (NELEM, ELEM and CONC_MASS filled by the topology), allocates its arrays,
// sets the initial state and initialises every element with its node views.
void BODY_INITIALISE(body_type& body);
// Appends one zero concentrated-mass item; N (the body's NCONC_MASS) counts it.
void INC_BODY_CONC_MASS_ARRAY(std::vector<body_conc_mass_type>& CONC_MASS, int& N);

// ---- Update, residual, solve, predictor (called by the simulation core) -------------------
// Advances the Euler parameters when update_euler is true (in a step of a body with
// TURN_BY_ROTATION: by the increment of its rotation coordinates; else implicitly from TDOT
// by their Newmark relations), then always
// forms AMAT from EULER as it stands; after a rate update (BODY_NEWMARK_RATES) it
// then forms the frame origin's rates RDOT, RDOT2 for the new orientation.
void BODY_TRANSFORMATIONS_T(body_type& body, bool update_euler);
// The turn of a body over a step (Euler parameters, in body axes) from the increment dT of its
// rotation coordinates and its angular velocities w0, w1 (body axes) at the step's ends: the
// rotation vector dT + dt^2/12 w0 x w1, exact to third order when the angular velocity varies
// linearly over the step, and exact for a steady rotation about any axis.
Vec4 step_turn(const Vec3& dT, const Vec3& w0, const Vec3& w1, double dt);
// BODY_UPDATE_T(body, true, true): every residual pass, before any load is applied.
void BODY_UPDATE(body_type& body);
// The body's matrices for the current iterate. The first call forms and factorises the
// elastic block for the whole run (start-up: update_euler false, update_inertia true).
void BODY_UPDATE_T(body_type& body, bool update_euler, bool update_inertia);
// True when the real parts of the eigenvalues of the square matrix A do not all lie on the
// same side of zero. Real parts within 1e-10 of the largest magnitude count as zero, and zero
// goes with the positive side, so that a semi-definite matrix passes whatever the rounding of
// its zero eigenvalues. (The body update also refuses a negative definite mass or stiffness.)
bool CHECK_DEF(const MatX& A);
// Inertia terms of every concentrated mass for the current configuration.
void BODY_UPDATE_CONCENTRATED_MASS(body_type& body);
// QRES := inertia + damping + stiffness + quadratic-velocity forces - QEXTALL.
void BODY_RESIDUAL(body_type& body);
// X = KEFF^-1 B for ncol columns of NDOF rows (column j of B at B + j ldb); B is only read.
// BODY_SOLVE_KEPT solves with the matrices of the last condensation instead, also after an
// update has made them out of date (the symmetric solve, while KEFFQQ's factor is the same);
// otherwise it is BODY_SOLVE.
void BODY_SOLVE(body_type& body, int ncol, const double* B, int ldb, double* X, int ldx);
void BODY_SOLVE_KEPT(body_type& body, int ncol, const double* B, int ldb, double* X, int ldx);
// Symmetric solve of one right-hand side in two parts that share the forward half of the band
// solve. BODY_SOLVE_KEEP_FORWARD: X = KEFF^-1 B on the frame rows and on the elastic rows from
// q0 on (0-based; rows above q0 are left as work values), keeping B's forward half.
// BODY_SOLVE_FROM_ROW: X = KEFF^-1 (s B + V), B the kept right-hand side (s = 0: none), where
// the elastic rows of V above qv are zero: its forward half runs from row qv on. Both condense
// the body first when needed; BODY_SOLVE_FROM_ROW_KEPT uses the last condensation as
// BODY_SOLVE_KEPT does (s = 0 only).
void BODY_SOLVE_KEEP_FORWARD(body_type& body, const double* B, double* X, int q0);
void BODY_SOLVE_FROM_ROW(body_type& body, double s, const double* V, double* X, int qv);
void BODY_SOLVE_FROM_ROW_KEPT(body_type& body, const double* V, double* X, int qv);
// X := KEFFQQ^-1 X for ncol columns of NQ rows (leading dimension ldx), with the factor of the
// body's elastic block (band Cholesky or LU).
void BODY_ELASTIC_SOLVE(const body_type& body, int ncol, double* X, int ldx);
// The inverse of the condensed frame matrix KEFFRR - KEFFRQ KEFFQQ^-1 KEFFQR of the current
// condensation (the body is condensed first when needed), NR x NR into out (leading dimension
// ldout).
void BODY_CONDENSED_INVERSE(body_type& body, double* out, int ldout);
// Rows q0 .. NQ-1 of KEFFQQ^-1 KEFFQR (rows of the elastic coordinates, 0-based) for the
// current update, into the same rows of out (NQ x NR; its rows above q0 are left as work
// values). Symmetric solve only; condenses the body first when needed.
void BODY_COUPLING_SOLUTION(body_type& body, int q0, MatX& out);
// Newmark predictions PREDQ, PREDQDOT, PREDEULER, PREDEULERDOT from the converged state; the
// start of the step (orientation, rotation coordinates, origin and its motion in body axes).
void BODY_UPDATE_PREDICTOR(body_type& body);
// Rates of the current coordinates by the Newmark relations of the step: QALLDOT2 =
// acc_factor (QALL - PREDQ), QALLDOT = PREDQDOT + vel_factor QALLDOT2, except that the frame
// origin's rates are formed by the next body update, for the orientation of the iterate.
void BODY_NEWMARK_RATES(body_type& body);

// Adds corrections to the converged rates: dqdot (NDOF entries) to QALLDOT and dqdot2 to
// QALLDOT2, either may be null. The Euler parameters' rates change with the angular velocity
// and acceleration by the kinematic relation e' = 1/2 Omega(w) e, so that the next prediction
// of the orientation goes with the corrected rates.
void BODY_CORRECT_RATES(body_type& body, const double* dqdot, const double* dqdot2);

// Forms KEFFQQ's factor from KEFFQQ: with `symmetry` 1 the band Cholesky factor of its band;
// in a general run the band Cholesky factor too when KEFFQQ is exactly symmetric, lies within
// the band and is positive definite (the same solution at half the work of LU), else LU. A
// singular or indefinite block stops the run naming the body.
void BODY_FACTORISE_ELASTIC_BLOCK(body_type& body);

// Whether the body takes the symmetric solve (band Cholesky factor U^T U = KEFFQQ, KEFFQR^T in
// place of KEFFRQ; the split solves and the interface compliance of the Newton solver): always
// with `symmetry` 1. In a general run (a hydrodynamic model) a body whose effective matrix the
// update found exactly symmetric takes it as well, since both solves then solve the same
// equations: its KEFFQQ has the band Cholesky factor and no added stiffness or damping (KADD,
// CADD), no added mass that is not exactly symmetric (MHYD) and no Coriolis rate term of a
// concentrated mass enters its coupling blocks. The answer changes at most once in a run, from
// yes to no, when an added matrix is allocated after the start.
inline bool symmetric_solve(const body_type& body) {
    return body.SYMMETRIC_SOLVE || newmark_state().NEWMARK.symmetry == 1;
}

// ---- Services ----------------------------------------------------------------------------
// 6x6 rigid mass about a global point: rows/columns 1-3 translations of the point, 4-6
// rotations about the global axes.
void BODY_RIGID_GLOBAL_MASS(const body_type& body, const Vec3& point, Mat6& rigid_mass);

// A force / moment in global axes at body node (1 .. NELEM+1) added to QEXTALL: its share on
// the frame (force, and moment about the origin in body axes) and on the node's elastic
// coordinates (body axes). A node outside the body stops the run naming the body.
void BODY_EXTERNAL_FORCE(body_type& body, int node, const Vec3& F);
void BODY_EXTERNAL_MOMENT(body_type& body, int node, const Vec3& M);
// Global position, velocity and acceleration of the point at distance z from the element's
// first node, offsets xy across the element axis. Only the requested outputs are written.
void BODY_GET_STATE(const body_type& body, const beam::beam_element_type& elem, double z,
                    const double xy[2], bool want_pos, bool want_vel, bool want_acc, Vec3& pos,
                    Vec3& vel, Vec3& acc);
// Euler parameters (always), angular velocity and acceleration (when asked) of the
// cross-section at z, global axes.
void BODY_GET_STATE_ROT(const body_type& body, const beam::beam_element_type& elem, double z,
                        bool want_omega, bool want_alpha, Vec4& euler, Vec3& omega, Vec3& alpha);
// Cross-section axes at z in global axes.
void BODY_GET_STATE_ROT2(const body_type& body, const beam::beam_element_type& elem, double z,
                         Mat3& T);
// Section force / moment, node deflection / rotation at an element end (end 1 = first node,
// any other value the second); frame 1 body, 2 global, 3 element axes (others: body).
void BODY_GET_NODE_FORCES(const body_type& body, const beam::beam_element_type& elem, int end,
                          int frame, Vec3& out);
void BODY_GET_NODE_MOMENTS(const body_type& body, const beam::beam_element_type& elem, int end,
                           int frame, Vec3& out);
void BODY_GET_NODE_DOFS_DEFL(const body_type& body, const beam::beam_element_type& elem, int end,
                             int frame, Vec3& out);
void BODY_GET_NODE_DOFS_ROT(const body_type& body, const beam::beam_element_type& elem, int end,
                            int frame, Vec3& out);
// The body of that name (trailing blanks ignored, case-sensitive) or nullptr with a message.
body_type* BODY_GET_FROM_NAME(std::string_view name);

// Added matrices: created once, zeroed; later calls do nothing.
void BODY_ALLOCATE_ADDITIONAL_STIFFNESS(body_type& body);
void BODY_ALLOCATE_ADDITIONAL_DAMPING(body_type& body);
void BODY_ALLOCATE_MHYD(body_type& body);
// K(0:NDOF, 0:NDOF) := stiffness of the loads the body update adds (its weight), by one-sided
// finite differences; the rest of K is zeroed. The body's state, loads and matrices are
// restored to the unperturbed state on return.
void BODY_ADDED_STIFFNESS(body_type& body, MatX& K);

}  // namespace ardvane::body
