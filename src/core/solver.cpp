/*
 * Computes one Newton correction of a structure whose bodies and external systems are coupled by
 * constraints. Participants are solved separately, their results are condensed into a dense
 * multiplier system, and the multiplier increments are fed back into a last solve for each
 * participant. SOLVER_INITIALISE must size the shared state before SOLVER_SOLVE, whose first call
 * also validates the constraints and records which of them share participants. The bodies' WRKNDOF
 * vectors serve as scratch space throughout and hold different quantities at different stages.
 */
#include "core/solver.hpp"

#include <string>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::core {

namespace {

SolverState g_state;

// Smallest squared Cholesky pivot, relative to the equation's own diagonal entry, that is
// taken as an independent equation.
constexpr double singular_pivot_ratio = 1.0e-13;

// Rows of the gradient block of participant `pos` of constraint c.
int participant_ndof(const constraint::constraint_type& c, int pos) {
    // Bodies take the first nbodies positions and external systems follow, the numbering used for
    // G and WRK as well.
    return pos < c.nbodies ? c.B[pos]->NDOF : c.E[pos - c.nbodies]->NTOT;
}

// The records a constraint refers to must be set and its blocks shaped by its participants:
// a fault here would otherwise read or write outside the blocks in every iteration.
void check_constraint(constraint::constraint_type& c, int number) {
    // Throws, so each test below may rely on those before it: counts are checked before they are
    // used as bounds, and pointers before their sizes are read.
    const auto bad = [number](const std::string& what) {
        throw StopRun{1, cat("*** ERROR *** Constraint ", number, ": ", what)};
    };
    if (c.neq < 0 || c.nbodies < 0 || c.nesys < 0) bad("negative equation or participant count");
    if (static_cast<int>(c.B.size()) < c.nbodies) bad("fewer bodies than its body count");
    if (static_cast<int>(c.E.size()) < c.nesys) bad("fewer external systems than its count");
    const int np = c.nbodies + c.nesys;
    if (static_cast<int>(c.G.size()) < np) bad("fewer gradient blocks than participants");
    if (c.GEQ.size() < c.neq) bad("fewer equation values than equations");
    if (c.WRK.size() < c.G.size()) c.WRK.resize(c.G.size());
    for (int j = 0; j < np; ++j) {
        if (j < c.nbodies ? c.B[j] == nullptr : c.E[j - c.nbodies] == nullptr)
            bad(cat("participant ", j + 1, " is not set"));
        const int n = participant_ndof(c, j);
        if (c.G[j].V.rows() != n || c.G[j].V.cols() != c.neq)
            bad(cat("gradient block ", j + 1, " is not ", n, " x ", c.neq));
        // The solves receive WRK as a raw pointer together with the row count, so the block must
        // already have its full shape.
        if (c.WRK[j].V.rows() != n || c.WRK[j].V.cols() != c.neq) c.WRK[j].V.setZero(n, c.neq);
    }
    // The multipliers are read by equation number when the constraint is released, so their count
    // must match exactly.
    if (static_cast<int>(c.LAMBDA.size()) != c.neq) bad("multipliers not attached");
}

// Identity is by address: two separate records with equal content are different participants, and
// a body never matches an external system.
bool same_participant(const constraint::constraint_type& a, int ja,
                      const constraint::constraint_type& b, int jb) {
    if (ja < a.nbodies && jb < b.nbodies) return a.B[ja] != nullptr && a.B[ja] == b.B[jb];
    if (ja >= a.nbodies && jb >= b.nbodies)
        return a.E[ja - a.nbodies] != nullptr && a.E[ja - a.nbodies] == b.E[jb - b.nbodies];
    return false;
}

// Which constraint blocks of GMG share a participant, found once. A constraint that names
// one participant at two positions couples those positions in its own diagonal block.
void build_books(structure_type& s) {
    // Entries hold indices and offsets, not pointers. They remain valid while the participants,
    // their order and the equation counts stay the same; releasing a constraint needs no rebuild
    // because `active` is not consulted here.
    auto& st = g_state;
    st.GMG_BODY_BOOK.clear();
    st.GMG_ESYS_BOOK.clear();
    const int N = static_cast<int>(s.CSTR.size());
    for (int i = 0; i < N; ++i) check_constraint(s.CSTR[i], i + 1);
    int ri = 0;
    for (int i = 0; i < N; ++i) {
        const auto& ci = s.CSTR[i];
        const int np_i = ci.nbodies + ci.nesys;
        int rk = ri;
        // Starting at k = i books only the upper block triangle. With 3 and 2 equations and one
        // shared body, the blocks begin at (0, 0), (0, 3) and (3, 3).
        for (int k = i; k < N; ++k) {
            const auto& ck = s.CSTR[k];
            const int np_k = ck.nbodies + ck.nesys;
            for (int j1 = 0; j1 < np_i; ++j1) {
                for (int j2 = 0; j2 < np_k; ++j2) {
                    // The first test pairs a position with itself; the second finds the same
                    // participant elsewhere, including at another position of the same constraint.
                    const bool pair = (k == i && j1 == j2) || same_participant(ci, j1, ck, j2);
                    if (!pair) continue;
                    auto& book = j1 < ci.nbodies ? st.GMG_BODY_BOOK : st.GMG_ESYS_BOOK;
                    book.push_back({i, k, j1, j2, ri, rk});
                }
            }
            rk += ck.neq;
        }
        ri += ci.neq;
    }
}

// Constraint owning global equation row `row`, and the constraints coupled with it.
std::string describe_singular(const structure_type& s, int row) {
    // Constraints without equations are stepped over. With 3 and 2 equations, row 4 stops at c = 1
    // with r = 3 and is reported as equation 2 of constraint 2.
    int c = 0, r = 0;
    while (c < static_cast<int>(s.CSTR.size()) && r + s.CSTR[c].neq <= row) r += s.CSTR[c++].neq;
    std::vector<bool> shares(s.CSTR.size(), false);
    for (const auto* book : {&g_state.GMG_BODY_BOOK, &g_state.GMG_ESYS_BOOK})
        for (const auto& e : *book) {
            // The books hold only ccol >= crow, so a partner can appear on either side of an
            // entry.
            if (e.crow == c && e.ccol != c) shares[e.ccol] = true;
            if (e.ccol == c && e.crow != c) shares[e.crow] = true;
        }
    std::string coupled;
    for (std::size_t k = 0; k < shares.size(); ++k)
        if (shares[k]) {
            coupled += ' ';
            coupled += std::to_string(k + 1);
        }
    return cat("*** ERROR *** Constraint equations are not independent (singular constraint "
               "system) at equation ", row - r + 1, " of constraint ", c + 1,
               "; constraints sharing its participants:", coupled.empty() ? " none" : coupled);
}

}  // namespace

