/*
 * Computes start values for accelerations and multipliers in three separate ways and writes them
 * straight into the structure. One hands all bodies and constraints to an optimiser, which comes
 * back through a callback that finds the structure in the shared GPSTRC. Another solves one linear
 * system per body, and the last solves the normal equations of the first constraint. Each updates
 * the bodies before it evaluates residuals.
 */
#include "sim/initial_state.hpp"

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"
#include "numlib/optimiser.hpp"

#include <cmath>
#include <vector>

namespace ardvane::core {

namespace {

// The body's full mass matrix in its WRKNDOFNDOF, from the upper triangle of MRR.
void assemble_mass(body::body_type& b) {
    const int nr = b.NR, nq = b.NQ;
    MatX& M = b.WRKNDOFNDOF;
    // Only the upper triangle of MRR is read; the view mirrors it, so the solver gets a full
    // matrix.
    M.topLeftCorner(nr, nr) = b.MRR.topLeftCorner(nr, nr).selfadjointView<Eigen::Upper>();
    if (nq > 0) {
        M.block(nr, 0, nq, nr) = b.MQR;
        M.block(0, nr, nr, nq) = b.MQR.transpose();
        M.block(nr, nr, nq, nq) = b.MQQ;
    }
}

}  // namespace

void STRUCTURE_INITIAL_LAGACC(structure_type& s) {
    auto& ss = structure_state();
    // The callback's argument list has no place for the structure, so this must be set before
    // DNCONF runs.
    ss.GPSTRC = &s;
    int M = 0;
    for (auto& b : s.BODY) {
        M += b.NDOF;
        body::BODY_UPDATE_T(b, false, true);
    }
    int NEQ = 0;
    double sum = 0.0;
    for (auto& c : s.CSTR) {
        NEQ += c.neq;
        constraint::CONSTRAINT_UPDATE(c);
        if (c.neq > 0) sum += c.GEQ.head(c.neq).squaredNorm();
    }
    // The callback maps LAMBDA.size() values behind the accelerations, while x is sized with NEQ;
    // unequal counts would misplace or overrun the multipliers.
    if (NEQ != ss.LAMBDA.size())
        throw StopRun{1, "*** ERROR *** Initial state: the multipliers are not attached to the "
                         "constraints"};
    // Reported only: a batch run does not wait for an answer.
    if (std::sqrt(sum) > 1.0e-8)
        msg("*** ERROR *** Not all constraints are satisfied: SUM(ABS(g(i))) = ", std::sqrt(sum));
    const int N = M + NEQ;
    std::vector<double> XLB(N, -1.0e6), XUB(N, 1.0e6), XSCALE(N, 1.0), XGUESS(N, 0.0), x(N, 0.0);
    double fobj = 0.0;
    // M is passed twice, as the number of constraints and of equalities: every residual component
    // is an equality.
    numlib::DNCONF(STRUCTURE_MINFUNC, M, M, N, XGUESS.data(), 0, XLB.data(), XUB.data(),
                   XSCALE.data(), 3, 100, x.data(), fobj);
}

// With bodies of 6 and 18 coordinates and 5 multipliers, x[0..5] and x[6..23] are accelerations
// and x[24..28] multipliers.
void STRUCTURE_MINFUNC(int /*m*/, int /*meq*/, int n, const double* x, const int* /*active*/,
                       double& f, double* g) {
    auto& ss = structure_state();
    structure_type& s = *ss.GPSTRC;
    int at = 0;
    for (auto& b : s.BODY) {
        b.QALLDOT2 = Eigen::Map<const VecX>(x + at, b.NDOF);
        at += b.NDOF;
    }
    const int nl = static_cast<int>(ss.LAMBDA.size());
    ss.LAMBDA = Eigen::Map<const VecX>(x + at, nl);
    f = 0.0;
    for (int i = at; i < n; ++i) f += x[i] * x[i];
    // Evaluated only after all accelerations and multipliers are in place, because g is copied
    // from the TOTRES it leaves.
    STRUCTURE_RESIDUAL(s);
    at = 0;
    for (auto& b : s.BODY) {
        Eigen::Map<VecX>(g + at, b.NDOF) = b.TOTRES;
        at += b.NDOF;
    }
}

void STRUCTURE_INITIAL_ACCELERATION(structure_type& s) {
    for (auto& b : s.BODY) body::BODY_UPDATE_PREDICTOR(b);
    for (auto& b : s.BODY) {
        b.QALLDOT2.setZero();
        body::BODY_UPDATE(b);
        STRUCTURE_RESIDUAL(s);
        assemble_mass(b);
        // Solves M y = TOTRES; the sign is turned below. With M = 2 and TOTRES = 6, y = 3 and a =
        // -3, so 2 a + 6 = 0.
        numlib::NUMLIB_SOLVE_IPATH(b.NDOF, b.WRKNDOFNDOF.data(), b.NDOF, b.TOTRES.data(), 1,
                                   b.QALLDOT2.data());
        if (numlib::numlib_status() != 0)
            throw StopRun{1, cat("*** ERROR *** Singular mass matrix of body ", b.NAME,
                                 ": no initial acceleration")};
        b.QALLDOT2 = -b.QALLDOT2;
        // Brings the residuals up to date with this acceleration before the next body is solved.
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
    // G has NDOF rows and m columns, so the system shrinks to m by m; it is singular when the
    // gradients are dependent, which only gives a warning below.
    const MatX GTG = G.transpose() * G;
    const VecX GTR = -(G.transpose() * b.QRES);
    numlib::NUMLIB_SOLVE(m, GTG.data(), m, GTR.data(), c.LAMBDA.data());
    if (numlib::numlib_status() != 0)
        message("*** WARNING *** Initial multipliers of constraint 1 not found: its gradients "
                "are not independent");
    STRUCTURE_RESIDUAL(s);
}

}  // namespace ardvane::core
