/*
 * Solves for start values of a structure from its residuals, in two independent entry points. One
 * takes the bodies in turn, builds a dense mass matrix in the body's work array and solves for the
 * accelerations. The other handles just the first body and first constraint and fills that
 * constraint's LAMBDA. Both overwrite the state in place and finish by evaluating the structure
 * residual with the new values.
 */
#include "core/initial_state.hpp"

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::core {

namespace {

// The body's full mass matrix in its WRKNDOFNDOF, from the upper triangle of MRR.
void assemble_mass(body::body_type& b) {
    const int nr = b.NR, nq = b.NQ;
    MatX& M = b.WRKNDOFNDOF;
    M.topLeftCorner(nr, nr) = b.MRR.topLeftCorner(nr, nr).selfadjointView<Eigen::Upper>();
    if (nq > 0) {
        M.block(nr, 0, nq, nr) = b.MQR;
        M.block(0, nr, nr, nq) = b.MQR.transpose();
        M.block(nr, nr, nq, nq) = b.MQQ;
    }
}

}  // namespace

void STRUCTURE_INITIAL_ACCELERATION(structure_type& s) {
    for (auto& b : s.BODY) body::BODY_UPDATE_PREDICTOR(b);
    for (auto& b : s.BODY) {
        // The residual has to be taken at zero acceleration, otherwise the solution would be a
        // correction to the old acceleration.
        b.QALLDOT2.setZero();
        body::BODY_UPDATE(b);
        STRUCTURE_RESIDUAL(s);
        assemble_mass(b);
        numlib::NUMLIB_SOLVE_IPATH(b.NDOF, b.WRKNDOFNDOF.data(), b.NDOF, b.TOTRES.data(), 1,
                                   b.QALLDOT2.data());
        if (numlib::numlib_status() != 0)
            throw StopRun{1, cat("*** ERROR *** Singular mass matrix of body ", b.NAME,
                                 ": no initial acceleration")};
        // The solve gave M x = TOTRES, while the balance needs M a = -TOTRES.
        b.QALLDOT2 = -b.QALLDOT2;
        // For the last body no later pass would evaluate the residual with its new acceleration.
        STRUCTURE_RESIDUAL(s);
    }
}

void STRUCTURE_INITIAL_LAGRANGE(structure_type& s) {
    if (s.BODY.empty() || s.CSTR.empty()) return;
    body::body_type& b = s.BODY[0];
    constraint::constraint_type& c = s.CSTR[0];
    body::BODY_UPDATE(b);
    body::BODY_RESIDUAL(b);
    constraint::CONSTRAINT_UPDATE(c);
    const int m = c.neq;
    if (m <= 0) return;
    // The first gradient block must be the first body's: its rows are that body's coordinates.
    if (c.G.empty() || c.G[0].V.rows() != b.NDOF || c.G[0].V.cols() != m ||
        static_cast<int>(c.LAMBDA.size()) != m)
        throw StopRun{1, cat("*** ERROR *** Constraint 1 does not act on body ", b.NAME,
                             ": no initial multipliers")};
    const MatX& G = c.G[0].V;
    // Evaluated into their own storage because the solver takes raw pointers.
    const MatX GTG = G.transpose() * G;
    const VecX GTR = -(G.transpose() * b.QRES);
    numlib::NUMLIB_SOLVE(m, GTG.data(), m, GTR.data(), c.LAMBDA.data());
    if (numlib::numlib_status() != 0)
        message("*** WARNING *** Initial multipliers of constraint 1 not found: its gradients "
                "are not independent");
    STRUCTURE_RESIDUAL(s);
}

}  // namespace ardvane::core