SolverState& solver_state() { return g_state; }
// Sets first_call again, so the next SOLVER_SOLVE checks the constraints and builds the books
// anew.
void reset_solver_state() { g_state = SolverState{}; }

// Sizes the system from NLAMBDA, which must equal the sum of neq over the constraints because
// SOLVER_SOLVE places its segments by that running sum. The books are left untouched.
void SOLVER_INITIALISE() {
    const int n = std::max(structure_state().NLAMBDA, 0);
    g_state.GMG.setZero(n, n);
    g_state.LG.setZero(n);
    g_state.GMG_DIAG.setZero(n);
}

void SOLVER_SOLVE(structure_type& s) {
    auto& st = g_state;
    auto& ss = structure_state();
    auto& esyss = extsys::esys_state().ESYSS;

    if (st.first_call) {
        build_books(s);
        st.first_call = false;
    }
    const int nc = static_cast<int>(st.LG.size());

    // Without constraints the multiplier work is skipped and the increments reduce to K^-1
    // (-TOTRES).
    if (!s.CSTR.empty()) {
        // Gradient solves: WRK = K^-1 G for every constraint and participant.
        for (auto& c : s.CSTR) {
            for (int j = 0; j < c.nbodies; ++j) {
                auto& b = *c.B[j];
                body::BODY_SOLVE(b, c.neq, c.G[j].V.data(), b.NDOF, c.WRK[j].V.data(), b.NDOF);
            }
            for (int j = 0; j < c.nesys; ++j) {
                auto& e = *c.E[j];
                const int p = c.nbodies + j;
                extsys::ESYS_SOLVE(e, c.neq, c.G[p].V.data(), e.NTOT, c.WRK[p].V.data(), e.NTOT);
            }
        }

        // Assembly of the upper block triangle of GMG.
        st.GMG.setZero();
        // Each entry adds its participant's share G^T K^-1 G, so a block gathers contributions
        // from several shared participants. Blocks below the diagonal stay zero.
        for (const auto* book : {&st.GMG_BODY_BOOK, &st.GMG_ESYS_BOOK}) {
            for (const auto& e : *book) {
                const auto& ci = s.CSTR[e.crow];
                const auto& ck = s.CSTR[e.ccol];
                if (ci.neq <= 0 || ck.neq <= 0) continue;
                st.GMG.block(e.row, e.col, ci.neq, ck.neq).noalias() +=
                    ci.G[e.pos_row].V.transpose() * ck.WRK[e.pos_col].V;
            }
        }

        // Residual solves: WRKNDOF = K^-1 TOTRES.
        for (auto& b : s.BODY)
            body::BODY_SOLVE(b, 1, b.TOTRES.data(), b.NDOF, b.WRKNDOF.data(), b.NDOF);
        for (auto& e : esyss)
            extsys::ESYS_SOLVE(e, 1, e.TOTRES.data(), e.NTOT, e.WRKNDOF.data(), e.NTOT);

        // Right-hand side; a released constraint is decoupled with dlambda = -lambda.
        int r = 0;
        for (auto& c : s.CSTR) {
            const int m = c.neq;
            if (m <= 0) continue;
            // Runs after the assembly because a release has to wipe coupling terms already added.
            // The unit diagonal then isolates the equations: a multiplier of 250 gets the
            // increment -250, which cancels it.
            if (c.active) {
                st.LG.segment(r, m) = c.GEQ.head(m);
                for (int j = 0; j < c.nbodies; ++j)
                    st.LG.segment(r, m).noalias() -= c.G[j].V.transpose() * c.B[j]->WRKNDOF;
                for (int j = 0; j < c.nesys; ++j)
                    st.LG.segment(r, m).noalias() -=
                        c.G[c.nbodies + j].V.transpose() * c.E[j]->WRKNDOF;
            } else {
                for (int t = 0; t < m; ++t) st.LG(r + t) = -c.LAMBDA[t];
                st.GMG.middleRows(r, m).setZero();
                st.GMG.middleCols(r, m).setZero();
                for (int t = 0; t < m; ++t) st.GMG(r + t, r + t) = 1.0;
            }
            r += m;
        }

        // Multiplier solve.
        if (nc > 0) {
            // Saved now because the factor overwrites GMG in place, while the pivot test needs the
            // original diagonal. For an entry of 4e6 the limit is 1e-13 * 4e6 = 4e-7, so a pivot
            // of 1e-4, squared 1e-8, is reported as dependent.
            st.GMG_DIAG = st.GMG.diagonal();
            if (!st.GMG.allFinite())
                throw StopRun{1, "*** ERROR *** The constraint system is not finite: a body or "
                                 "constraint update gave non-finite values"};
            numlib::NUMLIB_CHOLESKY_FACTOR(nc, st.GMG.data(), nc, st.GMG.data(), nc);
            const int info = numlib::numlib_status();
            // A positive status is taken as the 1-based number of the failing equation; a negative
            // one is mapped to row 0 so that the lookup stays in range.
            if (info != 0) throw StopRun{1, describe_singular(s, std::max(info, 1) - 1)};
            // An equation whose pivot has lost all but rounding of its own diagonal depends
            // on the equations before it: the constraints are redundant.
            for (int i = 0; i < nc; ++i)
                if (!(st.GMG(i, i) * st.GMG(i, i) > singular_pivot_ratio * st.GMG_DIAG(i)))
                    throw StopRun{1, describe_singular(s, i)};
            numlib::NUMLIB_CHOLESKY_SOLVE(nc, st.GMG.data(), nc, st.LG.data(), ss.DLAMBDA.data());
        }
    }

    // Increment right-hand sides -TOTRES - sum G dlambda over the active constraints.
    for (auto& b : s.BODY) b.WRKNDOF = -b.TOTRES;
    // This overwrites K^-1 TOTRES, which is no longer needed once LG has been formed.
    for (auto& e : esyss) e.WRKNDOF = -e.TOTRES;
    int r = 0;
    for (auto& c : s.CSTR) {
        const int m = c.neq;
        if (m > 0 && c.active) {
            const auto dl = ss.DLAMBDA.segment(r, m);
            for (int j = 0; j < c.nbodies; ++j) c.B[j]->WRKNDOF.noalias() -= c.G[j].V * dl;
            for (int j = 0; j < c.nesys; ++j)
                c.E[j]->WRKNDOF.noalias() -= c.G[c.nbodies + j].V * dl;
        }
        // The offset also advances past released constraints, whose rows still occupy their place
        // in DLAMBDA.
        r += std::max(m, 0);
    }

    // Increments.
    for (auto& b : s.BODY)
        body::BODY_SOLVE(b, 1, b.WRKNDOF.data(), b.NDOF, b.INC.data(), b.NDOF);
    for (auto& e : esyss)
        extsys::ESYS_SOLVE(e, 1, e.WRKNDOF.data(), e.NTOT, e.INC.data(), e.NTOT);
}

// Must run after SOLVER_SOLVE while INC, DLAMBDA and the effective matrices still belong to the
// same iteration. It overwrites both work arrays of each body.
void CHECK_JACOBIAN_SOLUTION(structure_type& s) {
    const VecX& dlambda = structure_state().DLAMBDA;
    for (auto& b : s.BODY) {
        const int nr = b.NR, nq = b.NQ;
        MatX& K = b.WRKNDOFNDOF;
        K.topLeftCorner(nr, nr) = b.KEFFRR;
        if (nq > 0) {
            K.block(nr, 0, nq, nr) = b.KEFFQR;
            // Only the lower coupling block is stored; its transpose fills the upper one, which
            // takes K to be symmetric.
            K.block(0, nr, nr, nq) = b.KEFFQR.transpose();
            K.block(nr, nr, nq, nq) = b.KEFFQQ;
        }
        b.WRKNDOF = K * b.INC;
    }
    int r = 0;
    for (auto& c : s.CSTR) {
        if (c.neq > 0)
            for (int j = 0; j < c.nbodies; ++j)
                c.B[j]->WRKNDOF += c.G[j].V * dlambda.segment(r, c.neq);
        r += std::max(c.neq, 0);
    }
}

}  // namespace ardvane::core
