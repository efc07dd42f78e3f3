#pragma once
// Eigenanalysis of bodies and external systems joined by the structure's constraints, about
// their current state.
//
// A system record goes through three stages:
//   MODALSYS_DEFSYS   numbers the coordinates of the listed bodies and external systems in one
//                     system vector, assembles their full mass, damping and stiffness
//                     matrices (with the finite-difference stiffness of the bodies' loads and
//                     of the constraint reactions), removes the constraint rows through a
//                     null-space basis RMAT and projects the three matrices onto it;
//   MODALSYS_SOLVE    eigenvalues and eigenvectors of the reduced system, with damping in
//                     first-order form or without damping;
//   MODALSYS_OUTPUT   the eigen report and one mode animation file per mode.
// The system eigenanalysis of the time loop (MODALSYS_DO_STRUCTURE) runs them on all bodies
// and external systems; the superelement reduction runs them on records of its own.
//
// System coordinates (0-based here): the bodies of IBODY_SUBSET first, each with all NDOF
// coordinates of its QALL in the body's order (frame origin 3, frame rotation 3, then six per
// node from node 2 on), then the external systems of IESYS_SUBSET, each with all NTOT
// coordinates of its QALL (interface first). A full coordinate vector is RMAT times a vector
// of NRED independent coordinates.
#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "core/types.hpp"

namespace ardvane::eigen {

using VecXc = Eigen::VectorXcd;
using MatXc = Eigen::MatrixXcd;

// A contiguous section of the system coordinates: entries first .. first + count - 1
// (0-based). NINDEX[k] is the system coordinate of the member's coordinate k.
struct index_range {
    int first = 0;
    int count = 0;
    int operator[](int k) const { return first + k; }
};

// One body or external system of a system record.
struct modal_member_type {
    int NUMBER = 0;            // body number, or external-system number (1-based positions)
    index_range NINDEX;        // the member's coordinates in the system vector
    // The state about which the system is linearised: a body's frame origin (3 values), an
    // external system's whole QALL.
    VecX QINIT;
    // The member's own work matrix (the body's or external system's WRKNDOFNDOF), which holds
    // the stiffness of the constraint reactions on the member after MODALSYS_DEFSYS.
    MatX* KADD = nullptr;
};

// One linearised system. The record owns its matrices; a second call of a stage replaces
// what that stage filled before.
struct modalsys_type {
    // Filled by the caller: 1-based numbers of the bodies (positions in the structure's body
    // array) and external systems (positions in ESYSS) that take part, ascending.
    std::vector<int> IBODY_SUBSET;
    std::vector<int> IESYS_SUBSET;
    bool CSTR_STIFFNESS = true;      // add the stiffness of the constraint reactions
    std::optional<MatX> ADD_CSTR;    // extra constraint rows (NDOF columns), placed first

    // MODALSYS_DEFSYS.
    int NDOF = 0;                    // system coordinates
    int NRED = 0;                    // independent coordinates: NDOF - rank of the constraints
    std::vector<modal_member_type> MODAL_BODIES;  // one per entry of IBODY_SUBSET
    std::vector<modal_member_type> MODAL_ESYSS;   // one per entry of IESYS_SUBSET
    MatX GM_FULL, GC_FULL, GK_FULL;  // NDOF x NDOF; two members are coupled only in GK_FULL, by the
                                     // stiffness of the reactions of a constraint that joins them
    MatX RMAT;                       // NDOF x NRED null-space basis of the constraint rows
    MatX M, C, K;                    // NRED x NRED: RMAT^T G*_FULL RMAT

    // MODALSYS_SOLVE: eigenvalues lambda [rad/s] and their eigenvectors, one column each.
    // With damping a column is the first-order vector [lambda phi; phi] (2 NRED rows),
    // without damping the mode shape phi (NRED rows).
    VecXc EVAL;
    MatXc EVEC;
};

// A member's diagonal block of one of the full matrices.
inline auto member_block(MatX& full, const modal_member_type& m) {
    return full.block(m.NINDEX.first, m.NINDEX.first, m.NINDEX.count, m.NINDEX.count);
}

// One mode as the eigen report prints it. lambda [rad/s] gives fd = Im(lambda)/2 pi, fn =
// |lambda|/2 pi and LOGD = 100 Re(lambda)/fn [%]. With damping fd and fn are printed as
// magnitudes and the decrement as -LOGD, positive for a decaying mode and negative for a
// growing one; without damping the three keep their signs.
struct mode_line_values {
    double fd = 0.0;          // damped frequency [Hz]
    double fn = 0.0;          // natural frequency [Hz]
    double decrement = 0.0;   // logarithmic decrement [%]
};

// What the start-up structure eigenanalysis found: its sizes and its report lines.
struct structure_eigen_results {
    int NFULL = 0;             // node coordinates: six per body node
    int NRED = 0;              // independent coordinates
    std::vector<mode_line_values> MODES;
};

// Module state of the eigenanalysis.
struct ModalState {
    // The stiffness of its loads that the start-up structure eigenanalysis added into each
    // body's KADD for the rest of the run (entry i: body number i + 1; empty: none). The
    // system matrices form the load stiffness afresh and take this share out of KADD, so
    // that it is counted once.
    std::vector<MatX> STARTUP_LOAD_STIFFNESS;
    structure_eigen_results STRUCTURE;
};
ModalState& modal_state();
void reset_modal_state();

// Finite-difference step of the linearisations, on every coordinate; a body's frame rotation
// is perturbed by a rotation of this angle [rad] about its own axis.
inline constexpr double MODAL_FD_STEP = 1.0e-6;

// Basis of the null space of the constraint rows G (rows x n) by a QR factorisation with
// column pivoting: the rank r is the number of leading diagonal entries of R with
// |R(i,i)| >= tol (dependent rows beyond it are dropped), and RMAT (n x (n - r)) is
// [-R11^-1 R12; I] with its rows put back in coordinate order. No rows: RMAT = I.
int MODAL_NULL_SPACE(const MatX& G, double tol, MatX& RMAT);

// IBODY_SUBSET and IESYS_SUBSET := every body and every external system of the model.
void select_whole_model(modalsys_type& sys);

// The system matrices of the record's bodies and external systems at the current state
// (stage 1; see the head of this file). Effects on the model: every member's WRKNDOFNDOF
// holds its constraint-reaction stiffness, the REACTION of every active constraint its
// reaction at this state, external systems in an active constraint have a KADD. The bodies'
// and external systems' states, loads and matrices and the constraints' equations and
// gradients are as before the call. The constraints are evaluated at the global time.
void MODALSYS_DEFSYS(modalsys_type& sys);

// Eigenvalues and eigenvectors of the reduced system (stage 2), replacing EVAL and EVEC.
//  - damped: (lambda^2 M + lambda C + K) phi = 0 in first-order form with the inverse
//    stiffness; the modes (a conjugate pair, or a real eigenvalue) are ordered by ascending
//    |lambda| and the first `count` kept (fewer when there are fewer). A pair is stored as its
//    member with negative imaginary part, with the first-order vector [lambda phi; phi].
//  - undamped: the eigenvalues mu = 1/omega^2 of K^-1 M as lambda = sqrt(-1/mu) = i omega, by
//    increasing omega, with the mode shapes phi; `count` is not used.
// Eigenvectors keep LAPACK's normalisation (unit length, largest component real). A singular
// stiffness matrix gives the message "*** ERROR *** Eigenanalysis: the stiffness matrix is
// singular; no modes computed" and no modes; a coordinate without mass gives no mode.
void MODALSYS_SOLVE(modalsys_type& sys, bool damped, int count);

// "MODAL_MASS.DAT" and "MODAL_STIF.DAT" in the working folder: the real parts of Phi^H M Phi
// and Phi^H K Phi (E12.3 fields, one row per line) for the first min(count, NRED) columns of
// EVEC (their first NRED rows), each scaled to a largest modulus of 1.
void MODALSYS_OUTPUT_MODAL_MASS_STIFFNESS(const modalsys_type& sys, int count);

// The eigen report at file_name (stage 3): one line per entry of EVAL (see eigen_report.hpp);
// then one mode animation file per mode, for the first min(count, NRED) modes, in the folder
// of the report: 100 frames over one period of the mode shape scaled to a largest modulus of
// 5, with the external systems that have visual values moved by it (updated at the current
// time and asked for their visual values). Afterwards those systems are back at QINIT and
// updated there. A report or mode file that cannot be opened is reported and ends the output.
void MODALSYS_OUTPUT(modalsys_type& sys, bool damped, int count, const std::string& file_name);

// The system eigenanalysis of the whole model at its current state (the time loop calls it
// once, at the end of the step that reaches the requested time): writes "Eigenanalysis
// performed on entire structure", then the three stages on a record of every body and
// external system, with or without damping, mode_count modes (0: all), the report at
// file_name and the mode files beside it.
void MODALSYS_DO_STRUCTURE(const std::string& file_name, bool damped, int mode_count);

}  // namespace ardvane::eigen
